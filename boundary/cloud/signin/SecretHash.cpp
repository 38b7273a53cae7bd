#include "SecretHash.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace cloud
{
namespace
{
const QString kPrefix = QStringLiteral("pbkdf2-sha256");
// The output length of SHA-256: a longer derived key costs one more full run per block.
constexpr int kHashLength = 32;
constexpr int kMinSaltLength = 8;
constexpr int kMaxSaltLength = 64;

struct Parsed {
    int nIterations = 0;
    QByteArray byteSalt;
    QByteArray byteHash;
};

bool refuse(QString *pWhy, const QString &strWhy)
{
    if (pWhy)
        *pWhy = strWhy;
    return false;
}

// Every bound is checked before any key is derived: a stored hash decides how much work
// a sign-in does, so it must not be able to ask for more than a genuine one.
bool parse(const QString &strHash, Parsed *pParsed, QString *pWhy)
{
    if (strHash.size() > 256)
        return refuse(pWhy, QStringLiteral("longer than any hash string"));
    const QStringList listParts = strHash.split(QLatin1Char('$'));
    if (listParts.size() != 4 || listParts.at(0) != kPrefix)
        return refuse(pWhy,
                      QStringLiteral("not of the form %1$<iterations>$<salt>$<hash>").arg(kPrefix));
    bool bOk = false;
    const int nIterations = listParts.at(1).toInt(&bOk);
    if (!bOk || nIterations < 1 || nIterations > SecretHash::kMaxIterations)
        return refuse(pWhy, QStringLiteral("%1 iterations; from 1 to %2 are accepted")
                                .arg(listParts.at(1))
                                .arg(SecretHash::kMaxIterations));
    const auto salt = QByteArray::fromBase64Encoding(listParts.at(2).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(listParts.at(3).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash)
        return refuse(pWhy, QStringLiteral("the salt or the hash is not base64"));
    if (salt.decoded.size() < kMinSaltLength || salt.decoded.size() > kMaxSaltLength)
        return refuse(pWhy, QStringLiteral("a salt of %1 bytes; from %2 to %3 are accepted")
                                .arg(salt.decoded.size())
                                .arg(kMinSaltLength)
                                .arg(kMaxSaltLength));
    if (hash.decoded.size() != kHashLength)
        return refuse(pWhy, QStringLiteral("a hash of %1 bytes; it has %2")
                                .arg(hash.decoded.size())
                                .arg(kHashLength));
    pParsed->nIterations = nIterations;
    pParsed->byteSalt = salt.decoded;
    pParsed->byteHash = hash.decoded;
    return true;
}

// Through OpenSSL rather than QPasswordDigestor: the same PBKDF2-HMAC-SHA256, but Qt's builds
// a new HMAC at each of the (100,000) iterations, which made the sign-in take about ten times
// as long. Empty when the derivation fails, which no hash then matches.
QByteArray derive(const QString &strSecret, const QByteArray &byteSalt, int nIterations,
                  int nLength)
{
    const QByteArray byteSecret = strSecret.toUtf8();
    QByteArray byteKey(nLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(byteSecret.constData(), byteSecret.size(),
                          reinterpret_cast<const unsigned char *>(byteSalt.constData()),
                          byteSalt.size(), nIterations, EVP_sha256(), nLength,
                          reinterpret_cast<unsigned char *>(byteKey.data())) != 1)
        return QByteArray();
    return byteKey;
}
} // namespace

QString SecretHash::make(const QString &strSecret, int nIterations)
{
    nIterations = qBound(1, nIterations, kMaxIterations);
    QByteArray byteSalt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(byteSalt.begin(), byteSalt.end());
    const QByteArray byteHash = derive(strSecret, byteSalt, nIterations, kHashLength);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefix, QString::number(nIterations), QString::fromLatin1(byteSalt.toBase64()),
             QString::fromLatin1(byteHash.toBase64()));
}

bool SecretHash::verify(const QString &strSecret, const QString &strHash)
{
    Parsed parsed;
    if (!parse(strHash, &parsed, nullptr))
        return false;
    const QByteArray byteActual =
        derive(strSecret, parsed.byteSalt, parsed.nIterations, parsed.byteHash.size());
    if (byteActual.size() != parsed.byteHash.size())
        return false;
    unsigned char nDiff = 0;
    for (int i = 0; i < byteActual.size(); ++i)
        nDiff |= static_cast<unsigned char>(byteActual.at(i) ^ parsed.byteHash.at(i));
    return nDiff == 0;
}

bool SecretHash::isHash(const QString &strHash)
{
    return check(strHash, nullptr);
}

bool SecretHash::check(const QString &strHash, QString *pWhy)
{
    Parsed parsed;
    return parse(strHash, &parsed, pWhy);
}
} // namespace cloud
