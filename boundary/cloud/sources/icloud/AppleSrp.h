#pragma once

#include <QByteArray>
#include <QString>

namespace cloud
{
/**
 * The client side of the SRP-6a exchange of Apple's web sign-in (signin/init, then
 * signin/complete): SHA-256, RFC 5054's 2048-bit group, x made without the account name,
 * and pysrp's byte conventions (numbers without leading zero bytes, PAD() to the length of N
 * in k and u), which Apple's servers accept bit for bit.
 *
 * One object is one attempt: publicA() goes into signin/init, respond() reads its answer,
 * m1() and m2() go into signin/complete, verifyM2() checks the server's proof when it sends
 * one. The private value a lives only in this object and is cleared by wipe() and when the
 * object goes; the password key is read, never kept. Nothing here is logged.
 */
class AppleSrp
{
public:
    enum class Protocol { S2k, S2kFo };

    /** Apple's password key: PBKDF2-HMAC-SHA256(p, salt, iterations, 32) with
     *  p = SHA256(password) raw (S2k) or its lower-case hex text (S2kFo). Empty when
     *  @p nIterations is not positive. The iteration count comes from the server: a caller
     *  that must bound its work checks it first. */
    static QByteArray passwordKey(const QString &strPassword, const QByteArray &byteSalt,
                                  int nIterations, Protocol eProtocol);

    /** A fresh random a (32 bytes, top bit set). publicA() is empty if the system gave no
     *  randomness; respond() then refuses. */
    AppleSrp();
    /** A chosen a, for tests of known values only. */
    explicit AppleSrp(const QByteArray &bytePrivateA);
    ~AppleSrp();
    AppleSrp(const AppleSrp &) = delete;
    AppleSrp &operator=(const AppleSrp &) = delete;

    /** A, big-endian, leading zeros stripped. */
    QByteArray publicA() const { return m_bytePublicA; }

    /** After signin/init: computes K, M1 and the expected M2. False when B is unusable
     *  (empty, B mod N == 0, not below N, u == 0), when the salt or the key is empty, or
     *  after wipe(). */
    bool respond(const QString &strAccountName, const QByteArray &byteSalt, const QByteArray &byteB,
                 const QByteArray &bytePasswordKey);

    /** The client's proof, a raw 32-byte digest; empty before respond() succeeded. */
    QByteArray m1() const { return m_byteM1; }
    /** The server's proof expected back, raw 32 bytes; empty before respond() succeeded. */
    QByteArray m2() const { return m_byteM2; }
    /** True when @p byteM2 is the expected server proof (compared in constant time). */
    bool verifyM2(const QByteArray &byteM2) const;

    /** Clears a, the proofs and A: the object can take no further part in a sign-in. */
    void wipe();

private:
    QByteArray m_bytePrivateA;
    QByteArray m_bytePublicA;
    QByteArray m_byteM1;
    QByteArray m_byteM2;
};
} // namespace cloud
