#include "icloudTypeDataUpdateThread.h"

#include "StageProgress.h"

icloudTypeDataUpdateThread::icloudTypeDataUpdateThread(QObject *parent)
    : QThread(parent), m_pCloudData(nullptr), m_pBackup(nullptr)
{
}

icloudTypeDataUpdateThread::~icloudTypeDataUpdateThread() = default;

void icloudTypeDataUpdateThread::setParams(CloudData *pCloudData, MVBackup *pBackup,
                                           QSet<int> setTypes)
{
    m_pCloudData = pCloudData;
    m_pBackup = pBackup;
    m_setRecoverTypes = setTypes;
}

void icloudTypeDataUpdateThread::run()
{
    if (!m_pCloudData || !m_pBackup)
        return;
    if (!StageProgress::update(0) || !StageProgress::update(5))
        return;
    if (m_setRecoverTypes.contains(27))
        updateNoteAttachments();
    if (!StageProgress::update(50))
        return;
    if (m_setRecoverTypes.contains(21))
        updatePhotos();
    if (!StageProgress::update(95))
        return;
    StageProgress::update(100);
}
