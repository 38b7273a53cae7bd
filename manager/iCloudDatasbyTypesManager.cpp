#include "iCloudDatasbyTypesManager.h"

#include "CloudData.h"
#include "ICloudTypeDataLoadThread.h"
#include "Log.h"
#include "iCloudDataProgress.h"
#include "icloudTypeDataSwitchThread.h"
#include "icloudTypeDataUpdateThread.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace
{
const char *const kLogCategory = "ICLOUD";
constexpr int kLogLevel = 2;
} // namespace

iCloudDatasbyTypesManager *iCloudDatasbyTypesManager::g_pICDbTMInstance = nullptr;

iCloudDatasbyTypesManager::iCloudDatasbyTypesManager(QObject *parent)
    : QObject(parent), m_pCloudData(new CloudData), m_bAuthed(false),
      m_strAppleID(QLatin1String("")), m_pProgress(new iCloudDataProgress), m_nLoadProgress(0),
      m_nStageProgress(0), m_nProgress(0), m_bStop(false), m_bConvertAfterStop(false),
      m_bPause(false), m_bLoading(false), m_nJobStage(NoJob), m_pLoadThread(nullptr),
      m_pSwitchThread(nullptr), m_pUpdateThread(nullptr), m_pBackup(nullptr),
      m_bNetworkError(false), m_bReturnError(false), m_bCancled(false), m_bCancelOnStop(false),
      m_bLogOutAtJobEnd(false)
{
}

iCloudDatasbyTypesManager::~iCloudDatasbyTypesManager()
{
    stopAndWait();
    // Only now: until the stage threads have ended they reach this object through
    // instance(), and a cleared pointer would make them create a second manager.
    if (g_pICDbTMInstance == this)
        g_pICDbTMInstance = nullptr;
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
    m_bConvertAfterStop = false;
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
    // The destructor clears the pointer once the stage threads have ended.
    delete g_pICDbTMInstance;
}

bool iCloudDatasbyTypesManager::refusedWhileLoading(const char *pszCall)
{
    if (!m_bLoading)
        return false;
    Log(kLogCategory, kLogLevel, "%s refused: a job is running", pszCall);
    return true;
}

void iCloudDatasbyTypesManager::setBackup(MVBackup *pBackup)
{
    // The stages write into the backup they were given at their start.
    if (refusedWhileLoading("setBackup"))
        return;
    m_pBackup = pBackup;
}

void iCloudDatasbyTypesManager::setPrarm(const QString &strCookiePath, const QString &strParam)
{
    // A stage thread is reading the account source and its services.
    if (refusedWhileLoading("setPrarm"))
        return;
    m_pCloudData->setCoolkiePath(strCookiePath);
    m_pCloudData->setPrarm(strParam, handleState, this);
    m_bAuthed = false;
    setHeldCounts(cloud::RecordCount());
    m_bLogOutAtJobEnd = false;
}

void iCloudDatasbyTypesManager::setCachePath(const QString &strPath)
{
    if (refusedWhileLoading("setCachePath"))
        return;
    m_pCloudData->setCachePath(strPath);
}

void iCloudDatasbyTypesManager::setCacheLimit(qint64 nBytes)
{
    if (refusedWhileLoading("setCacheLimit"))
        return;
    m_pCloudData->setCacheLimit(nBytes);
}

void iCloudDatasbyTypesManager::setCaFile(const QString &strPath)
{
    if (refusedWhileLoading("setCaFile"))
        return;
    m_pCloudData->setCaFile(strPath);
}

void iCloudDatasbyTypesManager::setFileListener(
    std::function<void(const QString &strFile)> listener)
{
    if (refusedWhileLoading("setFileListener"))
        return;
    if (!listener) {
        m_pCloudData->setFileListener({});
        return;
    }
    m_pCloudData->setFileListener(
        [listener = std::move(listener)](const QString &strFile, const QString &) {
            listener(strFile);
        });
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

iCloudDatasbyTypesManager::JobStage iCloudDatasbyTypesManager::jobStage()
{
    return JobStage(m_nJobStage.load());
}

QString iCloudDatasbyTypesManager::progressDetail()
{
    const QMutexLocker locker(&m_mutexDetail);
    return m_strProgressDetail;
}

cloud::RecordCount iCloudDatasbyTypesManager::heldCounts()
{
    const QMutexLocker locker(&m_mutexCounts);
    return m_heldCounts;
}

void iCloudDatasbyTypesManager::setHeldCounts(const cloud::RecordCount &count)
{
    const QMutexLocker locker(&m_mutexCounts);
    m_heldCounts = count;
}

cloud::RecordCount iCloudDatasbyTypesManager::countHeld(const QSet<int> &setCategories)
{
    // A job's stage may be using the account, and its fetch's counts are the job's own.
    if (refusedWhileLoading("countHeld"))
        return cloud::RecordCount();
    if (!m_bAuthed || !m_pCloudData->isSignedIn()) {
        Log(kLogCategory, kLogLevel, "countHeld refused: not signed in");
        return cloud::RecordCount();
    }
    return ICloudTypeDataLoadThread::countHeld(*m_pCloudData, setCategories);
}

void iCloudDatasbyTypesManager::setProgressDetail(const QString &strDetail)
{
    const QMutexLocker locker(&m_mutexDetail);
    m_strProgressDetail = strDetail;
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
    m_bAuthed = false;
    // Signing out now would free the services a stage thread is walking.
    if (m_bLoading) {
        Log(kLogCategory, kLogLevel, "logOut deferred to the end of the running job");
        m_bLogOutAtJobEnd = true;
        return;
    }
    m_pCloudData->logOut();
}

void iCloudDatasbyTypesManager::checkPause()
{
    while (m_bPause) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool iCloudDatasbyTypesManager::holdWhilePaused()
{
    checkPause();
    return !m_bStop;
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
    return !m_bStop || m_bConvertAfterStop;
}

bool iCloudDatasbyTypesManager::setUpdateProgress(int nPercent)
{
    checkPause();
    m_nStageProgress = nPercent;
    m_nProgress = (4 * m_nLoadProgress) / 5 + nPercent / 10 + 10;
    return !m_bStop;
}
