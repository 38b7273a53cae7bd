/*
 * Tests sign-in through the iCloudDatasbyTypesManager singleton against in-memory accounts that
 * MemorySource publishes under a name and that setPrarm selects as "memory:<name>". auth returns 0
 * when accepted, 1 when a second step is needed, 2 when refused, 3 on a transfer error, 4 on a
 * wrong password and 5 when locked. A second step is finished with setUseDevice and then
 * setDeviceSaCode. A message handler collects the "icloud" log lines so that tests can check what
 * is logged and that the password never appears. init empties the cookie folder and cleanup
 * releases the singleton, so no sign-in state carries over between cases.
 */
#include "CloudData.h"
#include "JobAccount.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemorySource.h"
#include "RecordingProgress.h"
#include "SecretHash.h"
#include "TrustedDeviceParser.h"
#include "iCloudDatasbyTypesManager.h"

#include <QtTest>

using namespace cloud;

// Registers the type so it can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SignInAnswer)

namespace
{
// Log lines of the "icloud" category from the current case; init clears them.
QStringList g_listLogLines;
QtMessageHandler g_pPreviousHandler = nullptr;

void captureLog(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
{
    // Only the "icloud" category is captured; all other messages go to the handler that was
    // installed before.
    if (context.category && qstrcmp(context.category, "icloud") == 0)
        g_listLogLines.append(strMessage);
    else if (g_pPreviousHandler)
        g_pPreviousHandler(eType, context, strMessage);
}

// A trusted device with area code "86" and type "SMS", which twoStepFlow checks in the device
// list.
TrustedDevice device(const QString &strId, const QString &strPhone)
{
    TrustedDevice trusted;
    trusted.areaCode = QStringLiteral("86");
    trusted.deviceId = strId;
    trusted.deviceType = QStringLiteral("SMS");
    trusted.phoneNumber = strPhone;
    return trusted;
}
} // namespace

// Signing in through the manager: the six results, the two-step flow, the device list and
// what the log may show.
class SignInTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cookieDir;

    iCloudDatasbyTypesManager *managerFor(const std::shared_ptr<MemoryAccount> &pAccount)
    {
        // The account is published under "signin" on every call, replacing any earlier account
        // with that name.
        MemorySource::publish(QStringLiteral("signin"), pAccount);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        // The singleton keeps its cookie folder and source until release, which cleanup calls
        // after each case.
        pManager->setPrarm(m_cookieDir.path(), QStringLiteral("memory:signin"));
        return pManager;
    }

    static std::shared_ptr<MemoryAccount> twoStepAccount()
    {
        auto pAccount = std::make_shared<MemoryAccount>();
        pAccount->settings.appleId = QStringLiteral("user@example.com");
        // The password "right" is stored only as a hash, and the same holds for the code "123456"
        // on the next line.
        pAccount->settings.passwordHash = SecretHash::make(QStringLiteral("right"), 1000);
        pAccount->settings.codeHash = SecretHash::make(QStringLiteral("123456"), 1000);
        pAccount->settings.trustedDevices = {device("1", "138****0000"),
                                             device("2", "139****1111")};
        // Three refusals in a row lock the account; passwordAndLock and lockWithoutCookieFolder
        // rely on this.
        pAccount->settings.lockAfterFailures = 3;
        return pAccount;
    }

private Q_SLOTS:
    // The earlier handler is kept so that non-icloud messages still reach it and cleanupTestCase
    // can restore it.
    void initTestCase() { g_pPreviousHandler = qInstallMessageHandler(captureLog); }
    void cleanupTestCase() { qInstallMessageHandler(g_pPreviousHandler); }
    void init()
    {
        g_listLogLines.clear();
        // Each case starts without remembered sign-ins or refusals.
        QDir(m_cookieDir.path()).removeRecursively();
        QDir().mkpath(m_cookieDir.path());
    }
    void cleanup() { iCloudDatasbyTypesManager::release(); }

    void serverAnswers_data()
    {
        QTest::addColumn<SignInAnswer>("answer");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("authed");
        QTest::addColumn<QString>("logLine");
        auto answer = [](int nResult, bool b2sa, int nCode, const QString &strInfo) {
            SignInAnswer a;
            a.nResult = nResult;
            a.bRequires2sa = b2sa;
            a.nFailedCode = nCode;
            a.strFailedInfo = strInfo;
            return a;
        };
        // The rows pin down how answers map to results: 100 gives 2; -1, 7 and 99 give 3; 401 with
        // -20101 or -20283 gives 4; 403 with -20209 gives 5.
        QTest::newRow("accepted") << answer(0, false, 0, {}) << 0 << true << QString();
        QTest::newRow("second step") << answer(0, true, 0, {}) << 1 << false << QString();
        QTest::newRow("refused, other code")
            << answer(100, false, -20000, "Service unavailable") << 2 << false
            << "Auth failed -20000, Service unavailable";
        QTest::newRow("transfer error -1")
            << answer(-1, false, 0, {}) << 3 << false << "curl error code -1";
        QTest::newRow("transfer error 7")
            << answer(7, false, 0, {}) << 3 << false << "curl error code 7";
        // A result of 99 counts as a transfer error even though it carries the code -20101, which
        // gives 4 under 401.
        QTest::newRow("99 is a transfer error")
            << answer(99, false, -20101, {}) << 3 << false << "curl error code 99";
        QTest::newRow("-20101") << answer(401, false, -20101, {}) << 4 << false << QString();
        QTest::newRow("-20283") << answer(401, false, -20283, {}) << 4 << false << QString();
        QTest::newRow("text names the password")
            << answer(409, false, -1, "Your Apple ID or password was incorrect.") << 4 << false
            << QString();
        // Only the exact text ending in "incorrect." gives 4; without the full stop the answer is
        // an ordinary refusal and is logged.
        QTest::newRow("text without the full stop")
            << answer(409, false, -1, "password was incorrect") << 2 << false
            << "Auth failed -1, password was incorrect";
        QTest::newRow("-20209") << answer(403, false, -20209, {}) << 5 << false << QString();
        // The code -20209 decides the result even when the text names the password.
        QTest::newRow("-20209 wins over the text")
            << answer(403, false, -20209, "password was incorrect.") << 5 << false << QString();
    }

    void serverAnswers()
    {
        QFETCH(SignInAnswer, answer);
        QFETCH(int, expected);
        QFETCH(bool, authed);
        QFETCH(QString, logLine);
        auto pAccount = std::make_shared<MemoryAccount>();
        pAccount->scriptedSignIn = answer;
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("s3cret!")), expected);
        QCOMPARE(pManager->authed(), authed);
        // On a fresh manager the Apple ID is set only when the sign-in is accepted.
        QCOMPARE(pManager->appleID(), authed ? QStringLiteral("a@b.c") : QStringLiteral(""));
        QVERIFY(!g_listLogLines.isEmpty());
        // The first log line names the Apple ID and a password field; the loop below checks that
        // the password itself is never logged.
        QVERIFY(g_listLogLines.first().contains("strAppleID : a@b.c, strPassword : "));
        if (!logLine.isEmpty())
            QVERIFY2(g_listLogLines.last().endsWith(logLine), qPrintable(g_listLogLines.last()));
        else
            QCOMPARE(g_listLogLines.size(), 1);
        for (const QString &strLine : qAsConst(g_listLogLines))
            QVERIFY2(!strLine.contains("s3cret!"), "the password reached the log");
    }

    void failedAttemptKeepsEarlierSignIn()
    {
        auto pAccount = std::make_shared<MemoryAccount>();
        // Without a code hash, the right password signs in at once instead of asking for a second
        // step.
        pAccount->settings.passwordHash = SecretHash::make(QStringLiteral("right"), 1000);
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("first@x"), QStringLiteral("right")), 0);
        QCOMPARE(pManager->auth(QStringLiteral("second@x"), QStringLiteral("wrong")), 4);
        // The flag stays, and the Apple ID is the one of the last attempt.
        QVERIFY(pManager->authed());
        QCOMPARE(pManager->appleID(), QStringLiteral("second@x"));
    }

    void authClearsErrorFlags()
    {
        auto pAccount = std::make_shared<MemoryAccount>();
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        // Both download states are reported first, so that the assertions below show auth clearing
        // whatever error flags they set.
        pManager->handleDownloadState(0);
        pManager->handleDownloadState(1);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("x")), 0);
        QVERIFY(!pManager->haveNetworkError());
        QVERIFY(!pManager->haveReturlError());
    }

    void unknownSourceIsATransferError()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(m_cookieDir.path(), QStringLiteral("memory:nobody"));
        // A source name that was never published counts as a transfer error.
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("x")), 3);
    }

    void passwordAndLock()
    {
        auto pAccount = twoStepAccount();
        // Clearing the code hash makes the right password answer 0, so 5 can only mean the account
        // is locked.
        pAccount->settings.codeHash.clear();
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        QCOMPARE(pManager->auth(QStringLiteral("other@example.com"), QStringLiteral("right")), 4);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        // Three refusals in a row lock the account, even for the right password.
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 5);
        QVERIFY(!pManager->authed());
    }

    void successResetsTheRefusalCount()
    {
        auto pAccount = twoStepAccount();
        pAccount->settings.codeHash.clear();
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        // Different case in the Apple ID still signs in, and the success resets the count.
        QCOMPARE(pManager->auth(QStringLiteral("USER@example.com"), QStringLiteral("right")), 0);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("nope")), 4);
        // Without the reset there would be three refusals in total and this call would get 5.
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 0);
    }

    void twoStepFlow()
    {
        const auto pAccount = twoStepAccount();
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 1);
        QVERIFY(!pManager->authed());
        const QList<iCloudDatasbyTypesManager::saDevice> listDevices = pManager->saDeviceList();
        QCOMPARE(listDevices.size(), 2);
        QCOMPARE(listDevices.at(0).deviceId, QStringLiteral("1"));
        QCOMPARE(listDevices.at(0).phoneNumber, QStringLiteral("138****0000"));
        QCOMPARE(listDevices.at(1).deviceId, QStringLiteral("2"));
        QCOMPARE(listDevices.at(1).areaCode, QStringLiteral("86"));
        // Each device keeps its own raw bytes, which setUseDevice takes back to pick it.
        QVERIFY(listDevices.at(0).rawData != listDevices.at(1).rawData);

        // Raw data that matches no listed device is rejected.
        QVERIFY(pManager->setUseDevice("{\"deviceId\":\"9\"}") != 0);
        QCOMPARE(pManager->setUseDevice(listDevices.at(1).rawData), 0);
        // A wrong code leaves the manager signed out and still waiting for the right one.
        QVERIFY(pManager->setDeviceSaCode(QStringLiteral("000000")) != 0);
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("123456")), 0);
        QVERIFY(pManager->authed());
        QCOMPARE(pManager->appleID(), QStringLiteral("user@example.com"));

        // Remembered under the cookie path: the next sign-in needs no code.
        iCloudDatasbyTypesManager::release();
        pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 0);
    }

    void wrongCodeAfterSignInSignsOut()
    {
        iCloudDatasbyTypesManager *pManager = managerFor(twoStepAccount());
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 1);
        QCOMPARE(pManager->setUseDevice(pManager->saDeviceList().first().rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("123456")), 0);
        QVERIFY(pManager->authed());
        // A wrong code after a completed sign-in withdraws the sign-in.
        QVERIFY(pManager->setDeviceSaCode(QStringLiteral("999999")) != 0);
        QVERIFY(!pManager->authed());
    }

    void deviceParsing_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QStringList>("fields"); // areaCode, deviceId, deviceType, phoneNumber
        const QStringList listFull{"86", "1", "SMS", "138****0000"};
        // A null QString stands for a field no key filled; the loop in deviceParsing checks null
        // apart from empty.
        const QString strNull; // a field no key filled
        QTest::newRow("quoted keys and values")
            << QByteArray(
                   R"({"areaCode":"86","deviceId":"1","deviceType":"SMS","phoneNumber":"138****0000"})")
            << listFull;
        QTest::newRow("no quotes")
            << QByteArray("{areaCode:86,deviceId:1,deviceType:SMS,phoneNumber:138****0000}")
            << listFull;
        QTest::newRow("key in capitals")
            << QByteArray("{DEVICEID:7}") << QStringList{strNull, "7", strNull, strNull};
        // The blank before "deviceId" keeps that key from matching, while "areaCode" at the start
        // still does.
        QTest::newRow("blank before key") << QByteArray("{areaCode:86, deviceId:7}")
                                          << QStringList{"86", strNull, strNull, strNull};
        QTest::newRow("blank around colon keeps it in the value")
            << QByteArray("{deviceType: SMS}") << QStringList{strNull, strNull, " SMS", strNull};
        // A colon ends the value, so "+86:138" yields "+86".
        QTest::newRow("colon in value")
            << QByteArray("{phoneNumber:+86:138}") << QStringList{strNull, strNull, strNull, "+86"};
        // A comma ends the value, so "voice" is not part of deviceType; the deviceId after it is
        // still read.
        QTest::newRow("comma in value") << QByteArray("{deviceType:SMS,voice,deviceId:3}")
                                        << QStringList{strNull, "3", "SMS", strNull};
        QTest::newRow("nested braces")
            << QByteArray("{deviceId:1,extra:{areaCode:44,phoneNumber:555}}")
            << QStringList{strNull, "1", strNull, "555"};
        QTest::newRow("repeated key, later wins")
            << QByteArray("{deviceId:1,deviceId:2}") << QStringList{strNull, "2", strNull, strNull};
        QTest::newRow("no colon") << QByteArray("{deviceId,areaCode:1}")
                                  << QStringList{"1", strNull, strNull, strNull};
        QTest::newRow("empty") << QByteArray() << QStringList{strNull, strNull, strNull, strNull};
        // The explicit length 24 keeps the zero byte and the text after it ({deviceId:5 is 11
        // bytes, then 1 zero byte, then ,areaCode:1} is 12), yet parsing stops at the zero.
        QTest::newRow("text ends at a zero byte") << QByteArray("{deviceId:5\0,areaCode:1}", 24)
                                                  << QStringList{strNull, "5", strNull, strNull};
    }

    void deviceParsing()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QStringList, fields);
        const iCloudDatasbyTypesManager::saDevice parsed = parseTrustedDevice(raw);
        // The raw bytes are kept unchanged whatever the parse yields.
        QCOMPARE(parsed.rawData, raw);
        const QStringList listActual{parsed.areaCode, parsed.deviceId, parsed.deviceType,
                                     parsed.phoneNumber};
        QCOMPARE(listActual, fields);
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(listActual.at(i).isNull(), fields.at(i).isNull());
    }

    void lockWithoutCookieFolder()
    {
        // No folder keeps the count: the source keeps it for as long as it is chosen.
        auto pAccount = twoStepAccount();
        pAccount->settings.codeHash.clear();
        MemorySource::publish(QStringLiteral("signin"), pAccount);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        // With an empty cookie path, the refusal count is held by the selected source itself.
        pManager->setPrarm(QString(), QStringLiteral("memory:signin"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("no")), 4);
        // Three refusals, then the right password gets 5.
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 5);
        // Choosing the source again starts a new count.
        pManager->setPrarm(QString(), QStringLiteral("memory:signin"));
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 0);
    }

    void switchingAccountEndsSignIn()
    {
        auto pOpen = std::make_shared<MemoryAccount>();
        pOpen->contacts.append(contact());
        auto pGuarded = twoStepAccount();
        pGuarded->contacts.append(contact());
        MemorySource::publish(QStringLiteral("open"), pOpen);
        MemorySource::publish(QStringLiteral("guarded"), pGuarded);

        RecordingProgress sink;
        CloudData cloud;
        cloud.setPrarm(QStringLiteral("memory:open"), nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@b.c"), QStringLiteral("x"), &sink), 0);
        cloud.loadDatas({CloudData::Contacts});
        QVERIFY(cloud.getContacts());
        // The other account is not read without its password and code, and nothing of
        // the first one stays.
        cloud.setPrarm(QStringLiteral("memory:guarded"), nullptr, nullptr);
        // After switching the source, nothing of the first account stays: no sign-in and no
        // contacts, even after loading again.
        QVERIFY(!cloud.isSignedIn());
        QVERIFY(!cloud.getContacts());
        cloud.loadDatas({CloudData::Contacts});
        QVERIFY(!cloud.getContacts());

        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(m_cookieDir.path(), QStringLiteral("memory:open"));
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("x")), 0);
        pManager->setPrarm(m_cookieDir.path(), QStringLiteral("memory:guarded"));
        // The manager likewise drops its sign-in and Apple ID when the source changes.
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->appleID(), QString(""));
    }

    void scriptedTwoStep()
    {
        SignInAnswer answer;
        answer.bRequires2sa = true;
        // The scripted answer requires a second step and lists two devices as raw text.
        answer.listTrustedDevices = {"{\"deviceId\":\"1\"}", "{\"deviceId\":\"2\"}"};
        auto pAccount = std::make_shared<MemoryAccount>();
        pAccount->scriptedSignIn = answer;
        pAccount->scriptedCode = QStringLiteral("654321");
        pAccount->contacts.append(contact());
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("x")), 1);
        // The second step goes to the source that answered the sign-in.
        QVERIFY(pManager->setDeviceSaCode(QStringLiteral("654321")) != 0);
        QVERIFY(pManager->setUseDevice("{\"deviceId\":\"9\"}") != 0);
        QCOMPARE(pManager->setUseDevice(pManager->saDeviceList().at(1).rawData), 0);
        QVERIFY(pManager->setDeviceSaCode(QStringLiteral("000000")) != 0);
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("654321")), 0);
        QVERIFY(pManager->authed());

        // Signed in for real: a job fetches the account.
        MVBackup backup;
        // Once the sign-in is complete, a job run through the manager reads the scripted account
        // without a return-url error.
        QVERIFY(runJob(pManager, &backup, {2}));
        QVERIFY(!pManager->haveReturlError());
        QCOMPARE(backup.getContact()->count(1), 1);
    }

    void rememberedVerification_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::newRow("untouched") << QString();
        QTest::newRow("token made from account.json alone") << QStringLiteral("forge");
        QTest::newRow("expiry moved later") << QStringLiteral("extend");
        QTest::newRow("state copied to another cookie folder") << QStringLiteral("copy");
    }

    void rememberedVerification()
    {
        QFETCH(QString, tampering);
        const auto pAccount = twoStepAccount();
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")), 1);
        QCOMPARE(pManager->setUseDevice(pManager->saDeviceList().first().rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("123456")), 0);

        const QString strStateName =
            QStringLiteral("signin-%1.json")
                .arg(QString::fromLatin1(
                    QCryptographicHash::hash("user@example.com", QCryptographicHash::Sha256)
                        .toHex()
                        .left(16)));
        QString strCookies = m_cookieDir.path();
        QFile stateFile(QDir(strCookies).filePath(strStateName));
        QVERIFY(stateFile.open(QIODevice::ReadOnly));
        QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
        stateFile.close();
        QVERIFY(!state.value(QStringLiteral("trustToken")).toString().isEmpty());
        // The remembered verification is no secret in clear: the code is nowhere in it.
        QVERIFY(!QJsonDocument(state).toJson().contains("123456"));
        if (tampering == QLatin1String("forge")) {
            // What anyone holding account.json could compute.
            state.insert(
                QStringLiteral("trustToken"),
                QString::fromLatin1(QCryptographicHash::hash(
                                        "user@example.com\n" + pAccount->settings.codeHash.toUtf8(),
                                        QCryptographicHash::Sha256)
                                        .toHex()));
        } else if (tampering == QLatin1String("extend")) {
            // 86400 * 365 is 31,536,000 seconds, so the stored expiry moves one 365-day year
            // later.
            state.insert(QStringLiteral("trustedUntil"),
                         state.value(QStringLiteral("trustedUntil")).toDouble() + 86400 * 365);
        } else if (tampering == QLatin1String("copy")) {
            // The state is written, untouched, to a second cookie folder, and the manager is then
            // pointed there.
            strCookies = m_cookieDir.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(strCookies));
        }
        QFile rewritten(QDir(strCookies).filePath(strStateName));
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewritten.write(QJsonDocument(state).toJson());
        rewritten.close();

        iCloudDatasbyTypesManager::release();
        pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(strCookies, QStringLiteral("memory:signin"));
        // Only the untouched state spares the code (0); each tampering makes auth ask for the
        // second step again (1).
        QCOMPARE(pManager->auth(QStringLiteral("user@example.com"), QStringLiteral("right")),
                 tampering.isEmpty() ? 0 : 1);
    }

    void deviceListKeepsOrderAndBytes()
    {
        SignInAnswer answer;
        answer.bRequires2sa = true;
        // The last entry cannot be parsed but must still appear in the list.
        answer.listTrustedDevices = {"{\"deviceId\":\"1\"}", "{deviceId:2}", "garbage"};
        auto pAccount = std::make_shared<MemoryAccount>();
        pAccount->scriptedSignIn = answer;
        iCloudDatasbyTypesManager *pManager = managerFor(pAccount);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("x")), 1);
        const auto listDevices = pManager->saDeviceList();
        QCOMPARE(listDevices.size(), 3);
        QCOMPARE(listDevices.at(0).deviceId, QStringLiteral("1"));
        QCOMPARE(listDevices.at(1).deviceId, QStringLiteral("2"));
        // The unparsable entry is kept in place, with a null deviceId and its bytes unchanged.
        QVERIFY(listDevices.at(2).deviceId.isNull());
        QCOMPARE(listDevices.at(2).rawData, QByteArray("garbage"));
    }
};

QTEST_GUILESS_MAIN(SignInTest)
#include "tst_signin.moc"
