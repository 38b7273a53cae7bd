#include "SecretHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace
{
const QString kPrefix = QStringLiteral("pbkdf2-sha256");
constexpr int kHashLength = 32;
// Refuse work factors that would stall sign-in for minutes.
constexpr int kMaxIterations = 10000000;

struct Parsed {
    int nIterations = 0;
    QByteArray byteSalt;
    QByteArray byteHash;
};

bool parse(const QString &strHash, Parsed *pParsed)
{
    const QStringList listParts = strHash.split(QLatin1Char('$'));
    if (listParts.size() != 4 || listParts.at(0) != kPrefix)
        return false;
    bool bOk = false;
    const int nIterations = listParts.at(1).toInt(&bOk);
    if (!bOk || nIterations < 1 || nIterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(listParts.at(2).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(listParts.at(3).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty())
        return false;
    pParsed->nIterations = nIterations;
    pParsed->byteSalt = salt.decoded;
    pParsed->byteHash = hash.decoded;
    return true;
}

QByteArray derive(const QString &strSecret, const QByteArray &byteSalt, int nIterations,
                  int nLength)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, strSecret.toUtf8(),
                                              byteSalt, nIterations, quint64(nLength));
}
} // namespace

QString SecretHash::make(const QString &strSecret, int nIterations)
{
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
    if (!parse(strHash, &parsed))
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
    Parsed parsed;
    return parse(strHash, &parsed);
}
