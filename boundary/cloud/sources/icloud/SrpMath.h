#pragma once

#include <QByteArray>

#include <initializer_list>

namespace cloud
{
/**
 * The arithmetic of SRP-6a for one group (N, g), one hash and one way of making x, over
 * OpenSSL's big numbers. Numbers come and go as big-endian bytes; results carry no leading
 * zero bytes, and pad() widens a number to the length of N where a formula asks for it.
 *
 * Written for any group and hash, so that RFC 5054's own test vectors (SHA-1, 1024-bit group)
 * check the same code that signs in to Apple with SHA-256 and the 2048-bit group.
 *
 * Secret inputs (a, b, x, the password) are read, never kept; intermediate secrets are
 * cleared before a call returns.
 */
class SrpMath
{
public:
    enum class Hash { Sha1, Sha256 };
    /** How the salt and the inner digest enter x = H(salt ‖ H(I ‖ ":" ‖ P)): as the bytes
     *  they are (RFC 5054), or read as numbers and written back without leading zero bytes
     *  (pysrp, whose conventions Apple's web sign-in matches). */
    enum class XBytes { AsGiven, Stripped };

    SrpMath(const QByteArray &byteN, const QByteArray &byteG, Hash eHash, XBytes eXBytes);

    /** RFC 5054's 1024-bit group (g = 2): for its test vectors only. */
    static QByteArray rfc5054Group1024();
    /** RFC 5054's 2048-bit group (g = 2). */
    static QByteArray rfc5054Group2048();

    QByteArray n() const { return m_byteN; }
    /** The length of N in bytes: what pad() widens to. */
    int width() const { return m_byteN.size(); }

    /** The hash of the parts one after the other. */
    QByteArray hash(std::initializer_list<QByteArray> listParts) const;
    /** @p byteNumber left-padded with zero bytes to width(); empty when it is longer. */
    QByteArray pad(const QByteArray &byteNumber) const;
    /** Without its leading zero bytes. */
    static QByteArray strip(const QByteArray &byteNumber);

    /** k = H(N ‖ PAD(g)). */
    QByteArray k() const;
    /** u = H(PAD(A) ‖ PAD(B)). */
    QByteArray u(const QByteArray &byteA, const QByteArray &byteB) const;
    /** x = H(salt ‖ H(I ‖ ":" ‖ P)); Apple leaves I empty and uses the password key as P. */
    QByteArray x(const QByteArray &byteSalt, const QByteArray &byteIdentity,
                 const QByteArray &bytePassword) const;
    /** v = g^x mod N. */
    QByteArray verifier(const QByteArray &byteX) const;
    /** A = g^a mod N. */
    QByteArray clientPublic(const QByteArray &bytePrivateA) const;
    /** B = (k·v + g^b) mod N: the server's side, for tests. */
    QByteArray serverPublic(const QByteArray &bytePrivateB, const QByteArray &byteV) const;
    /** S = (B − k·g^x)^(a + u·x) mod N; empty when B mod N is 0 or B is not below N. */
    QByteArray clientSecret(const QByteArray &byteB, const QByteArray &bytePrivateA,
                            const QByteArray &byteX, const QByteArray &byteU) const;
    /** S = (A·v^u)^b mod N: the server's side, for tests; empty for an unusable A. */
    QByteArray serverSecret(const QByteArray &byteA, const QByteArray &byteV,
                            const QByteArray &byteU, const QByteArray &bytePrivateB) const;
    /** M1 = H(H(N) xor H(PAD(g)) ‖ H(I) ‖ salt ‖ A ‖ B ‖ K), salt, A and B stripped. */
    QByteArray clientProof(const QByteArray &byteIdentity, const QByteArray &byteSalt,
                           const QByteArray &byteA, const QByteArray &byteB,
                           const QByteArray &byteK) const;
    /** M2 = H(A ‖ M1 ‖ K), A stripped. */
    QByteArray serverProof(const QByteArray &byteA, const QByteArray &byteM1,
                           const QByteArray &byteK) const;

    /** True when @p byteValue is a public value a peer may send: 0 < value < N. */
    bool isUsablePublic(const QByteArray &byteValue) const;

    /** PBKDF2-HMAC-SHA256; empty when @p nIterations or @p nLength is not positive. */
    static QByteArray pbkdf2Sha256(const QByteArray &bytePassword, const QByteArray &byteSalt,
                                   int nIterations, int nLength);
    /** Overwrites the bytes, then empties the array. For buffers this code alone holds: a
     *  shared copy would be detached and the other holder's bytes left as they were. */
    static void cleanse(QByteArray &byteSecret);

private:
    QByteArray m_byteN;
    QByteArray m_byteG;
    Hash m_eHash;
    XBytes m_eXBytes;
};
} // namespace cloud
