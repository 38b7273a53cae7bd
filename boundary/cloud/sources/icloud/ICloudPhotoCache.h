#pragma once

#include <QString>

namespace cloud
{
struct ICloudPhotoResource;

/**
 * Where the download pass keeps the files it takes from iCloud Photos: originals and
 * Apple's JPEG renditions, each in a folder of its own named after a hash of the record, the
 * field and Apple's fileChecksum (so nothing of the listing's text makes a path), the file
 * keeping its real name inside, so that a person looking into the cache can read it.
 *
 * A file there is complete (CloudKitDownload renames its .part only when whole); whether it
 * is the resource is checked by its size. A resource that changed on Apple's side has
 * another checksum and so another folder: nothing is written over.
 */
class ICloudPhotoCache
{
public:
    /** A cache under @p strFolder (the source's cache path). */
    explicit ICloudPhotoCache(const QString &strFolder);

    /** The folder that keeps @p resource. */
    QString folderOf(const ICloudPhotoResource &resource) const;
    /** Where @p resource is kept: its folder and a whole file there of its size when there
     *  is one (whatever its name, e.g. from a run that named it otherwise), else the safe
     *  form of @p strFileName in its folder. */
    QString pathOf(const ICloudPhotoResource &resource, const QString &strFileName) const;
    /** Whether @p strPath holds the whole resource of @p nSize bytes (a size not known is
     *  never taken as whole). */
    static bool holds(const QString &strPath, qint64 nSize);

private:
    QString m_strFolder;
};
} // namespace cloud
