// The iCloud stand-in speaks the protocol the live source relies on: driven here with plain
// HTTPS requests to the mapped Apple URLs (and the SRP success path through a small Python
// client), no product code involved.
#include "ICloudStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QString kAuth = QStringLiteral("https://idmsa.apple.com/appleauth/auth");
const QString kSetup = QStringLiteral("https://setup.icloud.com/setup/ws/1");
// The explicit :443 port disappears in send(), which takes only QUrl::host(), so the mapped path
// begins with p42-ckdatabasews.icloud.com with no port.
const QString kNotes =
    QStringLiteral("https://p42-ckdatabasews.icloud.com:443/database/1/com.apple.notes/"
                   "production/private");
const QString kPhotos =
    QStringLiteral("https://p42-ckdatabasews.icloud.com:443/database/1/com.apple.photos.cloud/"
                   "production/private");
// Password and second-factor code shared by every configured account, since account() writes both
// into each; initTestCase also seeds both into m_listSecrets so the final log check searches for
// them.
const QString kPassword = QStringLiteral("river stone 42");
const QString kCode = QStringLiteral("246810");
const QString kUser = QStringLiteral("tester@example.com");
// Number of Note records written into the Notes zone; the paging and changes tests compare their
// record totals against it.
constexpr int kNotesCount = 5;
// Milliseconds allowed per HTTP request in send(), where the reply is aborted, and per run of the
// Python driver in driveSignIn(), through waitForFinished.
constexpr int kRequestLimitMs = 60000;

using Jar = QMap<QByteArray, QByteArray>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Snapshot of one finished reply, filled by send() before the reply is deleted, so tests can read
// the status, body, headers and cookies afterwards.
struct Answer {
    int nStatus = 0;
    QByteArray byteBody;
    QMap<QByteArray, QByteArray> mapHeaders; // lower-case names
    QList<QNetworkCookie> listCookies;

    // Gives an empty object when the body is not a JSON object, such as an HTML page or an empty
    // body, so chained value() lookups yield null values the comparisons then reject.
    QJsonObject json() const { return QJsonDocument::fromJson(byteBody).object(); }
    // Lower-cases the asked name to match the keys send() stored, so header("Retry-After") finds a
    // stored "retry-after".
    QByteArray header(const QByteArray &byteName) const
    {
        return mapHeaders.value(byteName.toLower());
    }
    bool setsCookie(const QByteArray &byteName) const
    {
        for (const QNetworkCookie &cookie : listCookies) {
            if (cookie.name() == byteName)
                return true;
        }
        return false;
    }
};

QJsonObject account(const QString &strName, const QString &strProtocol)
{
    return QJsonObject{
        {QStringLiteral("accountName"), strName},
        {QStringLiteral("password"), kPassword},
        {QStringLiteral("salt"), QString::fromLatin1(QByteArray("salt-of-sixteen!").toBase64())},
        {QStringLiteral("iterations"), 1000},
        {QStringLiteral("protocol"), strProtocol},
        {QStringLiteral("code"), kCode},
        {QStringLiteral("dsid"), QStringLiteral("8000000001")}};
}

// Wraps a value as {type, value}, the shape the record fields take here, for both the encrypted
// note titles and the asset field.
QJsonObject field(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}

// Returns 5000 bytes computed the same way on each call, so tests compare a download against a
// fresh call rather than a stored copy.
QByteArray photoBytes()
{
    QByteArray byteData;
    for (int n = 0; n < 5000; ++n)
        byteData.append(char((n * 7 + n / 256) & 0xff));
    return byteData;
}
} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanup after
// each test function. The m_jar session made once in initTestCase serves the later tests, and
// requestLogHoldsNoSecret, declared last, checks the requests and secrets gathered by all the
// tests before it.
class TestICloudStandIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void servesTlsWithTheMadeCa();
    void initAnswersChallengeAndWrongProofIsRefused();
    void signInOutcome_data();
    void signInOutcome();
    void twoFactorThenTrustSkipsIt();
    void trustTokenExpires();
    void accountLoginNeedsSessionToken_data();
    void accountLoginNeedsSessionToken();
    void validateLiveAndExpiredSession();
    void cloudKitNeedsAuthCookie();
    void queryPagesWithContinuationMarkers();
    void changesZoneRunsEmptyPages();
    void errorsInsideOk();
    void busyAnswersRetryAfter_data();
    void busyAnswersRetryAfter();
    void assetLinksExpireAndServeRanges();
    void defaultAccountWithoutConfig();
    void requestLogHoldsNoSecret();

private:
    Answer send(const QByteArray &byteMethod, const QString &strAppleUrl,
                const QByteArray &byteBody = QByteArray(), const Headers &headers = Headers(),
                Jar *pJar = nullptr);
    /** SRP through the Python client; @p listExtra are its extra arguments. */
    QJsonObject driveSignIn(const QString &strUser, const QString &strPassword,
                            const QString &strTrustToken = QString(),
                            const QStringList &listExtra = QStringList());
    /** SRP, the trusted-device code and 2sv/trust: the trust token, the session token. */
    bool twoFactor(const QJsonObject &signIn, QString *pSessionToken, QString *pTrustToken);
    /** A whole sign-in ending in accountLogin; the .icloud.com cookies go into @p pJar. */
    bool signInFully(Jar *pJar, QString *pTrustToken = nullptr);
    // Posts a CloudKit operation under strBase with the Origin header set, stores the HTTP status
    // in pStatus and returns the parsed body; strOperation may carry a query string, which send()
    // keeps.
    QJsonObject ck(const QString &strBase, const QString &strOperation, const QJsonObject &body,
                   int *pStatus, Jar *pJar);
    // Records a value for the final log check. One pair of surrounding quotes is stripped, so
    // "\"abc\"" becomes abc; a lone quote of size 1 stays as it is. Empty values are accepted here
    // and removed before the check.
    void remember(QString strSecret)
    {
        // Cookie values may come quoted; the value itself is the secret.
        if (strSecret.size() > 1 && strSecret.startsWith(QLatin1Char('"')) &&
            strSecret.endsWith(QLatin1Char('"')))
            strSecret = strSecret.mid(1, strSecret.size() - 2);
        m_listSecrets << strSecret;
    }

    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    // The stand-in the requests go to: m_standIn, but for the test of the default account.
    ICloudStandIn *m_pStandIn = &m_standIn;
    QNetworkAccessManager m_manager;
    // Cookies from the sign-in in initTestCase, sent by the tests that need a live session.
    Jar m_jar;
    QStringList m_listSecrets;
};

Answer TestICloudStandIn::send(const QByteArray &byteMethod, const QString &strAppleUrl,
                               const QByteArray &byteBody, const Headers &headers, Jar *pJar)
{
    // The mapping the client makes: https://<host><path>?<query> → ROOT/<host><path>?<query>.
    const QUrl appleUrl(strAppleUrl);
    // Example: kSetup + "/validate" maps to ROOT/setup.icloud.com/setup/ws/1/validate, and kNotes
    // maps to ROOT/p42-ckdatabasews.icloud.com/database/1/com.apple.notes/production/private.
    QString strMapped = m_pStandIn->serviceRoot() + QLatin1Char('/') + appleUrl.host() +
                        appleUrl.path(QUrl::FullyEncoded);
    if (appleUrl.hasQuery())
        strMapped += QLatin1Char('?') + appleUrl.query(QUrl::FullyEncoded);
    QNetworkRequest request{QUrl(strMapped)};
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(m_pStandIn->caFile()));
    request.setSslConfiguration(configuration);
    // Set on every request, including GETs with an empty body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // The Cookie header is built by hand because the jar ignores domains. QMap keeps names sorted,
    // so a jar {B: 2, A: 1} is sent as "A=1; B=2", and an empty jar sends no Cookie header.
    if (pJar && !pJar->isEmpty()) {
        QByteArrayList listPairs;
        for (auto it = pJar->cbegin(); it != pJar->cend(); ++it)
            listPairs << it.key() + '=' + it.value();
        request.setRawHeader("Cookie", listPairs.join("; "));
    }
    // sendCustomRequest lets the caller give any verb, PUT, POST or GET, together with a body.
    QNetworkReply *pReply = m_manager.sendCustomRequest(request, byteMethod, byteBody);
    QEventLoop loop;
    connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply is the timer's context object, so deleting the reply cancels the pending abort. An
    // abort emits finished, which ends the loop, and the status then reads 0.
    QTimer::singleShot(kRequestLimitMs, pReply, &QNetworkReply::abort);
    // The reply may already be finished, and its finished signal is then already gone; without
    // this check the loop would wait for a signal that never comes.
    if (!pReply->isFinished())
        loop.exec();
    Answer answer;
    // With no HTTP answer, such as after an abort or a TLS failure, the attribute is invalid and
    // toInt() gives 0.
    answer.nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.byteBody = pReply->readAll();
    // Header names are stored lower-cased because HTTP names ignore case and header() lower-cases
    // its argument too.
    for (const auto &pair : pReply->rawHeaderPairs())
        answer.mapHeaders.insert(pair.first.toLower(), pair.second);
    // Apple's cookies name Apple's domains, which the loopback address is not: they are kept
    // by hand, per Apple host, as the client does after mapping.
    answer.listCookies = QNetworkCookie::parseCookies(pReply->rawHeader("Set-Cookie"));
    // The jar keys cookies by name only, so a later cookie with the same name replaces the earlier
    // value whatever its domain or path.
    if (pJar) {
        for (const QNetworkCookie &cookie : answer.listCookies)
            pJar->insert(cookie.name(), cookie.value());
    }
    delete pReply;
    return answer;
}

// Runs standin_signin.py with the service root, the CA file, the user and the password, then the
// trust token if one is given, then the extra arguments. It parses the script's standard output as
// one JSON object holding init, complete, body and the session headers. A timeout, a failed start
// or a non-zero exit gives an empty object, so a caller's check on "complete" then sees 0.
QJsonObject TestICloudStandIn::driveSignIn(const QString &strUser, const QString &strPassword,
                                           const QString &strTrustToken,
                                           const QStringList &listExtra)
{
    QProcess process;
    QStringList listArguments = {
        QDir(ICloudStandIn::scriptFolder()).filePath(QStringLiteral("standin_signin.py")),
        m_pStandIn->serviceRoot(), m_pStandIn->caFile(), strUser, strPassword};
    // The trust token is a positional argument only when present, so extras such as --wrong-m2
    // always come last.
    if (!strTrustToken.isEmpty())
        listArguments << strTrustToken;
    listArguments << listExtra;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps Python from writing .pyc files into the script folder.
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // If python3 is not on the PATH, findExecutable gives an empty program, the start fails, and
    // waitForFinished returns false, which leads into the warning branch.
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")), listArguments);
    if (!process.waitForFinished(kRequestLimitMs) || process.exitCode() != 0) {
        qWarning() << "sign-in driver failed:" << process.readAllStandardError();
        return QJsonObject();
    }
    // Output that is not a JSON object parses to an empty object.
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // Session token, session id and scnt go into the secret list; absent keys give empty strings,
    // which requestLogHoldsNoSecret removes before checking.
    for (const char *pszName : {"X-Apple-Session-Token", "X-Apple-ID-Session-Id", "scnt"})
        remember(result.value(QLatin1String(pszName)).toString());
    return result;
}

// The three calls must come in this order: PUT asks for the trusted-device code (202), POST sends
// kCode (204), and GET 2sv/trust hands out the session and trust tokens in headers. Each call
// carries the sign-in's scnt and session id, without which the code calls are refused with 401, as
// twoFactorThenTrustSkipsIt shows.
bool TestICloudStandIn::twoFactor(const QJsonObject &signIn, QString *pSessionToken,
                                  QString *pTrustToken)
{
    const Headers headers = {
        {"scnt", signIn.value(QStringLiteral("scnt")).toString().toUtf8()},
        {"X-Apple-ID-Session-Id",
         signIn.value(QStringLiteral("X-Apple-ID-Session-Id")).toString().toUtf8()}};
    if (send("PUT", kAuth + QStringLiteral("/verify/trusteddevice/securitycode"), QByteArray(),
             headers)
            .nStatus != 202)
        return false;
    const QByteArray byteCode =
        QJsonDocument(QJsonObject{{QStringLiteral("securityCode"),
                                   QJsonObject{{QStringLiteral("code"), kCode}}}})
            .toJson();
    if (send("POST", kAuth + QStringLiteral("/verify/trusteddevice/securitycode"), byteCode,
             headers)
            .nStatus != 204)
        return false;
    // Both out-parameters are written even when the status is wrong; the result is true only for
    // 204 with both tokens non-empty.
    const Answer trust = send("GET", kAuth + QStringLiteral("/2sv/trust"), QByteArray(), headers);
    *pSessionToken = QString::fromUtf8(trust.header("X-Apple-Session-Token"));
    *pTrustToken = QString::fromUtf8(trust.header("X-Apple-TwoSV-Trust-Token"));
    remember(*pSessionToken);
    remember(*pTrustToken);
    return trust.nStatus == 204 && !pSessionToken->isEmpty() && !pTrustToken->isEmpty();
}

// Needs complete = 409, the answer kUser's account gives according to signInOutcome, before the
// two-factor step. The new session token goes to accountLogin as dsWebAuthToken together with the
// trust token. pJar must not be null, since its values are read after the login, and success
// requires the X-APPLE-WEBAUTH-TOKEN cookie in it.
bool TestICloudStandIn::signInFully(Jar *pJar, QString *pTrustToken)
{
    const QJsonObject signIn = driveSignIn(kUser, kPassword);
    QString strSession;
    QString strTrust;
    if (signIn.value(QStringLiteral("complete")).toInt() != 409 ||
        !twoFactor(signIn, &strSession, &strTrust))
        return false;
    const QJsonObject body{{QStringLiteral("accountCountryCode"), QStringLiteral("USA")},
                           {QStringLiteral("dsWebAuthToken"), strSession},
                           {QStringLiteral("extended_login"), true},
                           {QStringLiteral("trustToken"), strTrust}};
    const Answer login = send("POST", kSetup + QStringLiteral("/accountLogin"),
                              QJsonDocument(body).toJson(), Headers(), pJar);
    // Records every value in the jar, including cookies it held before this login.
    for (const QByteArray &byteValue : pJar->values())
        remember(QString::fromUtf8(byteValue));
    if (pTrustToken)
        *pTrustToken = strTrust;
    return login.nStatus == 200 && pJar->contains("X-APPLE-WEBAUTH-TOKEN");
}

QJsonObject TestICloudStandIn::ck(const QString &strBase, const QString &strOperation,
                                  const QJsonObject &body, int *pStatus, Jar *pJar)
{
    const Answer answer =
        send("POST", strBase + QLatin1Char('/') + strOperation, QJsonDocument(body).toJson(),
             Headers{{"Origin", "https://www.icloud.com"}}, pJar);
    *pStatus = answer.nStatus;
    return answer.json();
}

// Writes the photo file, builds the accounts and zones, starts m_standIn on m_dir, and signs in
// once into m_jar, which later tests use.
void TestICloudStandIn::initTestCase()
{
    QVERIFY(m_dir.isValid());
    {
        QFile photo(m_dir.filePath(QStringLiteral("photo.bin")));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        QCOMPARE(photo.write(photoBytes()), qint64(photoBytes().size()));
    }
    QJsonArray arrayNotes;
    // Titles are "Note " plus one digit, base64-encoded; char('0' + n) is a single digit only for
    // n up to 9.
    for (int n = 1; n <= kNotesCount; ++n) {
        arrayNotes.append(QJsonObject{
            {QStringLiteral("recordName"), QStringLiteral("note-%1").arg(n)},
            {QStringLiteral("recordType"), QStringLiteral("Note")},
            {QStringLiteral("fields"),
             QJsonObject{{QStringLiteral("TitleEncrypted"),
                          field(QStringLiteral("ENCRYPTED_BYTES"),
                                QString::fromLatin1(
                                    QByteArray("Note ").append(char('0' + n)).toBase64()))}}}});
    }
    // The asset field names photo.bin inside m_dir; a lookup of this record returns a downloadURL
    // and a size, which assetLinksExpireAndServeRanges compares with 5000.
    const QJsonObject master{
        {QStringLiteral("recordName"), QStringLiteral("master-1")},
        {QStringLiteral("recordType"), QStringLiteral("CPLMaster")},
        {QStringLiteral("fields"),
         QJsonObject{{QStringLiteral("resOriginalRes"),
                      field(QStringLiteral("ASSETID"),
                            QJsonObject{{QStringLiteral("file"), QStringLiteral("photo.bin")}})}}}};
    // The locked, plain and legacy variants give the 401 -20209, 412 non-sa and 200 sa rows of
    // signInOutcome_data.
    QJsonObject locked = account(QStringLiteral("locked@example.com"), QStringLiteral("s2k"));
    locked.insert(QStringLiteral("locked"), true);
    QJsonObject plain = account(QStringLiteral("plain@example.com"), QStringLiteral("s2k"));
    plain.insert(QStringLiteral("hsa2"), false);
    QJsonObject legacy = account(QStringLiteral("legacy@example.com"), QStringLiteral("s2k"));
    legacy.insert(QStringLiteral("hsa2"), false);
    legacy.insert(QStringLiteral("legacy_2sa"), true);
    // Each zone is tied to a container and a zone name; the tests query Notes in com.apple.notes
    // and PrimarySync in com.apple.photos.cloud.
    const QJsonObject config{
        {QStringLiteral("accounts"),
         QJsonArray{account(kUser, QStringLiteral("s2k")),
                    account(QStringLiteral("newer@example.com"), QStringLiteral("s2k_fo")), locked,
                    plain, legacy}},
        {QStringLiteral("zones"),
         QJsonArray{
             QJsonObject{{QStringLiteral("container"), QStringLiteral("com.apple.notes")},
                         {QStringLiteral("zoneName"), QStringLiteral("Notes")},
                         {QStringLiteral("records"), arrayNotes}},
             QJsonObject{{QStringLiteral("container"), QStringLiteral("com.apple.photos.cloud")},
                         {QStringLiteral("zoneName"), QStringLiteral("PrimarySync")},
                         {QStringLiteral("records"), QJsonArray{master}}}}}};
    QString strWhy;
    QVERIFY2(m_standIn.start(m_dir.path(), config, &strWhy), qPrintable(strWhy));
    // Password and code are secrets from the start, as every sign-in sends them.
    m_listSecrets << kPassword << kCode;
    // Every test that reads m_jar depends on this sign-in having succeeded.
    QVERIFY(signInFully(&m_jar));
}

void TestICloudStandIn::cleanup()
{
    // Every switch a test turns goes back, also when the test failed half-way.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"), QJsonValue()));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("expire_links"), false));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QJsonValue()));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 0));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), false));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("session_lifetime"), 3600));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("trust_token_lifetime"), 30 * 24 * 3600));
}

void TestICloudStandIn::servesTlsWithTheMadeCa()
{
    QVERIFY(m_standIn.serviceRoot().startsWith(QLatin1String("https://127.0.0.1:")));
    // Trusted through the CA the launcher made, for the loopback name it connects to.
    const Answer trusted =
        send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &m_jar);
    QCOMPARE(trusted.nStatus, 200);
    // Without that CA the handshake fails: the server's certificate is not self-trusted.
    // A manager of its own: the shared one keeps the trusted connection open.
    QNetworkAccessManager managerUntrusted;
    // No mapping is needed for this path, since the request fails at the handshake before any path
    // is read.
    QNetworkRequest request{QUrl(m_standIn.serviceRoot() + QStringLiteral("/_control/requests"))};
    QNetworkReply *pReply = managerUntrusted.get(request);
    // QSignalSpy::wait runs an event loop until finished arrives or the limit passes.
    QSignalSpy spyFinished(pReply, &QNetworkReply::finished);
    QVERIFY(spyFinished.wait(kRequestLimitMs));
    QCOMPARE(pReply->error(), QNetworkReply::SslHandshakeFailedError);
    delete pReply;
    const QList<QSslCertificate> listServer =
        QSslCertificate::fromPath(QDir(m_dir.path()).filePath(QStringLiteral("server.pem")));
    QCOMPARE(listServer.size(), 1);
    const auto names = listServer.first().subjectAlternativeNames();
    QVERIFY(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
    QVERIFY(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
}

// Drives signin/init directly, without the Python client. A one-byte "a" is enough to get a
// challenge, and the answer must echo the account's salt and iteration count and pick s2k from the
// two offered protocols.
void TestICloudStandIn::initAnswersChallengeAndWrongProofIsRefused()
{
    const QJsonObject init{
        {QStringLiteral("a"), QString::fromLatin1(QByteArray("\x02").toBase64())},
        {QStringLiteral("accountName"), kUser},
        {QStringLiteral("protocols"), QJsonArray{QStringLiteral("s2k"), QStringLiteral("s2k_fo")}}};
    const Answer challenge =
        send("POST", kAuth + QStringLiteral("/signin/init"), QJsonDocument(init).toJson());
    QCOMPARE(challenge.nStatus, 200);
    const QJsonObject answer = challenge.json();
    QCOMPARE(QByteArray::fromBase64(answer.value(QStringLiteral("salt")).toString().toLatin1()),
             QByteArray("salt-of-sixteen!"));
    QCOMPARE(answer.value(QStringLiteral("iteration")).toInt(), 1000);
    QCOMPARE(answer.value(QStringLiteral("protocol")).toString(), QStringLiteral("s2k"));
    QVERIFY(
        !QByteArray::fromBase64(answer.value(QStringLiteral("b")).toString().toLatin1()).isEmpty());
    const QJsonObject complete{
        {QStringLiteral("accountName"), kUser},
        {QStringLiteral("c"), answer.value(QStringLiteral("c"))},
        {QStringLiteral("m1"), QString::fromLatin1(QByteArray(32, '\x11').toBase64())},
        {QStringLiteral("m2"), QString::fromLatin1(QByteArray(32, '\x22').toBase64())},
        {QStringLiteral("rememberMe"), true},
        {QStringLiteral("trustTokens"), QJsonArray()}};
    const Answer refused =
        send("POST", kAuth + QStringLiteral("/signin/complete?isRememberMeEnabled=true"),
             QJsonDocument(complete).toJson());
    QCOMPARE(refused.nStatus, 401);
    QCOMPARE(refused.json()
                 .value(QStringLiteral("serviceErrors"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("code"))
                 .toString(),
             QStringLiteral("-20101"));
    QVERIFY(refused.header("X-Apple-Session-Token").isEmpty());
}

void TestICloudStandIn::signInOutcome_data()
{
    // Each row fixes the HTTP status the driver's signin/complete must get; bWrongM2 makes the
    // driver alter its own server-proof check.
    QTest::addColumn<QString>("strUser");
    QTest::addColumn<QString>("strPassword");
    QTest::addColumn<int>("nStatus");
    QTest::addColumn<QString>("strOutcome"); // authType, or the service error's code
    QTest::addColumn<bool>("bWrongM2");

    QTest::newRow("two-factor account") << kUser << kPassword << 409 << "hsa2" << false;
    QTest::newRow("newer password, s2k_fo")
        << QStringLiteral("newer@example.com") << kPassword << 409 << "hsa2" << false;
    QTest::newRow("wrong password")
        << kUser << QStringLiteral("river stone 41") << 401 << "-20101" << false;
    QTest::newRow("locked") << QStringLiteral("locked@example.com") << kPassword << 401 << "-20209"
                            << false;
    QTest::newRow("no second factor")
        << QStringLiteral("plain@example.com") << kPassword << 412 << "non-sa" << false;
    QTest::newRow("legacy two-step")
        << QStringLiteral("legacy@example.com") << kPassword << 200 << "sa" << false;
    // The client's own copy of the server proof is checked too.
    QTest::newRow("right m1, wrong m2") << kUser << kPassword << 401 << "-20101" << true;
}

// Init is expected to give 200 in every row, including wrong password and locked account, so every
// outcome is decided at signin/complete.
void TestICloudStandIn::signInOutcome()
{
    QFETCH(QString, strUser);
    QFETCH(QString, strPassword);
    QFETCH(int, nStatus);
    QFETCH(QString, strOutcome);
    QFETCH(bool, bWrongM2);

    const QJsonObject result =
        driveSignIn(strUser, strPassword, QString(),
                    bWrongM2 ? QStringList{QStringLiteral("--wrong-m2")} : QStringList());
    QCOMPARE(result.value(QStringLiteral("init")).toInt(), 200);
    QCOMPARE(result.value(QStringLiteral("complete")).toInt(), nStatus);
    const QJsonObject body = result.value(QStringLiteral("body")).toObject();
    if (nStatus == 401) {
        QCOMPARE(body.value(QStringLiteral("serviceErrors"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toString(),
                 strOutcome);
        // isNull holds when the driver's output has no session token key or a null value, as on a
        // refused sign-in.
        QVERIFY(result.value(QStringLiteral("X-Apple-Session-Token")).isNull());
    } else {
        QCOMPARE(body.value(QStringLiteral("authType")).toString(), strOutcome);
        QVERIFY(!result.value(QStringLiteral("X-Apple-Session-Token")).toString().isEmpty());
        QVERIFY(!result.value(QStringLiteral("scnt")).toString().isEmpty());
    }
}

// Walks one sign-in through its states: accountLogin before the code, the boot page, a wrong code,
// a code without headers, the right code, a full accountLogin, and finally a second sign-in that
// presents the trust token.
void TestICloudStandIn::twoFactorThenTrustSkipsIt()
{
    const QJsonObject signIn = driveSignIn(kUser, kPassword);
    QCOMPARE(signIn.value(QStringLiteral("complete")).toInt(), 409);
    const QString strFirstToken = signIn.value(QStringLiteral("X-Apple-Session-Token")).toString();
    const Headers headers = {
        {"scnt", signIn.value(QStringLiteral("scnt")).toString().toUtf8()},
        {"X-Apple-ID-Session-Id",
         signIn.value(QStringLiteral("X-Apple-ID-Session-Id")).toString().toUtf8()}};

    // Before the code, accountLogin names the challenge and hands out no web token.
    const QJsonObject early{{QStringLiteral("dsWebAuthToken"), strFirstToken},
                            {QStringLiteral("extended_login"), true}};
    // A jar of its own, to see whether this early accountLogin sets the web auth cookie.
    Jar jarEarly;
    const Answer partial = send("POST", kSetup + QStringLiteral("/accountLogin"),
                                QJsonDocument(early).toJson(), Headers(), &jarEarly);
    QCOMPARE(partial.nStatus, 200);
    QCOMPARE(partial.json().value(QStringLiteral("hsaChallengeRequired")).toBool(), true);
    QCOMPARE(partial.json().value(QStringLiteral("hsaTrustedBrowser")).toBool(), false);
    QVERIFY(partial.json()
                .value(QStringLiteral("webservices"))
                .toObject()
                .contains(QStringLiteral("ckdatabasews")));
    QVERIFY(!jarEarly.contains("X-APPLE-WEBAUTH-TOKEN"));

    // The boot page needs the sign-in's headers and carries the numbers at the 2026 path.
    QCOMPARE(send("GET", kAuth, QByteArray(), Headers{{"Accept", "text/html"}}).nStatus, 401);
    const Answer boot =
        send("GET", kAuth, QByteArray(),
             Headers(headers) << qMakePair(QByteArray("Accept"), QByteArray("text/html")));
    QCOMPARE(boot.nStatus, 200);
    // Compiled once. The lazy (.*?) stops at the first closing script tag, and without the
    // DotMatchesEverything option the boot_args JSON must hold no newline to match.
    static const QRegularExpression kBootArgs(
        QStringLiteral("<script[^>]*class=\"boot_args\"[^>]*>(.*?)</script>"));
    const QRegularExpressionMatch match = kBootArgs.match(QString::fromUtf8(boot.byteBody));
    QVERIFY(match.hasMatch());
    // A missing level along the direct.twoSV.bridgeInitiateData.phoneNumberVerification path gives
    // an empty object, and the id compare then fails with 0.
    const QJsonObject phones = QJsonDocument::fromJson(match.captured(1).toUtf8())
                                   .object()
                                   .value(QStringLiteral("direct"))
                                   .toObject()
                                   .value(QStringLiteral("twoSV"))
                                   .toObject()
                                   .value(QStringLiteral("bridgeInitiateData"))
                                   .toObject()
                                   .value(QStringLiteral("phoneNumberVerification"))
                                   .toObject();
    QCOMPARE(phones.value(QStringLiteral("trustedPhoneNumbers"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("id"))
                 .toInt(),
             1);

    // A wrong code is -21669 in service_errors; the sign-in goes on.
    const QByteArray byteWrong =
        QJsonDocument(
            QJsonObject{{QStringLiteral("securityCode"),
                         QJsonObject{{QStringLiteral("code"), QStringLiteral("111111")}}}})
            .toJson();
    // The wrong code gets 400 and its error under service_errors, while signin/complete uses
    // serviceErrors.
    const Answer wrong = send("POST", kAuth + QStringLiteral("/verify/trusteddevice/securitycode"),
                              byteWrong, headers);
    QCOMPARE(wrong.nStatus, 400);
    QCOMPARE(wrong.json()
                 .value(QStringLiteral("service_errors"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("code"))
                 .toString(),
             QStringLiteral("-21669"));
    // The code calls need the sign-in's scnt and session id.
    const QByteArray byteRight =
        QJsonDocument(QJsonObject{{QStringLiteral("securityCode"),
                                   QJsonObject{{QStringLiteral("code"), kCode}}}})
            .toJson();
    // Without scnt and session id even the right code gets 401, and the twoFactor call below still
    // succeeds: neither the wrong code nor this call closes the sign-in.
    QCOMPARE(send("POST", kAuth + QStringLiteral("/verify/trusteddevice/securitycode"), byteRight)
                 .nStatus,
             401);

    QString strSession;
    QString strTrust;
    QVERIFY(twoFactor(signIn, &strSession, &strTrust));
    const QJsonObject body{{QStringLiteral("accountCountryCode"), QStringLiteral("USA")},
                           {QStringLiteral("dsWebAuthToken"), strSession},
                           {QStringLiteral("extended_login"), true},
                           {QStringLiteral("trustToken"), strTrust}};
    Jar jar;
    const Answer login = send("POST", kSetup + QStringLiteral("/accountLogin"),
                              QJsonDocument(body).toJson(), Headers(), &jar);
    QCOMPARE(login.nStatus, 200);
    const QJsonObject account = login.json();
    QCOMPARE(account.value(QStringLiteral("hsaTrustedBrowser")).toBool(), true);
    // toBool(true) makes a missing key fail the compare, rather than count as false.
    QCOMPARE(account.value(QStringLiteral("hsaChallengeRequired")).toBool(true), false);
    QCOMPARE(account.value(QStringLiteral("dsInfo"))
                 .toObject()
                 .value(QStringLiteral("hsaVersion"))
                 .toInt(),
             2);
    QVERIFY(account.value(QStringLiteral("webservices"))
                .toObject()
                .value(QStringLiteral("ckdatabasews"))
                .toObject()
                .value(QStringLiteral("url"))
                .toString()
                .startsWith(QLatin1String("https://p42-ckdatabasews.icloud.com")));
    // The domain is read from the parsed Set-Cookie here, because the jar keeps only names and
    // values.
    bool bDomain = false;
    for (const QNetworkCookie &cookie : login.listCookies)
        bDomain |= cookie.name() == "X-APPLE-WEBAUTH-TOKEN" &&
                   cookie.domain() == QLatin1String(".icloud.com");
    QVERIFY(bDomain);
    for (const QByteArray &byteValue : jar.values())
        remember(QString::fromUtf8(byteValue));

    // The trust token lets the next sign-in skip the second factor.
    const QJsonObject again = driveSignIn(kUser, kPassword, strTrust);
    QCOMPARE(again.value(QStringLiteral("complete")).toInt(), 200);
}

void TestICloudStandIn::trustTokenExpires()
{
    // With a lifetime of 0, the trust token issued below has already expired when it is shown, so
    // the next sign-in asks for the second factor again with 409; cleanup restores 30 days.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("trust_token_lifetime"), 0));
    const QJsonObject signIn = driveSignIn(kUser, kPassword);
    QString strSession;
    QString strTrust;
    QVERIFY(twoFactor(signIn, &strSession, &strTrust));
    QCOMPARE(driveSignIn(kUser, kPassword, strTrust).value(QStringLiteral("complete")).toInt(),
             409);
}

void TestICloudStandIn::accountLoginNeedsSessionToken_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::newRow("none") << QJsonObject{{QStringLiteral("extended_login"), true}};
    QTest::newRow("made up") << QJsonObject{
        {QStringLiteral("dsWebAuthToken"), QStringLiteral("SSTK-not-issued")},
        {QStringLiteral("extended_login"), true}};
}

void TestICloudStandIn::accountLoginNeedsSessionToken()
{
    QFETCH(QJsonObject, body);
    Jar jar;
    const Answer login = send("POST", kSetup + QStringLiteral("/accountLogin"),
                              QJsonDocument(body).toJson(), Headers(), &jar);
    // 421 with no webservices and no cookie set: the login gives the client nothing to go on with.
    QCOMPARE(login.nStatus, 421);
    QVERIFY(!login.json().contains(QStringLiteral("webservices")));
    QVERIFY(jar.isEmpty());
}

void TestICloudStandIn::validateLiveAndExpiredSession()
{
    // With m_jar's cookies the session is live and reports the configured dsid; validate's answer
    // carries no hsaChallengeRequired.
    const Answer live =
        send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &m_jar);
    QCOMPARE(live.nStatus, 200);
    QCOMPARE(live.json()
                 .value(QStringLiteral("dsInfo"))
                 .toObject()
                 .value(QStringLiteral("dsid"))
                 .toString(),
             QStringLiteral("8000000001"));
    QVERIFY(!live.json().contains(QStringLiteral("hsaChallengeRequired")));
    // The same call without cookies is refused with 421.
    QCOMPARE(send("POST", kSetup + QStringLiteral("/validate"), "null").nStatus, 421);

    // refuse_session refuses even valid cookies; it is switched back here, not only in cleanup, so
    // the rest of this test runs with sessions accepted.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), true));
    QCOMPARE(send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &m_jar).nStatus,
             421);
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), false));

    // A session whose life is over is refused by validate and by CloudKit alike.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("session_lifetime"), 0));
    Jar jarShort;
    QVERIFY(signInFully(&jarShort));
    QCOMPARE(
        send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &jarShort).nStatus,
        421);
    int nStatus = 0;
    const QJsonObject error =
        ck(kNotes, QStringLiteral("zones/list"), QJsonObject(), &nStatus, &jarShort);
    // CloudKit answers an expired session with 421 and AUTHENTICATION_REQUIRED.
    QCOMPARE(nStatus, 421);
    QCOMPARE(error.value(QStringLiteral("serverErrorCode")).toString(),
             QStringLiteral("AUTHENTICATION_REQUIRED"));
}

// A request with no cookies gets 401 and AUTHENTICATION_FAILED, unlike the 421 of an expired or
// refused session; with m_jar the zone list names Notes. refuse_session is left on at the end, and
// cleanup turns it off.
void TestICloudStandIn::cloudKitNeedsAuthCookie()
{
    int nStatus = 0;
    Jar jarNone;
    QJsonObject answer =
        ck(kNotes, QStringLiteral("zones/list"), QJsonObject(), &nStatus, &jarNone);
    QCOMPARE(nStatus, 401);
    QCOMPARE(answer.value(QStringLiteral("serverErrorCode")).toString(),
             QStringLiteral("AUTHENTICATION_FAILED"));
    answer = ck(kNotes, QStringLiteral("zones/list"), QJsonObject(), &nStatus, &m_jar);
    QCOMPARE(nStatus, 200);
    QCOMPARE(answer.value(QStringLiteral("zones"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("zoneID"))
                 .toObject()
                 .value(QStringLiteral("zoneName"))
                 .toString(),
             QStringLiteral("Notes"));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), true));
    ck(kNotes, QStringLiteral("zones/list"), QJsonObject(), &nStatus, &m_jar);
    QCOMPARE(nStatus, 421);
}

void TestICloudStandIn::queryPagesWithContinuationMarkers()
{
    QStringList listNames;
    QList<int> listPageSizes;
    QString strMarker;
    QString strToken;
    // Each page's body is rebuilt with the marker of the last answer. With 5 notes and
    // resultsLimit 2, the pages hold 2, 2 and 1 records, and an empty marker ends the loop; the
    // cap of 10 pages stops a marker that never runs out.
    for (int nPage = 0; nPage < 10; ++nPage) {
        QJsonObject body{{QStringLiteral("query"),
                          QJsonObject{{QStringLiteral("recordType"), QStringLiteral("Note")}}},
                         {QStringLiteral("zoneID"),
                          QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}},
                         {QStringLiteral("resultsLimit"), 2}};
        if (!strMarker.isEmpty())
            body.insert(QStringLiteral("continuationMarker"), strMarker);
        int nStatus = 0;
        const QJsonObject answer =
            ck(kNotes, QStringLiteral("records/query?getCurrentSyncToken=true"), body, &nStatus,
               &m_jar);
        QCOMPARE(nStatus, 200);
        const QJsonArray records = answer.value(QStringLiteral("records")).toArray();
        listPageSizes << records.size();
        for (const QJsonValue &record : records)
            listNames << record.toObject().value(QStringLiteral("recordName")).toString();
        // The zone's token is the same on every page.
        const QString strPageToken = answer.value(QStringLiteral("syncToken")).toString();
        QVERIFY(!strPageToken.isEmpty());
        QVERIFY(strToken.isEmpty() || strToken == strPageToken);
        strToken = strPageToken;
        strMarker = answer.value(QStringLiteral("continuationMarker")).toString();
        if (strMarker.isEmpty())
            break;
    }
    QCOMPARE(listPageSizes, (QList<int>{2, 2, 1}));
    QCOMPARE(listNames, (QStringList{QStringLiteral("note-1"), QStringLiteral("note-2"),
                                     QStringLiteral("note-3"), QStringLiteral("note-4"),
                                     QStringLiteral("note-5")}));
}

void TestICloudStandIn::changesZoneRunsEmptyPages()
{
    constexpr int kEmptyPages = 3;
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), kEmptyPages));
    QString strToken;
    int nEmptyBeforeRecords = 0;
    QStringList listNames;
    bool bMore = true;
    // The cap of 20 pages stops a run whose moreComing stays true.
    for (int nPage = 0; nPage < 20 && bMore; ++nPage) {
        QJsonObject zone{{QStringLiteral("zoneID"),
                          QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}},
                         {QStringLiteral("resultsLimit"), 2}};
        if (!strToken.isEmpty())
            zone.insert(QStringLiteral("syncToken"), strToken);
        int nStatus = 0;
        const QJsonObject answer =
            ck(kNotes, QStringLiteral("changes/zone"),
               QJsonObject{{QStringLiteral("zones"), QJsonArray{zone}}}, &nStatus, &m_jar);
        QCOMPARE(nStatus, 200);
        const QJsonObject page = answer.value(QStringLiteral("zones")).toArray().first().toObject();
        const QJsonArray records = page.value(QStringLiteral("records")).toArray();
        // Only empty pages before any record are counted, so an empty page after the records would
        // not change the count.
        if (records.isEmpty() && listNames.isEmpty())
            ++nEmptyBeforeRecords;
        for (const QJsonValue &record : records)
            listNames << record.toObject().value(QStringLiteral("recordName")).toString();
        bMore = page.value(QStringLiteral("moreComing")).toBool();
        // On the first page strToken is empty, so any token in the answer passes.
        QVERIFY(page.value(QStringLiteral("syncToken")).toString() != strToken);
        strToken = page.value(QStringLiteral("syncToken")).toString();
    }
    QVERIFY(!bMore);
    QCOMPARE(nEmptyBeforeRecords, kEmptyPages);
    QCOMPARE(listNames.size(), kNotesCount);
    // Caught up: the same token again gives nothing and stays.
    int nStatus = 0;
    // This request has no resultsLimit; with the last token it must return no records, moreComing
    // false and the same token.
    const QJsonObject caughtUp =
        ck(kNotes, QStringLiteral("changes/zone"),
           QJsonObject{{QStringLiteral("zones"),
                        QJsonArray{QJsonObject{
                            {QStringLiteral("zoneID"),
                             QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}},
                            {QStringLiteral("syncToken"), strToken}}}}},
           &nStatus, &m_jar);
    const QJsonObject page = caughtUp.value(QStringLiteral("zones")).toArray().first().toObject();
    QCOMPARE(page.value(QStringLiteral("records")).toArray().size(), 0);
    // toBool(true) makes a missing moreComing fail the compare.
    QCOMPARE(page.value(QStringLiteral("moreComing")).toBool(true), false);
    QCOMPARE(page.value(QStringLiteral("syncToken")).toString(), strToken);
}

// The zone error comes inside a 200 answer: the zone entry carries serverErrorCode and a reason
// instead of records.
void TestICloudStandIn::errorsInsideOk()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QStringLiteral("Notes")));
    int nStatus = 0;
    const QJsonObject answer = ck(
        kNotes, QStringLiteral("changes/zone"),
        QJsonObject{{QStringLiteral("zones"),
                     QJsonArray{QJsonObject{
                         {QStringLiteral("zoneID"),
                          QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}}}}}},
        &nStatus, &m_jar);
    QCOMPARE(nStatus, 200);
    const QJsonObject zone = answer.value(QStringLiteral("zones")).toArray().first().toObject();
    QCOMPARE(zone.value(QStringLiteral("serverErrorCode")).toString(),
             QStringLiteral("ZONE_NOT_FOUND"));
    QVERIFY(!zone.value(QStringLiteral("reason")).toString().isEmpty());
    QVERIFY(!zone.contains(QStringLiteral("records")));

    // A garbage token is an error inside 200 too, and a missing record in a lookup.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QJsonValue()));
    const QJsonObject garbage =
        ck(kNotes, QStringLiteral("changes/zone"),
           QJsonObject{{QStringLiteral("zones"),
                        QJsonArray{QJsonObject{
                            {QStringLiteral("zoneID"),
                             QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}},
                            {QStringLiteral("syncToken"), QStringLiteral("garbage")}}}}},
           &nStatus, &m_jar);
    QCOMPARE(nStatus, 200);
    QCOMPARE(garbage.value(QStringLiteral("zones"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("serverErrorCode"))
                 .toString(),
             QStringLiteral("BAD_REQUEST"));
    // Lookup answers follow the request's order: note-2 comes back as a record and note-gone as an
    // entry with NOT_FOUND at the same position.
    const QJsonObject lookup = ck(
        kNotes, QStringLiteral("records/lookup"),
        QJsonObject{
            {QStringLiteral("records"),
             QJsonArray{QJsonObject{{QStringLiteral("recordName"), QStringLiteral("note-2")}},
                        QJsonObject{{QStringLiteral("recordName"), QStringLiteral("note-gone")}}}},
            {QStringLiteral("zoneID"),
             QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}}},
        &nStatus, &m_jar);
    QCOMPARE(nStatus, 200);
    const QJsonArray records = lookup.value(QStringLiteral("records")).toArray();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).toObject().value(QStringLiteral("recordType")).toString(),
             QStringLiteral("Note"));
    QCOMPARE(records.at(1).toObject().value(QStringLiteral("serverErrorCode")).toString(),
             QStringLiteral("NOT_FOUND"));
}

void TestICloudStandIn::busyAnswersRetryAfter_data()
{
    QTest::addColumn<int>("nStatus");
    QTest::addColumn<int>("nRetryAfter");
    // Each row sets the status and the Retry-After seconds the busy switch returns.
    QTest::newRow("503") << 503 << 7;
    QTest::newRow("429") << 429 << 3;
}

void TestICloudStandIn::busyAnswersRetryAfter()
{
    QFETCH(int, nStatus);
    QFETCH(int, nRetryAfter);
    // count 2 means exactly two busy answers, each with the header, then the third call gets 200.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"),
                                QJsonObject{{QStringLiteral("count"), 2},
                                            {QStringLiteral("status"), nStatus},
                                            {QStringLiteral("retryAfter"), nRetryAfter}}));
    for (int n = 0; n < 2; ++n) {
        const Answer busy =
            send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &m_jar);
        QCOMPARE(busy.nStatus, nStatus);
        QCOMPARE(busy.header("Retry-After").toInt(), nRetryAfter);
    }
    QCOMPARE(send("POST", kSetup + QStringLiteral("/validate"), "null", Headers(), &m_jar).nStatus,
             200);
}

void TestICloudStandIn::assetLinksExpireAndServeRanges()
{
    // Looks up master-1 and returns its downloadURL only when the status is 200 and the asset size
    // equals the photo's 5000 bytes; otherwise it returns an empty string, which the checks below
    // reject.
    const auto downloadUrl = [this]() {
        int nStatus = 0;
        const QJsonObject answer = ck(
            kPhotos, QStringLiteral("records/lookup"),
            QJsonObject{
                {QStringLiteral("records"), QJsonArray{QJsonObject{{QStringLiteral("recordName"),
                                                                    QStringLiteral("master-1")}}}},
                {QStringLiteral("zoneID"),
                 QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("PrimarySync")}}}},
            &nStatus, &m_jar);
        const QJsonObject asset = answer.value(QStringLiteral("records"))
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value(QStringLiteral("fields"))
                                      .toObject()
                                      .value(QStringLiteral("resOriginalRes"))
                                      .toObject()
                                      .value(QStringLiteral("value"))
                                      .toObject();
        if (nStatus != 200 || asset.value(QStringLiteral("size")).toInt() != photoBytes().size())
            return QString();
        return asset.value(QStringLiteral("downloadURL")).toString();
    };
    const QString strUrl = downloadUrl();
    // A real CDN URL with the file name to fill in and its expiry.
    QVERIFY2(strUrl.startsWith(QLatin1String("https://cvws.icloud-content.com/")),
             qPrintable(strUrl));
    QVERIFY(strUrl.contains(QLatin1String("${f}")));
    QVERIFY(strUrl.contains(QLatin1String("e=")));
    // QString(strUrl) copies first, as replace() changes the string in place; ${f} takes the file
    // name.
    const QString strFile =
        QString(strUrl).replace(QLatin1String("${f}"), QLatin1String("IMG.JPG"));

    // The content URL is mapped like the Apple URLs, its query (e=) included.
    const Answer whole = send("GET", strFile);
    QCOMPARE(whole.nStatus, 200);
    QCOMPARE(whole.byteBody, photoBytes());
    // Example: a Range of bytes=4000- on 5000 bytes gives 206 with 1000 bytes and Content-Range
    // "bytes 4000-4999/5000".
    const Answer tail = send("GET", strFile, QByteArray(), Headers{{"Range", "bytes=4000-"}});
    QCOMPARE(tail.nStatus, 206);
    QCOMPARE(tail.byteBody, photoBytes().mid(4000));
    QCOMPARE(tail.header("Content-Range"),
             QByteArray("bytes 4000-4999/") + QByteArray::number(photoBytes().size()));

    // Once expire_links is on, the link issued before it gets 410, while a link from a new lookup
    // made with the switch still on is served.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("expire_links"), true));
    QCOMPARE(send("GET", strFile).nStatus, 410);
    // A fresh lookup gives a link that works again.
    const QString strFresh = downloadUrl();
    QVERIFY(!strFresh.isEmpty() && strFresh != strUrl);
    QCOMPARE(send("GET", QString(strFresh).replace(QLatin1String("${f}"), QLatin1String("IMG.JPG")))
                 .byteBody,
             photoBytes());
}

void TestICloudStandIn::defaultAccountWithoutConfig()
{
    // Without a configuration the stand-in makes an account with a few records of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ICloudStandIn standIn;
    QString strWhy;
    QVERIFY2(standIn.start(dir.path(), QJsonObject(), &strWhy), qPrintable(strWhy));
    m_pStandIn = &standIn;
    const auto restore = qScopeGuard([this] { m_pStandIn = &m_standIn; });

    const QJsonObject signIn =
        driveSignIn(QStringLiteral("user@example.com"), QStringLiteral("correct horse"));
    QCOMPARE(signIn.value(QStringLiteral("complete")).toInt(), 409);
    const Headers headers = {
        {"scnt", signIn.value(QStringLiteral("scnt")).toString().toUtf8()},
        {"X-Apple-ID-Session-Id",
         signIn.value(QStringLiteral("X-Apple-ID-Session-Id")).toString().toUtf8()}};
    const QByteArray byteCode =
        QJsonDocument(
            QJsonObject{{QStringLiteral("securityCode"),
                         QJsonObject{{QStringLiteral("code"), QStringLiteral("123456")}}}})
            .toJson();
    QCOMPARE(send("POST", kAuth + QStringLiteral("/verify/trusteddevice/securitycode"), byteCode,
                  headers)
                 .nStatus,
             204);
    const Answer trust = send("GET", kAuth + QStringLiteral("/2sv/trust"), QByteArray(), headers);
    QCOMPARE(trust.nStatus, 204);
    Jar jar;
    // This body has no extended_login and no accountCountryCode, and the login still gets 200.
    const QJsonObject body{{QStringLiteral("dsWebAuthToken"),
                            QString::fromUtf8(trust.header("X-Apple-Session-Token"))},
                           {QStringLiteral("trustToken"),
                            QString::fromUtf8(trust.header("X-Apple-TwoSV-Trust-Token"))}};
    QCOMPARE(send("POST", kSetup + QStringLiteral("/accountLogin"), QJsonDocument(body).toJson(),
                  Headers(), &jar)
                 .nStatus,
             200);
    int nStatus = 0;
    const QJsonObject notes =
        ck(kNotes, QStringLiteral("records/query"),
           QJsonObject{{QStringLiteral("query"),
                        QJsonObject{{QStringLiteral("recordType"), QStringLiteral("Note")}}},
                       {QStringLiteral("zoneID"),
                        QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")}}}},
           &nStatus, &jar);
    QCOMPARE(nStatus, 200);
    QCOMPARE(notes.value(QStringLiteral("records")).toArray().size(), 5);
    const QJsonObject photos =
        ck(kPhotos, QStringLiteral("zones/list"), QJsonObject(), &nStatus, &jar);
    QCOMPARE(nStatus, 200);
    QCOMPARE(photos.value(QStringLiteral("zones"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("zoneID"))
                 .toObject()
                 .value(QStringLiteral("zoneName"))
                 .toString(),
             QStringLiteral("PrimarySync"));
}

void TestICloudStandIn::requestLogHoldsNoSecret()
{
    // The log holds everything sent to m_standIn so far; as the last test it expects more than 20
    // entries, including a signin/complete on idmsa.apple.com. Cookies appear in the log as names,
    // which the X-APPLE-WEBAUTH-TOKEN check relies on.
    const QJsonArray log = m_standIn.requests();
    QVERIFY(log.size() > 20);
    bool bComplete = false;
    bool bCookies = false;
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        bComplete |=
            entry.value(QStringLiteral("host")).toString() == QLatin1String("idmsa.apple.com") &&
            entry.value(QStringLiteral("path")).toString() ==
                QLatin1String("/appleauth/auth/signin/complete");
        bCookies |= entry.value(QStringLiteral("cookies"))
                        .toArray()
                        .contains(QStringLiteral("X-APPLE-WEBAUTH-TOKEN"));
    }
    QVERIFY(bComplete);
    QVERIFY(bCookies);
    const QString strLog = QString::fromUtf8(QJsonDocument(log).toJson());
    // Any string contains the empty string, so one empty secret left from a missing header would
    // fail every check.
    m_listSecrets.removeAll(QString());
    // More than 5 distinct values must have been gathered, so the check covers passwords, codes,
    // tokens and cookies rather than a near-empty list.
    QVERIFY(m_listSecrets.size() > 5);
    // The failure message is fixed text, so a found secret is not printed in the test output.
    for (const QString &strSecret : qAsConst(m_listSecrets))
        QVERIFY2(!strLog.contains(strSecret), qPrintable(QStringLiteral("secret in the log")));
    // Nor does the stand-in's own output name them.
    const QString strOutput = QString::fromUtf8(m_standIn.log());
    for (const QString &strSecret : qAsConst(m_listSecrets))
        QVERIFY(!strOutput.contains(strSecret));
}

QTEST_MAIN(TestICloudStandIn)
#include "tst_icloud_standin.moc"
