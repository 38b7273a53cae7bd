#include "icloudTypeDataUpdateThread.h"

#include "CategoryIds.h"
#include "StageProgress.h"

icloudTypeDataUpdateThread::icloudTypeDataUpdateThread(QObject *parent) : StageThread(parent) {}

icloudTypeDataUpdateThread::~icloudTypeDataUpdateThread() = default;

void icloudTypeDataUpdateThread::setParams(CloudData *pCloudData, MVBackup *pBackup,
                                           QSet<int> setTypes)
{
    setStageData(pCloudData, pBackup, std::move(setTypes));
}

void icloudTypeDataUpdateThread::keepDeleted()
{
    if (!hasStageData())
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Notes))
        updateNoteAttachments(true);
    if (m_setRecoverTypes.contains(CategoryIds::Photos))
        updatePhotos(true);
}

void icloudTypeDataUpdateThread::run()
{
    if (!hasStageData())
        return;
    StageProgress::count(QString(), 0, 0);
    if (!StageProgress::update(0) || !StageProgress::update(5)) {
        keepDeleted();
        return;
    }
    if (m_setRecoverTypes.contains(CategoryIds::Notes))
        updateNoteAttachments(false);
    if (!StageProgress::update(50)) {
        if (m_setRecoverTypes.contains(CategoryIds::Photos))
            updatePhotos(true);
        return;
    }
    if (m_setRecoverTypes.contains(CategoryIds::Photos))
        updatePhotos(false);
    if (!StageProgress::update(95))
        return;
    StageProgress::update(100);
}
