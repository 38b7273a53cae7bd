/*
 * Gives the default parts of a source: stored paths, a cache folder fallback and a record count
 * that finds nothing.
 */
#include "AccountSource.h"

#include <QDir>

namespace cloud
{
AccountSource::~AccountSource() = default;

void AccountSource::setCookiePath(const QString &strPath)
{
    m_strCookiePath = strPath;
}

QString AccountSource::cachePath() const
{
    // The host's cache path first, then the cookie path, then a fixed folder under the system's
    // temporary location.
    if (!m_strCachePath.isEmpty())
        return m_strCachePath;
    if (!m_strCookiePath.isEmpty())
        return m_strCookiePath;
    return QDir::temp().filePath(QStringLiteral("icloud-recovery-cache"));
}

RecordCount AccountSource::countRecords(const QSet<int> &)
{
    return RecordCount();
}
} // namespace cloud
