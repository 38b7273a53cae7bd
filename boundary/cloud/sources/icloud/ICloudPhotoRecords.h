#pragma once

#include "ICloudPhotoFile.h"
#include "ICloudPhotoNames.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PhotoAsset;

namespace cloud
{
class CloudKitRecord;

/**
 * Turns the records of iCloud Photos into the items the recovery delivers: a CPLAsset (the
 * photo's dates, flags and edits) with its CPLMaster (the file: name, type, resources)
 * becomes one PhotoAsset and ICloudPhotoFile per file Apple keeps of it: the original, the
 * video half of a Live Photo, the other original of a RAW+JPEG pair, and Apple's rendered
 * edit of an edited photo.
 *
 * The records are first read into compact forms (Master, Asset) that keep everything the
 * files are made of except the download links, so that the listing's catalog can be stored
 * between runs and the files made again from it without asking Apple.
 */
class ICloudPhotoRecords
{
public:
    /** What is kept of a CPLMaster. */
    struct Master {
        QString strRecordName;
        QString strFileName; // decoded filenameEnc, made safe; empty when not given
        ICloudPhotoNames::Status eNameStatus = ICloudPhotoNames::Absent;
        QString strNameProblem; // why filenameEnc could not be read
        QString strItemType;    // the UTI of the original
        QList<ICloudPhotoResource> listResources;
    };
    /** What is kept of a CPLAsset. */
    struct Asset {
        QString strRecordName;
        QString strMasterName; // masterRef
        QDateTime dtAsset;     // assetDate: when it was taken; invalid when not given
        QDateTime dtAdded;     // addedDate: when it came into the library
        QDateTime dtExpunged;  // dateExpunged: when Recently Deleted removes it for good
        bool bHidden = false;
        bool bFavorite = false;
        bool bDeleted = false; // isDeleted == 1: in Recently Deleted
        bool bEdited = false;  // adjustmentType not null
        qint64 nSubtype = 0;   // assetSubtype (Apple's subtype bits; 0 when not given)
        bool bBurst = false;   // burstId given
        QList<ICloudPhotoResource> listResources; // the asset's own (the rendered edit)
    };
    /** One delivered file: the item, and what the download pass needs of it. */
    struct Item {
        std::unique_ptr<PhotoAsset> pAsset;
        ICloudPhotoFile file;
    };

    /** The resource kinds read from a record, as res<Kind>Res and its companions. */
    static const QStringList &resourceKinds();

    /** Reads a CPLMaster; false when @p record is none. */
    static bool readMaster(const CloudKitRecord &record, Master *pMaster);
    /** Reads a CPLAsset; false when @p record is none or names no master. */
    static bool readAsset(const CloudKitRecord &record, Asset *pAsset);

    /** The compact JSON of the catalog, without download links, and back. */
    static QJsonObject toJson(const Master &master);
    static QJsonObject toJson(const Asset &asset);
    static bool fromJson(const QJsonObject &json, Master *pMaster);
    static bool fromJson(const QJsonObject &json, Asset *pAsset);

    /** The files of @p asset with its master (@p pMaster, null when the listing has none),
     *  in @p zoneId. Never none: a photo whose master or original is missing still gives
     *  one item, without a content reference. What could not be read is named in
     *  @p pProblems, each beginning with the photo as the user knows it; what was read
     *  otherwise than Apple meant, with nothing lost (a name made because Apple's could not
     *  be decoded), in @p pNotices. */
    static std::vector<Item> makeItems(const Asset &asset, const Master *pMaster,
                                       const QJsonObject &zoneId, QStringList *pProblems,
                                       QStringList *pNotices);

    /** "icloud-photo:<zone>/<record>/<field>": the content reference of one file. */
    static QString contentRef(const QString &strZone, const QString &strRecordName,
                              const QString &strField);

private:
    static ICloudPhotoResource resource(const QList<ICloudPhotoResource> &list,
                                        const QString &strKind);
};
} // namespace cloud
