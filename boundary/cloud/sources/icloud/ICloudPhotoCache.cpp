#include "ICloudPhotoCache.h"

#include "CloudKitDownload.h"
#include "ICloudPhotoFile.h"
#include "SafeFileName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace cloud
{
ICloudPhotoCache::ICloudPhotoCache(const QString &strFolder)
    : m_strFolder(QDir(strFolder).filePath(QStringLiteral("icloud-photos")))
{
}

QString ICloudPhotoCache::folderOf(const ICloudPhotoResource &resource) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part ends with a zero byte, so that no two keys run into the same bytes.
    hash.addData(resource.strRecordName.toUtf8() + '\0');
    hash.addData(resource.strField.toUtf8() + '\0');
    hash.addData(resource.strChecksum.toUtf8() + '\0');
    const QString strHex = QString::fromLatin1(hash.result().toHex().left(40));
    // Two-character subfolders keep any one folder small for a large library.
    return m_strFolder + QLatin1Char('/') + strHex.left(2) + QLatin1Char('/') + strHex;
}

QString ICloudPhotoCache::pathOf(const ICloudPhotoResource &resource,
                                 const QString &strFileName) const
{
    const QDir folder(folderOf(resource));
    const QString strPartSuffix = CloudKitDownload::partFileOf(QString());
    const QFileInfoList listHeld = folder.entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : listHeld) {
        if (!info.fileName().endsWith(strPartSuffix) && holds(info.filePath(), resource.nSize))
            return info.filePath();
    }
    return folder.filePath(common::SafeFileName::reduce(strFileName, QStringLiteral("photo")));
}

bool ICloudPhotoCache::holds(const QString &strPath, qint64 nSize)
{
    const QFileInfo info(strPath);
    return nSize >= 0 && info.isFile() && info.size() == nSize;
}
} // namespace cloud
