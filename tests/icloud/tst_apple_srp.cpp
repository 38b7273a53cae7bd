#include "AppleSrp.h"
#include "SrpMath.h"

// The test compares the typed groups with OpenSSL's own table, which OpenSSL 3 keeps only
// among its deprecated SRP functions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/srp.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using cloud::AppleSrp;
using cloud::SrpMath;

Q_DECLARE_METATYPE(cloud::AppleSrp::Protocol)

namespace
{
const QString kTestDir = QStringLiteral(ICLOUD_TEST_DIR);

QByteArray hex(const char *pText)
{
    return QByteArray::fromHex(QByteArray(pText).replace(' ', ""));
}

SrpMath rfcMath()
{
    return SrpMath(SrpMath::rfc5054Group1024(), QByteArray(1, '\x02'), SrpMath::Hash::Sha1,
                   SrpMath::XBytes::AsGiven);
}

SrpMath appleMath()
{
    return SrpMath(SrpMath::rfc5054Group2048(), QByteArray(1, '\x02'), SrpMath::Hash::Sha256,
                   SrpMath::XBytes::Stripped);
}

QByteArray bignumBytes(const BIGNUM *pNumber)
{
    QByteArray byteValue(BN_num_bytes(pNumber), Qt::Uninitialized);
    BN_bn2bin(pNumber, reinterpret_cast<unsigned char *>(byteValue.data()));
    return byteValue;
}

bool isSafePrime(const QByteArray &byteN)
{
    BN_CTX *pContext = BN_CTX_new();
    BIGNUM *pN = BN_bin2bn(reinterpret_cast<const unsigned char *>(byteN.constData()), byteN.size(),
                           nullptr);
    BIGNUM *pHalf = BN_new();
    const bool bSafe = pContext && pN && pHalf && BN_check_prime(pN, pContext, nullptr) == 1 &&
                       BN_rshift1(pHalf, pN) && BN_check_prime(pHalf, pContext, nullptr) == 1;
    BN_free(pHalf);
    BN_free(pN);
    BN_CTX_free(pContext);
    return bSafe;
}

QString protocolName(AppleSrp::Protocol eProtocol)
{
    return eProtocol == AppleSrp::Protocol::S2k ? QStringLiteral("s2k") : QStringLiteral("s2k_fo");
}

/** The account the Python server holds: what the stand-in reads from its account file. */
struct ServerAccount {
    QString strName = QStringLiteral("alice@example.com");
    QString strPassword = QStringLiteral("correct horse battery staple");
    QByteArray byteSalt = hex("5a17c0ffee5a17c0ffee5a17c0ffee01");
    int nIterations = 1000;
    AppleSrp::Protocol eProtocol = AppleSrp::Protocol::S2k;
    QByteArray bytePrivateB; // empty: the server draws b
};

/** What the client sends and what it read back in one sign-in. */
struct Outcome {
    QString strFailure; // the exchange itself broke down
    QByteArray byteB;
    bool bResponded = false;
    bool bRefused = false;
    QByteArray byteServerM2;
};

bool sendLine(QProcess &process, const QJsonObject &object)
{
    const QByteArray byteLine = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    return process.write(byteLine) == byteLine.size();
}

QJsonObject readLine(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000))
            return {};
    }
    return QJsonDocument::fromJson(process.readLine()).object();
}

/** One sign-in of @p srp against the Python server over its standard input and output; the
 *  client derives its key from @p strPassword with @p eProtocol, whatever the server says. */
Outcome signIn(AppleSrp &srp, const ServerAccount &account, const QString &strPassword,
               AppleSrp::Protocol eProtocol)
{
    Outcome outcome;
    const QString strPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (strPython.isEmpty()) {
        outcome.strFailure = QStringLiteral("python3 is not on the PATH");
        return outcome;
    }
    process.start(strPython, {kTestDir + QStringLiteral("/srp_driver.py")});
    if (!process.waitForStarted(30000)) {
        outcome.strFailure = QStringLiteral("python3 did not start: %1").arg(process.errorString());
        return outcome;
    }
    QJsonObject config{{QStringLiteral("accountName"), account.strName},
                       {QStringLiteral("password"), account.strPassword},
                       {QStringLiteral("salt"), QString::fromLatin1(account.byteSalt.toBase64())},
                       {QStringLiteral("iteration"), account.nIterations},
                       {QStringLiteral("protocol"), protocolName(account.eProtocol)}};
    if (!account.bytePrivateB.isEmpty())
        config.insert(QStringLiteral("b"), QString::fromLatin1(account.bytePrivateB.toHex()));
    sendLine(process, config);
    sendLine(process, {{QStringLiteral("a"), QString::fromLatin1(srp.publicA().toBase64())},
                       {QStringLiteral("accountName"), account.strName}});
    const QJsonObject init = readLine(process);
    if (!init.contains(QStringLiteral("b"))) {
        outcome.strFailure = QStringLiteral("signin/init answered %1")
                                 .arg(QString::fromUtf8(QJsonDocument(init).toJson()));
        return outcome;
    }
    const QByteArray byteSalt =
        QByteArray::fromBase64(init.value(QStringLiteral("salt")).toString().toLatin1());
    outcome.byteB = QByteArray::fromBase64(init.value(QStringLiteral("b")).toString().toLatin1());
    const QByteArray byteKey = AppleSrp::passwordKey(
        strPassword, byteSalt, init.value(QStringLiteral("iteration")).toInt(), eProtocol);
    outcome.bResponded = srp.respond(account.strName, byteSalt, outcome.byteB, byteKey);
    sendLine(process, {{QStringLiteral("accountName"), account.strName},
                       {QStringLiteral("c"), init.value(QStringLiteral("c"))},
                       {QStringLiteral("m1"), QString::fromLatin1(srp.m1().toBase64())},
                       {QStringLiteral("m2"), QString::fromLatin1(srp.m2().toBase64())}});
    const QJsonObject complete = readLine(process);
    outcome.bRefused = complete.value(QStringLiteral("refused")).toBool();
    outcome.byteServerM2 =
        QByteArray::fromBase64(complete.value(QStringLiteral("m2")).toString().toLatin1());
    if (!outcome.bRefused && outcome.byteServerM2.isEmpty())
        outcome.strFailure = QStringLiteral("signin/complete answered %1")
                                 .arg(QString::fromUtf8(QJsonDocument(complete).toJson()));
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        process.kill();
    return outcome;
}
} // namespace

class TestAppleSrp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc5054Vectors();
    void groupsAreRfc5054s();
    void pbkdf2Sha256_data();
    void pbkdf2Sha256();
    void passwordKey_data();
    void passwordKey();
    void signInAgainstServer_data();
    void signInAgainstServer();
    void leadingZeros_data();
    void leadingZeros();
    void unusableB_data();
    void unusableB();
    void unusableInputs();
    void freshPrivateValues();
    void wipeClears();
    void serverMatchesRfc5054();
};

// RFC 5054, appendix B: SHA-1, the 1024-bit group, I = "alice", P = "password123".
void TestAppleSrp::rfc5054Vectors()
{
    const SrpMath math = rfcMath();
    const QByteArray byteSalt = hex("BEB25379 D1A8581E B5A72767 3A2441EE");
    const QByteArray byteA = hex("60975527 035CF2AD 1989806F 0407210B C81EDC04 E2762A56 AFD529DD "
                                 "DA2D4393");
    const QByteArray byteB = hex("E487CB59 D31AC550 471E81F0 0F6928E0 1DDA08E9 74A004F4 9E61F5D1 "
                                 "05284D20");

    QCOMPARE(math.k().toHex(), hex("7556AA04 5AEF2CDD 07ABAF0F 665C3E81 8913186F").toHex());
    const QByteArray byteX = math.x(byteSalt, "alice", "password123");
    QCOMPARE(byteX.toHex(), hex("94B7555A ABE9127C C58CCF49 93DB6CF8 4D16C124").toHex());
    const QByteArray byteV = math.verifier(byteX);
    QCOMPARE(byteV.toHex(),
             hex("7E273DE8 696FFC4F 4E337D05 B4B375BE B0DDE156 9E8FA00A 9886D812 9BADA1F1 "
                 "822223CA 1A605B53 0E379BA4 729FDC59 F105B478 7E5186F5 C671085A 1447B52A "
                 "48CF1970 B4FB6F84 00BBF4CE BFBB1681 52E08AB5 EA53D15C 1AFF87B2 B9DA6E04 "
                 "E058AD51 CC72BFC9 033B564E 26480D78 E955A5E2 9E7AB245 DB2BE315 E2099AFB")
                 .toHex());
    const QByteArray bytePublicA = math.clientPublic(byteA);
    QCOMPARE(bytePublicA.toHex(),
             hex("61D5E490 F6F1B795 47B0704C 436F523D D0E560F0 C64115BB 72557EC4 4352E890 "
                 "3211C046 92272D8B 2D1A5358 A2CF1B6E 0BFCF99F 921530EC 8E393561 79EAE45E "
                 "42BA92AE ACED8251 71E1E8B9 AF6D9C03 E1327F44 BE087EF0 6530E69F 66615261 "
                 "EEF54073 CA11CF58 58F0EDFD FE15EFEA B349EF5D 76988A36 72FAC47B 0769447B")
                 .toHex());
    const QByteArray bytePublicB = math.serverPublic(byteB, byteV);
    QCOMPARE(bytePublicB.toHex(),
             hex("BD0C6151 2C692C0C B6D041FA 01BB152D 4916A1E7 7AF46AE1 05393011 BAF38964 "
                 "DC46A067 0DD125B9 5A981652 236F99D9 B681CBF8 7837EC99 6C6DA044 53728610 "
                 "D0C6DDB5 8B318885 D7D82C7F 8DEB75CE 7BD4FBAA 37089E6F 9C6059F3 88838E7A "
                 "00030B33 1EB76840 910440B1 B27AAEAE EB4012B7 D7665238 A8E3FB00 4B117B58")
                 .toHex());
    const QByteArray byteU = math.u(bytePublicA, bytePublicB);
    QCOMPARE(byteU.toHex(), hex("CE38B959 3487DA98 554ED47D 70A7AE5F 462EF019").toHex());
    const QByteArray byteS =
        hex("B0DC82BA BCF30674 AE450C02 87745E79 90A3381F 63B387AA F271A10D 233861E3 "
            "59B48220 F7C4693C 9AE12B0A 6F67809F 0876E2D0 13800D6C 41BB59B6 D5979B5C "
            "00A172B4 A2A5903A 0BDCAF8A 709585EB 2AFAFA8F 3499B200 210DCC1F 10EB3394 "
            "3CD67FC8 8A2F39A4 BE5BEC4E C0A3212D C346D7E4 74B29EDE 8A469FFE CA686E5A");
    QCOMPARE(math.clientSecret(bytePublicB, byteA, byteX, byteU).toHex(), byteS.toHex());
    QCOMPARE(math.serverSecret(bytePublicA, byteV, byteU, byteB).toHex(), byteS.toHex());
}

// A typing error in either group would break every sign-in; both must be the safe primes
// OpenSSL itself ships as RFC 5054's groups.
void TestAppleSrp::groupsAreRfc5054s()
{
    for (const auto &group : {std::make_pair("1024", SrpMath::rfc5054Group1024()),
                              std::make_pair("2048", SrpMath::rfc5054Group2048())}) {
        const SRP_gN *pKnown = SRP_get_default_gN(group.first);
        QVERIFY(pKnown);
        QCOMPARE(group.second.toHex(), bignumBytes(pKnown->N).toHex());
        QCOMPARE(bignumBytes(pKnown->g).toHex(), QByteArray("02"));
        QVERIFY(isSafePrime(group.second));
    }
    QCOMPARE(SrpMath::rfc5054Group2048().size(), 256);
}

// RFC 7914, section 11: PBKDF2-HMAC-SHA256, the inner step of Apple's password key.
void TestAppleSrp::pbkdf2Sha256_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("passwd, one iteration")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << hex("55 ac 04 6e 56 e3 08 9f ec 16 91 c2 25 44 b6 05 f9 41 85 21 6d de 04 65 e6 8b 9d "
               "57 c2 0d ac bc 49 ca 9c cc f1 79 b6 45 99 16 64 b3 9d 77 ef 31 7c 71 b8 45 b1 e3 "
               "0b d5 09 11 20 41 d3 a1 97 83");
    QTest::newRow("Password, 80000 iterations")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << hex("4d dc d8 f6 0b 98 be 21 83 0c ee 5e f2 27 01 f9 64 1a 44 18 d0 4c 04 14 ae ff 08 "
               "87 6b 34 ab 56 a1 d4 25 a1 22 58 33 54 9a db 84 1b 51 c9 b3 17 6a 27 2b de bb a1 "
               "d0 78 47 8f 62 b3 97 f3 3c 8d");
}

void TestAppleSrp::pbkdf2Sha256()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    QCOMPARE(SrpMath::pbkdf2Sha256(password, salt, iterations, key.size()).toHex(), key.toHex());
}

// Keys made with Python's hashlib: SHA-256 of the UTF-8 password, raw (s2k) or as lower-case
// hex text (s2k_fo), through PBKDF2-HMAC-SHA256 with 1000 iterations.
void TestAppleSrp::passwordKey_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<AppleSrp::Protocol>("protocol");
    QTest::addColumn<QByteArray>("key");
    const QString strAscii = QStringLiteral("password123");
    const QString strUnicode = QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd \xe2\x9c\x93");
    QTest::newRow("s2k") << strAscii << AppleSrp::Protocol::S2k
                         << hex("d3ee99bf7379840dbf0ec568305f0acc80d15862077c32d6b7242578e1d26c88");
    QTest::newRow("s2k_fo")
        << strAscii << AppleSrp::Protocol::S2kFo
        << hex("9dfe095c8e237094f6448e5f4bdcd9b6ace1e722ddefc6e43b61124793534b49");
    QTest::newRow("s2k, not ASCII")
        << strUnicode << AppleSrp::Protocol::S2k
        << hex("7598ae86e6e0312256ea8828c2b5d96cb521972c6a8ded24814ca0c3f30e4575");
    QTest::newRow("s2k_fo, not ASCII")
        << strUnicode << AppleSrp::Protocol::S2kFo
        << hex("5c358a3e5a93bf775bb4910a7e3821c662e37e4cfe147645dbf9b742fe2f690f");
}

void TestAppleSrp::passwordKey()
{
    QFETCH(QString, password);
    QFETCH(AppleSrp::Protocol, protocol);
    QFETCH(QByteArray, key);
    const QByteArray byteSalt = hex("BEB25379 D1A8581E B5A72767 3A2441EE");
    QCOMPARE(AppleSrp::passwordKey(password, byteSalt, 1000, protocol).toHex(), key.toHex());
}

void TestAppleSrp::signInAgainstServer_data()
{
    QTest::addColumn<AppleSrp::Protocol>("serverProtocol");
    QTest::addColumn<AppleSrp::Protocol>("clientProtocol");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    const QString strRight = ServerAccount().strPassword;
    const QString strWrong = QStringLiteral("correct horse battery stapler");
    const auto eS2k = AppleSrp::Protocol::S2k;
    const auto eS2kFo = AppleSrp::Protocol::S2kFo;
    QTest::newRow("s2k, right password") << eS2k << eS2k << strRight << true;
    QTest::newRow("s2k_fo, right password") << eS2kFo << eS2kFo << strRight << true;
    QTest::newRow("s2k, wrong password") << eS2k << eS2k << strWrong << false;
    QTest::newRow("s2k_fo, wrong password") << eS2kFo << eS2kFo << strWrong << false;
    QTest::newRow("s2k_fo account, key made as s2k") << eS2kFo << eS2k << strRight << false;
    QTest::newRow("s2k account, key made as s2k_fo") << eS2k << eS2kFo << strRight << false;
}

void TestAppleSrp::signInAgainstServer()
{
    QFETCH(AppleSrp::Protocol, serverProtocol);
    QFETCH(AppleSrp::Protocol, clientProtocol);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    ServerAccount account;
    account.eProtocol = serverProtocol;
    AppleSrp srp;
    QVERIFY(!srp.publicA().isEmpty());
    const Outcome outcome = signIn(srp, account, password, clientProtocol);
    QVERIFY2(outcome.strFailure.isEmpty(), qPrintable(outcome.strFailure));
    QVERIFY(outcome.bResponded);
    QCOMPARE(srp.m1().size(), 32);
    QCOMPARE(outcome.bRefused, !accepted);
    if (accepted) {
        QCOMPARE(outcome.byteServerM2.toHex(), srp.m2().toHex());
        QVERIFY(srp.verifyM2(outcome.byteServerM2));
        QByteArray byteForged = outcome.byteServerM2;
        byteForged[31] = char(byteForged.at(31) ^ 1);
        QVERIFY(!srp.verifyM2(byteForged));
    }
}

// pysrp's conventions drop leading zero bytes from A, S, the salt and the inner digest of x
// (and pad A and B in u); one byte out of place in either side would make 1 sign-in in 256
// fail. Each row's values were chosen so that the zero byte is there, which the row checks.
void TestAppleSrp::leadingZeros_data()
{
    QTest::addColumn<QByteArray>("privateA");
    QTest::addColumn<QByteArray>("privateB");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QString>("password");
    QTest::addColumn<AppleSrp::Protocol>("protocol");
    QTest::addColumn<QString>("zeroIn");
    const QByteArray byteSalt = ServerAccount().byteSalt;
    QTest::newRow("A") << hex("94639cab7617f71e31c98386c0ba550d8136d5b86a62c06a8070afa73a5d5f80")
                       << QByteArray() << byteSalt << ServerAccount().strPassword
                       << AppleSrp::Protocol::S2k << QStringLiteral("A");
    QTest::newRow("S") << hex("b363a1c300370d88498fdf4542008f13563bad3a0465b9a2200eec2560d9b47c")
                       << hex("da4aed76f37cece808f3f311cdd8bb7aa9f37a17f9679607b2809dde13baa3d6")
                       << byteSalt << QStringLiteral("zero-leading") << AppleSrp::Protocol::S2k
                       << QStringLiteral("S");
    QTest::newRow("salt and inner digest of x")
        << QByteArray() << QByteArray() << hex("0011223344556677") << QStringLiteral("inner-442")
        << AppleSrp::Protocol::S2kFo << QStringLiteral("x");
}

void TestAppleSrp::leadingZeros()
{
    QFETCH(QByteArray, privateA);
    QFETCH(QByteArray, privateB);
    QFETCH(QByteArray, salt);
    QFETCH(QString, password);
    QFETCH(AppleSrp::Protocol, protocol);
    QFETCH(QString, zeroIn);
    const SrpMath math = appleMath();
    const QByteArray byteKey = AppleSrp::passwordKey(password, salt, 1000, protocol);

    ServerAccount account;
    account.strPassword = password;
    account.byteSalt = salt;
    account.eProtocol = protocol;
    account.bytePrivateB = privateB;
    std::unique_ptr<AppleSrp> pSrp(privateA.isEmpty() ? new AppleSrp : new AppleSrp(privateA));
    const Outcome outcome = signIn(*pSrp, account, password, protocol);
    QVERIFY2(outcome.strFailure.isEmpty(), qPrintable(outcome.strFailure));

    if (zeroIn == QLatin1String("A")) {
        QCOMPARE(pSrp->publicA().size(), math.width() - 1);
    } else if (zeroIn == QLatin1String("S")) {
        const QByteArray byteX = math.x(salt, QByteArray(), byteKey);
        const QByteArray byteS = math.clientSecret(outcome.byteB, privateA, byteX,
                                                   math.u(pSrp->publicA(), outcome.byteB));
        QVERIFY(!byteS.isEmpty());
        QCOMPARE(byteS.size(), math.width() - 1);
    } else {
        QCOMPARE(salt.at(0), '\0');
        QCOMPARE(math.hash({QByteArrayLiteral(":"), byteKey}).at(0), '\0');
    }
    QVERIFY(outcome.bResponded);
    QVERIFY(!outcome.bRefused);
    QVERIFY(pSrp->verifyM2(outcome.byteServerM2));
}

void TestAppleSrp::unusableB_data()
{
    QTest::addColumn<QByteArray>("b");
    const QByteArray byteN = SrpMath::rfc5054Group2048();
    QByteArray byteAboveN = byteN;
    byteAboveN[byteAboveN.size() - 1] = char(byteAboveN.at(byteAboveN.size() - 1) + 1);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("0") << QByteArray(1, '\0');
    QTest::newRow("0, padded") << QByteArray(256, '\0');
    QTest::newRow("N") << byteN;
    QTest::newRow("N, padded") << QByteArray(4, '\0') + byteN;
    QTest::newRow("N + 1") << byteAboveN;
    QTest::newRow("2N") << QByteArray(1, '\x01') + QByteArray(byteN.size(), '\0');
}

void TestAppleSrp::unusableB()
{
    QFETCH(QByteArray, b);
    AppleSrp srp;
    const QByteArray byteSalt = ServerAccount().byteSalt;
    const QByteArray byteKey =
        AppleSrp::passwordKey(QStringLiteral("secret"), byteSalt, 10, AppleSrp::Protocol::S2k);
    QVERIFY(!srp.respond(QStringLiteral("alice@example.com"), byteSalt, b, byteKey));
    QVERIFY(srp.m1().isEmpty());
    QVERIFY(srp.m2().isEmpty());
    QVERIFY(!srp.verifyM2(QByteArray()));
    QVERIFY(!srp.verifyM2(QByteArray(32, '\0')));
}

void TestAppleSrp::unusableInputs()
{
    const QByteArray byteSalt = ServerAccount().byteSalt;
    const QByteArray byteB = QByteArray(1, '\x05');
    const QByteArray byteKey =
        AppleSrp::passwordKey(QStringLiteral("secret"), byteSalt, 10, AppleSrp::Protocol::S2k);
    QCOMPARE(byteKey.size(), 32);
    QVERIFY(AppleSrp::passwordKey(QStringLiteral("secret"), byteSalt, 0, AppleSrp::Protocol::S2k)
                .isEmpty());
    AppleSrp srp;
    QVERIFY(!srp.respond(QStringLiteral("alice@example.com"), QByteArray(), byteB, byteKey));
    QVERIFY(!srp.respond(QStringLiteral("alice@example.com"), byteSalt, byteB, QByteArray()));
    QVERIFY(srp.respond(QStringLiteral("alice@example.com"), byteSalt, byteB, byteKey));
}

void TestAppleSrp::freshPrivateValues()
{
    const SrpMath math = appleMath();
    AppleSrp first;
    AppleSrp second;
    QVERIFY(math.isUsablePublic(first.publicA()));
    QVERIFY(math.isUsablePublic(second.publicA()));
    QVERIFY(first.publicA() != second.publicA());
}

void TestAppleSrp::wipeClears()
{
    const QByteArray byteSalt = ServerAccount().byteSalt;
    const QByteArray byteKey =
        AppleSrp::passwordKey(QStringLiteral("secret"), byteSalt, 10, AppleSrp::Protocol::S2k);
    AppleSrp srp;
    QVERIFY(
        srp.respond(QStringLiteral("alice@example.com"), byteSalt, QByteArray(1, '\x05'), byteKey));
    const QByteArray byteM2 = srp.m2();
    QVERIFY(srp.verifyM2(byteM2));
    srp.wipe();
    QVERIFY(srp.publicA().isEmpty());
    QVERIFY(srp.m1().isEmpty());
    QVERIFY(!srp.verifyM2(byteM2));
    // Without a, no further proof can be made.
    QVERIFY(!srp.respond(QStringLiteral("alice@example.com"), byteSalt, QByteArray(1, '\x05'),
                         byteKey));
}

// The Python server checks its own formulas against RFC 5054's vectors before the stand-in
// trusts it: a server that agrees with the client only because both are wrong fails here.
void TestAppleSrp::serverMatchesRfc5054()
{
    const QString strPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!strPython.isEmpty(), "python3 is not on the PATH");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(strPython,
                  {kTestDir + QStringLiteral("/apple_srp.py"), QStringLiteral("--selftest")});
    QVERIFY(process.waitForStarted(30000));
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAll().constData());
}

QTEST_GUILESS_MAIN(TestAppleSrp)
#include "tst_apple_srp.moc"
