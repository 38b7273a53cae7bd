#pragma once

#include <QByteArray>
#include <QString>

namespace cloud
{
class AppleSrp {
public:
    enum class Protocol { S2k, S2kFo };
    // Apple's password key: PBKDF2-HMAC-SHA256(p, salt, iterations, 32) with
    // p = SHA256(password) raw (S2k) or its lower-case hex text (S2kFo).
    static QByteArray passwordKey(const QString &strPassword, const QByteArray &byteSalt,
                                  int nIterations, Protocol eProtocol);
    AppleSrp();                          // RFC 5054 2048-bit group, SHA-256, fresh random a
    QByteArray publicA() const;          // A, big-endian, leading zeros stripped
    // After signin/init: computes K, M1 and the expected M2. False when B is unusable
    // (B mod N == 0, empty, etc.).
    bool respond(const QString &strAccountName, const QByteArray &byteSalt,
                 const QByteArray &byteB, const QByteArray &bytePasswordKey);
    QByteArray m1() const;               // raw 32-byte digest
    QByteArray m2() const;               // expected server proof, raw 32 bytes
    bool verifyM2(const QByteArray &byteM2) const;
    void wipe();                         // clears a, K, the key
};
} // namespace cloud
