#include "AccountData.h"
#include "AccountText.h"
#include "AppleCookies.h"
#include "AppleHttp.h"
#include "CategoryProgress.h"
#include "CloudData.h"
#include "DataProgress.h"
#include "ICloudAnswer.h"
#include "ICloudBootPage.h"
#include "ICloudSession.h"
#include "ICloudSignIn.h"
#include "ICloudSource.h"
#include "ScriptedHttpServer.h"
#include "ServiceRoot.h"
#include "SignIn.h"
#include "SourceContext.h"
#include "SourceRegistry.h"
#include "TrustedDeviceParser.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace cloud;

Q_DECLARE_METATYPE(cloud::ICloudAnswer::Outcome)
Q_DECLARE_METATYPE(cloud::AppleReply::Error)

namespace
{
const QString kRoot = QStringLiteral("https://127.0.0.1:8443");
const QString kPassword = QStringLiteral("S3cret-Pa55word!");
const QString kAppleId = QStringLiteral("Someone@Example.com");

QByteArray fileText(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bootPageWith(const QByteArray &byteArgs)
{
    return "<!DOCTYPE html><html><head><title>Sign in</title>"
           "<script type=\"application/json\" class=\"boot_args\">\n" +
           byteArgs + "\n</script></head><body></body></html>";
}

const QByteArray kPhones = R"([{"id":1,"numberWithDialCode":"+1 (•••) •••-••81","pushMode":"sms",)"
                           R"("obfuscatedNumber":"(•••) •••-••81","lastTwoDigits":"81"},)"
                           R"({"id":7,"obfuscatedNumber":"+49 ••• ••••••12","pushMode":"sms"}])";

/** A validate answer of a session that is fully signed in. */
QByteArray signedInBody()
{
    return R"({"dsInfo":{"dsid":"8383","hsaVersion":2},"hsaTrustedBrowser":true,)"
           R"("webservices":{"ckdatabasews":{"url":"https://p42-ckdatabasews.icloud.com:443",)"
           R"("status":"active"}}})";
}

ScriptedHttpServer::Answer answer(int nStatus, const QByteArray &byteBody,
                                  const QByteArray &byteHeaders = QByteArray())
{
    ScriptedHttpServer::Answer result;
    result.nStatus = nStatus;
    result.byteBody = byteBody;
    result.byteHeaders = byteHeaders;
    return result;
}
} // namespace

// The parts of the live iCloud sign-in that need no Apple: where requests go, which cookies
// go with them, what is kept between runs, and what each of Apple's answers means.
class ICloudSignInPartsTest : public QObject
{
    Q_OBJECT

private:
    /** A session file for @p strAppleId under @p strCookies, signed in as a browser leaves
     *  it: the web session's cookies and a trust token. */
    static QString writeSavedSession(const QString &strCookies, const QString &strAppleId)
    {
        ICloudSession session;
        session.strAppleId = strAppleId;
        session.ensureClientId();
        session.strTrustToken = QStringLiteral("trust-token-1");
        session.strSessionToken = QStringLiteral("session-token-1");
        session.strDsid = QStringLiteral("8383");
        session.cookies.take(
            QStringLiteral("setup.icloud.com"),
            {"X-APPLE-WEBAUTH-TOKEN=\"v=2:t=webauth-secret\"; Domain=.icloud.com; "
             "Path=/; Secure; HttpOnly",
             "X-APPLE-WEBAUTH-USER=\"v=1:s=0:d=8383\"; Domain=.icloud.com; Path=/; "
             "Secure"});
        const QString strFile = ICloudSession::fileFor(strCookies, strAppleId);
        QString strError;
        if (!session.save(strFile, &strError))
            qWarning("%s", qUtf8Printable(strError));
        return strFile;
    }

private Q_SLOTS:
    void serviceRootMap_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString strAuth = QStringLiteral("/appleauth/auth/signin/init");
        QTest::newRow("apple.com")
            << kRoot << "https://idmsa.apple.com" + strAuth << kRoot + "/idmsa.apple.com" + strAuth;
        QTest::newRow("apple.com itself")
            << kRoot << "https://apple.com/x" << kRoot + "/apple.com/x";
        QTest::newRow("icloud.com, query kept")
            << kRoot << "https://setup.icloud.com/setup/ws/1/accountLogin?clientId=a-1&dsid=42"
            << kRoot + "/setup.icloud.com/setup/ws/1/accountLogin?clientId=a-1&dsid=42";
        QTest::newRow("icloud.com, encoded query kept")
            << kRoot << "https://setup.icloud.com/getTerms?locale=de%20DE&x=%2F%26"
            << kRoot + "/setup.icloud.com/getTerms?locale=de%20DE&x=%2F%26";
        QTest::newRow("icloud-content.com")
            << kRoot << "https://cvws.icloud-content.com/B/AbC/${f}?o=Ab&e=1760000000"
            << kRoot + "/cvws.icloud-content.com/B/AbC/${f}?o=Ab&e=1760000000";
        QTest::newRow("apple-cloudkit.com")
            << kRoot << "https://api.apple-cloudkit.com/database/1/c/production/private"
            << kRoot + "/api.apple-cloudkit.com/database/1/c/production/private";
        QTest::newRow("ckdatabasews with port")
            << kRoot << "https://p42-ckdatabasews.icloud.com:443/database/1/q"
            << kRoot + "/p42-ckdatabasews.icloud.com/database/1/q";
        QTest::newRow("apple.com.cn") << kRoot << "https://idmsa.apple.com.cn" + strAuth
                                      << kRoot + "/idmsa.apple.com.cn" + strAuth;
        QTest::newRow("icloud.com.cn") << kRoot << "https://setup.icloud.com.cn/setup/ws/1/validate"
                                       << kRoot + "/setup.icloud.com.cn/setup/ws/1/validate";
        QTest::newRow("icloud-content.com.cn") << kRoot << "https://cvws.icloud-content.com.cn/B/x"
                                               << kRoot + "/cvws.icloud-content.com.cn/B/x";
        QTest::newRow("apple-cloudkit.com.cn")
            << kRoot << "https://api.apple-cloudkit.com.cn/database/1"
            << kRoot + "/api.apple-cloudkit.com.cn/database/1";
        QTest::newRow("host in capitals") << kRoot << "https://SETUP.iCloud.com/setup/ws/1/validate"
                                          << kRoot + "/setup.icloud.com/setup/ws/1/validate";
        QTest::newRow("already mapped")
            << kRoot << kRoot + "/setup.icloud.com/setup/ws/1/validate?dsid=1"
            << kRoot + "/setup.icloud.com/setup/ws/1/validate?dsid=1";
        QTest::newRow("other host") << kRoot << "https://example.com/apple.com"
                                    << "https://example.com/apple.com";
        QTest::newRow("suffix without its dot") << kRoot << "https://notapple.com/x"
                                                << "https://notapple.com/x";
        QTest::newRow("apple.com inside another domain")
            << kRoot << "https://apple.com.example.org/x"
            << "https://apple.com.example.org/x";
        QTest::newRow("no root") << ""
                                 << "https://idmsa.apple.com" + strAuth
                                 << "https://idmsa.apple.com" + strAuth;
        QTest::newRow("IPv6 root") << "https://[::1]:9443"
                                   << "https://setup.icloud.com/a?b=c"
                                   << "https://[::1]:9443/setup.icloud.com/a?b=c";
        QTest::newRow("root with a path")
            << "http://127.0.0.5:81/standin/"
            << "https://setup.icloud.com/setup/ws/1/validate"
            << "http://127.0.0.5:81/standin/setup.icloud.com/setup/ws/1/validate";
    }

    void serviceRootMap()
    {
        QFETCH(QString, root);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const ServiceRoot serviceRoot(root);
        QVERIFY2(serviceRoot.refusal().isEmpty(), qPrintable(serviceRoot.refusal()));
        const QUrl mapped = serviceRoot.map(QUrl(url));
        QCOMPARE(mapped.toString(QUrl::FullyEncoded), QUrl(expected).toString(QUrl::FullyEncoded));
        // Mapping twice changes nothing more.
        QCOMPARE(serviceRoot.map(mapped), mapped);
    }

    void serviceRootRefused_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("localhost by name") << "https://localhost:8443" << false;
        QTest::newRow("private address") << "https://192.168.1.2:8443" << false;
        QTest::newRow("host name") << "https://standin.example.org" << false;
        QTest::newRow("not http") << "ftp://127.0.0.1/" << false;
        QTest::newRow("user info") << "https://user@127.0.0.1:8443" << false;
        QTest::newRow("query") << "https://127.0.0.1:8443/?x=1" << false;
        QTest::newRow("no address") << "127.0.0.1:8443" << false;
        QTest::newRow("127/8") << "https://127.8.9.10:8443" << true;
        QTest::newRow("::1") << "https://[::1]:8443" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080" << true;
    }

    void serviceRootRefused()
    {
        QFETCH(QString, root);
        QFETCH(bool, accepted);
        const ServiceRoot serviceRoot(root);
        QCOMPARE(serviceRoot.isActive(), accepted);
        QCOMPARE(serviceRoot.refusal().isEmpty(), accepted);
        const QUrl url(QStringLiteral("https://idmsa.apple.com/appleauth/auth"));
        if (!accepted)
            QCOMPARE(serviceRoot.map(url), url);
        else
            QVERIFY(serviceRoot.map(url).toString().startsWith(root));
    }

    void appleHostOf_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("mapped") << kRoot + "/p42-ckdatabasews.icloud.com/database/1"
                                << "p42-ckdatabasews.icloud.com";
        QTest::newRow("mapped, host alone") << kRoot + "/setup.icloud.com.cn"
                                            << "setup.icloud.com.cn";
        QTest::newRow("not mapped") << "https://Setup.iCloud.com/x"
                                    << "setup.icloud.com";
        QTest::newRow("under the root, not an Apple host") << kRoot + "/example.com/x"
                                                           << "127.0.0.1";
        QTest::newRow("other host") << "https://example.com/x"
                                    << "example.com";
    }

    void appleHostOf()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(ServiceRoot(kRoot).appleHostOf(QUrl(url)), host);
    }

    void cookieDomains_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("the host that set them")
            << "setup.icloud.com" << QByteArray("TOKEN=t; USER=u; ONLY=h");
        QTest::newRow("another icloud.com host")
            << "p42-ckdatabasews.icloud.com" << QByteArray("TOKEN=t; USER=u");
        QTest::newRow("icloud.com itself") << "icloud.com" << QByteArray("TOKEN=t; USER=u");
        QTest::newRow("an apple.com host") << "idmsa.apple.com" << QByteArray();
        QTest::newRow("icloud.com inside another domain")
            << "icloud.com.example.org" << QByteArray();
        QTest::newRow("the .cn twin") << "setup.icloud.com.cn" << QByteArray();
    }

    void cookieDomains()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, expected);
        AppleCookies cookies;
        cookies.take(QStringLiteral("setup.icloud.com"),
                     {"TOKEN=t; Domain=.icloud.com; Path=/; Secure; HttpOnly",
                      "USER=u; Domain=icloud.com; Path=/", "ONLY=h; Path=/",
                      // Not the host's to set: refused, as a browser refuses them.
                      "EVIL=e; Domain=.apple.com; Path=/", "WIDE=w; Domain=.com; Path=/"});
        QCOMPARE(cookies.headerFor(host, QStringLiteral("/setup/ws/1")), expected);
        // Kept and read back, the cookies go where they went.
        AppleCookies restored;
        restored.fromStrings(cookies.toStrings());
        QCOMPARE(restored.headerFor(host, QStringLiteral("/setup/ws/1")), expected);
    }

    void cookieEndedByExpiry()
    {
        AppleCookies cookies;
        cookies.take(QStringLiteral("setup.icloud.com"),
                     {"TOKEN=t; Domain=.icloud.com; Path=/", "USER=u; Domain=.icloud.com; Path=/"});
        cookies.take(QStringLiteral("p42-ckdatabasews.icloud.com"),
                     {"USER=; Domain=.icloud.com; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                      "TOKEN=t2; Domain=.icloud.com; Path=/"});
        QCOMPARE(cookies.headerFor(QStringLiteral("setup.icloud.com"), QStringLiteral("/")),
                 QByteArray("TOKEN=t2"));
        QCOMPARE(cookies.names(), QStringList{QStringLiteral("TOKEN")});
    }

    // Through a service root every host shares one address; the cookies still go by the
    // Apple host each request stands for, and Apple ID calls carry the web client's headers.
    void requestsThroughRoot()
    {
        ScriptedHttpServer server(QList<ScriptedHttpServer::Answer>{
            answer(200, "{}",
                   "Set-Cookie: X-APPLE-WEBAUTH-TOKEN=\"v=2:t=abc\"; Domain=.icloud.com; Path=/; "
                   "Secure; HttpOnly\r\nSet-Cookie: HOSTONLY=1; Path=/\r\n"),
            answer(200, "{\"records\":[]}"),
            answer(409, "{\"authType\":\"hsa2\"}",
                   "scnt: scnt-value\r\nX-Apple-ID-Session-Id: session-id-1\r\n"
                   "X-Apple-Session-Token: session-token-2\r\n"),
            answer(200, "{}")});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        QVERIFY2(root.isActive(), qPrintable(root.refusal()));
        ICloudSession session;
        session.ensureClientId();
        AppleHttp http(session, root, AppleHttp::Settings());

        AppleReply reply = http.exchange(http.setupRequest(
            "POST", QUrl(QStringLiteral("https://setup.icloud.com/setup/ws/1/accountLogin")),
            "{}"));
        QCOMPARE(reply.nStatus, 200);
        AppleRequest ckRequest;
        ckRequest.byteMethod = "POST";
        ckRequest.url = QUrl(QStringLiteral(
            "https://p42-ckdatabasews.icloud.com/database/1/com.apple.x/production/private/"
            "records/query?remapEnums=true"));
        ckRequest.byteBody = "{}";
        ckRequest.bBody = true;
        reply = http.exchange(ckRequest);
        QCOMPARE(reply.nStatus, 200);
        const QJsonObject body{{QStringLiteral("accountName"), kAppleId}};
        reply = http.exchange(http.authRequest(
            "POST", QUrl(QStringLiteral("https://idmsa.apple.com/appleauth/auth/signin/init")),
            &body));
        QCOMPARE(reply.nStatus, 409);
        reply = http.exchange(http.authRequest(
            "GET", QUrl(QStringLiteral("https://idmsa.apple.com/appleauth/auth"))));

        const QList<ScriptedHttpServer::Request> listRequests = server.requests();
        QCOMPARE(listRequests.size(), 4);
        QVERIFY(listRequests.at(0).bytePath.startsWith(
            "/setup.icloud.com/setup/ws/1/accountLogin?clientBuildNumber="));
        const QUrlQuery query(QUrl::fromEncoded(listRequests.at(0).bytePath));
        QCOMPARE(query.queryItemValue(QStringLiteral("clientId")), session.strClientId);
        QCOMPARE(listRequests.at(1).bytePath,
                 QByteArray("/p42-ckdatabasews.icloud.com/database/1/com.apple.x/production/"
                            "private/records/query?remapEnums=true"));
        // The domain cookie reaches the other icloud.com host, the host-only one does not.
        QCOMPARE(listRequests.at(1).header("cookie"),
                 QByteArray("X-APPLE-WEBAUTH-TOKEN=\"v=2:t=abc\""));
        QCOMPARE(listRequests.at(0).header("cookie"), QByteArray());
        const ScriptedHttpServer::Request &init = listRequests.at(2);
        QCOMPARE(init.bytePath, QByteArray("/idmsa.apple.com/appleauth/auth/signin/init"));
        QCOMPARE(init.header("cookie"), QByteArray());
        QCOMPARE(init.header("x-apple-widget-key"), AppleHttp::kWidgetKey);
        QCOMPARE(init.header("x-apple-oauth-client-id"), AppleHttp::kWidgetKey);
        QCOMPARE(init.header("x-apple-oauth-client-type"), QByteArray("firstPartyAuth"));
        QCOMPARE(init.header("x-apple-oauth-state"), session.strClientId.toUtf8());
        QCOMPARE(init.header("x-apple-frame-id"), session.strClientId.toUtf8());
        QCOMPARE(init.header("origin"), QByteArray("https://www.icloud.com"));
        QCOMPARE(init.header("referer"), QByteArray("https://www.icloud.com/"));
        QVERIFY(init.header("user-agent").startsWith("Mozilla/5.0"));
        QCOMPARE(init.header("content-type"), QByteArray("application/json"));
        QCOMPARE(init.header("scnt"), QByteArray());
        QCOMPARE(QJsonDocument::fromJson(init.byteBody).object(), body);
        // What Apple sent back goes with the next Apple ID call, and into the session.
        QCOMPARE(listRequests.at(3).header("scnt"), QByteArray("scnt-value"));
        QCOMPARE(listRequests.at(3).header("x-apple-id-session-id"), QByteArray("session-id-1"));
        QCOMPARE(session.strSessionToken, QStringLiteral("session-token-2"));
    }

    // A busy answer to a sign-in call is handed back at once: Apple counts every retry of a
    // sign-in against the account. CloudKit calls wait it out, within bounds.
    void busyAnswers_data()
    {
        QTest::addColumn<bool>("retryBusy");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("status");
        QTest::addColumn<AppleReply::Error>("error");
        QTest::newRow("not asked to wait: handed back")
            << false << QList<int>{503} << 503 << AppleReply::NoError;
        QTest::newRow("asked to wait: retried")
            << true << QList<int>{503, 429, 200} << 200 << AppleReply::NoError;
        QTest::newRow("asked to wait: retried, bounded")
            << true << QList<int>{503, 503, 503, 503} << 503 << AppleReply::ServerBusy;
    }

    void busyAnswers()
    {
        QFETCH(bool, retryBusy);
        QFETCH(QList<int>, statuses);
        QFETCH(int, status);
        QFETCH(AppleReply::Error, error);
        QList<ScriptedHttpServer::Answer> listAnswers;
        for (const int nStatus : statuses)
            listAnswers.append(answer(nStatus, "{}", "Retry-After: 0\r\n"));
        ScriptedHttpServer server(listAnswers);
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSession session;
        AppleHttp http(session, root, AppleHttp::Settings());
        AppleRequest request;
        request.byteMethod = "POST";
        request.url = QUrl(QStringLiteral("https://p42-ckdatabasews.icloud.com/database/1/x"));
        request.bRetryBusy = retryBusy;
        const AppleReply reply = http.exchange(request);
        QCOMPARE(reply.nStatus, status);
        QCOMPARE(reply.eError, error);
        QCOMPARE(server.requests().size(), statuses.size());
    }

    void busyBeyondTheBound()
    {
        ScriptedHttpServer server(
            QList<ScriptedHttpServer::Answer>{answer(429, "{}", "Retry-After: 3600\r\n")});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSession session;
        AppleHttp http(session, root, AppleHttp::Settings());
        AppleRequest request;
        request.url = QUrl(QStringLiteral("https://p42-ckdatabasews.icloud.com/database/1/x"));
        request.bRetryBusy = true;
        const AppleReply reply = http.exchange(request);
        QCOMPARE(reply.eError, AppleReply::ServerBusy);
        QVERIFY2(reply.strError.contains(QLatin1String("3600")), qPrintable(reply.strError));
    }

    void sessionStore()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString strFile = ICloudSession::fileFor(dir.path(), kAppleId);
        // Named by the hash of the Apple ID in lower case, never by the address itself.
        const QByteArray byteHash =
            QCryptographicHash::hash(kAppleId.toLower().toUtf8(), QCryptographicHash::Sha256)
                .toHex();
        QCOMPARE(strFile, dir.path() + "/icloud/" + QString::fromLatin1(byteHash) + ".json");
        QCOMPARE(ICloudSession::fileFor(dir.path(), kAppleId.toUpper()), strFile);

        ICloudSession session;
        session.strAppleId = kAppleId;
        session.ensureClientId();
        QVERIFY(session.strClientId.startsWith(QLatin1String("auth-")));
        session.strScnt = QStringLiteral("scnt-1");
        session.strSessionId = QStringLiteral("sid-1");
        session.strSessionToken = QStringLiteral("stoken-1");
        session.strAuthAttributes = QStringLiteral("attr-1");
        session.strTrustToken = QStringLiteral("trust-1");
        session.strAccountCountry = QStringLiteral("DEU");
        session.strDsid = QStringLiteral("8383");
        session.jsonWebservices =
            QJsonObject{{QStringLiteral("ckdatabasews"),
                         QJsonObject{{QStringLiteral("url"),
                                      QStringLiteral("https://p42-ckdatabasews.icloud.com")}}}};
        session.cookies.take(QStringLiteral("setup.icloud.com"),
                             {"TOKEN=t; Domain=.icloud.com; Path=/", "ONLY=h; Path=/",
                              "LATER=l; Domain=.icloud.com; Path=/; "
                              "Expires=Fri, 01 Jan 2100 00:00:00 GMT"});
        QString strError;
        QVERIFY2(session.save(strFile, &strError), qPrintable(strError));
        // Owner-only, and replaced whole: nothing beside the file in its folder.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(strFile) & others, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(QFileInfo(strFile).absolutePath()) & others,
                 QFileDevice::Permissions());
        QCOMPARE(QDir(QFileInfo(strFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(strFile).fileName()});
        session.strTrustToken = QStringLiteral("trust-2");
        QVERIFY2(session.save(strFile, &strError), qPrintable(strError));
        QCOMPARE(QDir(QFileInfo(strFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(strFile).fileName()});

        ICloudSession loaded;
        QVERIFY(loaded.load(strFile));
        QCOMPARE(loaded.strAppleId, session.strAppleId);
        QCOMPARE(loaded.strClientId, session.strClientId);
        QCOMPARE(loaded.strScnt, session.strScnt);
        QCOMPARE(loaded.strSessionId, session.strSessionId);
        QCOMPARE(loaded.strSessionToken, session.strSessionToken);
        QCOMPARE(loaded.strAuthAttributes, session.strAuthAttributes);
        QCOMPARE(loaded.strTrustToken, QStringLiteral("trust-2"));
        QCOMPARE(loaded.strAccountCountry, session.strAccountCountry);
        QCOMPARE(loaded.strDsid, session.strDsid);
        QCOMPARE(loaded.jsonWebservices, session.jsonWebservices);
        QCOMPARE(loaded.cookies.headerFor(QStringLiteral("setup.icloud.com"), QStringLiteral("/")),
                 QByteArray("TOKEN=t; ONLY=h; LATER=l"));
        QCOMPARE(loaded.cookies.headerFor(QStringLiteral("p1-x.icloud.com"), QStringLiteral("/")),
                 QByteArray("TOKEN=t; LATER=l"));

        // Dropped as Apple no longer takes it: the trust token and client id stay.
        loaded.dropSignIn();
        QVERIFY(loaded.cookies.isEmpty());
        QVERIFY(loaded.strSessionToken.isEmpty());
        QVERIFY(loaded.strDsid.isEmpty());
        QCOMPARE(loaded.strTrustToken, QStringLiteral("trust-2"));
        QCOMPARE(loaded.strClientId, session.strClientId);
    }

    void sessionUnreadable()
    {
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("s.json"));
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        ICloudSession session;
        session.strTrustToken = QStringLiteral("kept");
        QVERIFY(!session.load(strFile));
        QVERIFY(!session.load(dir.filePath(QStringLiteral("missing.json"))));
        QCOMPARE(session.strTrustToken, QStringLiteral("kept"));
    }

    // A saved session Apple still takes opens the account without SRP: one validate call,
    // with the session's cookies, nothing to the Apple ID service.
    void savedSessionSignsIn()
    {
        QTemporaryDir dir;
        const QString strFile = writeSavedSession(dir.path(), kAppleId);
        ScriptedHttpServer server(QList<ScriptedHttpServer::Answer>{answer(200, signedInBody())});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        SignIn &signIn = source.signIn();
        QCOMPARE(signIn.auth(kAppleId, kPassword), 0);
        QVERIFY(!signIn.requires2sa());
        QVERIFY(signIn.isSignedIn());
        QCOMPARE(source.iCloudSignIn().appleId(), kAppleId);
        QCOMPARE(source.iCloudSignIn().session().strDsid, QStringLiteral("8383"));
        QVERIFY(source.iCloudSignIn().session().jsonWebservices.contains(
            QStringLiteral("ckdatabasews")));
        const QList<ScriptedHttpServer::Request> listRequests = server.requests();
        QCOMPARE(listRequests.size(), 1);
        QVERIFY(listRequests.at(0).bytePath.startsWith("/setup.icloud.com/setup/ws/1/validate?"));
        QCOMPARE(listRequests.at(0).byteBody, QByteArray("null"));
        QVERIFY(listRequests.at(0).header("cookie").contains("X-APPLE-WEBAUTH-TOKEN="));
        // The password went nowhere, neither to the server nor into the session file.
        QVERIFY(!fileText(strFile).contains(kPassword.toUtf8()));
        QVERIFY(!listRequests.at(0).byteBody.contains(kPassword.toUtf8()));

        // Logging out forgets the sign-in here, not the saved session.
        signIn.logOut();
        QVERIFY(!signIn.isSignedIn());
        QVERIFY(fileText(strFile).contains("trust-token-1"));
    }

    // A saved session Apple no longer takes is dropped (its trust token stays), and the
    // sign-in starts anew; a 503 there is told as Apple refusing sign-ins for now, and not
    // tried again.
    void rejectedSessionIsDropped()
    {
        QTemporaryDir dir;
        const QString strFile = writeSavedSession(dir.path(), kAppleId);
        ScriptedHttpServer server(QList<ScriptedHttpServer::Answer>{
            answer(421, "{\"error\":\"Misdirected\"}"), answer(503, "")});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        SignIn &signIn = source.signIn();
        QCOMPARE(signIn.auth(kAppleId, kPassword), int(ICloudSignIn::ServerBusy));
        QCOMPARE(signIn.failedInfo(), ICloudAnswer::busyText());
        QVERIFY(!signIn.isSignedIn());
        const QList<ScriptedHttpServer::Request> listRequests = server.requests();
        QCOMPARE(listRequests.size(), 2);
        QCOMPARE(listRequests.at(1).bytePath,
                 QByteArray("/idmsa.apple.com/appleauth/auth/signin/init"));
        const QJsonObject init = QJsonDocument::fromJson(listRequests.at(1).byteBody).object();
        QCOMPARE(init.value(QStringLiteral("accountName")).toString(), kAppleId);
        QCOMPARE(init.value(QStringLiteral("protocols")).toArray(),
                 (QJsonArray{QStringLiteral("s2k"), QStringLiteral("s2k_fo")}));
        const QByteArray byteSaved = fileText(strFile);
        QVERIFY(!byteSaved.contains("webauth-secret"));
        QVERIFY(!byteSaved.contains("session-token-1"));
        QVERIFY(byteSaved.contains("trust-token-1"));
        QVERIFY(!byteSaved.contains(kPassword.toUtf8()));
    }

    // The password key's rounds are the server's to choose: a count beyond the bound is
    // refused before any key is made, and never sent on.
    void hugeIterationCountRefused()
    {
        QTemporaryDir dir;
        ScriptedHttpServer server(QList<ScriptedHttpServer::Answer>{
            answer(200, "{\"salt\":\"c2FsdA==\",\"b\":\"AQ==\",\"c\":\"x\","
                        "\"iteration\":2000000000,\"protocol\":\"s2k\"}")});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        SignIn &signIn = source.signIn();
        QCOMPARE(signIn.auth(kAppleId, kPassword), int(ICloudSignIn::BadAnswer));
        QVERIFY(signIn.failedInfo().contains(QLatin1String("2000000000")));
        QCOMPARE(server.requests().size(), 1);
    }

    // A busy answer to validate is no verdict on the session: it is kept, and no new sign-in
    // is tried against a service that refuses now.
    void busyValidateKeepsTheSession()
    {
        QTemporaryDir dir;
        const QString strFile = writeSavedSession(dir.path(), kAppleId);
        ScriptedHttpServer server(
            QList<ScriptedHttpServer::Answer>{answer(503, "", "Retry-After: 0\r\n")});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), int(ICloudSignIn::ServerBusy));
        QCOMPARE(source.signIn().failedInfo(), ICloudAnswer::busyText());
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(fileText(strFile).contains("webauth-secret"));
    }

    // Apple's updated terms are accepted as the web client does, said once, and the login
    // is made again.
    void termsAccepted()
    {
        QTemporaryDir dir;
        writeSavedSession(dir.path(), kAppleId);
        ScriptedHttpServer server(QList<ScriptedHttpServer::Answer>{
            answer(200, R"({"dsInfo":{"dsid":"8383","hsaVersion":2,"languageCode":"de-de"},)"
                        R"("hsaTrustedBrowser":true,"termsUpdateNeeded":true})"),
            answer(200, R"({"iCloudTerms":{"version":42}})"), answer(200, "{}"),
            answer(200, signedInBody())});
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        QStringList listTold;
        source.iCloudSignIn().setNotifier(
            [&listTold](const QString &strMessage) { listTold.append(strMessage); });
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), 0);
        QVERIFY(source.signIn().isSignedIn());
        const QList<ScriptedHttpServer::Request> listRequests = server.requests();
        QCOMPARE(listRequests.size(), 4);
        QVERIFY(listRequests.at(1).bytePath.startsWith("/setup.icloud.com/setup/ws/1/getTerms?"));
        QCOMPARE(QUrlQuery(QUrl::fromEncoded(listRequests.at(1).bytePath))
                     .queryItemValue(QStringLiteral("locale")),
                 QStringLiteral("de-de"));
        QVERIFY(listRequests.at(2).bytePath.startsWith("/setup.icloud.com/setup/ws/1/repairDone?"));
        QCOMPARE(QJsonDocument::fromJson(listRequests.at(2).byteBody).object(),
                 (QJsonObject{{QStringLiteral("acceptedICloudTerms"), 42}}));
        QVERIFY(
            listRequests.at(3).bytePath.startsWith("/setup.icloud.com/setup/ws/1/accountLogin?"));
        QCOMPARE(listTold.size(), 1);
        QVERIFY2(listTold.first().contains(QLatin1String("terms")), qPrintable(listTold.first()));
    }

    // With Advanced Data Protection the access is asked of the user's devices, the user is
    // told once, and the approval is awaited within the bound.
    void advancedDataProtection_data()
    {
        QTest::addColumn<int>("approvedAfter"); // state polls before the approval; -1: never
        QTest::addColumn<bool>("webAccess");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("told");
        QTest::newRow("approved") << 2 << true << 0 << QString() << 1;
        QTest::newRow("already approved") << 0 << true << 0 << QString() << 0;
        QTest::newRow("not approved in time")
            << -1 << true << int(SignIn::Refused) << "not approved on an Apple device" << 1;
        QTest::newRow("web access off")
            << -1 << false << int(SignIn::Refused) << "Access iCloud Data on the Web" << 0;
    }

    void advancedDataProtection()
    {
        QFETCH(int, approvedAfter);
        QFETCH(bool, webAccess);
        QFETCH(int, result);
        QFETCH(QString, failure);
        QFETCH(int, told);
        QTemporaryDir dir;
        writeSavedSession(dir.path(), kAppleId);
        int nStatePolls = 0;
        int nConsentAsked = 0;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &request) {
            const QByteArray bytePath = request.bytePath.left(request.bytePath.indexOf('?'));
            if (bytePath.endsWith("/validate"))
                return answer(200, R"({"dsInfo":{"dsid":"8383","hsaVersion":2},)"
                                   R"("hsaTrustedBrowser":true,"iCDPEnabled":true})");
            if (bytePath.endsWith("/requestWebAccessState")) {
                const bool bApproved = approvedAfter >= 0 && nStatePolls++ >= approvedAfter;
                return answer(200, QJsonDocument(QJsonObject{{"isWebAccessAllowed", webAccess},
                                                             {"isDeviceConsentedForPCS", bApproved},
                                                             {"isICDRSDisabled", false}})
                                       .toJson(QJsonDocument::Compact));
            }
            if (bytePath.endsWith("/enableDeviceConsentForPCS")) {
                ++nConsentAsked;
                return answer(200, R"({"isDeviceConsentNotificationSent":true})");
            }
            if (bytePath.endsWith("/requestPCS"))
                return answer(200, R"({"status":"success","message":"Cookies attached."})");
            return answer(404, "{}");
        });
        QVERIFY(server.listen());
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(server.url().port()));
        ICloudSource source(false, &root);
        source.setCookiePath(dir.path());
        QStringList listTold;
        source.iCloudSignIn().setNotifier(
            [&listTold](const QString &strMessage) { listTold.append(strMessage); });
        source.iCloudSignIn().setApprovalPollInterval(10);
        source.iCloudSignIn().setApprovalTimeout(300);
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), result);
        QCOMPARE(source.signIn().isSignedIn(), result == 0);
        QCOMPARE(listTold.size(), told);
        if (told > 0)
            QVERIFY2(listTold.first().startsWith(
                         QLatin1String("Approve the access on one of your Apple devices")),
                     qPrintable(listTold.first()));
        if (result != 0) {
            QCOMPARE(source.signIn().failedCode(), int(SignIn::AccessRefused));
            QVERIFY2(source.signIn().failedInfo().contains(failure),
                     qPrintable(source.signIn().failedInfo()));
        }
        QCOMPARE(nConsentAsked, approvedAfter == 0 || !webAccess ? 0 : 1);
    }

    void noAnswer()
    {
        // A port nobody listens on: a transfer error, negative, with a reason.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 nPort = closed.serverPort();
        closed.close();
        const ServiceRoot root(QStringLiteral("http://127.0.0.1:%1").arg(nPort));
        ICloudSource source(false, &root);
        const int nResult = source.signIn().auth(kAppleId, kPassword);
        QCOMPARE(nResult, int(ICloudSignIn::Unreachable));
        QVERIFY(!source.signIn().failedInfo().isEmpty());
        QVERIFY(!source.signIn().failedInfo().contains(kPassword));
    }

    void unreadableCaFile()
    {
        QTemporaryDir dir;
        const QString strCaFile = dir.filePath(QStringLiteral("missing-ca.pem"));
        ICloudSource source(false, nullptr);
        source.setCaFile(strCaFile);
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), int(ICloudSignIn::BadCaFile));
        QVERIFY2(source.signIn().failedInfo().contains(strCaFile),
                 qPrintable(source.signIn().failedInfo()));
    }

    void signInAnswers_data()
    {
        QTest::addColumn<AppleReply::Error>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ICloudAnswer::Outcome>("outcome");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("requires2sa");
        QTest::addColumn<int>("failedCode");
        QTest::addColumn<QString>("text");
        const auto ok = AppleReply::NoError;
        QTest::newRow("200") << ok << 200 << QByteArray("{\"authType\":\"hsa2\"}")
                             << ICloudAnswer::SignedIn << 0 << false << 0 << QString();
        QTest::newRow("409 hsa2") << ok << 409 << QByteArray("{\"authType\":\"hsa2\"}")
                                  << ICloudAnswer::TwoFactor << 0 << true << 0 << QString();
        QTest::newRow("409 security keys")
            << ok << 409
            << QByteArray("{\"authType\":\"hsa2\",\"fsaChallenge\":{\"challenge\":\"x\"},"
                          "\"keyNames\":[\"YubiKey 5C\"]}")
            << ICloudAnswer::Refused << int(SignIn::Refused) << false
            << int(SignIn::UnsupportedAuth)
            << "This Apple ID is protected by security keys, which this tool cannot use.";
        QTest::newRow("412") << ok << 412 << QByteArray("{}") << ICloudAnswer::Repair << 0 << false
                             << 0 << QString();
        QTest::newRow("401 -20101")
            << ok << 401
            << QByteArray("{\"serviceErrors\":[{\"code\":\"-20101\",\"message\":\"x\"}]}")
            << ICloudAnswer::Refused << int(SignIn::Refused) << false
            << int(SignIn::PasswordIncorrect) << "Your Apple ID or password was incorrect.";
        QTest::newRow("401 -20101 as service_errors")
            << ok << 401 << QByteArray("{\"service_errors\":[{\"code\":-20101}]}")
            << ICloudAnswer::Refused << int(SignIn::Refused) << false
            << int(SignIn::PasswordIncorrect) << "Your Apple ID or password was incorrect.";
        QTest::newRow("401 without a code")
            << ok << 401 << QByteArray() << ICloudAnswer::Refused << int(SignIn::Refused) << false
            << int(SignIn::PasswordIncorrect) << "Your Apple ID or password was incorrect.";
        QTest::newRow("401 -20209")
            << ok << 401 << QByteArray("{\"serviceErrors\":[{\"code\":\"-20209\"}]}")
            << ICloudAnswer::Refused << int(SignIn::Locked) << false << int(SignIn::AccountLocked)
            << ICloudAnswer::lockedText();
        QTest::newRow("403") << ok << 403 << QByteArray("{}") << ICloudAnswer::Refused << 403
                             << false << int(SignIn::AccessRefused)
                             << "Apple refused the sign-in (HTTP 403, code -21674).";
        QTest::newRow("503") << ok << 503 << QByteArray("Service Unavailable")
                             << ICloudAnswer::Transfer << int(ICloudSignIn::ServerBusy) << false
                             << 0 << "Apple is temporarily refusing sign-ins; try again later.";
        QTest::newRow("429") << ok << 429 << QByteArray() << ICloudAnswer::Transfer
                             << int(ICloudSignIn::ServerBusy) << false << 0
                             << ICloudAnswer::busyText();
        QTest::newRow("500") << ok << 500 << QByteArray() << ICloudAnswer::Transfer
                             << int(ICloudSignIn::BadAnswer) << false << 0
                             << "Apple answered the sign-in with HTTP 500.";
        QTest::newRow("network") << AppleReply::NetworkError << 0 << QByteArray()
                                 << ICloudAnswer::Transfer << int(ICloudSignIn::Unreachable)
                                 << false << 0 << "why";
        QTest::newRow("TLS") << AppleReply::TlsError << 0 << QByteArray() << ICloudAnswer::Transfer
                             << int(ICloudSignIn::TlsFailed) << false << 0 << "why";
        QTest::newRow("timeout") << AppleReply::TimedOut << 0 << QByteArray()
                                 << ICloudAnswer::Transfer << int(ICloudSignIn::TimedOut) << false
                                 << 0 << "why";
    }

    void signInAnswers()
    {
        QFETCH(AppleReply::Error, error);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(ICloudAnswer::Outcome, outcome);
        QFETCH(int, result);
        QFETCH(bool, requires2sa);
        QFETCH(int, failedCode);
        QFETCH(QString, text);
        AppleReply reply;
        reply.eError = error;
        reply.nStatus = status;
        reply.byteBody = body;
        if (error != AppleReply::NoError)
            reply.strError = QStringLiteral("why");
        const ICloudAnswer answer = ICloudAnswer::ofSignIn(reply);
        QCOMPARE(answer.eOutcome, outcome);
        QCOMPARE(answer.nResult, result);
        QCOMPARE(answer.eOutcome == ICloudAnswer::TwoFactor, requires2sa);
        QCOMPARE(answer.nFailedCode, failedCode);
        QCOMPARE(answer.strText, text);
        // SignIn's own rule: a transfer error is negative, a refusal 100 or more.
        if (outcome == ICloudAnswer::Transfer)
            QVERIFY(answer.nResult < 0);
        if (outcome == ICloudAnswer::Refused)
            QVERIFY(answer.nResult >= 100);
    }

    void bootPage_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("parsed");
        // deviceId|deviceType|phoneNumber of each device, as the manager reads them.
        QTest::addColumn<QStringList>("devices");
        const QString strTrusted = QStringLiteral("trusteddevice|Trusted device|");
        const QStringList listPhones = {QStringLiteral("1|SMS|(•••) •••-••81"),
                                        QStringLiteral("7|SMS|+49 ••• ••••••12"), strTrusted};
        QTest::newRow("before 2026")
            << bootPageWith(R"({"direct":{"twoSV":{"phoneNumberVerification":)"
                            R"({"trustedPhoneNumbers":)" +
                            kPhones + "}}}}")
            << true << listPhones;
        QTest::newRow("since 2026")
            << bootPageWith(
                   R"({"direct":{"twoSV":{"bridgeInitiateData":{"phoneNumberVerification":)"
                   R"({"trustedPhoneNumbers":)" +
                   kPhones + "}}}}}")
            << true << listPhones;
        QTest::newRow("both, the older first")
            << bootPageWith(
                   R"({"direct":{"twoSV":{"phoneNumberVerification":{"trustedPhoneNumbers":)"
                   R"([{"id":3,"obfuscatedNumber":"••33"}]},"bridgeInitiateData":)"
                   R"({"phoneNumberVerification":{"trustedPhoneNumbers":)" +
                   kPhones + "}}}}}")
            << true << QStringList{QStringLiteral("3|SMS|••33"), strTrusted};
        QTest::newRow("no numbers")
            << bootPageWith(R"({"direct":{"twoSV":{}}})") << true << QStringList{strTrusted};
        QTest::newRow("malformed")
            << bootPageWith(R"({"direct":{"twoSV":)") << false << QStringList{strTrusted};
        QTest::newRow("no boot_args")
            << QByteArray("<html><script>var x = {\"trustedPhoneNumbers\":[]};</script></html>")
            << false << QStringList{strTrusted};
    }

    void bootPage()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, parsed);
        QFETCH(QStringList, devices);
        QJsonObject args;
        QString strWhy;
        QCOMPARE(ICloudBootPage::parse(html, &args, &strWhy), parsed);
        QCOMPARE(strWhy.isEmpty(), parsed);
        const QList<QByteArray> listRecords =
            ICloudBootPage::deviceRecords(ICloudBootPage::trustedPhoneNumbers(args));
        QStringList listRead;
        for (const QByteArray &byteRecord : listRecords) {
            // Compact JSON, keys sorted, as the library hands devices out.
            const QJsonDocument document = QJsonDocument::fromJson(byteRecord);
            QVERIFY(document.isObject());
            QCOMPARE(document.toJson(QJsonDocument::Compact), byteRecord);
            QCOMPARE(document.object().keys(),
                     (QStringList{"areaCode", "deviceId", "deviceType", "phoneNumber"}));
            const iCloudDatasbyTypesManager::saDevice device = parseTrustedDevice(byteRecord);
            QCOMPARE(device.areaCode, QString());
            listRead.append(device.deviceId + '|' + device.deviceType + '|' + device.phoneNumber);
        }
        QCOMPARE(listRead, devices);
    }

    void codeNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << "123456"
                               << "123456";
        QTest::newRow("space") << "123 456"
                               << "123456";
        QTest::newRow("dash and blanks") << " 123-456\n"
                                         << "123456";
        QTest::newRow("nothing of a code") << "abc"
                                           << "";
        QTest::newRow("other scripts' digits are no code digits") << "١٢٣٤٥٦"
                                                                  << "";
    }

    void codeNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QCOMPARE(ICloudSignIn::normalizedCode(typed), code);
    }

    void needsCode_data()
    {
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<bool>("needsCode");
        QTest::newRow("trusted") << QByteArray(
                                        R"({"dsInfo":{"hsaVersion":2},"hsaTrustedBrowser":true})")
                                 << false;
        QTest::newRow("challenge")
            << QByteArray(R"({"dsInfo":{"hsaVersion":2},"hsaChallengeRequired":true,)"
                          R"("hsaTrustedBrowser":true})")
            << true;
        QTest::newRow("not trusted")
            << QByteArray(R"({"dsInfo":{"hsaVersion":2},"hsaTrustedBrowser":false})") << true;
        QTest::newRow("trust not said") << QByteArray(R"({"dsInfo":{"hsaVersion":2}})") << false;
        QTest::newRow("legacy") << QByteArray(
                                       R"({"dsInfo":{"hsaVersion":1},"hsaChallengeRequired":true})")
                                << true;
        QTest::newRow("no second factor") << QByteArray(R"({"dsInfo":{"hsaVersion":0}})") << false;
    }

    void needsCode()
    {
        QFETCH(QByteArray, login);
        QFETCH(bool, needsCode);
        QCOMPARE(ICloudSignIn::needsCode(QJsonDocument::fromJson(login).object()), needsCode);
    }

    void notWaitingForCode()
    {
        ICloudSource source(false, nullptr);
        QCOMPARE(source.signIn().setUsedDevice("{}"), int(SignIn::NotWaitingForCode));
        QCOMPARE(source.signIn().post2saCode(QStringLiteral("123456")),
                 int(SignIn::NotWaitingForCode));
        QVERIFY(source.signIn().trustDevices().isEmpty());
    }

    // "icloud:" is a scheme the registry gives to this source; a fetch names each category
    // asked for as not read rather than handing over an empty one.
    void registeredAndNamesWhatItCannotRead()
    {
        QCOMPARE(AccountText::kindOf(QStringLiteral("icloud:")), AccountText::Scheme);
        QCOMPARE(AccountText::kindOf(QStringLiteral("icloud:cn")), AccountText::Scheme);
        QString strError;
        std::unique_ptr<AccountSource> pSource =
            SourceRegistry::create(QStringLiteral("icloud:cn"), &strError);
        QVERIFY2(pSource, qPrintable(strError));
        auto *pICloud = dynamic_cast<ICloudSource *>(pSource.get());
        QVERIFY(pICloud);
        QVERIFY(pICloud->isChina());
        QVERIFY(!SourceRegistry::create(QStringLiteral("icloud:elsewhere"), &strError));
        QVERIFY(strError.contains(QLatin1String("icloud:cn")));

        QList<QPair<int, QString>> listReports;
        SourceContext context(nullptr, [&listReports](int nState, const QString &strDetail) {
            listReports.append(qMakePair(nState, strDetail));
        });
        AccountData data;
        pSource->fetch({CloudData::Contacts, CloudData::Photos}, data, context);
        QCOMPARE(listReports.size(), 2);
        QCOMPARE(listReports.at(0).first, int(SourceContext::IoError));
        // Not signed in: each category asked for says why it cannot be read.
        QVERIFY2(listReports.at(0).second.contains(QLatin1String("names no contacts service")),
                 qPrintable(listReports.at(0).second));
        QVERIFY2(listReports.at(1).second.contains(QLatin1String("Photos could not be listed")),
                 qPrintable(listReports.at(1).second));
        QVERIFY(data.contacts && data.photos);
        QVERIFY(!data.notes && !data.calendar && !data.reminders);
        const RecordCount count = pSource->countRecords({CloudData::Contacts, CloudData::Photos});
        QCOMPARE(count.nContacts, -1LL);
        QCOMPARE(count.nPhotoFiles, -1LL);
    }

    // The categories of one fetch share its progress: it rises once from 0 to the whole,
    // whatever units each category counts in, and a stop asked of the pass reaches them.
    void categoriesShareTheProgress()
    {
        struct Sink : DataProgress {
            qint64 nTotal = 0;
            qint64 nCurrent = 0;
            QList<qint64> listSeen;
            qint64 nStopAt = -1;
            qint64 total() override { return nTotal; }
            void setTotal(qint64 n) override { nTotal = n; }
            qint64 current() override { return nCurrent; }
            bool setCurrent(qint64 n) override
            {
                nCurrent = n;
                listSeen.append(n);
                return nStopAt < 0 || n < nStopAt;
            }
            bool addCurrent(qint64 n) override { return setCurrent(nCurrent + n); }
        } sink;
        QVERIFY(CategoryProgress::beginPass(&sink, 2));
        QCOMPARE(sink.nTotal, 2 * CategoryProgress::kShare);
        CategoryProgress first(&sink, 0, 2);
        first.setTotal(4); // records
        QVERIFY(first.setCurrent(1));
        QVERIFY(first.addCurrent(3));
        QVERIFY(first.addCurrent(5)); // beyond its total: it stays within its share
        CategoryProgress second(&sink, 1, 2);
        second.setTotal(1 << 30); // bytes
        QVERIFY(second.setCurrent(1 << 29));
        QVERIFY(second.setCurrent(1 << 30));
        QCOMPARE(sink.listSeen, (QList<qint64>{0, 250, 1000, 1000, 1500, 2000}));
        sink.nStopAt = 1500;
        QVERIFY(!second.setCurrent(1 << 29));
    }

    void sourceTexts_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("china");
        QTest::newRow("icloud:") << "icloud:" << true << false;
        QTest::newRow("icloud:cn") << "icloud:cn" << true << true;
        QTest::newRow("capitals") << "iCloud:CN" << true << true;
        QTest::newRow("other region") << "icloud:us" << false << false;
        QTest::newRow("a path after it") << "icloud:/tmp" << false << false;
    }

    void sourceTexts()
    {
        QFETCH(QString, param);
        QFETCH(bool, accepted);
        QFETCH(bool, china);
        bool bChina = false;
        QString strError;
        QCOMPARE(ICloudSource::parse(param, &bChina, &strError), accepted);
        QCOMPARE(strError.isEmpty(), accepted);
        if (accepted) {
            QCOMPARE(bChina, china);
            const ICloudSource source(bChina, nullptr);
            QCOMPARE(source.setupEndpoint().host(), china ? QStringLiteral("setup.icloud.com.cn")
                                                          : QStringLiteral("setup.icloud.com"));
            QCOMPARE(source.home(), china ? QStringLiteral("https://www.icloud.com.cn")
                                          : QStringLiteral("https://www.icloud.com"));
            QCOMPARE(source.authEndpoint().host(), QStringLiteral("idmsa.apple.com"));
        }
    }
};

QTEST_MAIN(ICloudSignInPartsTest)
#include "tst_icloud_signin_parts.moc"
