#include "CloudData.h"

#include "AccountData.h"
#include "AccountSource.h"
#include "DataProgress.h"
#include "SignInGuard.h"
#include "SourceContext.h"

#include <QLoggingCategory>
#include <QMutex>

#include <atomic>

// What went wrong with a file or record; names from the account, never a secret.
Q_LOGGING_CATEGORY(lcCloudData, "icloud.cloud")

struct CloudData::Private {
    // Held by a pass and by every call that changes the source or the sign-in, so that
    // neither happens under a running pass; taken with tryLock, never waited for.
    QMutex mutex;
    // Jobs that hold the account between their passes (lockForJob()).
    std::atomic<int> nJobLocks{0};

    QString strCookiePath;
    QString strSourceError;
    std::unique_ptr<AccountSource> pSource;
    StateCallback pfnState = nullptr;
    void *pStateContext = nullptr;
    DataProgress *pProgress = nullptr;
    SignInGuard signIn;
    // Set when the source answered the sign-in itself; its second step then goes to it.
    bool bAnswered = false;
    SignInAnswer answer;
    bool bAnswerSignedIn = false;

    bool signedIn() const { return bAnswered ? bAnswerSignedIn : signIn.isSignedIn(); }
    AccountData data;

    SourceContext makeContext()
    {
        return SourceContext(
            pProgress,
            [this](int nState, const QString &strDetail) {
                if (!strDetail.isEmpty())
                    qCWarning(lcCloudData, "%s", qUtf8Printable(strDetail));
                reportState(nState);
            },
            strCookiePath);
    }
    void reportState(int nState)
    {
        if (pfnState)
            pfnState(nState, pStateContext);
    }
    void endSignIn()
    {
        // A fresh guard: the refusal count belongs to the source being left.
        signIn = SignInGuard();
        signIn.setStateFolder(strCookiePath);
        bAnswered = false;
        answer = SignInAnswer();
        bAnswerSignedIn = false;
        data = AccountData();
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
    ++d->nJobLocks;
}

void CloudData::unlockForJob()
{
    if (d->nJobLocks > 0)
        --d->nJobLocks;
}

bool CloudData::isLockedForJob() const
{
    return d->nJobLocks > 0;
}

void CloudData::setCoolkiePath(const QString &strPath)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setCoolkiePath");
    if (!lock)
        return;
    d->strCookiePath = strPath;
    d->signIn.setStateFolder(strPath);
}

QString CloudData::coolkiePath() const
{
    return d->strCookiePath;
}

void CloudData::setPrarm(const QString &strParam, StateCallback pfnState, void *pContext)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setPrarm");
    if (!lock)
        return;
    d->pfnState = pfnState;
    d->pStateContext = pContext;
    d->strSourceError.clear();
    d->endSignIn();
    d->pSource = AccountSource::create(strParam, &d->strSourceError);
}

void CloudData::setSource(std::unique_ptr<AccountSource> pSource)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setSource");
    if (!lock)
        return;
    d->endSignIn();
    d->pSource = std::move(pSource);
    d->strSourceError.clear();
}

int CloudData::auth(const QString &strAppleId, const QString &strPassword, DataProgress *pProgress)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "auth");
    if (!lock)
        return kBusy;
    d->pProgress = pProgress;
    d->signIn.logOut();
    d->bAnswered = false;
    d->bAnswerSignedIn = false;
    if (!d->pSource)
        return kUnreachable;
    SignInAnswer answer;
    if (d->pSource->answerSignIn(strAppleId, strPassword, &answer)) {
        d->bAnswered = true;
        d->answer = answer;
        d->bAnswerSignedIn = answer.nResult == 0 && !answer.bRequires2sa;
        return answer.nResult;
    }
    AccountSettings settings;
    const int nResult = d->pSource->loadSettings(&settings, &d->strSourceError);
    if (nResult != 0)
        return nResult < 0 ? nResult : kUnreachable;
    d->signIn.setSettings(settings);
    return d->signIn.auth(strAppleId, strPassword);
}

bool CloudData::requires2sa() const
{
    if (d->bAnswered)
        return d->answer.nResult == 0 && d->answer.bRequires2sa && !d->bAnswerSignedIn;
    return d->signIn.requires2sa();
}

int CloudData::authFailedCode() const
{
    if (d->bAnswered)
        return d->answer.nFailedCode;
    return d->signIn.failedCode();
}

QString CloudData::authFailedInfo() const
{
    if (d->bAnswered)
        return d->answer.strFailedInfo;
    if (!d->pSource || !d->strSourceError.isEmpty())
        return d->strSourceError;
    return d->signIn.failedInfo();
}

QList<QByteArray> CloudData::trustDevices() const
{
    if (d->bAnswered)
        return d->answer.listTrustedDevices;
    return d->signIn.trustDevices();
}

int CloudData::setUsedDevice(const QByteArray &device)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "setUsedDevice");
    if (!lock)
        return kBusy;
    if (d->bAnswered)
        return d->pSource->answerUsedDevice(device);
    return d->signIn.setUsedDevice(device);
}

int CloudData::post2saCode(const QString &strCode)
{
    const AccountLock lock(d->mutex, d->nJobLocks == 0, "post2saCode");
    if (!lock)
        return kBusy;
    if (d->bAnswered) {
        const int nResult = d->pSource->answerCode(strCode);
        if (nResult == 0)
            d->bAnswerSignedIn = true;
        return nResult;
    }
    return d->signIn.post2saCode(strCode);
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
    d->signIn.logOut();
    d->bAnswerSignedIn = false;
    d->data = AccountData();
}

void CloudData::loadDatas(QSet<int> setTypes)
{
    // A second pass at the same time would replace the services under the first.
    const AccountLock lock(d->mutex, true, "loadDatas");
    if (!lock) {
        d->reportState(SourceContext::BadData);
        return;
    }
    d->data = AccountData();
    if (!d->pSource || !d->signedIn()) {
        d->reportState(SourceContext::BadData);
        return;
    }
    SourceContext context = d->makeContext();
    if (d->pProgress)
        d->pProgress->progressEvent(1);
    d->pSource->fetch(setTypes, d->data, context);
    context.finish();
    if (d->pProgress)
        d->pProgress->progressEvent(3);
}

void CloudData::downloadAll()
{
    const AccountLock lock(d->mutex, true, "downloadAll");
    if (!lock || !d->pSource || !d->signedIn()) {
        d->reportState(SourceContext::BadData);
        return;
    }
    SourceContext context = d->makeContext();
    if (d->pProgress)
        d->pProgress->progressEvent(2);
    d->pSource->download(d->data, context);
    context.finish();
    if (d->pProgress)
        d->pProgress->progressEvent(3);
}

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
