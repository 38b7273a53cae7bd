/*
 * Stores one collection's local copy as a single binary QDataStream file and reads it back. save
 * writes a header, the collection's description, the sync token and an item count, then each item
 * as key, href, etag and body, all through QSaveFile. load reads the same fields in the same order
 * and accepts the file only if every read succeeds, the header and collection match, and no bytes
 * are left over. The two field orders must stay identical, so a change to one needs the same
 * change to the other and a new kVersion.
 */
#include "DavLocalCopy.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cloud
{
namespace
{
constexpr quint32 kMagic = 0x44415643; // "DAVC"
constexpr quint32 kVersion = 1;
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

QString DavLocalCopy::fileFor(const QString &strFolder, const QUrl &urlCollection)
{
    const QByteArray byteHash = QCryptographicHash::hash(
        urlCollection.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    // The file name is the first 32 hex digits (128 bits) of the SHA-256 of the encoded URL. Any
    // URL thus gives a fixed-length name made only of characters a file system accepts.
    return QDir(strFolder).filePath(QString::fromLatin1(byteHash.toHex().left(32)) +
                                    QStringLiteral(".davcopy"));
}

QString DavLocalCopy::keyOf(const QUrl &urlResource)
{
    // Normalizing and decoding give the same resource one key however the server spells it:
    // "/dav/a/../b%20c.vcf" and "/dav/b c.vcf" both give "/dav/b c.vcf". Scheme, host and query
    // play no part in the key.
    return urlResource.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
}

void DavLocalCopy::clear()
{
    m_collection = DavCollection();
    m_strSyncToken.clear();
    m_mapItems.clear();
}

bool DavLocalCopy::load(const QString &strFile, const QUrl &urlExpected)
{
    // Cleared first, so every early return leaves an empty copy.
    clear();
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream stream(&file);
    // Fixed so the byte format does not depend on the Qt version that runs; save sets the same
    // version.
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 nMagic = 0, nVersion = 0, nCount = 0;
    stream >> nMagic >> nVersion;
    if (stream.status() != QDataStream::Ok || nMagic != kMagic || nVersion != kVersion)
        return false;
    QString strUrl, strToken;
    DavCollection collection;
    qint32 nService = 0;
    stream >> strUrl >> collection.strName >> nService >> collection.bEvents >> collection.bTodos >>
        collection.bSync >> strToken >> nCount;
    collection.url = QUrl(strUrl, QUrl::StrictMode);
    collection.eService = nService == 1 ? DavService::CalDav : DavService::CardDav;
    // nService is mapped before it is checked, but any value other than 0 or 1 is rejected here,
    // so the mapping never stands.
    if (stream.status() != QDataStream::Ok || !collection.url.isValid() || nService < 0 ||
        nService > 1 || (!urlExpected.isEmpty() && collection.url != urlExpected))
        return false;
    QMap<QString, Item> mapItems;
    // A damaged count cannot run on: once the data ends, the stream leaves Ok and the read stops
    // with false.
    for (quint32 i = 0; i < nCount; ++i) {
        QString strKey;
        Item item;
        stream >> strKey >> item.strHref >> item.strEtag >> item.byteBody;
        if (stream.status() != QDataStream::Ok)
            return false;
        mapItems.insert(strKey, item);
    }
    // Trailing bytes mean a damaged or foreign file.
    if (!stream.atEnd())
        return false;
    // The members are set only after every check has passed.
    m_collection = collection;
    m_strSyncToken = strToken;
    m_mapItems = mapItems;
    return true;
}

bool DavLocalCopy::save(const QString &strFile, QString *pError) const
{
    const QString strFolder = QFileInfo(strFile).absolutePath();
    if (!QDir().mkpath(strFolder)) {
        if (pError)
            *pError = QStringLiteral("cannot make the folder %1").arg(strFolder);
        return false;
    }
    QSaveFile file(strFile);
    if (!file.open(QIODevice::WriteOnly)) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    // The copy holds the account's data: only its owner reads it.
    file.setPermissions(kOwnerOnly);
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << kMagic << kVersion << m_collection.url.toString(QUrl::FullyEncoded)
           << m_collection.strName << qint32(m_collection.eService == DavService::CalDav ? 1 : 0)
           << m_collection.bEvents << m_collection.bTodos << m_collection.bSync << m_strSyncToken
           << quint32(m_mapItems.size());
    for (auto it = m_mapItems.cbegin(); it != m_mapItems.cend(); ++it)
        stream << it.key() << it->strHref << it->strEtag << it->byteBody;
    // When the stream has failed, commit is not called, so QSaveFile discards its temporary file
    // and the previous copy stays on disk.
    if (stream.status() != QDataStream::Ok || !file.commit()) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    return true;
}
} // namespace cloud
