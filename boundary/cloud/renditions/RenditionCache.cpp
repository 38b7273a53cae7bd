#include "RenditionCache.h"

#include "CacheKeeper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace cloud
{
namespace
{
// Bumped whenever renditions are made differently, so that old entries are not served.
constexpr char kLayoutVersion[] = "rendition-1";
} // namespace

RenditionCache::RenditionCache(const QString &strFolder, int nShortSide, CacheKeeper *pKeeper)
    : m_strFolder(QDir::cleanPath(strFolder)), m_nShortSide(nShortSide), m_pKeeper(pKeeper)
{
}

QString RenditionCache::entryPath(const RenditionKey &key) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Each field ends with a zero byte, so that no two keys run into the same bytes.
    hash.addData(QByteArray(kLayoutVersion) + '\0');
    hash.addData(QByteArray::number(m_nShortSide) + '\0');
    hash.addData(key.strPath.toUtf8() + '\0');
    hash.addData(QByteArray::number(key.nSize) + '\0');
    hash.addData(
        QByteArray::number(key.modified.isValid() ? key.modified.toMSecsSinceEpoch() : -1));
    const QString strHex = QString::fromLatin1(hash.result().toHex());
    // Two-character subfolders keep any one folder small for a library of 100,000 photos.
    return m_strFolder + QLatin1Char('/') + strHex.left(2) + QLatin1Char('/') + strHex +
           QStringLiteral(".jpg");
}

QString RenditionCache::find(const RenditionKey &key) const
{
    const QString strPath = entryPath(key);
    // Pinned before it is looked at, so that no eviction takes it between the look and the use.
    if (m_pKeeper)
        m_pKeeper->use(strPath);
    if (!QFile::exists(strPath))
        return QString();
    if (isCompleteJpeg(strPath))
        return strPath;
    QFile::remove(strPath);
    return QString();
}

QString RenditionCache::store(const RenditionKey &key, const QImage &image, QString *pReason) const
{
    const QString strPath = entryPath(key);
    if (!QDir().mkpath(QFileInfo(strPath).path())) {
        if (pReason)
            *pReason =
                QStringLiteral("cannot make the cache folder %1").arg(QFileInfo(strPath).path());
        return QString();
    }
    if (m_pKeeper)
        m_pKeeper->use(strPath);
    if (!RenditionMaker::writeJpeg(image, strPath, pReason))
        return QString();
    // Counted at its size now that it is written.
    if (m_pKeeper)
        m_pKeeper->use(strPath);
    return strPath;
}

bool RenditionCache::isCompleteJpeg(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return false;
    if (file.read(3) != QByteArray("\xff\xd8\xff", 3))
        return false;
    // Entries are only ever written by writeJpeg(), which ends them with the end marker.
    if (!file.seek(file.size() - 2) || file.read(2) != QByteArray("\xff\xd9", 2))
        return false;
    file.seek(0);
    QImageReader reader(&file, "jpeg");
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty();
}
} // namespace cloud
