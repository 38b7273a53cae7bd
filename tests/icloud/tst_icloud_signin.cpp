#include "HostRun.h"
#include "ICloudStandIn.h"
#include "Log.h"
#include "iCloudDatasbyTypesManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QString kPassword = QStringLiteral("Stand-in-Pa55word!");
const QString kCode = QStringLiteral("731946");
const QString kWrongCode = QStringLiteral("000111");
// Hashed as its UTF-8 bytes on both sides.
const QString kWidePassword = QStringLiteral("P\u00e4ss w\u00f6rd \u20ac\u00df\U0001F511");

const char *const kAuth = "idmsa.apple.com";

// What the sign-in tells through Qt's logging (the terms accepted, the approval asked for),
// kept for the tests to read.
QMutex g_mutexMessages;
QStringList g_listMessages;
QtMessageHandler g_previousHandler = nullptr;

void keepMessage(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
{
    {
        QMutexLocker locker(&g_mutexMessages);
        g_listMessages.append(strMessage);
    }
    if (g_previousHandler)
        g_previousHandler(eType, context, strMessage);
}

QStringList messages()
{
    QMutexLocker locker(&g_mutexMessages);
    return g_listMessages;
}

QJsonObject account(const QString &strName, const QString &strProtocol,
                    const QJsonObject &extra = QJsonObject())
{
    QJsonObject object{{"accountName", strName},
                       {"password", kPassword},
                       {"salt", QString::fromLatin1(strName.toUtf8().left(16).toBase64())},
                       {"iterations", 1000},
                       {"protocol", strProtocol},
                       {"code", kCode}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject phone(int nId, const QString &strLastTwo)
{
    const QString strMasked =
        QStringLiteral("(\u2022\u2022\u2022) \u2022\u2022\u2022-\u2022\u2022") + strLastTwo;
    return QJsonObject{{"id", nId},
                       {"numberWithDialCode", QStringLiteral("+1 ") + strMasked},
                       {"pushMode", "sms"},
                       {"obfuscatedNumber", strMasked},
                       {"lastTwoDigits", strLastTwo}};
}

bool writeFile(const QString &strPath, const QByteArray &byteData)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(byteData) == byteData.size();
}

QByteArray readFile(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** "METHOD host path STATUS" of each request, for comparisons that name every call. */
QStringList calls(const QJsonArray &requests)
{
    QStringList listCalls;
    for (const QJsonValue &value : requests) {
        const QJsonObject request = value.toObject();
        listCalls.append(QStringLiteral("%1 %2%3 %4")
                             .arg(request.value("method").toString(),
                                  request.value("host").toString(),
                                  request.value("path").toString())
                             .arg(request.value("status").toInt()));
    }
    return listCalls;
}

/** The calls among @p listCalls whose path contains @p strPart. */
QStringList callsTo(const QStringList &listCalls, const QString &strPart)
{
    QStringList listFound;
    for (const QString &strCall : listCalls) {
        if (strCall.contains(strPart))
            listFound.append(strCall);
    }
    return listFound;
}

/** The calls to the two-factor and two-step services. */
QStringList secondFactorCalls(const QStringList &listCalls)
{
    QStringList listFound;
    for (const QString &strCall : listCalls) {
        if (strCall.contains(QLatin1String("/verify/")) ||
            strCall.contains(QLatin1String("/2sv/trust")) ||
            strCall.contains(QLatin1String("VerificationCode")) ||
            strCall.contains(QLatin1String("/listDevices")))
            listFound.append(strCall);
    }
    return listFound;
}
} // namespace

// The live iCloud sign-in end to end: the manager's API and the icloud-recover host against
// the iCloud stand-in on the loopback (real SRP, two-factor, two-step, the remembered session,
// the refusals and the gates), and nothing secret left behind.
class ICloudSignInTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    QString m_strLogFile;
    QStringList m_listSwitched;
    QJsonObject m_defaults;
    int m_nMark = 0;
    int m_nCookieFolders = 0;

    /** A cookie folder no other sign-in used. */
    QString freshCookieFolder()
    {
        const QString strFolder =
            m_dir.filePath(QStringLiteral("cookies/%1").arg(++m_nCookieFolders));
        QDir().mkpath(strFolder);
        return strFolder;
    }

    /** The manager, pointed at the live iCloud source with @p strCookies. */
    iCloudDatasbyTypesManager *manager(const QString &strCookies,
                                       const QString &strParam = QStringLiteral("icloud:"))
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(strCookies, strParam);
        pManager->setCaFile(m_standIn.caFile());
        return pManager;
    }

    bool setSwitch(const QString &strName, const QJsonValue &value)
    {
        if (!m_listSwitched.contains(strName))
            m_listSwitched.append(strName);
        return m_standIn.setSwitch(strName, value);
    }

    /** Starts a new stretch of the request log. */
    void mark() { m_nMark = m_standIn.requests().size(); }
    /** The calls since mark(). */
    QStringList callsSinceMark()
    {
        const QJsonArray requests = m_standIn.requests();
        QJsonArray recent;
        for (int n = m_nMark; n < requests.size(); ++n)
            recent.append(requests.at(n));
        return calls(recent);
    }

    QJsonObject control(const QString &strName)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(m_standIn.serviceRoot() + QStringLiteral("/_control/") + strName));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(m_standIn.caFile()));
        request.setSslConfiguration(configuration);
        QNetworkReply *pReply = network.get(request);
        QSignalSpy spy(pReply, &QNetworkReply::finished);
        if (!pReply->isFinished())
            spy.wait(30000);
        const QJsonObject object = QJsonDocument::fromJson(pReply->readAll()).object();
        delete pReply;
        return object;
    }

    /** The last line of the manager's log that says why a sign-in failed. */
    QString lastAuthFailure() const
    {
        const QStringList listLines = QString::fromUtf8(readFile(m_strLogFile)).split('\n');
        for (int n = listLines.size() - 1; n >= 0; --n) {
            if (listLines.at(n).contains(QLatin1String("Auth failed")))
                return listLines.at(n);
        }
        return QString();
    }

    /** Signs @p strId in with the code through the first device; true when signed in. */
    bool signInWithCode(iCloudDatasbyTypesManager *pManager, const QString &strId)
    {
        if (pManager->auth(strId, kPassword) != 1)
            return false;
        const auto listDevices = pManager->saDeviceList();
        return !listDevices.isEmpty() && pManager->setUseDevice(listDevices.first().rawData) == 0 &&
               pManager->setDeviceSaCode(kCode) == 0 && pManager->authed();
    }

    QProcessEnvironment hostEnvironment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ICLOUD_RECOVER_SERVICE_ROOT"), m_standIn.serviceRoot());
        environment.insert(QStringLiteral("ICLOUD_RECOVER_APPROVAL_WAIT_MS"),
                           QStringLiteral("3000"));
        environment.insert(QStringLiteral("ICLOUD_RECOVER_APPROVAL_POLL_MS"),
                           QStringLiteral("100"));
        return environment;
    }

    /** The host's arguments for the live account; @p strCodeFile only when given. */
    QStringList hostArguments(const QString &strId, const QString &strPasswordFile,
                              const QString &strCodeFile, const QString &strCookies,
                              const QString &strOutput) const
    {
        QStringList listArguments = {
            "--account",     "icloud:",  "--apple-id", strId,       "--password-file",
            strPasswordFile, "--device", "1",          "--ca-file", m_standIn.caFile(),
            "--cookie-dir",  strCookies, "--output",   strOutput};
        if (!strCodeFile.isEmpty())
            listArguments << "--code-file" << strCodeFile;
        return listArguments;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_previousHandler = qInstallMessageHandler(keepMessage);
        const QJsonObject twoPhones{
            {"trustedPhoneNumbers", QJsonArray{phone(1, "81"), phone(7, "42")}}};
        const QJsonObject noSecondFactor{{"hsa2", false}};
        const QJsonObject wide{{"hsa2", false}, {"password", kWidePassword}};
        const QJsonObject config{
            {"accounts",
             QJsonArray{
                 account("s2k@example.com", "s2k"), account("fo@example.com", "s2k_fo", twoPhones),
                 account("remember@example.com", "s2k"), account("expire@example.com", "s2k"),
                 account("plain@example.com", "s2k", noSecondFactor),
                 account("wide@example.com", "s2k", wide),
                 account("widefo@example.com", "s2k_fo", wide),
                 account("legacy@example.com", "s2k", {{"hsa2", false}, {"legacy_2sa", true}}),
                 account("locked@example.com", "s2k", {{"locked", true}}),
                 account("terms@example.com", "s2k", noSecondFactor),
                 account("adp1@example.com", "s2k", noSecondFactor),
                 account("adp2@example.com", "s2k", noSecondFactor),
                 account("adp3@example.com", "s2k", noSecondFactor),
                 account("host@example.com", "s2k"),
                 account("hostadp1@example.com", "s2k", noSecondFactor),
                 account("hostadp2@example.com", "s2k", noSecondFactor),
                 account("gone@example.com", "s2k")}},
            // An empty photo library and no notes: what a new account holds.
            {"zones", QJsonArray{QJsonObject{{"container", "com.apple.photos.cloud"},
                                             {"zoneName", "PrimarySync"},
                                             {"records", QJsonArray()}},
                                 QJsonObject{{"container", "com.apple.notes"},
                                             {"zoneName", "Notes"},
                                             {"records", QJsonArray()}}}}};
        QString strWhy;
        QVERIFY2(m_standIn.start(m_dir.filePath("standin"), config, &strWhy), qPrintable(strWhy));
        m_defaults = control(QStringLiteral("switches"));
        QVERIFY(m_defaults.contains(QStringLiteral("answer_protocol")));
        // Read once per process by the source: set before any manager exists.
        qputenv("ICLOUD_RECOVER_SERVICE_ROOT", m_standIn.serviceRoot().toUtf8());
        qputenv("ICLOUD_RECOVER_APPROVAL_WAIT_MS", "3000");
        qputenv("ICLOUD_RECOVER_APPROVAL_POLL_MS", "100");
        // The host's secrets, by file.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("host-secrets"))));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("host-secrets/password")),
                          kPassword.toUtf8() + '\n'));
        QVERIFY(
            writeFile(m_dir.filePath(QStringLiteral("host-secrets/code")), kCode.toUtf8() + '\n'));
        m_strLogFile = m_dir.filePath(QStringLiteral("manager.log"));
        QVERIFY(setLogFile(m_strLogFile));
    }

    void cleanup()
    {
        iCloudDatasbyTypesManager::release();
        for (const QString &strName : qAsConst(m_listSwitched))
            QVERIFY(m_standIn.setSwitch(strName, m_defaults.value(strName)));
        m_listSwitched.clear();
    }

    void cleanupTestCase()
    {
        setLogFile(QString());
        qInstallMessageHandler(g_previousHandler);
    }

    void rightPasswordWithoutSecondFactor_data()
    {
        QTest::addColumn<QString>("strId");
        QTest::addColumn<QString>("strPassword");
        QTest::newRow("s2k") << "plain@example.com" << kPassword;
        QTest::newRow("s2k, password beyond ASCII") << "wide@example.com" << kWidePassword;
        QTest::newRow("s2k_fo, password beyond ASCII") << "widefo@example.com" << kWidePassword;
    }

    void rightPasswordWithoutSecondFactor()
    {
        QFETCH(QString, strId);
        QFETCH(QString, strPassword);
        auto *pManager = manager(freshCookieFolder());
        mark();
        QCOMPARE(pManager->auth(strId, strPassword), 0);
        QVERIFY(pManager->authed());
        QCOMPARE(pManager->appleID(), strId);
        // An account without a second factor is repaired (412), then logged in; no code asked.
        const QStringList listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/signin/complete"),
                 QStringList{"POST idmsa.apple.com/appleauth/auth/signin/complete 412"});
        QCOMPARE(callsTo(listCalls, "/repair/complete").size(), 1);
        QVERIFY(secondFactorCalls(listCalls).isEmpty());
    }

    void twoFactor_data()
    {
        QTest::addColumn<QString>("strId");
        QTest::addColumn<int>("nPhones");
        QTest::addColumn<bool>("bTrustedDevice"); // the code on the trusted devices, else SMS
        QTest::addColumn<QString>("strTyped");
        QTest::newRow("s2k, SMS") << "s2k@example.com" << 1 << false << kCode;
        QTest::newRow("s2k, trusted device") << "s2k@example.com" << 1 << true << kCode;
        QTest::newRow("s2k_fo, SMS, code typed with a space")
            << "fo@example.com" << 2 << false << (kCode.left(3) + " " + kCode.mid(3));
        QTest::newRow("s2k_fo, trusted device") << "fo@example.com" << 2 << true << kCode;
    }

    void twoFactor()
    {
        QFETCH(QString, strId);
        QFETCH(int, nPhones);
        QFETCH(bool, bTrustedDevice);
        QFETCH(QString, strTyped);
        auto *pManager = manager(freshCookieFolder());
        mark();
        QCOMPARE(pManager->auth(strId, kPassword), 1);
        QVERIFY(!pManager->authed());

        // The phones as the manager parses them, then the trusted devices.
        const auto listDevices = pManager->saDeviceList();
        QCOMPARE(listDevices.size(), nPhones + 1);
        QCOMPARE(listDevices.first().deviceType, QStringLiteral("SMS"));
        QCOMPARE(listDevices.first().deviceId, QStringLiteral("1"));
        QVERIFY2(listDevices.first().phoneNumber.endsWith(QLatin1String("81")),
                 qPrintable(listDevices.first().phoneNumber));
        if (nPhones > 1) {
            QCOMPARE(listDevices.at(1).deviceId, QStringLiteral("7"));
            QVERIFY(listDevices.at(1).phoneNumber.endsWith(QLatin1String("42")));
        }
        QCOMPARE(listDevices.last().deviceId, QStringLiteral("trusteddevice"));
        QCOMPARE(listDevices.last().deviceType, QStringLiteral("Trusted device"));
        for (const auto &device : listDevices)
            QVERIFY(!device.rawData.isEmpty());

        const auto &chosen = bTrustedDevice ? listDevices.last() : listDevices.first();
        QCOMPARE(pManager->setUseDevice(chosen.rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(kWrongCode), -21669);
        QVERIFY(!pManager->authed());
        // Still waiting for the code: the right one now opens the account.
        QCOMPARE(pManager->setDeviceSaCode(strTyped), 0);
        QVERIFY(pManager->authed());

        const QStringList listCalls = callsSinceMark();
        const QString strVerify = bTrustedDevice
                                      ? QStringLiteral("/verify/trusteddevice/securitycode")
                                      : QStringLiteral("/verify/phone");
        QCOMPARE(callsTo(listCalls, "PUT ").size(), 1);
        QVERIFY2(callsTo(listCalls, "PUT ").first().contains(strVerify),
                 qPrintable(listCalls.join('\n')));
        QCOMPARE(
            callsTo(listCalls, "POST " + QString(kAuth) + "/appleauth/auth" + strVerify).size(), 2);
        QCOMPARE(callsTo(listCalls, "/2sv/trust"),
                 QStringList{"GET idmsa.apple.com/appleauth/auth/2sv/trust 204"});
        // The code answers a 409 of signin/complete: the login comes once, after it.
        QCOMPARE(callsTo(listCalls, "/accountLogin").size(), 1);
    }

    void rememberedSession_data()
    {
        QTest::addColumn<QString>("strParam");
        QTest::addColumn<QString>("strSetupHost");
        QTest::newRow("icloud:") << "icloud:"
                                 << "setup.icloud.com";
        QTest::newRow("icloud:cn") << "icloud:cn"
                                   << "setup.icloud.com.cn";
    }

    void rememberedSession()
    {
        QFETCH(QString, strParam);
        QFETCH(QString, strSetupHost);
        const QString strCookies = freshCookieFolder();
        QVERIFY(signInWithCode(manager(strCookies, strParam), "remember@example.com"));
        // A second manager, as the next run of a host makes.
        iCloudDatasbyTypesManager::release();
        auto *pManager = manager(strCookies, strParam);
        mark();
        QCOMPARE(pManager->auth("remember@example.com", kPassword), 0);
        QVERIFY(pManager->authed());
        // The saved session is asked about and taken: no SRP, no code, no login anew.
        QCOMPARE(callsSinceMark(),
                 QStringList{QStringLiteral("POST %1/setup/ws/1/validate 200").arg(strSetupHost)});
    }

    void expiredSession_data()
    {
        QTest::addColumn<QJsonObject>("before"); // switches set before the first sign-in
        QTest::addColumn<bool>("bRefuseAfter");  // the session refused after it
        QTest::addColumn<bool>("bCodeAgain");
        QTest::newRow("session refused") << QJsonObject() << true << false;
        QTest::newRow("session lifetime over")
            << QJsonObject{{"session_lifetime", 0}} << false << false;
        QTest::newRow("trust token expired too")
            << QJsonObject{{"session_lifetime", 0}, {"trust_token_lifetime", 0}} << false << true;
    }

    void expiredSession()
    {
        QFETCH(QJsonObject, before);
        QFETCH(bool, bRefuseAfter);
        QFETCH(bool, bCodeAgain);
        for (auto it = before.begin(); it != before.end(); ++it)
            QVERIFY(setSwitch(it.key(), it.value()));
        const QString strCookies = freshCookieFolder();
        QVERIFY(signInWithCode(manager(strCookies), "expire@example.com"));
        iCloudDatasbyTypesManager::release();
        if (bRefuseAfter)
            QVERIFY(setSwitch("refuse_session", true));

        auto *pManager = manager(strCookies);
        mark();
        QCOMPARE(pManager->auth("expire@example.com", kPassword), bCodeAgain ? 1 : 0);
        QCOMPARE(pManager->authed(), !bCodeAgain);
        const QStringList listCalls = callsSinceMark();
        // Validate first, then a full sign-in with the trust token.
        QVERIFY2(listCalls.value(0) ==
                     QLatin1String("POST setup.icloud.com/setup/ws/1/validate 421"),
                 qPrintable(listCalls.join('\n')));
        QCOMPARE(callsTo(listCalls, "/signin/init").size(), 1);
        QCOMPARE(
            callsTo(listCalls, "/signin/complete"),
            QStringList{QStringLiteral("POST idmsa.apple.com/appleauth/auth/signin/complete %1")
                            .arg(bCodeAgain ? 409 : 200)});
        if (!bCodeAgain) {
            QVERIFY(secondFactorCalls(listCalls).isEmpty());
            return;
        }
        // The code again, and then the account opens.
        const auto listDevices = pManager->saDeviceList();
        QVERIFY(!listDevices.isEmpty());
        QCOMPARE(pManager->setUseDevice(listDevices.first().rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(kCode), 0);
        QVERIFY(pManager->authed());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("strId");
        QTest::addColumn<QString>("strPassword");
        QTest::addColumn<QString>("strSwitch");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("nResult");
        QTest::addColumn<QString>("strLogged"); // in the manager's "Auth failed" line

        QTest::newRow("wrong password")
            << "s2k@example.com"
            << "wrong password" << QString() << QJsonValue() << 4 << QString();
        QTest::newRow("wrong password, s2k_fo")
            << "fo@example.com"
            << "wrong password" << QString() << QJsonValue() << 4 << QString();
        QTest::newRow("unknown Apple ID")
            << "nobody@example.com" << kPassword << QString() << QJsonValue() << 4 << QString();
        QTest::newRow("locked") << "locked@example.com" << kPassword << QString() << QJsonValue()
                                << 5 << QString();
        QTest::newRow("security keys")
            << "s2k@example.com" << kPassword << "security_keys" << QJsonValue(true) << 2
            << "Auth failed -21675, This Apple ID is protected by security keys";
        QTest::newRow("refused with 403")
            << "s2k@example.com" << kPassword << "signin_refusal"
            << QJsonValue(QJsonObject{{"status", 403}, {"code", "-20751"}}) << 2
            << "Auth failed -20751, Apple refused the sign-in (HTTP 403, code -20751)";
        // The server names another derivation than its verifier's: the client derives the
        // wrong key from the right password, and its proof is refused.
        QTest::newRow("s2k_fo account, s2k named")
            << "fo@example.com" << kPassword << "answer_protocol" << QJsonValue("s2k") << 4
            << QString();
        QTest::newRow("s2k account, s2k_fo named")
            << "s2k@example.com" << kPassword << "answer_protocol" << QJsonValue("s2k_fo") << 4
            << QString();
    }

    void refused()
    {
        QFETCH(QString, strId);
        QFETCH(QString, strPassword);
        QFETCH(QString, strSwitch);
        QFETCH(QJsonValue, value);
        QFETCH(int, nResult);
        QFETCH(QString, strLogged);
        if (!strSwitch.isEmpty())
            QVERIFY(setSwitch(strSwitch, value));
        auto *pManager = manager(freshCookieFolder());
        mark();
        QCOMPARE(pManager->auth(strId, strPassword), nResult);
        QVERIFY(!pManager->authed());
        if (!strLogged.isEmpty())
            QVERIFY2(lastAuthFailure().contains(strLogged), qPrintable(lastAuthFailure()));
        const QStringList listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/signin/complete").size(), 1);
        // Refused at the proof: no login, no code.
        QVERIFY(callsTo(listCalls, "/accountLogin").isEmpty());
        QVERIFY(secondFactorCalls(listCalls).isEmpty());
    }

    // Apple refusing sign-ins for now is a transfer error, and it is not asked again: every
    // try counts against the account.
    void busyIsNotRetried()
    {
        QVERIFY(setSwitch("busy", QJsonObject{{"count", 1}, {"status", 503}, {"retryAfter", 0}}));
        auto *pManager = manager(freshCookieFolder());
        mark();
        QCOMPARE(pManager->auth("s2k@example.com", kPassword), 3);
        QVERIFY(!pManager->authed());
        QCOMPARE(callsSinceMark(),
                 QStringList{"POST idmsa.apple.com/appleauth/auth/signin/init 503"});
    }

    void termsAccepted()
    {
        auto *pManager = manager(freshCookieFolder());
        QVERIFY(setSwitch("terms", true));
        mark();
        const int nMessages = messages().size();
        QCOMPARE(pManager->auth("terms@example.com", kPassword), 0);
        QVERIFY(pManager->authed());
        const QStringList listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/getTerms").size(), 1);
        QCOMPARE(callsTo(listCalls, "/repairDone"),
                 QStringList{"POST setup.icloud.com/setup/ws/1/repairDone 200"});
        QCOMPARE(callsTo(listCalls, "/accountLogin").size(), 2);
        // And the user is told.
        const QStringList listTold = messages().mid(nMessages);
        QVERIFY2(!listTold.filter(QStringLiteral("updated iCloud terms")).isEmpty(),
                 qPrintable(listTold.join('\n')));
    }

    void dataProtection_data()
    {
        // The stand-in keeps each account's consent: each row its own account.
        QTest::addColumn<QString>("strId");
        QTest::addColumn<QJsonValue>("adp");
        QTest::addColumn<bool>("bWebAccessOff");
        QTest::addColumn<int>("nResult");
        QTest::addColumn<QString>("strLogged");
        QTest::newRow("approved after 3 polls")
            << "adp1@example.com" << QJsonValue(QJsonObject{{"polls", 3}}) << false << 0
            << QString();
        // The wait is 3 s here (ICLOUD_RECOVER_APPROVAL_WAIT_MS), polled every 100 ms.
        QTest::newRow("never approved")
            << "adp2@example.com" << QJsonValue(QJsonObject{{"polls", 1000000}}) << false << 2
            << "Advanced Data Protection is on for this Apple ID, and the access to its data "
               "was not approved on an Apple device";
        QTest::newRow("web access off") << "adp3@example.com" << QJsonValue(true) << true << 2
                                        << "\"Access iCloud Data on the Web\" is turned off";
    }

    void dataProtection()
    {
        QFETCH(QString, strId);
        QFETCH(QJsonValue, adp);
        QFETCH(bool, bWebAccessOff);
        QFETCH(int, nResult);
        QFETCH(QString, strLogged);
        QVERIFY(setSwitch("adp", adp));
        QVERIFY(setSwitch("web_access_off", bWebAccessOff));
        auto *pManager = manager(freshCookieFolder());
        const int nMessages = messages().size();
        mark();
        QCOMPARE(pManager->auth(strId, kPassword), nResult);
        QCOMPARE(pManager->authed(), nResult == 0);
        const QStringList listCalls = callsSinceMark();
        if (nResult == 0) {
            // Asked once, then polled until the third poll said yes; the keys came on the
            // second requestPCS.
            QCOMPARE(callsTo(listCalls, "/enableDeviceConsentForPCS").size(), 1);
            QCOMPARE(callsTo(listCalls, "/requestWebAccessState").size(), 1 + 3);
            QCOMPARE(callsTo(listCalls, "/requestPCS").size(), 2);
            const QStringList listTold = messages().mid(nMessages);
            QVERIFY2(
                !listTold.filter(QStringLiteral("Approve the access on one of your Apple devices"))
                     .isEmpty(),
                qPrintable(listTold.join('\n')));
            return;
        }
        QVERIFY2(lastAuthFailure().contains(strLogged), qPrintable(lastAuthFailure()));
        QVERIFY(callsTo(listCalls, "/requestPCS").isEmpty());
    }

    void legacyTwoStep()
    {
        auto *pManager = manager(freshCookieFolder());
        mark();
        QCOMPARE(pManager->auth("legacy@example.com", kPassword), 1);
        const auto listDevices = pManager->saDeviceList();
        QCOMPARE(listDevices.size(), 1);
        QCOMPARE(listDevices.first().deviceType, QStringLiteral("SMS"));
        QCOMPARE(listDevices.first().deviceId, QStringLiteral("1"));
        QCOMPARE(listDevices.first().phoneNumber, QStringLiteral("*******81"));
        QCOMPARE(pManager->setUseDevice(listDevices.first().rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(kWrongCode), -21669);
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->setDeviceSaCode(kCode), 0);
        QVERIFY(pManager->authed());
        const QStringList listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/listDevices").size(), 1);
        QCOMPARE(callsTo(listCalls, "/sendVerificationCode").size(), 1);
        QCOMPARE(callsTo(listCalls, "/validateVerificationCode"),
                 (QStringList{"POST setup.icloud.com/setup/ws/1/validateVerificationCode 400",
                              "POST setup.icloud.com/setup/ws/1/validateVerificationCode 200"}));
        // No Apple ID two-factor call for a two-step account.
        QVERIFY(callsTo(listCalls, "/verify/").isEmpty());
    }

    void hostSignsInAndRemembers()
    {
        const QString strPasswordFile = m_dir.filePath(QStringLiteral("host-secrets/password"));
        const QString strCodeFile = m_dir.filePath(QStringLiteral("host-secrets/code"));
        const QString strCookies = m_dir.filePath(QStringLiteral("host-cookies"));
        const QString strOutput = m_dir.filePath(QStringLiteral("host-output"));
        const QString strScratch = m_dir.filePath(QStringLiteral("host-scratch"));

        QStringList listArguments =
            hostArguments("host@example.com", strPasswordFile, strCodeFile, strCookies, strOutput);
        // The secrets go by file: the argument list, which other users can read, holds none.
        QVERIFY(listArguments.filter(kPassword).isEmpty());
        QVERIFY(listArguments.filter(kCode).isEmpty());
        mark();
        HostRun::Result result =
            HostRun::run(listArguments, QByteArray(), strScratch, QString(), hostEnvironment());
        // Signed in with the code, and every category read from the one sign-in (all of them
        // empty here): everything recovered.
        QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
        QVERIFY2(result.strErr.contains(QLatin1String("Signed in.")), qPrintable(result.strErr));
        QVERIFY2(!result.strErr.contains(QLatin1String("not read")) &&
                     !result.strErr.contains(QLatin1String("could not be")),
                 qPrintable(result.strErr));
        QStringList listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/2sv/trust").size(), 1);
        QCOMPARE(callsTo(listCalls, "POST idmsa.apple.com/appleauth/auth/verify/phone/securitycode")
                     .size(),
                 1);

        // The next run remembers: no code file, standard input closed, and still signed in.
        listArguments =
            hostArguments("host@example.com", strPasswordFile, QString(), strCookies, strOutput);
        mark();
        result =
            HostRun::run(listArguments, QByteArray(), strScratch, QString(), hostEnvironment());
        QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
        QVERIFY2(result.strErr.contains(QLatin1String("Signed in.")), qPrintable(result.strErr));
        listCalls = callsSinceMark();
        QCOMPARE(callsTo(listCalls, "/signin/").size(), 0);
        QVERIFY(secondFactorCalls(listCalls).isEmpty());
        QCOMPARE(callsTo(listCalls, "/validate"),
                 QStringList{"POST setup.icloud.com/setup/ws/1/validate 200"});
    }

    void hostDeviceNamed_data()
    {
        QTest::addColumn<QString>("strDevice");
        QTest::addColumn<QString>("strSent");
        QTest::newRow("phone") << "1"
                               << "A verification code was sent to SMS "
                                  "(\u2022\u2022\u2022) \u2022\u2022\u2022-\u2022\u202281.";
        QTest::newRow("trusted devices") << "2"
                                         << "A verification code was sent to Trusted device.";
    }

    // The device the code went to is named in its own words: a phone without an area code,
    // the trusted devices without any number.
    void hostDeviceNamed()
    {
        QFETCH(QString, strDevice);
        QFETCH(QString, strSent);
        const QString strName = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QStringList listArguments = hostArguments(
            "host@example.com", m_dir.filePath(QStringLiteral("host-secrets/password")),
            m_dir.filePath(QStringLiteral("host-secrets/code")),
            m_dir.filePath(QStringLiteral("host-cookies-device-") + strName),
            m_dir.filePath(QStringLiteral("host-output-device-") + strName));
        listArguments[listArguments.indexOf(QStringLiteral("--device")) + 1] = strDevice;
        const HostRun::Result result = HostRun::run(listArguments, QByteArray(),
                                                    m_dir.filePath(QStringLiteral("host-scratch")),
                                                    QString(), hostEnvironment());
        QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
        QVERIFY2(result.strErr.contains(strSent), qPrintable(result.strErr));
    }

    void hostWrongPassword()
    {
        const QString strPasswordFile = m_dir.filePath(QStringLiteral("wrong-password"));
        QVERIFY(writeFile(strPasswordFile, "not the password\n"));
        const HostRun::Result result =
            HostRun::run(hostArguments("host@example.com", strPasswordFile, QString(),
                                       m_dir.filePath(QStringLiteral("host-cookies-wrong")),
                                       m_dir.filePath(QStringLiteral("host-output-wrong"))),
                         QByteArray(), m_dir.filePath(QStringLiteral("host-scratch")), QString(),
                         hostEnvironment());
        QVERIFY2(result.nExit == 2, qPrintable(QString::number(result.nExit) + result.strErr));
        QVERIFY2(result.strErr.contains(QLatin1String("The Apple ID or password is incorrect.")),
                 qPrintable(result.strErr));
        // The run wrote nothing, so the output folder it made is gone again.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("host-output-wrong"))));
    }

    void hostDataProtection_data()
    {
        QTest::addColumn<QString>("strId");
        QTest::addColumn<int>("nPolls");
        QTest::addColumn<int>("nExit");
        QTest::newRow("approved") << "hostadp1@example.com" << 3 << 0;
        QTest::newRow("never approved") << "hostadp2@example.com" << 1000000 << 2;
    }

    // The request to approve on an Apple device is told while the host waits for it, not
    // with the warnings at the end, when the time to approve is over.
    void hostDataProtection()
    {
        QFETCH(QString, strId);
        QFETCH(int, nPolls);
        QFETCH(int, nExit);
        QVERIFY(setSwitch("adp", QJsonObject{{"polls", nPolls}}));
        const QString strPasswordFile = m_dir.filePath(QStringLiteral("host-secrets/password"));
        const QString strName = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const HostRun::Result result = HostRun::run(
            hostArguments(strId, strPasswordFile, QString(),
                          m_dir.filePath(QStringLiteral("host-cookies-adp-") + strName),
                          m_dir.filePath(QStringLiteral("host-output-adp-") + strName)),
            QByteArray(), m_dir.filePath(QStringLiteral("host-scratch")), QString(),
            hostEnvironment());
        QVERIFY2(result.nExit == nExit, qPrintable(QString::number(result.nExit) + result.strErr));
        const int nAsked =
            result.strErr.indexOf(QLatin1String("Approve the access on one of your Apple devices"));
        QVERIFY2(nAsked >= 0, qPrintable(result.strErr));
        QVERIFY2(!result.strErr.contains(QLatin1String("warning: Approve the access")),
                 qPrintable(result.strErr));
        const int nEnd = result.strErr.indexOf(
            nExit == 2 ? QLatin1String("The sign-in was refused.") : QLatin1String("Signed in."));
        QVERIFY2(nEnd > nAsked, qPrintable(result.strErr));
    }

    void noSecretLeftBehind()
    {
        // What the manager's sign-ins and the host's runs leave (these two here, and whatever
        // the tests before left) must not hold the password or a code, and no log, output or
        // request log holds a token. The session files hold the tokens by design (that is
        // what a remembered session is), for their owner's eyes only.
        QVERIFY(signInWithCode(manager(freshCookieFolder()), "s2k@example.com"));
        iCloudDatasbyTypesManager::release();
        const QString strHostCookies = m_dir.filePath(QStringLiteral("host-cookies-secrets"));
        const HostRun::Result result = HostRun::run(
            hostArguments("host@example.com",
                          m_dir.filePath(QStringLiteral("host-secrets/password")),
                          m_dir.filePath(QStringLiteral("host-secrets/code")), strHostCookies,
                          m_dir.filePath(QStringLiteral("host-output-secrets"))),
            QByteArray(), m_dir.filePath(QStringLiteral("host-scratch")), QString(),
            hostEnvironment());
        QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
        for (const QString &strSecret : {kPassword, kCode})
            QVERIFY(!result.strOut.contains(strSecret) && !result.strErr.contains(strSecret));

        const QJsonObject issued = control(QStringLiteral("secrets"));
        QStringList listTokens;
        for (auto it = issued.begin(); it != issued.end(); ++it) {
            for (const QJsonValue &value : it.value().toArray())
                listTokens.append(value.toString());
        }
        QVERIFY(issued.value("trustTokens").toArray().size() >= 2);
        QVERIFY(issued.value("sessionTokens").toArray().size() >= 2);
        QVERIFY(issued.value("webTokens").toArray().size() >= 2);
        const QList<QByteArray> listNever = {kPassword.toUtf8(), kWidePassword.toUtf8(),
                                             kCode.toUtf8()};

        int nSessionFiles = 0;
        int nSessionsWithTrust = 0;
        int nFiles = 0;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strFile = it.next();
            const QString strRelative = QDir(m_dir.path()).relativeFilePath(strFile);
            // The test's own: the stand-in's accounts and the secret files handed to the host.
            if (strRelative == QLatin1String("standin/standin.json") ||
                strRelative.startsWith(QLatin1String("host-secrets/")) ||
                strRelative == QLatin1String("wrong-password"))
                continue;
            ++nFiles;
            const QByteArray byteData = readFile(strFile);
            for (const QByteArray &byteSecret : listNever)
                QVERIFY2(!byteData.contains(byteSecret), qPrintable(strRelative));
            const bool bSessionFile = strRelative.contains(QLatin1String("/icloud/")) &&
                                      strRelative.endsWith(QLatin1String(".json"));
            if (bSessionFile) {
                ++nSessionFiles;
                for (const QJsonValue &value : issued.value("trustTokens").toArray())
                    nSessionsWithTrust += byteData.contains(value.toString().toUtf8()) ? 1 : 0;
                QCOMPARE(QFileInfo(strFile).permissions() & 0x0077, QFileDevice::Permissions());
                continue;
            }
            for (const QString &strToken : qAsConst(listTokens))
                QVERIFY2(!byteData.contains(strToken.toUtf8()), qPrintable(strRelative));
        }
        QVERIFY(nSessionFiles >= 2);
        // The values looked for are those the client holds: its sessions keep them.
        QVERIFY(nSessionsWithTrust >= 2);
        // The logs looked at are among them: the manager's, the stand-in's and the host's.
        QVERIFY(QFileInfo::exists(m_strLogFile));
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("standin/standin.log"))));
        QVERIFY(QFileInfo::exists(strHostCookies + QStringLiteral("/last-run.log")));
        QVERIFY(nFiles > nSessionFiles + 3);

        // The stand-in's request log holds none either.
        const QByteArray byteRequests = QJsonDocument(m_standIn.requests()).toJson();
        for (const QByteArray &byteSecret : listNever)
            QVERIFY(!byteRequests.contains(byteSecret));
        for (const QString &strToken : qAsConst(listTokens))
            QVERIFY(!byteRequests.contains(strToken.toUtf8()));
    }

    // Last: the stand-in does not come back, and the service root is read once per process.
    void serverGoneMidSignIn()
    {
        auto *pManager = manager(freshCookieFolder());
        QVERIFY(
            setSwitch("exit_after", QStringLiteral("idmsa.apple.com/appleauth/auth/signin/init")));
        QCOMPARE(pManager->auth("gone@example.com", kPassword), 3);
        QVERIFY(!pManager->authed());
        QTRY_VERIFY(!m_standIn.isRunning());
        QVERIFY(m_standIn.log().contains("exit after idmsa.apple.com/appleauth/auth/signin/init"));
        m_listSwitched.clear();
    }
};

QTEST_MAIN(ICloudSignInTest)
#include "tst_icloud_signin.moc"
