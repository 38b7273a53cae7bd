#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class PhotoAsset;

namespace cloud
{
/** One file CloudKit keeps of a photo: an original or one of Apple's renditions, as the
 *  record's res<Kind>Res, res<Kind>FileType, res<Kind>Width and res<Kind>Height fields give it. */
struct ICloudPhotoResource {
    QString strKind; // "Original", "OriginalAlt", "OriginalVidCompl", "JPEGFull", "JPEGThumb", ...
    QString strRecordName;  // the record that carries it (the master, or the asset for an edit)
    QString strField;       // its asset field, e.g. "resOriginalRes": what a fresh link is asked of
    QString strUti;         // its file type, e.g. "public.heic"; empty when not given
    QString strDownloadUrl; // as listed; empty when the record gave none, and it expires
    QString strChecksum;    // fileChecksum: Apple's identifier of the bytes (not a digest)
    qint64 nSize = -1;      // -1 when not given
    int nWidth = 0;         // 0 when not given
    int nHeight = 0;
};

/** What the download pass needs of one photo file the fetch delivered. */
struct ICloudPhotoFile {
    PhotoAsset *pAsset = nullptr; // the item, borrowed from the photo service
    QJsonObject jsonZoneId;       // the zone of the records (PrimarySync, SharedSync-...)
    QString strDatabase = QStringLiteral("private");
    ICloudPhotoResource original;              // the file the output copies
    QList<ICloudPhotoResource> listRenditions; // JPEG renditions for the thumbnail, smallest first
    bool bDeleted = false;                     // in Recently Deleted: made available first
};
} // namespace cloud
