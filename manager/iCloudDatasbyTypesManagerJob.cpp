// The chain of stages of a job and the state callbacks of the cloud library.
#include "iCloudDatasbyTypesManager.h"

#include "CloudData.h"
#include "ICloudTypeDataLoadThread.h"
#include "Log.h"
#include "icloudTypeDataSwitchThread.h"
#include "icloudTypeDataUpdateThread.h"

namespace
{
const char *const kLogCategory = "ICLOUD";
constexpr int kLogLevel = 2;
} // namespace

void iCloudDatasbyTypesManager::startParseriCloud()
{
    // A second job would write the backup's lists from two threads at once.
    if (m_bLoading)
        return;
    m_bLoading = true;
    m_bCancelOnStop = true;
    m_setJobTypes = m_setRecoverTypes;
    setHeldCounts(cloud::RecordCount());
    m_pCloudData->lockForJob();
    m_nLoadProgress = 0;
    m_nStageProgress = 0;
    m_nProgress = 0;
    setProgressDetail(QString());
    m_bStop = false;
    m_bConvertAfterStop = false;
    m_bPause = false;
    startLoadCloudTypesDatas(false);
}

void iCloudDatasbyTypesManager::startLoadCloudTypesDatas(bool bDownlaod)
{
    // A fresh thread object for every pass: reusing the fetch pass's object could call
    // start() on a thread that has not finished yet, which silently does nothing.
    m_pLoadThread = new ICloudTypeDataLoadThread(m_pCloudData, this);
    connect(m_pLoadThread, SIGNAL(finished()), this, SLOT(onLoadFinished()));
    connect(m_pLoadThread, SIGNAL(datasLoadFinished()), this, SLOT(onDataLoadFinished()));
    connect(m_pLoadThread, SIGNAL(downloadFinished()), this, SLOT(onDownloadFinished()));
    m_pLoadThread->setCategories(m_setJobTypes);
    if (bDownlaod)
        m_pLoadThread->m_bDownload = true;
    m_nJobStage = bDownlaod ? DownloadStage : FetchStage;
    m_pLoadThread->start(QThread::InheritPriority);
}

void iCloudDatasbyTypesManager::onDataLoadFinished()
{
    // Counted on the fetch's thread before it signalled, with the job's own sign-in.
    if (auto *pThread = qobject_cast<ICloudTypeDataLoadThread *>(sender()))
        setHeldCounts(pThread->heldCounts());
    // A fetch stopped on the way has nothing worth converting, unless its source kept what
    // had arrived (a live account): that is converted, so that the stop loses none of it.
    if (m_bStop && !m_pCloudData->fetchKeptOnStop()) {
        endJob();
        return;
    }
    m_bConvertAfterStop = m_bStop.load();
    m_pSwitchThread = new icloudTypeDataSwitchThread(this);
    connect(m_pSwitchThread, SIGNAL(finished()), this, SLOT(onDataParserFinished()));
    m_pSwitchThread->setSwitchData(m_pCloudData, m_pBackup, m_setJobTypes);
    m_nJobStage = ConversionStage;
    m_pSwitchThread->start(QThread::InheritPriority);
}

void iCloudDatasbyTypesManager::onLoadFinished()
{
    // The sender, not the field: with a fresh object per pass the field may already name
    // the next pass's thread.
    auto *pThread = qobject_cast<ICloudTypeDataLoadThread *>(sender());
    if (!pThread)
        return;
    pThread->deleteLater();
    if (m_pLoadThread == pThread)
        m_pLoadThread = nullptr;
}

void iCloudDatasbyTypesManager::onDataParserFinished()
{
    emit baseInfoParserFinished();
    if (m_pSwitchThread) {
        m_pSwitchThread->deleteLater();
        m_pSwitchThread = nullptr;
    }
    if (m_bStop) {
        endJob();
        return;
    }
    startLoadCloudTypesDatas(true);
}

void iCloudDatasbyTypesManager::onDownloadFinished()
{
    emit filesDownloadfinished(0);
    if (m_bStop) {
        // A stop keeps what the user deleted: what the download pass made available of it
        // becomes items (without thumbnails or progress, so the stop is not held up).
        icloudTypeDataUpdateThread keep(nullptr);
        keep.setParams(m_pCloudData, m_pBackup, m_setJobTypes);
        keep.keepDeleted();
        endJob();
        return;
    }
    m_pUpdateThread = new icloudTypeDataUpdateThread(this);
    connect(m_pUpdateThread, SIGNAL(finished()), this, SLOT(onUpdateFinished()));
    m_pUpdateThread->setParams(m_pCloudData, m_pBackup, m_setJobTypes);
    m_nJobStage = UpdateStage;
    m_pUpdateThread->start(QThread::InheritPriority);
}

void iCloudDatasbyTypesManager::onUpdateFinished()
{
    if (m_pUpdateThread) {
        m_pUpdateThread->deleteLater();
        m_pUpdateThread = nullptr;
    }
    endJob();
}

void iCloudDatasbyTypesManager::endJob()
{
    // Every stage thread has returned from the account by now: each signals its end as
    // its last step.
    m_bConvertAfterStop = false;
    m_pCloudData->unlockForJob();
    if (m_bLogOutAtJobEnd) {
        m_bLogOutAtJobEnd = false;
        m_pCloudData->logOut();
    }
    m_bLoading = false;
    m_nJobStage = NoJob;
    m_bCancelOnStop = false;
    emit dataLoadFinished();
}

bool iCloudDatasbyTypesManager::checkCancel()
{
    if (!m_bStop)
        return false;
    endJob();
    return true;
}

bool iCloudDatasbyTypesManager::handleState(int state, void *context)
{
    if (!context)
        return true;
    static_cast<iCloudDatasbyTypesManager *>(context)->recordState(state);
    return true;
}

bool iCloudDatasbyTypesManager::handleDownloadState(int state)
{
    recordState(state);
    return true;
}

void iCloudDatasbyTypesManager::recordState(int state)
{
    if (state == 0) {
        Log(kLogCategory, kLogLevel, "netWorkError");
        m_bNetworkError = true;
    } else if (state == 1) {
        m_bReturnError = true;
        Log(kLogCategory, kLogLevel, "return code error");
    }
}
