#include "icloudTypeDataUpdateThread.h"

#include "iCloudDatasbyTypesManager.h"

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
    auto report = [](int nPercent) {
        return iCloudDatasbyTypesManager::instance()->setUpdateProgress(nPercent);
    };
    if (!report(0) || !report(5))
        return;
    if (m_setRecoverTypes.contains(27))
        updateNoteAttachments();
    if (!report(50))
        return;
    if (m_setRecoverTypes.contains(21))
        updatePhotos();
    if (!report(95))
        return;
    report(100);
}
