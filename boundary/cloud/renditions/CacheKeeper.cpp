#include "CacheKeeper.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace cloud
{
namespace
{
Q_LOGGING_CATEGORY(lcCacheKeeper, "icloud.cache")

const QLatin1String kIndexName("cache-index.json");
const QLatin1String kIndexFormat("icloud-cache-index-1");
// The folders whose entries the keeper counts; nothing outside them is ever removed.
const QLatin1String kFolders[] = {QLatin1String("thumbnails"), QLatin1String("extracted")};
} // namespace

CacheKeeper::CacheKeeper(const QString &strFolder, qint64 nLimit)
    : m_strFolder(QDir::cleanPath(strFolder)), m_nLimit(qMax<qint64>(0, nLimit))
{
}

CacheKeeper::~CacheKeeper()
{
    finish();
}

bool CacheKeeper::isEntryPath(const QString &strRelative)
{
    // RenditionCache: "thumbnails/<ab>/<ab...40 hex>.jpg"; the extraction:
    // "extracted/<2 hex>/<18 hex>/<file name>".
    static const QRegularExpression kThumbnail(
        QStringLiteral("^thumbnails/([0-9a-f]{2})/\\1[0-9a-f]{38}\\.jpg$"));
    static const QRegularExpression kExtracted(
        QStringLiteral("^extracted/[0-9a-f]{2}/[0-9a-f]{18}/[^/]+$"));
    return kThumbnail.match(strRelative).hasMatch() ||
           (kExtracted.match(strRelative).hasMatch() &&
            !strRelative.endsWith(QLatin1String("/.")) &&
            !strRelative.endsWith(QLatin1String("/..")));
}

qint64 CacheKeeper::nextUse()
{
    // Strictly increasing, so that entries used one after the other within a millisecond
    // still have their order.
    m_nClock = qMax(QDateTime::currentMSecsSinceEpoch(), m_nClock + 1);
    return m_nClock;
}

void CacheKeeper::begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bBegun)
        return;
    m_bBegun = true;
    QHash<QString, qint64> hashUsed;
    QFile index(QDir(m_strFolder).filePath(kIndexName));
    if (index.open(QIODevice::ReadOnly)) {
        const QJsonObject json = QJsonDocument::fromJson(index.readAll()).object();
        if (json.value(QLatin1String("format")).toString() == kIndexFormat) {
            const QJsonObject entries = json.value(QLatin1String("entries")).toObject();
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
                hashUsed.insert(it.key(), qint64(it.value().toDouble()));
        }
    }
    const QDir root(m_strFolder);
    for (const QLatin1String &strSub : kFolders) {
        QDirIterator it(root.filePath(strSub), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString strRelative = root.relativeFilePath(info.filePath());
            // A link is never the cache's making, whatever its name.
            if (info.isSymLink() || m_hashEntries.contains(strRelative) ||
                !isEntryPath(strRelative))
                continue;
            Entry entry;
            entry.nSize = info.size();
            entry.nUsed = hashUsed.value(strRelative, info.lastModified().toMSecsSinceEpoch());
            m_hashEntries.insert(strRelative, entry);
            m_nTotal += entry.nSize;
            m_nClock = qMax(m_nClock, entry.nUsed);
        }
    }
    m_vecOldestFirst.reserve(size_t(m_hashEntries.size()));
    for (auto it = m_hashEntries.cbegin(); it != m_hashEntries.cend(); ++it)
        m_vecOldestFirst.push_back(it.key());
    std::sort(m_vecOldestFirst.begin(), m_vecOldestFirst.end(),
              [this](const QString &strFirst, const QString &strSecond) {
                  const qint64 nFirst = m_hashEntries.value(strFirst).nUsed;
                  const qint64 nSecond = m_hashEntries.value(strSecond).nUsed;
                  return nFirst != nSecond ? nFirst < nSecond : strFirst < strSecond;
              });
    m_nNextOldest = 0;
    evictLocked();
    writeIndexLocked();
}

void CacheKeeper::use(const QString &strPath)
{
    const QString strClean = QDir::cleanPath(strPath);
    const QString strRelative = QDir(m_strFolder).relativeFilePath(strClean);
    if (!isEntryPath(strRelative))
        return;
    const QFileInfo info(strClean);
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &entry = m_hashEntries[strRelative];
    entry.bPinned = true;
    entry.nUsed = nextUse();
    const qint64 nSize = info.isFile() && !info.isSymLink() ? info.size() : 0;
    m_nTotal += nSize - entry.nSize;
    entry.nSize = nSize;
    evictLocked();
}

void CacheKeeper::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bBegun || m_bFinished)
        return;
    m_bFinished = true;
    evictLocked();
    writeIndexLocked();
}

qint64 CacheKeeper::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nTotal;
}

void CacheKeeper::evictLocked()
{
    const QDir root(m_strFolder);
    while (m_nTotal > m_nLimit && m_nNextOldest < m_vecOldestFirst.size()) {
        const QString strRelative = m_vecOldestFirst.at(m_nNextOldest++);
        const auto it = m_hashEntries.find(strRelative);
        if (it == m_hashEntries.end() || it->bPinned)
            continue;
        const QString strPath = root.filePath(strRelative);
        if (!QFile::remove(strPath) && QFileInfo::exists(strPath)) {
            qCInfo(lcCacheKeeper, "Cannot remove the cache entry %s", qUtf8Printable(strPath));
            continue;
        }
        m_nTotal -= it->nSize;
        m_hashEntries.erase(it);
        // Its folders go too once empty (rmdir removes none that holds anything), up to the
        // folder of its kind.
        QString strDir = QFileInfo(strRelative).path();
        while (strDir.contains(QLatin1Char('/')) && root.rmdir(strDir))
            strDir = QFileInfo(strDir).path();
    }
}

void CacheKeeper::writeIndexLocked() const
{
    QJsonObject entries;
    const QDir root(m_strFolder);
    for (auto it = m_hashEntries.cbegin(); it != m_hashEntries.cend(); ++it) {
        // A pinned entry may have been looked for and never made.
        if (it->bPinned && !QFileInfo(root.filePath(it.key())).isFile())
            continue;
        entries.insert(it.key(), double(it->nUsed));
    }
    if (entries.isEmpty() && !QFileInfo::exists(root.filePath(kIndexName)))
        return;
    if (!root.exists() && !QDir().mkpath(m_strFolder))
        return;
    QSaveFile file(root.filePath(kIndexName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{QLatin1String("format"), kIndexFormat},
                                             {QLatin1String("entries"), entries}})
                       .toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        qCInfo(lcCacheKeeper, "Cannot write the cache index %s: %s",
               qUtf8Printable(file.fileName()), qUtf8Printable(file.errorString()));
}
} // namespace cloud
