#include "AppleSrp.h"

#include "SrpMath.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace cloud
{
namespace
{
// Apple's choices: SHA-256 over RFC 5054's 2048-bit group with g = 2, and pysrp's stripped
// integers in x.
SrpMath appleMath()
{
    return SrpMath(SrpMath::rfc5054Group2048(), QByteArray(1, '\x02'), SrpMath::Hash::Sha256,
                   SrpMath::XBytes::Stripped);
}

constexpr int kPrivateLength = 32;
constexpr int kKeyLength = 32;
} // namespace

QByteArray AppleSrp::passwordKey(const QString &strPassword, const QByteArray &byteSalt,
                                 int nIterations, Protocol eProtocol)
{
    if (nIterations < 1)
        return {};
    const SrpMath math = appleMath();
    QByteArray bytePassword = strPassword.toUtf8();
    QByteArray byteDigest = math.hash({bytePassword});
    SrpMath::cleanse(bytePassword);
    if (eProtocol == Protocol::S2kFo) {
        QByteArray byteHex = byteDigest.toHex();
        SrpMath::cleanse(byteDigest);
        byteDigest = byteHex;
        byteHex.clear();
    }
    const QByteArray byteKey = SrpMath::pbkdf2Sha256(byteDigest, byteSalt, nIterations, kKeyLength);
    SrpMath::cleanse(byteDigest);
    return byteKey;
}

AppleSrp::AppleSrp()
{
    QByteArray bytePrivate(kPrivateLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytePrivate.data()), kPrivateLength) != 1) {
        SrpMath::cleanse(bytePrivate);
        return;
    }
    // pysrp's a: 256 random bits with the top one set.
    bytePrivate[0] = char(bytePrivate.at(0) | '\x80');
    m_bytePrivateA = bytePrivate;
    bytePrivate.clear();
    m_bytePublicA = appleMath().clientPublic(m_bytePrivateA);
}

AppleSrp::AppleSrp(const QByteArray &bytePrivateA)
    : m_bytePrivateA(bytePrivateA.constData(), bytePrivateA.size())
{
    m_bytePublicA = appleMath().clientPublic(m_bytePrivateA);
}

AppleSrp::~AppleSrp()
{
    wipe();
}

bool AppleSrp::respond(const QString &strAccountName, const QByteArray &byteSalt,
                       const QByteArray &byteB, const QByteArray &bytePasswordKey)
{
    m_byteM1.clear();
    m_byteM2.clear();
    const SrpMath math = appleMath();
    if (m_bytePrivateA.isEmpty() || m_bytePublicA.isEmpty() || byteSalt.isEmpty() ||
        bytePasswordKey.isEmpty() || !math.isUsablePublic(byteB))
        return false;
    const QByteArray byteU = math.u(m_bytePublicA, byteB);
    if (byteU.isEmpty())
        return false;
    QByteArray byteX = math.x(byteSalt, QByteArray(), bytePasswordKey);
    QByteArray byteS = math.clientSecret(byteB, m_bytePrivateA, byteX, byteU);
    SrpMath::cleanse(byteX);
    if (byteS.isEmpty())
        return false;
    QByteArray byteK = math.hash({byteS});
    SrpMath::cleanse(byteS);
    m_byteM1 = math.clientProof(strAccountName.toUtf8(), byteSalt, m_bytePublicA, byteB, byteK);
    m_byteM2 = math.serverProof(m_bytePublicA, m_byteM1, byteK);
    SrpMath::cleanse(byteK);
    return !m_byteM1.isEmpty() && !m_byteM2.isEmpty();
}

bool AppleSrp::verifyM2(const QByteArray &byteM2) const
{
    return !m_byteM2.isEmpty() && byteM2.size() == m_byteM2.size() &&
           CRYPTO_memcmp(byteM2.constData(), m_byteM2.constData(), size_t(m_byteM2.size())) == 0;
}

void AppleSrp::wipe()
{
    SrpMath::cleanse(m_bytePrivateA);
    m_bytePublicA.clear();
    m_byteM1.clear();
    m_byteM2.clear();
}
} // namespace cloud
