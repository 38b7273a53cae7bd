#include "AccountText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace cloud
{
namespace
{
// Letters before a colon that could begin a URL. One letter is a Windows drive, not a scheme.
QString schemeLike(const QString &strText)
{
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch match = kScheme.match(strText);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

bool existsOnDisk(const QString &strText)
{
    return QFileInfo::exists(QDir::cleanPath(strText));
}
} // namespace

QString AccountText::schemeOf(const QString &strText)
{
    const QString strScheme = schemeLike(strText);
    // What is there on disk is a path, whatever its name looks like.
    if (strScheme.isEmpty() || existsOnDisk(strText))
        return QString();
    return strScheme;
}

QString AccountText::pathOf(const QString &strText)
{
    if (strText.isEmpty())
        return QString();
    const QString strScheme = schemeOf(strText);
    if (strScheme == QLatin1String("file")) {
        const QUrl url(strText);
        return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    }
    return strScheme.isEmpty() ? QDir::cleanPath(strText) : QString();
}

AccountText::Kind AccountText::kindOf(const QString &strText)
{
    if (strText.isEmpty())
        return Empty;
    const QString strScheme = schemeOf(strText);
    if (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"))
        return Server;
    if (!strScheme.isEmpty() && strScheme != QLatin1String("file"))
        return Scheme;
    const QString strPath = pathOf(strText);
    if (strPath.isEmpty())
        return Unusable;
    const QFileInfo info(strPath);
    if (!info.exists())
        return Missing;
    return info.isDir() ? Folder : Zip;
}
} // namespace cloud
