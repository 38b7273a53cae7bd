#include "iCloudDatasbyTypesManager.h"

#include "CloudData.h"
#include "ICloudTypeDataLoadThread.h"
#include "iCloudDataProgress.h"
#include "icloudTypeDataSwitchThread.h"
#include "icloudTypeDataUpdateThread.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

iCloudDatasbyTypesManager *iCloudDatasbyTypesManager::g_pICDbTMInstance = nullptr;

iCloudDatasbyTypesManager::iCloudDatasbyTypesManager(QObject *parent)
    : QObject(parent), m_pCloudData(new CloudData), m_bAuthed(false),
      m_strAppleID(QLatin1String("")), m_pProgress(new iCloudDataProgress), m_nLoadProgress(0),
      m_nStageProgress(0), m_nProgress(0), m_bStop(false), m_bPause(false), m_bLoading(false),
      m_pLoadThread(nullptr), m_pSwitchThread(nullptr), m_pUpdateThread(nullptr),
      m_pBackup(nullptr), m_bNetworkError(false), m_bReturnError(false), m_bCancled(false),
      m_bCancelOnStop(false)
{
}

iCloudDatasbyTypesManager::~iCloudDatasbyTypesManager()
{
    stopAndWait();
    delete m_pCloudData;
    m_pCloudData = nullptr;
    // The cloud object keeps a pointer to the sink, so the sink goes after it.
    delete m_pProgress;
    m_pProgress = nullptr;
    m_setRecoverTypes.clear();
    m_strAppleID.clear();
}

void iCloudDatasbyTypesManager::stopAndWait()
{
    // A stage thread uses the cloud object, the backup and this manager: it must have
    // ended before any of them goes. The stop makes it return at its next report; the
    // pause is released so that a paused stage gets to see the stop.
    m_bStop = true;
    m_bPause = false;
    const QList<QThread *> listThreads =
        findChildren<QThread *>(QString(), Qt::FindDirectChildrenOnly);
    for (QThread *pThread : listThreads)
        pThread->wait();
}

iCloudDatasbyTypesManager *iCloudDatasbyTypesManager::instance()
{
    if (!g_pICDbTMInstance)
        g_pICDbTMInstance = new iCloudDatasbyTypesManager;
    return g_pICDbTMInstance;
}

void iCloudDatasbyTypesManager::release()
{
    if (!g_pICDbTMInstance)
        return;
    // Stage threads still reach the dying manager through the pointer until they have
    // ended, so it is cleared only after the destructor has waited for them.
    delete g_pICDbTMInstance;
    g_pICDbTMInstance = nullptr;
}

void iCloudDatasbyTypesManager::setBackup(MVBackup *pBackup)
{
    m_pBackup = pBackup;
}

void iCloudDatasbyTypesManager::setPrarm(const QString &strCookiePath, const QString &strParam)
{
    m_pCloudData->setCoolkiePath(strCookiePath);
    m_pCloudData->setPrarm(strParam, handleState, this);
}

void iCloudDatasbyTypesManager::setRecoverTypes(QSet<int> setTypes)
{
    m_setRecoverTypes = setTypes;
}

QSet<int> iCloudDatasbyTypesManager::recoverTypes()
{
    return m_setRecoverTypes;
}

void iCloudDatasbyTypesManager::pause(bool bPause)
{
    m_bPause = bPause;
}

void iCloudDatasbyTypesManager::stop()
{
    m_bStop = true;
    if (m_bCancelOnStop)
        m_bCancled = true;
}

bool iCloudDatasbyTypesManager::isLoading()
{
    return m_bLoading;
}

bool iCloudDatasbyTypesManager::isCancled()
{
    return m_bCancled;
}

int iCloudDatasbyTypesManager::progress()
{
    return m_nProgress;
}

bool iCloudDatasbyTypesManager::authed()
{
    return m_bAuthed;
}

bool iCloudDatasbyTypesManager::haveNetworkError()
{
    return m_bNetworkError;
}

bool iCloudDatasbyTypesManager::haveReturlError()
{
    return m_bReturnError;
}

void iCloudDatasbyTypesManager::logOut()
{
    m_pCloudData->logOut();
    m_bAuthed = false;
}

void iCloudDatasbyTypesManager::checkPause()
{
    while (m_bPause) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool iCloudDatasbyTypesManager::setDownloadProgress(int nPercent)
{
    checkPause();
    m_nLoadProgress = nPercent;
    m_nProgress = (4 * nPercent) / 5 + m_nStageProgress / 5;
    return !m_bStop;
}

bool iCloudDatasbyTypesManager::setParserProgress(int nPercent)
{
    checkPause();
    m_nStageProgress = nPercent;
    m_nProgress = (4 * m_nLoadProgress) / 5 + nPercent / 10;
    return !m_bStop;
}

bool iCloudDatasbyTypesManager::setUpdateProgress(int nPercent)
{
    checkPause();
    m_nStageProgress = nPercent;
    m_nProgress = (4 * m_nLoadProgress) / 5 + nPercent / 10 + 10;
    return !m_bStop;
}
