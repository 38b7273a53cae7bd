/*
 * Connects the host to one account source. Setters keep the paths and the cache limit and hand
 * them to the current source. setPrarm() or setSource() swap the source, and sign-in calls go
 * through the source's own sign-in. A pass (loadDatas(), downloadAll()) runs the source with a
 * SourceContext that routes progress, failures and ready files to the progress sink, the log and
 * the state callback. AccountLock takes Private's mutex with tryLock, so locking calls never
 * overlap, and the job-lock count makes every changing call refuse while a job holds the account.
 * Fetched services live in Private's AccountData and are dropped whenever the source, the sign-in
 * or a new fetch replaces them.
 */
#include "CloudData.h"

#include "AccountData.h"
#include "AccountSource.h"
#include "DataProgress.h"
#include "LibraryMessages.h"
#include "MessageCapture.h"
#include "SignIn.h"
#include "SourceContext.h"
#include "SourceRegistry.h"

#include <QLoggingCategory>
#include <QMutex>
#include <openssl/crypto.h>

#include <atomic>

// What went wrong with a file or record; names from the account, never a secret.
Q_LOGGING_CATEGORY(lcCloudData, "icloud.cloud")
// What the parsing libraries remarked about a file while it was read: worth telling, but no
// record or file was lost for it (a loss is reported under "icloud.cloud" by the source).
const char *const kNoticeCategory = "icloud.notice";

// Settings here outlive any source and are handed to each new one by replaceSource().
struct CloudData::Private {
    // Held by a pass and by every call that changes the source or the sign-in, so that
    // neither happens under a running pass; taken with tryLock, never waited for.
    QMutex mutex;
    // Jobs that hold the account between their passes (lockForJob()).
    std::atomic<int> nJobLocks{0};

    QString strCookiePath;
    QString strCachePath;
    qint64 nCacheLimit = cloud::AccountSource::kDefaultCacheLimit;
    QString strCaFile;
    std::function<void(const QString &, const QString &)> fileListener;
    // Why no source could be made for the parameter text.
    QString strSourceError;
    std::unique_ptr<cloud::AccountSource> pSource;
    StateCallback pfnState = nullptr;
    void *pStateContext = nullptr;
    DataProgress *pProgress = nullptr;
    // Owns the services of the last fetch; emptied by auth(), logOut(), every new source and every
    // new fetch.
    AccountData data;
    // Written by the loading thread, read by the job's after the pass.
    std::atomic<bool> bFetchKeptOnStop{false};

    bool signedIn() const { return pSource && pSource->signIn().isSignedIn(); }

    cloud::SourceContext makeContext()
    {
        // The state callback captures this, so a context must not outlive the object; the file
        // listener is copied in, so a pass keeps the listener it started with.
        return cloud::SourceContext(
            pProgress,
            [this](int nState, const QString &strDetail) {
                if (!strDetail.isEmpty())
                    qCWarning(lcCloudData, "%s", qUtf8Printable(strDetail));
                reportState(nState);
            },
            [listener = fileListener](const QString &strFile, const QString &strRendition) {
                // An empty rendition drops the ", rendition " part: file "a.jpg" with rendition ""
                // logs "available: a.jpg".
                qCDebug(lcCloudData, "available: %s%s%s", qUtf8Printable(strFile),
                        strRendition.isEmpty() ? "" : ", rendition ", qUtf8Printable(strRendition));
                if (listener)
                    listener(strFile, strRendition);
            });
    }
    // The libraries' messages during a pass name the file being read and never carry its
    // content. They are warnings only: a record the source cannot use is reported (with its
    // state) by the source itself, once.
    static common::MessageCapture captureFor(const cloud::SourceContext &context)
    {
        // The context is captured by reference, so the capture must be destroyed before it;
        // declaring the capture after the context in each pass ensures that.
        return common::MessageCapture([&context](const QString &strReason) {
            const QString strFile = context.currentFile();
            const QString strWording = common::LibraryMessages::wording(strReason);
            common::MessageCapture::warn(
                kNoticeCategory,
                strFile.isEmpty() ? strWording : strFile + QStringLiteral(": ") + strWording);
        });
    }
    void reportState(int nState)
    {
        if (pfnState)
            pfnState(nState, pStateContext);
    }
    // A new source, or none: the old one goes with its sign-in and what it fetched.
    void replaceSource(std::unique_ptr<cloud::AccountSource> pNewSource)
    {
        // The fetched data is dropped before the move releases the old source; the new source then
        // gets the current paths and limit, so settings made while no source existed still reach
        // it.
        data = AccountData();
        pSource = std::move(pNewSource);
        if (pSource) {
            pSource->setCookiePath(strCookiePath);
            pSource->setCachePath(strCachePath);
            pSource->setCacheLimit(nCacheLimit);
            pSource->setCaFile(strCaFile);
        }
    }
};

namespace
{
// Holds the account's mutex for one call; refused (and logged) when the call is not
// allowed now or another call holds the mutex.
class AccountLock
{
public:
    AccountLock(QMutex &mutex, bool bAllowed, const char *pszCall)
        : m_mutex(mutex), m_bLocked(bAllowed && mutex.tryLock())
    {
        if (!m_bLocked)
            qCWarning(lcCloudData, "%s refused: a job is using the account", pszCall);
    }
    ~AccountLock()
    {
        if (m_bLocked)
            m_mutex.unlock();
    }
    explicit operator bool() const { return m_bLocked; }

private:
    AccountLock(const AccountLock &) = delete;
    AccountLock &operator=(const AccountLock &) = delete;

    QMutex &m_mutex;
    bool m_bLocked;
};
} // namespace

CloudData::CloudData() : d(std::make_unique<Private>()) {}

CloudData::~CloudData() = default;

void CloudData::lockForJob()
{
    // A count rather than a flag, so nested jobs keep the account locked until the last unlock.
    ++d->nJobLocks;
}

void CloudData::unlockForJob()
{
    // An unmatched unlock leaves the count at zero instead of going negative.
    if (d->nJobLocks > 0)
        --d->nJobLocks;
}

void CloudData::setCoolkiePath(const QString &strPath)
{
    // Refused while any job holds the account or a pass holds the mutex; the path is then not
    // stored either.
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setCoolkiePath");
    if (!lock)
        return;
    d->strCookiePath = strPath;
    if (d->pSource)
        d->pSource->setCookiePath(strPath);
}

QString CloudData::coolkiePath() const
{
    return d->strCookiePath;
}

void CloudData::setCachePath(const QString &strPath)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setCachePath");
    if (!lock)
        return;
    d->strCachePath = strPath;
    if (d->pSource)
        d->pSource->setCachePath(strPath);
}

QString CloudData::cachePath() const
{
    return d->strCachePath;
}

void CloudData::setCacheLimit(qint64 nBytes)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setCacheLimit");
    if (!lock)
        return;
    // Negative limits become 0: -5 is stored as 0, while 3000 stays 3000.
    d->nCacheLimit = qMax<qint64>(0, nBytes);
    if (d->pSource)
        d->pSource->setCacheLimit(d->nCacheLimit);
}

qint64 CloudData::cacheLimit() const
{
    return d->nCacheLimit;
}

void CloudData::setFileListener(std::function<void(const QString &, const QString &)> listener)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setFileListener");
    if (!lock)
        return;
    // Not handed to the source: each pass copies it into its context in makeContext().
    d->fileListener = std::move(listener);
}

void CloudData::setCaFile(const QString &strPath)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setCaFile");
    if (!lock)
        return;
    d->strCaFile = strPath;
    if (d->pSource)
        d->pSource->setCaFile(strPath);
}

QString CloudData::caFile() const
{
    return d->strCaFile;
}

void CloudData::setPrarm(const QString &strParam, StateCallback pfnState, void *pContext)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setPrarm");
    if (!lock)
        return;
    d->pfnState = pfnState;
    d->pStateContext = pContext;
    // Cleared first so a text that does make a source leaves no old message; on failure create()
    // writes the new one, which authFailedInfo() returns while no source exists.
    d->strSourceError.clear();
    d->replaceSource(cloud::SourceRegistry::create(strParam, &d->strSourceError));
}

void CloudData::setSource(std::unique_ptr<cloud::AccountSource> pSource)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setSource");
    if (!lock)
        return;
    d->strSourceError.clear();
    d->replaceSource(std::move(pSource));
}

int CloudData::auth(const QString &strAppleId, const QString &strPassword, DataProgress *pProgress)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "auth");
    if (!lock)
        return kBusy;
    // The sink is stored before the source check, so it stays set for later passes even when this
    // call answers kUnreachable.
    d->pProgress = pProgress;
    d->data = AccountData();
    if (!d->pSource)
        return kUnreachable;
    return d->pSource->signIn().auth(strAppleId, strPassword);
}

bool CloudData::requires2sa() const
{
    return d->pSource && d->pSource->signIn().requires2sa();
}

bool CloudData::checksPassword() const
{
    return !d->pSource || d->pSource->signIn().checksPassword();
}

int CloudData::authFailedCode() const
{
    return d->pSource ? d->pSource->signIn().failedCode() : 0;
}

QString CloudData::authFailedInfo() const
{
    // Without a source, the reason no source could be made stands in for the refusal message.
    return d->pSource ? d->pSource->signIn().failedInfo() : d->strSourceError;
}

QList<QByteArray> CloudData::trustDevices() const
{
    return d->pSource ? d->pSource->signIn().trustDevices() : QList<QByteArray>();
}

int CloudData::setUsedDevice(const QByteArray &device)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setUsedDevice");
    if (!lock)
        return kBusy;
    return d->pSource ? d->pSource->signIn().setUsedDevice(device)
                      : int(cloud::SignIn::NotWaitingForCode);
}

int CloudData::post2saCode(const QString &strCode)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "post2saCode");
    if (!lock)
        return kBusy;
    return d->pSource ? d->pSource->signIn().post2saCode(strCode)
                      : int(cloud::SignIn::NotWaitingForCode);
}

bool CloudData::isSignedIn() const
{
    return d->signedIn();
}

void CloudData::logOut()
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "logOut");
    if (!lock)
        return;
    if (d->pSource)
        d->pSource->signIn().logOut();
    // The fetched data is dropped even when there is no source to sign out of.
    d->data = AccountData();
}

void CloudData::loadDatas(QSet<int> setTypes)
{
    // A second pass at the same time would replace the services under the first.
    const AccountLock lock(d->mutex, true, "loadDatas");
    // A refused pass reports state 1 and leaves the last fetch untouched.
    if (!lock) {
        d->reportState(cloud::SourceContext::BadData);
        return;
    }
    // Reset before the sign-in check, so a pass refused for not being signed in leaves no data and
    // fetchKeptOnStop() false.
    d->data = AccountData();
    d->bFetchKeptOnStop = false;
    if (!d->pSource || !d->signedIn()) {
        d->reportState(cloud::SourceContext::BadData);
        return;
    }
    cloud::SourceContext context = d->makeContext();
    const common::MessageCapture capture = d->captureFor(context);
    // Event 1 comes before the fetch and event 3 after finish(); a refused pass sends neither.
    if (d->pProgress)
        d->pProgress->progressEvent(1);
    d->pSource->fetch(setTypes, d->data, context);
    // Read from the context that ran the fetch, before finish(): true only when it was stopped and
    // its source delivers on stop.
    d->bFetchKeptOnStop = context.stopped() && context.deliversOnStop();
    context.finish();
    if (d->pProgress)
        d->pProgress->progressEvent(3);
}

bool CloudData::fetchKeptOnStop() const
{
    return d->bFetchKeptOnStop;
}

cloud::RecordCount CloudData::countRecords(const QSet<int> &setTypes)
{
    const AccountLock lock(d->mutex, true, "countRecords");
    // Takes the same mutex as the passes, so no count runs during one.
    if (!lock || !d->signedIn())
        return cloud::RecordCount();
    return d->pSource->countRecords(setTypes);
}

cloud::RecordCount CloudData::onlyOf(const cloud::RecordCount &count, const QSet<int> &setTypes)
{
    // Starts from a default RecordCount and copies only the chosen types; Notes and Photos carry
    // two fields each. Example: {Contacts, Photos} copies nContacts, nPhotoFiles and
    // nAlbumEntries.
    cloud::RecordCount only;
    if (setTypes.contains(Contacts))
        only.nContacts = count.nContacts;
    if (setTypes.contains(Calendar))
        only.nEvents = count.nEvents;
    if (setTypes.contains(Reminders))
        only.nReminders = count.nReminders;
    if (setTypes.contains(Notes)) {
        only.nNotes = count.nNotes;
        only.nNoteAttachments = count.nNoteAttachments;
    }
    if (setTypes.contains(Photos)) {
        only.nPhotoFiles = count.nPhotoFiles;
        only.nAlbumEntries = count.nAlbumEntries;
    }
    return only;
}

void CloudData::releaseThreadState()
{
    // OPENSSL_thread_stop() frees OpenSSL's per-thread state for the calling thread only.
    OPENSSL_thread_stop();
}

void CloudData::reportProblem(int nState, const QString &strDetail)
{
    // Takes no lock, since it only logs and calls the state callback, so stages may call it while
    // a pass runs.
    if (!strDetail.isEmpty())
        qCWarning(lcCloudData, "%s", qUtf8Printable(strDetail));
    d->reportState(nState);
}

void CloudData::downloadAll()
{
    const AccountLock lock(d->mutex, true, "downloadAll");
    // Unlike loadDatas(), the data is not reset: the download works on the records of the last
    // fetch.
    if (!lock || !d->pSource || !d->signedIn()) {
        d->reportState(cloud::SourceContext::BadData);
        return;
    }
    cloud::SourceContext context = d->makeContext();
    const common::MessageCapture capture = d->captureFor(context);
    if (d->pProgress)
        d->pProgress->progressEvent(2);
    d->pSource->download(d->data, context);
    context.finish();
    if (d->pProgress)
        d->pProgress->progressEvent(3);
}

// Raw pointers into the owned services, valid until the next fetch, auth(), logOut() or source
// change resets the data.
ContactService *CloudData::getContacts() const
{
    return d->data.contacts.get();
}
NoteService *CloudData::getNote() const
{
    return d->data.notes.get();
}
ReminderService *CloudData::getReminder() const
{
    return d->data.reminders.get();
}
CalendarService *CloudData::getCalendar() const
{
    return d->data.calendar.get();
}
PhotoService *CloudData::getPhotos() const
{
    return d->data.photos.get();
}
