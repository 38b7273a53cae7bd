/*
 * Runs the update thread over a CloudData and records what it reports. run() publishes the memory
 * account under a fresh name, signs in, fetches photos and notes, then hands over to runOn().
 * runOn() installs a message handler and a progress recorder, starts the thread and waits for it.
 * State callbacks reach keepState, which pairs each state with the last "icloud.cloud" warning in
 * file-level globals. lastProblems(), lastPreparedCount() and clearProblems() read or reset those
 * globals, so they describe only the latest run.
 */
#include "UpdateRun.h"

#include "CloudData.h"
#include "MemorySource.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"
#include "icloudTypeDataUpdateThread.h"

using namespace cloud;

namespace
{
// Filled by keepState during a run; emptied when run() begins or by clearProblems().
QList<UpdateRun::Problem> g_listProblems;
QString g_strLastWarning;
int g_nLastPrepared = 0;
QtMessageHandler g_previousHandler = nullptr;

// Only warnings of category "icloud.cloud" are kept, and only the latest one until a state
// callback claims it.
void keepWarning(QtMsgType eType, const QMessageLogContext &context, const QString &strText)
{
    if (eType == QtWarningMsg && qstrcmp(context.category, "icloud.cloud") == 0)
        g_strLastWarning = strText;
    // A handler the test installed before hears everything too.
    if (g_previousHandler)
        g_previousHandler(eType, context, strText);
}

// Clearing the warning ties it to this one state, so a later state without a warning gets an empty
// detail.
bool keepState(int nState, void *)
{
    g_listProblems.append({nState, g_strLastWarning});
    g_strLastWarning.clear();
    return true;
}
} // namespace

QList<UpdateRun::Problem> UpdateRun::lastProblems()
{
    return g_listProblems;
}

QList<int> UpdateRun::run(const std::shared_ptr<MemoryAccount> &pAccount, MVBackup &backup,
                          const QSet<int> &setTypes, int nStopAt, int nWorkers)
{
    // A counter gives each run its own source name, "update-run-1" then "update-run-2", so names
    // never repeat.
    static int s_nRun = 0;
    const QString strName = QStringLiteral("update-run-%1").arg(++s_nRun);
    MemorySource::publish(strName, pAccount);
    CloudData cloud;
    g_listProblems.clear();
    cloud.setPrarm(QStringLiteral("memory:") + strName, keepState, nullptr);
    cloud.auth(QStringLiteral("id"), QStringLiteral("pw"), nullptr);
    cloud.loadDatas({CloudData::Photos, CloudData::Notes});
    const QList<int> listReports = runOn(cloud, backup, setTypes, nStopAt, nWorkers);
    MemorySource::withdraw(strName);
    return listReports;
}

QList<int> UpdateRun::runOn(CloudData &cloud, MVBackup &backup, const QSet<int> &setTypes,
                            int nStopAt, int nWorkers)
{
    g_previousHandler = qInstallMessageHandler(keepWarning);
    // The singleton belongs to this thread, not to the stage thread that reports.
    iCloudDatasbyTypesManager::instance();
    QList<int> listReports;
    bool bStopped = false;
    // The lambda captures locals by reference; the recorder is reset after wait() and before
    // returning, so they outlive every call.
    StageProgress::setRecorder([&](StageProgress::Kind eKind, int nPercent) {
        if (eKind != StageProgress::Update)
            return;
        listReports.append(nPercent);
        // The flag requests the stop once, even when nStopAt is reported again; a value never
        // reported means no stop.
        if (nPercent == nStopAt && !bStopped) {
            bStopped = true;
            iCloudDatasbyTypesManager::instance()->stop();
        }
    });
    icloudTypeDataUpdateThread thread(nullptr);
    thread.setParams(&cloud, &backup, setTypes);
    thread.setWorkers(nWorkers);
    thread.start();
    thread.wait();
    // Read only after wait(), when the thread has finished.
    g_nLastPrepared = thread.preparedCount();
    StageProgress::setRecorder({});
    qInstallMessageHandler(g_previousHandler);
    iCloudDatasbyTypesManager::release();
    return listReports;
}

int UpdateRun::lastPreparedCount()
{
    return g_nLastPrepared;
}

bool UpdateRun::recordState(int nState, void *pContext)
{
    return keepState(nState, pContext);
}

void UpdateRun::clearProblems()
{
    g_listProblems.clear();
}

MVNoteItem *UpdateRun::noteItem(const QStringList &listAttachmentIds)
{
    QList<MVNoteItem::NotePiece *> listPieces;
    auto *pText = new MVNoteItem::NotePiece;
    pText->content = pText->text = QStringLiteral("Text before the attachments");
    pText->contentType = QStringLiteral("plain.text");
    listPieces.append(pText);
    for (const QString &strId : listAttachmentIds) {
        auto *pPiece = new MVNoteItem::NotePiece;
        pPiece->type = 1;
        pPiece->contentType = QStringLiteral("public.jpeg");
        // An empty id leaves the id and file names unset: an attachment piece without files.
        if (!strId.isEmpty()) {
            pPiece->attachmentId = strId;
            pPiece->fileName = pPiece->displayName = strId + QStringLiteral(".name");
        }
        listPieces.append(pPiece);
    }
    MVNoteItem *pItem = MVNoteItem::createItem();
    pItem->setNotePieces(listPieces);
    return pItem;
}
