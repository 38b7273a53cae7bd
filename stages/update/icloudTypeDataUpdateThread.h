#pragma once

#include "StageThread.h"

/**
 * The update stage: after the download pass, turns note attachments and photos into file
 * items with thumbnails (attachments first), reporting 0, 5, up to 50, up to 95 and 100
 * through the manager. Returns early once a report answers false. One object per job.
 */
class icloudTypeDataUpdateThread : public StageThread
{
    Q_OBJECT

public:
    explicit icloudTypeDataUpdateThread(QObject *parent);
    ~icloudTypeDataUpdateThread() override;

    /** Called before start(); the thread keeps its own copy of the category set. */
    void setParams(CloudData *pCloudData, MVBackup *pBackup, QSet<int> setTypes);

protected:
    void run() override;

private:
    void updateNoteAttachments();
    void updatePhotos();
};
