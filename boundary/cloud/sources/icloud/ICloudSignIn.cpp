#include "ICloudSignIn.h"

#include "AppleHttp.h"
#include "AppleSrp.h"
#include "HttpSupport.h"
#include "ICloudAnswer.h"
#include "ICloudBootPage.h"
#include "ICloudSource.h"
#include "ServiceRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcICloudSignIn, "icloud.live")
// What the user must know while a call still runs (an approval to give on an Apple device):
// a host tells this category at once, not with the warnings at the end.
Q_LOGGING_CATEGORY(lcICloudPrompt, "icloud.prompt")

namespace cloud
{
namespace
{
// The most PBKDF2 rounds the password key is made with: a bound on what the server may ask
// for, far above what a sign-in needs.
constexpr int kMaxIterations = 1000000;
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudSignIn", pszText);
}

QString base64Of(const QJsonObject &object, const char *pszKey)
{
    return object.value(QLatin1String(pszKey)).toString();
}

QString textOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

/** Waits @p nMs with the events of this thread running (the sign-in has no loop of its own). */
void pauseFor(int nMs)
{
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool isSuccess(int nStatus)
{
    return nStatus >= 200 && nStatus < 300;
}
} // namespace

ICloudSignIn::ICloudSignIn(const ICloudSource &source) : m_source(source) {}

ICloudSignIn::~ICloudSignIn()
{
    logOut();
}

QString ICloudSignIn::normalizedCode(const QString &strCode)
{
    QString strDigits;
    for (const QChar ch : strCode) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            strDigits.append(ch);
    }
    return strDigits;
}

bool ICloudSignIn::needsCode(const QJsonObject &login)
{
    const int nHsaVersion = login.value(QStringLiteral("dsInfo"))
                                .toObject()
                                .value(QStringLiteral("hsaVersion"))
                                .toInt();
    if (nHsaVersion < 1)
        return false;
    // A browser Apple does not trust says so; an answer that says nothing of it (validate's
    // of a signed-in session) asks for nothing.
    return login.value(QStringLiteral("hsaChallengeRequired")).toBool(false) ||
           !login.value(QStringLiteral("hsaTrustedBrowser")).toBool(true);
}

std::unique_ptr<AppleHttp> ICloudSignIn::makeHttp()
{
    AppleHttp::Settings settings;
    settings.strHome = m_source.home();
    settings.nTimeoutMs = m_source.timeout();
    if (!m_source.caFile().isEmpty()) {
        QString strError;
        if (!HttpSupport::readCaFile(m_source.caFile(), &settings.listCaCertificates, &strError)) {
            fail(BadCaFile, 0, strError);
            return nullptr;
        }
    }
    return std::make_unique<AppleHttp>(m_session, m_source.serviceRoot(), settings);
}

QUrl ICloudSignIn::authUrl(const QString &strPath) const
{
    QUrl url = m_source.authEndpoint();
    url.setPath(url.path() + strPath);
    return url;
}

QUrl ICloudSignIn::setupUrl(const QString &strPath) const
{
    QUrl url = m_source.setupEndpoint();
    url.setPath(url.path() + strPath);
    return url;
}

int ICloudSignIn::fail(int nResult, int nCode, const QString &strInfo)
{
    m_nFailedCode = nCode;
    m_strFailedInfo = strInfo;
    qCWarning(lcICloudSignIn, "Sign-in to iCloud failed: %s", qUtf8Printable(strInfo));
    return nResult;
}

int ICloudSignIn::failTransfer(const AppleReply &reply)
{
    const ICloudAnswer answer = ICloudAnswer::ofTransfer(reply);
    return fail(answer.nResult, 0, answer.strText);
}

void ICloudSignIn::notify(const QString &strMessage)
{
    if (m_fnNotifier)
        m_fnNotifier(strMessage);
    else
        qCWarning(lcICloudPrompt, "%s", qUtf8Printable(strMessage));
}

void ICloudSignIn::saveSession()
{
    QString strError;
    if (!m_session.save(m_strSessionFile, &strError))
        qCWarning(lcICloudSignIn, "The iCloud session is not kept for the next run: %s",
                  qUtf8Printable(strError));
}

void ICloudSignIn::resetState()
{
    m_bSignedIn = false;
    m_eWaiting = Waiting::None;
    m_listDevices.clear();
    m_listLegacyDevices.clear();
    m_nChosenDevice = -1;
}

void ICloudSignIn::logOut()
{
    resetState();
    m_session = ICloudSession();
    m_strSessionFile.clear();
}

int ICloudSignIn::auth(const QString &strAppleId, const QString &strPassword)
{
    logOut();
    m_nFailedCode = 0;
    m_strFailedInfo.clear();
    const QString strId = strAppleId.trimmed();
    m_strSessionFile = ICloudSession::fileFor(m_source.cookiePath(), strId);
    m_session.load(m_strSessionFile);
    if (m_session.strAppleId.compare(strId, Qt::CaseInsensitive) != 0) {
        // Not this Apple ID's, whatever the file says: start afresh.
        m_session = ICloudSession();
    }
    m_session.strAppleId = strId;
    m_session.ensureClientId();
    const std::unique_ptr<AppleHttp> pHttp = makeHttp();
    if (!pHttp)
        return BadCaFile;

    bool bDone = false;
    int nResult = validateSaved(*pHttp, &bDone);
    if (!bDone)
        nResult = srp(*pHttp, strPassword);
    saveSession();
    return nResult;
}

int ICloudSignIn::validateSaved(AppleHttp &http, bool *pDone)
{
    *pDone = false;
    // Only a session that can be signed in: validate needs the web session's cookie.
    if (!m_session.cookies.has(m_source.serviceRoot().appleHostOf(m_source.setupEndpoint()),
                               "X-APPLE-WEBAUTH-TOKEN"))
        return 0;
    const AppleReply reply =
        http.exchange(http.setupRequest("POST", setupUrl(QStringLiteral("/validate")), "null"));
    if (reply.isTransferError()) {
        // Apple could not be asked: neither is a new sign-in worth a try now.
        *pDone = true;
        return failTransfer(reply);
    }
    const QJsonObject login = reply.json();
    if (reply.nStatus == 200 && login.contains(QStringLiteral("dsInfo")) && !needsCode(login)) {
        qCInfo(lcICloudSignIn, "The saved iCloud session is still signed in.");
        *pDone = true;
        return takeLogin(http, login, 0);
    }
    if (reply.nStatus == 429 || reply.nStatus == 502 || reply.nStatus == 503 ||
        reply.nStatus == 504) {
        // Busy is no verdict on the session: it is kept for the next run, and no new sign-in
        // is tried against a service that is refusing now.
        *pDone = true;
        return fail(ServerBusy, 0, ICloudAnswer::busyText());
    }
    qCInfo(lcICloudSignIn,
           "The saved iCloud session is no longer accepted (HTTP %d); signing in anew.",
           reply.nStatus);
    m_session.dropSignIn();
    resetState();
    return 0;
}

int ICloudSignIn::srp(AppleHttp &http, const QString &strPassword)
{
    AppleSrp srp;
    QJsonObject init;
    init.insert(QStringLiteral("a"), QString::fromLatin1(srp.publicA().toBase64()));
    init.insert(QStringLiteral("accountName"), m_session.strAppleId);
    init.insert(QStringLiteral("protocols"),
                QJsonArray{QStringLiteral("s2k"), QStringLiteral("s2k_fo")});
    const AppleReply initReply =
        http.exchange(http.authRequest("POST", authUrl(QStringLiteral("/signin/init")), &init));
    if (initReply.isTransferError() || initReply.nStatus != 200) {
        const ICloudAnswer answer = ICloudAnswer::ofSignIn(initReply);
        if (answer.eOutcome == ICloudAnswer::Refused || answer.eOutcome == ICloudAnswer::Transfer)
            return fail(answer.nResult, answer.nFailedCode, answer.strText);
        return fail(
            BadAnswer, 0,
            tr("Apple answered the start of the sign-in with HTTP %1.").arg(initReply.nStatus));
    }
    const QJsonObject challenge = initReply.json();
    const QByteArray byteSalt = QByteArray::fromBase64(base64Of(challenge, "salt").toLatin1());
    const QByteArray byteB = QByteArray::fromBase64(base64Of(challenge, "b").toLatin1());
    const int nIterations = challenge.value(QStringLiteral("iteration")).toInt();
    const QString strProtocol = challenge.value(QStringLiteral("protocol")).toString();
    // The work the key takes is the server's to choose: a count far above any Apple has been
    // seen to use would hold the sign-in for minutes, so it is refused, named.
    if (nIterations < 1 || nIterations > kMaxIterations)
        return fail(BadAnswer, 0,
                    tr("Apple asks for a password key of %1 rounds, which this tool does not "
                       "make (at most %2).")
                        .arg(nIterations)
                        .arg(kMaxIterations));
    if (strProtocol != QLatin1String("s2k") && strProtocol != QLatin1String("s2k_fo"))
        return fail(BadAnswer, 0,
                    tr("Apple asks for a password protocol this tool does not know (%1).")
                        .arg(strProtocol.left(40)));
    QByteArray byteKey =
        AppleSrp::passwordKey(strPassword, byteSalt, nIterations,
                              strProtocol == QLatin1String("s2k_fo") ? AppleSrp::Protocol::S2kFo
                                                                     : AppleSrp::Protocol::S2k);
    const bool bResponded =
        !byteKey.isEmpty() && srp.respond(m_session.strAppleId, byteSalt, byteB, byteKey);
    byteKey.fill('\0');
    if (!bResponded) {
        srp.wipe();
        return fail(BadAnswer, 0, tr("Apple's sign-in challenge cannot be answered."));
    }

    QJsonObject complete;
    complete.insert(QStringLiteral("accountName"), m_session.strAppleId);
    complete.insert(QStringLiteral("c"), challenge.value(QStringLiteral("c")));
    complete.insert(QStringLiteral("m1"), QString::fromLatin1(srp.m1().toBase64()));
    complete.insert(QStringLiteral("m2"), QString::fromLatin1(srp.m2().toBase64()));
    complete.insert(QStringLiteral("rememberMe"), true);
    QJsonArray trustTokens;
    if (!m_session.strTrustToken.isEmpty())
        trustTokens.append(m_session.strTrustToken);
    complete.insert(QStringLiteral("trustTokens"), trustTokens);
    QUrl urlComplete = authUrl(QStringLiteral("/signin/complete"));
    urlComplete.setQuery(QStringLiteral("isRememberMeEnabled=true"));
    const AppleReply reply = http.exchange(http.authRequest("POST", urlComplete, &complete));
    // Apple's proof that it knows the password's verifier, where it sends one.
    const QString strM2 = reply.json().value(QStringLiteral("m2")).toString();
    const bool bProofWrong =
        !strM2.isEmpty() && !srp.verifyM2(QByteArray::fromBase64(strM2.toLatin1()));
    srp.wipe();
    if (bProofWrong && !reply.isTransferError() && isSuccess(reply.nStatus))
        return fail(BadAnswer, 0,
                    tr("The server's sign-in proof is wrong: it is not Apple's, or the answer "
                       "was changed on the way."));

    const ICloudAnswer answer = ICloudAnswer::ofSignIn(reply);
    switch (answer.eOutcome) {
    case ICloudAnswer::SignedIn:
        return accountLogin(http);
    case ICloudAnswer::Repair: {
        const QJsonObject empty;
        const AppleReply repair = http.exchange(
            http.authRequest("POST", authUrl(QStringLiteral("/repair/complete")), &empty));
        if (repair.isTransferError())
            return failTransfer(repair);
        if (!isSuccess(repair.nStatus))
            return fail(
                BadAnswer, 0,
                tr("Apple did not finish the sign-in (repair step: HTTP %1).").arg(repair.nStatus));
        return accountLogin(http);
    }
    case ICloudAnswer::TwoFactor:
        return waitForCode(http, Waiting::Hsa2);
    case ICloudAnswer::Refused:
    case ICloudAnswer::Transfer:
        break;
    }
    return fail(answer.nResult, answer.nFailedCode, answer.strText);
}

int ICloudSignIn::accountLogin(AppleHttp &http, int nDepth)
{
    QJsonObject body;
    body.insert(QStringLiteral("accountCountryCode"), m_session.strAccountCountry);
    body.insert(QStringLiteral("dsWebAuthToken"), m_session.strSessionToken);
    body.insert(QStringLiteral("extended_login"), true);
    body.insert(QStringLiteral("trustToken"), m_session.strTrustToken);
    const AppleReply reply =
        http.exchange(http.setupRequest("POST", setupUrl(QStringLiteral("/accountLogin")),
                                        QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (reply.isTransferError())
        return failTransfer(reply);
    const QJsonObject login = reply.json();
    const QString strDomain = login.value(QStringLiteral("domainToUse")).toString();
    if (!strDomain.isEmpty() || reply.nStatus == 302)
        return fail(WrongRegion, 0,
                    m_source.isChina()
                        ? tr("This Apple ID belongs to iCloud outside China mainland; give the "
                             "account as icloud: instead of icloud:cn.")
                        : tr("This Apple ID belongs to iCloud in China mainland; give the "
                             "account as icloud:cn instead of icloud:."));
    if (reply.nStatus == 401 || reply.nStatus == 403 || reply.nStatus == 421)
        return fail(Refused, AccessRefused,
                    tr("iCloud did not accept the sign-in (HTTP %1).").arg(reply.nStatus));
    if (reply.nStatus != 200 || !login.contains(QStringLiteral("dsInfo")))
        return fail(
            BadAnswer, 0,
            tr("iCloud answered the login with HTTP %1 and no account.").arg(reply.nStatus));
    return takeLogin(http, login, nDepth);
}

int ICloudSignIn::takeLogin(AppleHttp &http, const QJsonObject &login, int nDepth)
{
    const QJsonObject dsInfo = login.value(QStringLiteral("dsInfo")).toObject();
    const QString strDsid = textOf(dsInfo.value(QStringLiteral("dsid")));
    if (!strDsid.isEmpty())
        m_session.strDsid = strDsid;
    if (login.contains(QStringLiteral("webservices")))
        m_session.jsonWebservices = login.value(QStringLiteral("webservices")).toObject();

    if (login.value(QStringLiteral("termsUpdateNeeded")).toBool(false)) {
        // Once: terms that stay wanted after they were accepted are Apple's to explain.
        if (nDepth > 0 || !acceptTerms(http, login))
            return fail(Refused, AccessRefused,
                        tr("Apple asks to accept its updated iCloud terms, and accepting them "
                           "here failed; accept them at icloud.com, then sign in again."));
        return accountLogin(http, nDepth + 1);
    }
    if (needsCode(login)) {
        const int nHsaVersion = dsInfo.value(QStringLiteral("hsaVersion")).toInt();
        return waitForCode(http, nHsaVersion >= 2 ? Waiting::Hsa2 : Waiting::Legacy);
    }
    if (login.value(QStringLiteral("iCDPEnabled")).toBool(false)) {
        const int nResult = webAccess(http);
        if (nResult != 0)
            return nResult;
    }
    m_eWaiting = Waiting::None;
    m_bSignedIn = true;
    qCInfo(lcICloudSignIn, "Signed in to iCloud.");
    return 0;
}

bool ICloudSignIn::acceptTerms(AppleHttp &http, const QJsonObject &login)
{
    QString strLocale = login.value(QStringLiteral("dsInfo"))
                            .toObject()
                            .value(QStringLiteral("languageCode"))
                            .toString();
    if (strLocale.isEmpty())
        strLocale = QStringLiteral("en_US");
    QUrl url = setupUrl(QStringLiteral("/getTerms"));
    url.setQuery(QStringLiteral("locale=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(strLocale)));
    const AppleReply terms = http.exchange(http.setupRequest("GET", url));
    if (terms.isTransferError() || terms.nStatus != 200)
        return false;
    const QJsonValue version = terms.json()
                                   .value(QStringLiteral("iCloudTerms"))
                                   .toObject()
                                   .value(QStringLiteral("version"));
    QJsonObject body;
    body.insert(QStringLiteral("acceptedICloudTerms"), version);
    const AppleReply done =
        http.exchange(http.setupRequest("POST", setupUrl(QStringLiteral("/repairDone")),
                                        QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (done.isTransferError() || !isSuccess(done.nStatus))
        return false;
    notify(tr("Apple asked to accept its updated iCloud terms for this Apple ID; they were "
              "accepted, as iCloud.com does when its user agrees."));
    return true;
}

int ICloudSignIn::webAccess(AppleHttp &http)
{
    QElapsedTimer clock;
    clock.start();
    auto askState = [&](QJsonObject *pState) {
        const AppleReply reply = http.exchange(
            http.setupRequest("POST", setupUrl(QStringLiteral("/requestWebAccessState"))));
        if (reply.isTransferError())
            return failTransfer(reply);
        if (reply.nStatus != 200)
            return fail(
                BadAnswer, 0,
                tr("iCloud answered the question for web access with HTTP %1.").arg(reply.nStatus));
        *pState = reply.json();
        return 0;
    };
    QJsonObject state;
    int nResult = askState(&state);
    if (nResult != 0)
        return nResult;
    if (!state.value(QStringLiteral("isWebAccessAllowed")).toBool(true))
        return fail(Refused, AccessRefused,
                    tr("\"Access iCloud Data on the Web\" is turned off for this Apple ID: turn "
                       "it on in the iCloud settings of one of your Apple devices, then sign in "
                       "again."));
    const int nMinutes = qMax(1, (m_nApprovalTimeoutMs + 59999) / 60000);
    const QString strNotApproved =
        tr("Advanced Data Protection is on for this Apple ID, and the access to its data was "
           "not approved on an Apple device within %1 minute(s).")
            .arg(nMinutes);
    if (!state.value(QStringLiteral("isDeviceConsentedForPCS")).toBool(false)) {
        const AppleReply consent = http.exchange(
            http.setupRequest("POST", setupUrl(QStringLiteral("/enableDeviceConsentForPCS"))));
        if (consent.isTransferError())
            return failTransfer(consent);
        if (!consent.json().value(QStringLiteral("isDeviceConsentNotificationSent")).toBool())
            return fail(Refused, AccessRefused,
                        tr("Advanced Data Protection is on for this Apple ID, and iCloud did "
                           "not send the request for access to its devices."));
        notify(tr("Approve the access on one of your Apple devices: Advanced Data Protection "
                  "is on for this Apple ID, and iCloud has asked your devices for access to "
                  "its data (waiting up to %1 minute(s)).")
                   .arg(nMinutes));
        while (!state.value(QStringLiteral("isDeviceConsentedForPCS")).toBool(false)) {
            if (clock.elapsed() + m_nApprovalPollMs > m_nApprovalTimeoutMs)
                return fail(Refused, AccessRefused, strNotApproved);
            pauseFor(m_nApprovalPollMs);
            nResult = askState(&state);
            if (nResult != 0)
                return nResult;
        }
    }
    // The data's keys come to the web session once the devices have uploaded them.
    QJsonObject body;
    body.insert(QStringLiteral("appName"), QStringLiteral("photos"));
    body.insert(QStringLiteral("derivedFromUserAction"), true);
    const QByteArray byteBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    for (;;) {
        const AppleReply reply = http.exchange(
            http.setupRequest("POST", setupUrl(QStringLiteral("/requestPCS")), byteBody));
        if (reply.isTransferError())
            return failTransfer(reply);
        if (reply.json().value(QStringLiteral("status")).toString() == QLatin1String("success"))
            return 0;
        if (clock.elapsed() + m_nApprovalPollMs > m_nApprovalTimeoutMs)
            return fail(Refused, AccessRefused, strNotApproved);
        pauseFor(m_nApprovalPollMs);
    }
}

int ICloudSignIn::waitForCode(AppleHttp &http, Waiting eWaiting)
{
    m_eWaiting = eWaiting;
    m_listDevices.clear();
    m_listLegacyDevices.clear();
    m_nChosenDevice = -1;
    if (eWaiting == Waiting::Legacy) {
        const AppleReply reply =
            http.exchange(http.setupRequest("GET", setupUrl(QStringLiteral("/listDevices"))));
        if (reply.isTransferError())
            return failTransfer(reply);
        for (const QJsonValue &value : reply.json().value(QStringLiteral("devices")).toArray()) {
            const QJsonObject device = value.toObject();
            m_listLegacyDevices.append(device);
            m_listDevices.append(QJsonDocument(device).toJson(QJsonDocument::Compact));
        }
        if (m_listDevices.isEmpty())
            return fail(Refused, AccessRefused,
                        tr("Apple asks for a verification code but names no device to send it "
                           "to (HTTP %1).")
                            .arg(reply.nStatus));
        return 0;
    }
    // The sign-in page names the trusted phone numbers; without it the trusted devices are
    // still there to ask.
    const AppleReply page =
        http.exchange(http.authRequest("GET", authUrl(QString()), nullptr, true));
    QJsonArray phones;
    if (page.isTransferError()) {
        qCWarning(lcICloudSignIn, "The trusted phone numbers could not be read: %s",
                  qUtf8Printable(page.strError));
    } else {
        QJsonObject args;
        QString strWhy;
        if (ICloudBootPage::parse(page.byteBody, &args, &strWhy))
            phones = ICloudBootPage::trustedPhoneNumbers(args);
        else
            qCWarning(lcICloudSignIn, "The trusted phone numbers could not be read: %s",
                      qUtf8Printable(strWhy));
    }
    m_listDevices = ICloudBootPage::deviceRecords(phones);
    return 0;
}

int ICloudSignIn::setUsedDevice(const QByteArray &device)
{
    if (m_eWaiting == Waiting::None)
        return NotWaitingForCode;
    const int nIndex = m_listDevices.indexOf(device);
    if (nIndex < 0)
        return UnknownDevice;
    const std::unique_ptr<AppleHttp> pHttp = makeHttp();
    if (!pHttp)
        return BadCaFile;
    AppleReply reply;
    if (m_eWaiting == Waiting::Legacy) {
        reply = pHttp->exchange(pHttp->setupRequest(
            "POST", setupUrl(QStringLiteral("/sendVerificationCode")),
            QJsonDocument(m_listLegacyDevices.at(nIndex)).toJson(QJsonDocument::Compact)));
    } else {
        const QJsonObject record = QJsonDocument::fromJson(device).object();
        const QString strId = record.value(QStringLiteral("deviceId")).toString();
        if (strId == ICloudBootPage::kTrustedDeviceId) {
            // Since 2026 Apple pushes no code to the devices unless asked, with no body.
            reply = pHttp->exchange(pHttp->authRequest(
                "PUT", authUrl(QStringLiteral("/verify/trusteddevice/securitycode"))));
        } else {
            QJsonObject body;
            body.insert(QStringLiteral("phoneNumber"),
                        QJsonObject{{QStringLiteral("id"), strId.toLongLong()}});
            body.insert(QStringLiteral("mode"), QStringLiteral("sms"));
            reply = pHttp->exchange(
                pHttp->authRequest("PUT", authUrl(QStringLiteral("/verify/phone")), &body));
        }
    }
    saveSession();
    if (reply.isTransferError())
        return failTransfer(reply);
    if (!isSuccess(reply.nStatus)) {
        const QList<int> listCodes = ICloudAnswer::errorCodesOf(reply.json());
        fail(BadAnswer, listCodes.value(0),
             tr("Apple did not send the verification code (HTTP %1).").arg(reply.nStatus));
        return listCodes.isEmpty() ? int(BadAnswer) : listCodes.first();
    }
    m_nChosenDevice = nIndex;
    return 0;
}

int ICloudSignIn::post2saCode(const QString &strCode)
{
    if (m_eWaiting == Waiting::None)
        return NotWaitingForCode;
    if (m_nChosenDevice < 0)
        return NoDeviceChosen;
    const QString strDigits = normalizedCode(strCode);
    if (strDigits.isEmpty())
        return WrongCode;
    const std::unique_ptr<AppleHttp> pHttp = makeHttp();
    if (!pHttp)
        return BadCaFile;
    AppleHttp &http = *pHttp;
    AppleReply reply;
    if (m_eWaiting == Waiting::Legacy) {
        QJsonObject body = m_listLegacyDevices.at(m_nChosenDevice);
        body.insert(QStringLiteral("verificationCode"), strDigits);
        body.insert(QStringLiteral("trustBrowser"), true);
        reply = http.exchange(
            http.setupRequest("POST", setupUrl(QStringLiteral("/validateVerificationCode")),
                              QJsonDocument(body).toJson(QJsonDocument::Compact)));
    } else {
        const QJsonObject record =
            QJsonDocument::fromJson(m_listDevices.at(m_nChosenDevice)).object();
        const QString strId = record.value(QStringLiteral("deviceId")).toString();
        QJsonObject body;
        body.insert(QStringLiteral("securityCode"),
                    QJsonObject{{QStringLiteral("code"), strDigits}});
        if (strId == ICloudBootPage::kTrustedDeviceId) {
            reply = http.exchange(http.authRequest(
                "POST", authUrl(QStringLiteral("/verify/trusteddevice/securitycode")), &body));
        } else {
            body.insert(QStringLiteral("phoneNumber"),
                        QJsonObject{{QStringLiteral("id"), strId.toLongLong()}});
            body.insert(QStringLiteral("mode"), QStringLiteral("sms"));
            reply = http.exchange(http.authRequest(
                "POST", authUrl(QStringLiteral("/verify/phone/securitycode")), &body));
        }
    }
    if (reply.isTransferError()) {
        saveSession();
        return failTransfer(reply);
    }
    const QJsonObject answer = reply.json();
    const QList<int> listCodes = ICloudAnswer::errorCodesOf(answer);
    if (listCodes.contains(WrongCode) ||
        (m_eWaiting == Waiting::Legacy && answer.contains(QStringLiteral("success")) &&
         !answer.value(QStringLiteral("success")).toBool())) {
        saveSession();
        return WrongCode;
    }
    if (!isSuccess(reply.nStatus)) {
        saveSession();
        fail(BadAnswer, listCodes.value(0),
             tr("Apple did not take the verification code (HTTP %1).").arg(reply.nStatus));
        return listCodes.isEmpty() ? int(BadAnswer) : listCodes.first();
    }

    if (m_eWaiting == Waiting::Hsa2) {
        // Trusting this client brings the token that spares later sign-ins their code.
        const AppleReply trust =
            http.exchange(http.authRequest("GET", authUrl(QStringLiteral("/2sv/trust"))));
        if (trust.isTransferError()) {
            saveSession();
            return failTransfer(trust);
        }
        if (!isSuccess(trust.nStatus))
            qCWarning(lcICloudSignIn,
                      "Apple did not trust this client (HTTP %d): the next "
                      "sign-in asks for a code again.",
                      trust.nStatus);
    }
    const Waiting eWaiting = m_eWaiting;
    m_eWaiting = Waiting::None;
    int nResult = accountLogin(http);
    if (nResult == 0 && m_eWaiting != Waiting::None) {
        // Apple took the code and still asks for one: nothing more a code can do.
        m_eWaiting = eWaiting;
        nResult =
            fail(BadAnswer, 0, tr("iCloud still asks for a verification code after taking one."));
    }
    saveSession();
    return nResult;
}
} // namespace cloud
