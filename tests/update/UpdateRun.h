#pragma once

#include "MVNoteItem.h"
#include "MemoryAccount.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>

class CloudData;
class MVBackup;

/** Drives the update stage over a memory account, as the manager would after the
 *  download pass. */
namespace UpdateRun
{
/**
 * Fetches photos and notes of @p pAccount, runs the update thread for @p setTypes into
 * @p backup and returns the update progress values reported, in order. When @p nStopAt
 * is reported the first time, a stop is requested there. @p nWorkers: the thread's workers
 * (0: its default).
 */
QList<int> run(const std::shared_ptr<cloud::MemoryAccount> &pAccount, MVBackup &backup,
               const QSet<int> &setTypes, int nStopAt = -1, int nWorkers = 0);

/** As run(), over @p cloud as it stands (signed in, fetched and downloaded by the caller,
 *  who passes recordState() as its state callback and may clearProblems() first). */
QList<int> runOn(CloudData &cloud, MVBackup &backup, const QSet<int> &setTypes, int nStopAt = -1,
                 int nWorkers = 0);

/** The thumbnails and previews the last run began to make. */
int lastPreparedCount();
bool recordState(int nState, void *pContext);
void clearProblems();

/** The problems the last run() reported through the state callback: each state, and the
 *  warning text the library logged with it. */
struct Problem {
    int nState;
    QString strDetail;
};
QList<Problem> lastProblems();

/** A note item as the converter leaves it: a text piece, then one attachment piece per
 *  id (an empty id: an attachment without files). */
MVNoteItem *noteItem(const QStringList &listAttachmentIds);
} // namespace UpdateRun
