#include "AccountSettings.h"
#include "Log.h"
#include "SecretHash.h"

#include <QtTest>

// Stored secrets, account settings and the log file.
class CloudSignInTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secretHashes()
    {
        const QString strHash = SecretHash::make(QStringLiteral("pässword"), 1000);
        QVERIFY(strHash.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
        QVERIFY(SecretHash::isHash(strHash));
        QVERIFY(SecretHash::verify(QStringLiteral("pässword"), strHash));
        QVERIFY(!SecretHash::verify(QStringLiteral("password"), strHash));
        QVERIFY(!SecretHash::verify(QString(), strHash));
        // Salted: the same secret never gives the same string twice.
        QVERIFY(SecretHash::make(QStringLiteral("pässword"), 1000) != strHash);
    }

    void malformedHashes_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain text") << QStringLiteral("hunter2");
        QTest::newRow("other scheme") << QStringLiteral("md5$1$c2FsdA==$aGFzaA==");
        QTest::newRow("zero iterations") << QStringLiteral("pbkdf2-sha256$0$c2FsdA==$aGFzaA==");
        QTest::newRow("absurd iterations")
            << QStringLiteral("pbkdf2-sha256$2000000000$c2FsdA==$aGFzaA==");
        QTest::newRow("bad base64") << QStringLiteral("pbkdf2-sha256$10$***$aGFzaA==");
        QTest::newRow("missing part") << QStringLiteral("pbkdf2-sha256$10$c2FsdA==");
    }

    void malformedHashes()
    {
        QFETCH(QString, hash);
        QVERIFY(!SecretHash::isHash(hash));
        QVERIFY(!SecretHash::verify(QStringLiteral("x"), hash));
    }

    void accountJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        const QString strHash = SecretHash::make(QStringLiteral("x"), 10);
        QTest::newRow("id only") << QByteArray(R"({"appleId":"a@b.c"})") << true;
        QTest::newRow("full")
            << QStringLiteral(R"({"appleId":"a@b.c","password":"%1","lockAfterFailures":2,)"
                              R"("twoStep":{"trustedDevices":[{"areaCode":"86","deviceId":"1",)"
                              R"("deviceType":"SMS","phoneNumber":"138****0000"}],"code":"%1"}})")
                   .arg(strHash)
                   .toUtf8()
            << true;
        QTest::newRow("password in clear")
            << QByteArray(R"({"appleId":"a@b.c","password":"hunter2"})") << false;
        QTest::newRow("code in clear")
            << QByteArray(R"({"appleId":"a@b.c","twoStep":{"code":"123456"}})") << false;
        QTest::newRow("no apple id") << QByteArray(R"({"password":"x"})") << false;
        QTest::newRow("not an object") << QByteArray("[1,2]") << false;
        QTest::newRow("broken json") << QByteArray("{\"appleId\":") << false;
        QTest::newRow("negative lock")
            << QByteArray(R"({"appleId":"a","lockAfterFailures":-1})") << false;
    }

    void accountJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        AccountSettings settings;
        QString strError;
        QCOMPARE(AccountSettings::fromJson(json, &settings, &strError), valid);
        QCOMPARE(strError.isEmpty(), valid);
        if (valid && json.contains("twoStep")) {
            QVERIFY(settings.requiresSecondStep());
            QCOMPARE(settings.lockAfterFailures, 2);
            QCOMPARE(settings.trustedDevices.size(), 1);
            QCOMPARE(
                settings.trustedDevices.first().toJson(),
                QByteArray(
                    R"({"areaCode":"86","deviceId":"1","deviceType":"SMS","phoneNumber":"138****0000"})"));
        }
    }

    void logFromManyThreads()
    {
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("log.txt"));
        QVERIFY(setLogFile(strFile));
        QList<QThread *> listThreads;
        for (int t = 0; t < 4; ++t) {
            listThreads << QThread::create([t] {
                for (int i = 0; i < 50; ++i)
                    Log("TEST", 2, "thread %d line %d %s", t, i, "end");
            });
            listThreads.last()->start();
        }
        for (QThread *pThread : listThreads) {
            pThread->wait();
            delete pThread;
        }
        QVERIFY(setLogFile(QString()));
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> listLines = file.readAll().split('\n');
        QCOMPARE(listLines.size(), 201); // and the empty piece after the last newline
        for (int i = 0; i < 200; ++i)
            QVERIFY2(listLines.at(i).contains("[TEST] 2 thread ") &&
                         listLines.at(i).endsWith(" end"),
                     listLines.at(i).constData());
        QVERIFY(!setLogFile(dir.filePath(QStringLiteral("no/such/folder/log.txt"))));
    }
};

QTEST_GUILESS_MAIN(CloudSignInTest)
#include "tst_cloud_signin.moc"
