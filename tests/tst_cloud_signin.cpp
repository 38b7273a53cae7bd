#include "AccountSettings.h"
#include "Log.h"
#include "SecretHash.h"

#include <QtTest>

using namespace cloud;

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

    // Hashes made elsewhere (an independent PBKDF2-HMAC-SHA256, and the sample account's, made
    // by an earlier build): stored hashes keep verifying whatever computes the derivation.
    void knownHashes_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("hash");
        QTest::newRow("4096 iterations")
            << QStringLiteral("password")
            << QStringLiteral("pbkdf2-sha256$4096$c2FsdFNBTFRzYWx0$"
                              "FGTak4TShqm8mxjCYxES4aFKR2adPe4aaT4lxkUDh4Q=");
        QTest::newRow("one iteration, UTF-8 secret")
            << QStringLiteral("pässword")
            << QStringLiteral("pbkdf2-sha256$1$MDEyMzQ1Njc4OWFiY2RlZg==$"
                              "tGCwEs/k/zuWX9ljXqvA/SVCP2Ee/4l4MmjJ32pqbIU=");
        QTest::newRow("sample account's password")
            << QStringLiteral("sample-recover-2024")
            << QStringLiteral("pbkdf2-sha256$100000$RV4EjuiXmn4Oo8lEN2z1gw==$"
                              "3wf3F/vmPY2gVM49aScBIUAhT3YgzHVdkxnOUAvQ5rM=");
        QTest::newRow("sample account's code")
            << QStringLiteral("424242")
            << QStringLiteral("pbkdf2-sha256$100000$gS3FG9GQkkfaD73IXL3dyA==$"
                              "8RT9damyPOt4ufZsdwmuen0HO9xSVS0FwmYOukZasOc=");
    }

    void knownHashes()
    {
        QFETCH(QString, secret);
        QFETCH(QString, hash);
        QVERIFY(SecretHash::verify(secret, hash));
        QVERIFY(!SecretHash::verify(secret + QLatin1Char('x'), hash));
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
        // Genuine in form, but each would make one check take many seconds.
        const QString strSalt = QString::fromLatin1(QByteArray(16, 's').toBase64());
        const QString strHash32 = QString::fromLatin1(QByteArray(32, 'h').toBase64());
        QTest::newRow("ten million iterations")
            << QStringLiteral("pbkdf2-sha256$10000000$%1$%2").arg(strSalt, strHash32);
        QTest::newRow("one more than the most iterations")
            << QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                   .arg(SecretHash::kMaxIterations + 1)
                   .arg(strSalt, strHash32);
        QTest::newRow("3.2 KB hash")
            << QStringLiteral("pbkdf2-sha256$100000$%1$%2")
                   .arg(strSalt, QString::fromLatin1(QByteArray(3200, 'h').toBase64()));
        QTest::newRow("31-byte hash")
            << QStringLiteral("pbkdf2-sha256$10$%1$%2")
                   .arg(strSalt, QString::fromLatin1(QByteArray(31, 'h').toBase64()));
        QTest::newRow("4-byte salt")
            << QStringLiteral("pbkdf2-sha256$10$c2FsdA==$%1").arg(strHash32);
        QTest::newRow("1 KB salt")
            << QStringLiteral("pbkdf2-sha256$10$%1$%2")
                   .arg(QString::fromLatin1(QByteArray(1024, 's').toBase64()), strHash32);
    }

    void malformedHashes()
    {
        QFETCH(QString, hash);
        QVERIFY(!SecretHash::isHash(hash));
        QString strWhy;
        QVERIFY(!SecretHash::check(hash, &strWhy));
        QVERIFY(!strWhy.isEmpty());
        QVERIFY(!SecretHash::verify(QStringLiteral("x"), hash));
    }

    void mostIterationsAccepted()
    {
        const QString strSalt = QString::fromLatin1(QByteArray(16, 's').toBase64());
        const QString strHash32 = QString::fromLatin1(QByteArray(32, 'h').toBase64());
        QVERIFY(SecretHash::isHash(QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                       .arg(SecretHash::kMaxIterations)
                                       .arg(strSalt, strHash32)));
    }

    void accountJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("errorNames"); // a text the error message must hold
        const QString strHash = SecretHash::make(QStringLiteral("x"), 10);
        QTest::newRow("id only") << QByteArray(R"({"appleId":"a@b.c"})") << true << QString();
        QTest::newRow("full")
            << QStringLiteral(R"({"appleId":"a@b.c","password":"%1","lockAfterFailures":2,)"
                              R"("twoStep":{"trustedDevices":[{"areaCode":"86","deviceId":"1",)"
                              R"("deviceType":"SMS","phoneNumber":"138****0000"}],"code":"%1"}})")
                   .arg(strHash)
                   .toUtf8()
            << true << QString();
        QTest::newRow("password in clear")
            << QByteArray(R"({"appleId":"a@b.c","password":"hunter2"})") << false << "password";
        QTest::newRow("code in clear")
            << QByteArray(R"({"appleId":"a@b.c","twoStep":{"code":"123456"}})") << false
            << "twoStep.code";
        QTest::newRow("no apple id") << QByteArray(R"({"password":"x"})") << false << "appleId";
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << "object";
        QTest::newRow("broken json") << QByteArray("{\"appleId\":") << false << "offset";
        QTest::newRow("negative lock") << QByteArray(R"({"appleId":"a","lockAfterFailures":-1})")
                                       << false << "lockAfterFailures";
        const QString strSalt = QString::fromLatin1(QByteArray(16, 's').toBase64());
        const QString strHash32 = QString::fromLatin1(QByteArray(32, 'h').toBase64());
        QTest::newRow("password with ten million iterations")
            << QStringLiteral(R"({"appleId":"a","password":"pbkdf2-sha256$10000000$%1$%2"})")
                   .arg(strSalt, strHash32)
                   .toUtf8()
            << false << "10000000 iterations";
        QTest::newRow("code with a 3.2 KB hash")
            << QStringLiteral(R"({"appleId":"a","twoStep":{"code":"pbkdf2-sha256$100000$%1$%2"}})")
                   .arg(strSalt, QString::fromLatin1(QByteArray(3200, 'h').toBase64()))
                   .toUtf8()
            << false << "longer than any hash string";
        // Qt's parser keeps the second of two equal keys and leaks what the first held.
        QTest::newRow("key twice, first an object")
            << QByteArray(R"({"appleId":"a","twoStep":{"trustedDevices":[]},"twoStep":1})") << false
            << "\"twoStep\" occurs twice";
        QTest::newRow("key twice in a nested object")
            << QByteArray(R"({"appleId":"a","twoStep":{"trustedDevices":[{"a":{},"a":{}}]}})")
            << false << "\"a\" occurs twice";
        QTest::newRow("key twice, once escaped")
            << QByteArray(R"({"appleId":"a","\u0061ppleId":"b"})") << false
            << "\"appleId\" occurs twice";
        QTest::newRow("same key in sibling objects")
            << QByteArray("{\"appleId\":\"a\",\"x\":[{\"k\":1},{\"k\":2}],"
                          "\"y\":{\"k\":\"]{,\\\"k\\\"\"}}")
            << true << QString();
        QTest::newRow("nested 100 deep") << QByteArray(R"({"appleId":"a","x":)") +
                                                QByteArray(100, '[') + QByteArray(100, ']') + "}"
                                         << false << "nested deeper";
    }

    void accountJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, errorNames);
        AccountSettings settings;
        QString strError;
        QCOMPARE(AccountSettings::fromJson(json, &settings, &strError), valid);
        QCOMPARE(strError.isEmpty(), valid);
        QVERIFY2(strError.contains(errorNames), qPrintable(strError));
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
