#include "SrpMath.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace cloud
{
namespace
{
struct BignumFree {
    // Every number here may be a secret or derived from one.
    void operator()(BIGNUM *pNumber) const { BN_clear_free(pNumber); }
};
struct ContextFree {
    void operator()(BN_CTX *pContext) const { BN_CTX_free(pContext); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX *pContext) const { EVP_MD_CTX_free(pContext); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;
using Context = std::unique_ptr<BN_CTX, ContextFree>;

Bignum number(const QByteArray &byteValue)
{
    return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char *>(byteValue.constData()),
                            byteValue.size(), nullptr));
}

Bignum fresh()
{
    return Bignum(BN_new());
}

QByteArray bytes(const BIGNUM *pNumber)
{
    if (!pNumber)
        return {};
    QByteArray byteValue(BN_num_bytes(pNumber), Qt::Uninitialized);
    BN_bn2bin(pNumber, reinterpret_cast<unsigned char *>(byteValue.data()));
    return byteValue;
}

const EVP_MD *digest(SrpMath::Hash eHash)
{
    return eHash == SrpMath::Hash::Sha1 ? EVP_sha1() : EVP_sha256();
}

// Secret exponents go through OpenSSL's constant-time exponentiation.
QByteArray powerMod(const QByteArray &byteBase, const QByteArray &byteExponent,
                    const QByteArray &byteModulus, bool bSecretExponent)
{
    Context pContext(BN_CTX_new());
    Bignum pBase = number(byteBase);
    Bignum pExponent = number(byteExponent);
    Bignum pModulus = number(byteModulus);
    Bignum pResult = fresh();
    if (!pContext || !pBase || !pExponent || !pModulus || !pResult)
        return {};
    if (bSecretExponent)
        BN_set_flags(pExponent.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp(pResult.get(), pBase.get(), pExponent.get(), pModulus.get(), pContext.get()))
        return {};
    return bytes(pResult.get());
}

const char kGroup1024[] = "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF74"
                          "96EA81D3383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6"
                          "CE8EF4AD69B15D4982559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4"
                          "976EAA9AFD5138FE8376435B9FC61D2FC0EB06E3";
const char kGroup2048[] = "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CB"
                          "B4A099ED8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0"
                          "CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740A"
                          "DBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481"
                          "F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDB"
                          "F52FB3786160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C382"
                          "71AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F"
                          "9E4AFF73";
} // namespace

SrpMath::SrpMath(const QByteArray &byteN, const QByteArray &byteG, Hash eHash, XBytes eXBytes)
    : m_byteN(strip(byteN)), m_byteG(strip(byteG)), m_eHash(eHash), m_eXBytes(eXBytes)
{
}

QByteArray SrpMath::rfc5054Group1024()
{
    return QByteArray::fromHex(kGroup1024);
}

QByteArray SrpMath::rfc5054Group2048()
{
    return QByteArray::fromHex(kGroup2048);
}

QByteArray SrpMath::hash(std::initializer_list<QByteArray> listParts) const
{
    std::unique_ptr<EVP_MD_CTX, DigestFree> pContext(EVP_MD_CTX_new());
    if (!pContext || !EVP_DigestInit_ex(pContext.get(), digest(m_eHash), nullptr))
        return {};
    for (const QByteArray &bytePart : listParts) {
        if (!EVP_DigestUpdate(pContext.get(), bytePart.constData(), size_t(bytePart.size())))
            return {};
    }
    QByteArray byteDigest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int nLength = 0;
    if (!EVP_DigestFinal_ex(pContext.get(), reinterpret_cast<unsigned char *>(byteDigest.data()),
                            &nLength))
        return {};
    byteDigest.truncate(int(nLength));
    return byteDigest;
}

QByteArray SrpMath::pad(const QByteArray &byteNumber) const
{
    const QByteArray byteStripped = strip(byteNumber);
    if (byteStripped.size() > width())
        return {};
    return QByteArray(width() - byteStripped.size(), '\0') + byteStripped;
}

QByteArray SrpMath::strip(const QByteArray &byteNumber)
{
    int nZeros = 0;
    while (nZeros < byteNumber.size() && byteNumber.at(nZeros) == '\0')
        ++nZeros;
    return byteNumber.mid(nZeros);
}

QByteArray SrpMath::k() const
{
    return strip(hash({m_byteN, pad(m_byteG)}));
}

QByteArray SrpMath::u(const QByteArray &byteA, const QByteArray &byteB) const
{
    return strip(hash({pad(byteA), pad(byteB)}));
}

QByteArray SrpMath::x(const QByteArray &byteSalt, const QByteArray &byteIdentity,
                      const QByteArray &bytePassword) const
{
    QByteArray byteInner = hash({byteIdentity, QByteArrayLiteral(":"), bytePassword});
    if (m_eXBytes == XBytes::Stripped)
        byteInner = strip(byteInner);
    const QByteArray byteSaltPart = m_eXBytes == XBytes::Stripped ? strip(byteSalt) : byteSalt;
    QByteArray byteOuter = hash({byteSaltPart, byteInner});
    const QByteArray byteX = strip(byteOuter);
    cleanse(byteInner);
    cleanse(byteOuter);
    return byteX;
}

QByteArray SrpMath::verifier(const QByteArray &byteX) const
{
    return powerMod(m_byteG, byteX, m_byteN, true);
}

QByteArray SrpMath::clientPublic(const QByteArray &bytePrivateA) const
{
    return powerMod(m_byteG, bytePrivateA, m_byteN, true);
}

QByteArray SrpMath::serverPublic(const QByteArray &bytePrivateB, const QByteArray &byteV) const
{
    Context pContext(BN_CTX_new());
    Bignum pN = number(m_byteN);
    Bignum pK = number(k());
    Bignum pV = number(byteV);
    Bignum pGb = number(powerMod(m_byteG, bytePrivateB, m_byteN, true));
    Bignum pKv = fresh();
    Bignum pB = fresh();
    if (!pContext || !pN || !pK || !pV || !pGb || !pKv || !pB ||
        !BN_mod_mul(pKv.get(), pK.get(), pV.get(), pN.get(), pContext.get()) ||
        !BN_mod_add(pB.get(), pKv.get(), pGb.get(), pN.get(), pContext.get()))
        return {};
    return bytes(pB.get());
}

QByteArray SrpMath::clientSecret(const QByteArray &byteB, const QByteArray &bytePrivateA,
                                 const QByteArray &byteX, const QByteArray &byteU) const
{
    if (!isUsablePublic(byteB) || strip(byteU).isEmpty())
        return {};
    Context pContext(BN_CTX_new());
    Bignum pN = number(m_byteN);
    Bignum pB = number(byteB);
    Bignum pK = number(k());
    // g^x is the verifier: as good as the password to an offline guesser.
    QByteArray byteGx = powerMod(m_byteG, byteX, m_byteN, true);
    Bignum pGx = number(byteGx);
    cleanse(byteGx);
    Bignum pA = number(bytePrivateA);
    Bignum pX = number(byteX);
    Bignum pU = number(byteU);
    Bignum pKgx = fresh();
    Bignum pBase = fresh();
    Bignum pExponent = fresh();
    Bignum pS = fresh();
    if (!pContext || !pN || !pB || !pK || !pGx || !pA || !pX || !pU || !pKgx || !pBase ||
        !pExponent || !pS)
        return {};
    // B − k·g^x may be negative: BN_mod_sub brings it back into [0, N).
    if (!BN_mod_mul(pKgx.get(), pK.get(), pGx.get(), pN.get(), pContext.get()) ||
        !BN_mod_sub(pBase.get(), pB.get(), pKgx.get(), pN.get(), pContext.get()) ||
        !BN_mul(pExponent.get(), pU.get(), pX.get(), pContext.get()) ||
        !BN_add(pExponent.get(), pExponent.get(), pA.get()))
        return {};
    BN_set_flags(pExponent.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp(pS.get(), pBase.get(), pExponent.get(), pN.get(), pContext.get()))
        return {};
    return bytes(pS.get());
}

QByteArray SrpMath::serverSecret(const QByteArray &byteA, const QByteArray &byteV,
                                 const QByteArray &byteU, const QByteArray &bytePrivateB) const
{
    if (!isUsablePublic(byteA))
        return {};
    Context pContext(BN_CTX_new());
    Bignum pN = number(m_byteN);
    Bignum pA = number(byteA);
    Bignum pVu = number(powerMod(byteV, byteU, m_byteN, false));
    Bignum pBase = fresh();
    if (!pContext || !pN || !pA || !pVu || !pBase ||
        !BN_mod_mul(pBase.get(), pA.get(), pVu.get(), pN.get(), pContext.get()))
        return {};
    return powerMod(bytes(pBase.get()), bytePrivateB, m_byteN, true);
}

QByteArray SrpMath::clientProof(const QByteArray &byteIdentity, const QByteArray &byteSalt,
                                const QByteArray &byteA, const QByteArray &byteB,
                                const QByteArray &byteK) const
{
    const QByteArray byteHashN = hash({m_byteN});
    const QByteArray byteHashG = hash({pad(m_byteG)});
    QByteArray byteXor(byteHashN.size(), Qt::Uninitialized);
    for (int i = 0; i < byteXor.size(); ++i)
        byteXor[i] = char(byteHashN.at(i) ^ byteHashG.at(i));
    return hash(
        {byteXor, hash({byteIdentity}), strip(byteSalt), strip(byteA), strip(byteB), byteK});
}

QByteArray SrpMath::serverProof(const QByteArray &byteA, const QByteArray &byteM1,
                                const QByteArray &byteK) const
{
    return hash({strip(byteA), byteM1, byteK});
}

bool SrpMath::isUsablePublic(const QByteArray &byteValue) const
{
    Bignum pValue = number(byteValue);
    Bignum pN = number(m_byteN);
    return pValue && pN && !BN_is_zero(pValue.get()) && BN_cmp(pValue.get(), pN.get()) < 0;
}

QByteArray SrpMath::pbkdf2Sha256(const QByteArray &bytePassword, const QByteArray &byteSalt,
                                 int nIterations, int nLength)
{
    if (nIterations < 1 || nLength < 1)
        return {};
    QByteArray byteKey(nLength, Qt::Uninitialized);
    if (!PKCS5_PBKDF2_HMAC(bytePassword.constData(), bytePassword.size(),
                           reinterpret_cast<const unsigned char *>(byteSalt.constData()),
                           byteSalt.size(), nIterations, EVP_sha256(), nLength,
                           reinterpret_cast<unsigned char *>(byteKey.data())))
        return {};
    return byteKey;
}

void SrpMath::cleanse(QByteArray &byteSecret)
{
    if (!byteSecret.isEmpty())
        OPENSSL_cleanse(byteSecret.data(), size_t(byteSecret.size()));
    byteSecret.clear();
}
} // namespace cloud
