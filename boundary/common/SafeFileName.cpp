#include "SafeFileName.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace common
{
namespace
{
bool isReservedDeviceName(const QString &strName)
{
    static const QRegularExpression s_reserved(
        QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return s_reserved.match(strName).hasMatch();
}

QString cleaned(const QString &strName)
{
    QString strResult;
    strResult.reserve(strName.size());
    for (const QChar ch : strName) {
        const bool bBad = ch.unicode() < 0x20 || ch.unicode() == 0x7f ||
                          QStringLiteral("/\\:*?\"<>|").contains(ch) ||
                          ch.category() == QChar::Other_Format;
        strResult.append(bBad ? QLatin1Char('_') : ch);
    }
    // Leading dots would hide the file or form "." and ".."; trailing dots and blanks are
    // dropped by some file systems, which would merge distinct names.
    while (strResult.startsWith(QLatin1Char('.')) || strResult.startsWith(QLatin1Char(' ')))
        strResult.remove(0, 1);
    while (strResult.endsWith(QLatin1Char('.')) || strResult.endsWith(QLatin1Char(' ')))
        strResult.chop(1);
    return strResult;
}

QString limited(const QString &strName)
{
    if (strName.size() <= SafeFileName::kMaxLength)
        return strName;
    const QString strSuffix = QFileInfo(strName).completeSuffix();
    if (!strSuffix.isEmpty() && strSuffix.size() < 16) {
        const int nKeep = SafeFileName::kMaxLength - strSuffix.size() - 1;
        return strName.left(nKeep) + QLatin1Char('.') + strSuffix;
    }
    return strName.left(SafeFileName::kMaxLength);
}
} // namespace

QString SafeFileName::reduce(const QString &strName, const QString &strFallback)
{
    QString strResult = limited(cleaned(strName));
    if (strResult.isEmpty()) {
        strResult = limited(cleaned(strFallback));
        if (strResult.isEmpty())
            strResult = QStringLiteral("unnamed");
    }
    if (isReservedDeviceName(strResult))
        strResult.prepend(QLatin1Char('_'));
    return strResult;
}

QString SafeFileName::unique(const QString &strName, const QString &strFallback)
{
    const QString strSafe = reduce(strName, strFallback);
    QString strCandidate = strSafe;
    const QFileInfo info(strSafe);
    const QString strSuffix = info.completeSuffix();
    const QString strBase =
        strSuffix.isEmpty() ? strSafe : strSafe.left(strSafe.size() - strSuffix.size() - 1);
    for (int n = 2; m_setTaken.contains(strCandidate.toLower()); ++n) {
        strCandidate = QStringLiteral("%1-%2").arg(strBase).arg(n);
        if (!strSuffix.isEmpty())
            strCandidate += QLatin1Char('.') + strSuffix;
    }
    m_setTaken.insert(strCandidate.toLower());
    return strCandidate;
}
} // namespace common
