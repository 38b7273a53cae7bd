#include "StageThread.h"

StageThread::StageThread(QObject *parent)
    : QThread(parent), m_pCloudData(nullptr), m_pBackup(nullptr)
{
}

StageThread::~StageThread() = default;

void StageThread::setStageData(CloudData *pCloudData, MVBackup *pBackup, QSet<int> setTypes)
{
    m_pCloudData = pCloudData;
    m_pBackup = pBackup;
    m_setRecoverTypes = std::move(setTypes);
}
