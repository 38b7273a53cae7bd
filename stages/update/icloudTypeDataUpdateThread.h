#pragma once

#include "StageThread.h"

#include <atomic>

/**
 * The update stage: after the download pass, turns note attachments and photos into file
 * items with thumbnails (attachments first, the deleted ones first within each), reporting 0,
 * 5, up to 50, up to 95 and 100 through the manager. Returns early once a report answers
 * false, but keeps what the user deleted: the deleted photos and the attachments of deleted
 * notes not done yet become items without a thumbnail (see keepDeleted()). One object per job.
 *
 * The thumbnails and previews are made by a pool of workers (workers()), ahead of this thread,
 * which alone fills the data model and reports, in the same order and with the same values as
 * with one worker.
 */
class icloudTypeDataUpdateThread : public StageThread
{
    Q_OBJECT

public:
    explicit icloudTypeDataUpdateThread(QObject *parent);
    ~icloudTypeDataUpdateThread() override;

    /** Called before start(); the thread keeps its own copy of the category set. */
    void setParams(CloudData *pCloudData, MVBackup *pBackup, QSet<int> setTypes);

    /** Instead of start(), for a job stopped after its download pass began: on the calling
     *  thread and without progress reports, turns the deleted photos and the attachments of
     *  deleted notes that were made available into items without a thumbnail (a stop keeps
     *  what is most at risk, at the cost of a file's metadata only). */
    void keepDeleted();

    /** The workers that make thumbnails and previews: ICLOUD_RECOVER_UPDATE_WORKERS when it is
     *  a positive number (read once per process), else QThread::idealThreadCount(); at least 1.
     *  With 1 they are made on this thread. */
    static int defaultWorkers();
    /** Called before start(); less than 1: defaultWorkers(). */
    void setWorkers(int nWorkers);
    int workers() const { return m_nWorkers; }
    /** How many thumbnails and previews the last run began to make (a stop ends the making
     *  within the item each worker is on). */
    int preparedCount() const { return m_nPrepared; }

protected:
    void run() override;

private:
    /** @p bStopped: the stage was stopped before they began, so they only keep the deleted
     *  items; a stop while they run ends their work the same way. */
    void updateNoteAttachments(bool bStopped);
    void updatePhotos(bool bStopped);

    int m_nWorkers;
    std::atomic<int> m_nPrepared;
};
