#include "CloudData.h"

#include "AccountData.h"
#include "AccountSource.h"
#include "DataProgress.h"
#include "SignInGuard.h"
#include "SourceContext.h"

#include <QLoggingCategory>

// What went wrong with a file or record; names from the account, never a secret.
Q_LOGGING_CATEGORY(lcCloudData, "icloud.cloud")

struct CloudData::Private {
    QString strCookiePath;
    QString strSourceError;
    std::unique_ptr<AccountSource> pSource;
    StateCallback pfnState = nullptr;
    void *pStateContext = nullptr;
    DataProgress *pProgress = nullptr;
    SignInGuard signIn;
    // Set when the source answered the sign-in itself.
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
};

CloudData::CloudData() : d(std::make_unique<Private>()) {}

CloudData::~CloudData() = default;

void CloudData::setCoolkiePath(const QString &strPath)
{
    d->strCookiePath = strPath;
    d->signIn.setStateFolder(strPath);
}

QString CloudData::coolkiePath() const
{
    return d->strCookiePath;
}

void CloudData::setPrarm(const QString &strParam, StateCallback pfnState, void *pContext)
{
    d->pfnState = pfnState;
    d->pStateContext = pContext;
    d->strSourceError.clear();
    d->pSource = AccountSource::create(strParam, &d->strSourceError);
}

void CloudData::setSource(std::unique_ptr<AccountSource> pSource)
{
    d->pSource = std::move(pSource);
    d->strSourceError.clear();
}

int CloudData::auth(const QString &strAppleId, const QString &strPassword, DataProgress *pProgress)
{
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
        return d->answer.nResult == 0 && d->answer.bRequires2sa;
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
    return d->signIn.setUsedDevice(device);
}

int CloudData::post2saCode(const QString &strCode)
{
    return d->signIn.post2saCode(strCode);
}

bool CloudData::isSignedIn() const
{
    return d->signedIn();
}

void CloudData::logOut()
{
    d->signIn.logOut();
    d->bAnswerSignedIn = false;
    d->data = AccountData();
}

void CloudData::loadDatas(QSet<int> setTypes)
{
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
    if (!d->pSource || !d->signedIn()) {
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
