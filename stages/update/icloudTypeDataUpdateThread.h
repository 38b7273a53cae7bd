#pragma once

#include "StageThread.h"

/**
 * The update stage: after the download pass, turns note attachments and photos into file
 * items with thumbnails (attachments first, the deleted ones first within each), reporting 0,
 * 5, up to 50, up to 95 and 100 through the manager. Returns early once a report answers
 * false, but keeps what the user deleted: the deleted photos and the attachments of deleted
 * notes not done yet become items without a thumbnail (see keepDeleted()). One object per job.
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

protected:
    void run() override;

private:
    /** @p bStopped: the stage was stopped before they began, so they only keep the deleted
     *  items; a stop while they run ends their work the same way. */
    void updateNoteAttachments(bool bStopped);
    void updatePhotos(bool bStopped);
};
