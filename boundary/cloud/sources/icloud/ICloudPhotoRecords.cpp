#include "ICloudPhotoRecords.h"

#include "CloudKitRecord.h"
#include "PhotoAsset.h"

#include <QJsonArray>

#include <algorithm>

namespace cloud
{
namespace
{
// Apple's subtype bits of a photo (those of PhotoKit's media subtypes; see PROTOCOL.md).
constexpr qint64 kSubtypePanorama = 1;
constexpr qint64 kSubtypeScreenshot = 4;

QList<ICloudPhotoResource> readResources(const CloudKitRecord &record)
{
    QList<ICloudPhotoResource> list;
    for (const QString &strKind : ICloudPhotoRecords::resourceKinds()) {
        const QString strField = QStringLiteral("res%1Res").arg(strKind);
        if (!record.hasField(strField) || record.isNull(strField))
            continue;
        ICloudPhotoResource res;
        res.strKind = strKind;
        res.strRecordName = record.recordName();
        res.strField = strField;
        bool bOk = false;
        const CloudKitRecord::Asset asset = record.asset(strField, &bOk);
        if (bOk) {
            res.strDownloadUrl = asset.strDownloadUrl;
            res.strChecksum = asset.strFileChecksum;
            res.nSize = asset.nSize;
        }
        res.strUti = record.string(QStringLiteral("res%1FileType").arg(strKind));
        res.nWidth = int(record.int64(QStringLiteral("res%1Width").arg(strKind)));
        res.nHeight = int(record.int64(QStringLiteral("res%1Height").arg(strKind)));
        list.append(res);
    }
    return list;
}

QJsonArray resourcesToJson(const QList<ICloudPhotoResource> &list)
{
    QJsonArray array;
    for (const ICloudPhotoResource &res : list) {
        QJsonObject json{{QStringLiteral("k"), res.strKind}};
        if (!res.strUti.isEmpty())
            json.insert(QStringLiteral("u"), res.strUti);
        if (!res.strChecksum.isEmpty())
            json.insert(QStringLiteral("c"), res.strChecksum);
        if (res.nSize >= 0)
            json.insert(QStringLiteral("z"), double(res.nSize));
        if (res.nWidth > 0)
            json.insert(QStringLiteral("w"), res.nWidth);
        if (res.nHeight > 0)
            json.insert(QStringLiteral("h"), res.nHeight);
        array.append(json);
    }
    return array;
}

QList<ICloudPhotoResource> resourcesFromJson(const QJsonValue &value, const QString &strRecordName)
{
    QList<ICloudPhotoResource> list;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject json = entry.toObject();
        ICloudPhotoResource res;
        res.strKind = json.value(QLatin1String("k")).toString();
        if (res.strKind.isEmpty())
            continue;
        res.strRecordName = strRecordName;
        res.strField = QStringLiteral("res%1Res").arg(res.strKind);
        res.strUti = json.value(QLatin1String("u")).toString();
        res.strChecksum = json.value(QLatin1String("c")).toString();
        res.nSize = qint64(json.value(QLatin1String("z")).toDouble(-1));
        res.nWidth = json.value(QLatin1String("w")).toInt();
        res.nHeight = json.value(QLatin1String("h")).toInt();
        list.append(res);
    }
    return list;
}

void putDate(QJsonObject *pJson, const QString &strKey, const QDateTime &dt)
{
    if (dt.isValid())
        pJson->insert(strKey, double(dt.toMSecsSinceEpoch()));
}

QDateTime takeDate(const QJsonObject &json, const QString &strKey)
{
    const QJsonValue value = json.value(strKey);
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC)
                            : QDateTime();
}

QDateTime timestampOf(const CloudKitRecord &record, const QString &strField)
{
    bool bOk = false;
    const QDateTime dt = record.timestamp(strField, &bOk);
    return bOk ? dt : QDateTime();
}

bool flagOf(const CloudKitRecord &record, const QString &strField)
{
    bool bOk = false;
    return record.int64(strField, &bOk) == 1 && bOk;
}

/** JPEG renditions of @p list for a thumbnail, smallest first. */
QList<ICloudPhotoResource> renditionsOf(const QList<ICloudPhotoResource> &list)
{
    static const QStringList s_listKinds{QStringLiteral("JPEGThumb"), QStringLiteral("JPEGMed"),
                                         QStringLiteral("JPEGLarge")};
    QList<ICloudPhotoResource> listRenditions;
    for (const QString &strKind : s_listKinds) {
        for (const ICloudPhotoResource &res : list) {
            if (res.strKind == strKind)
                listRenditions.append(res);
        }
    }
    // By pixels where the record gives them; the kinds' own order otherwise.
    std::stable_sort(listRenditions.begin(), listRenditions.end(),
                     [](const ICloudPhotoResource &a, const ICloudPhotoResource &b) {
                         const qint64 nA = qint64(a.nWidth) * a.nHeight;
                         const qint64 nB = qint64(b.nWidth) * b.nHeight;
                         return nA > 0 && nB > 0 && nA < nB;
                     });
    return listRenditions;
}
} // namespace

const QStringList &ICloudPhotoRecords::resourceKinds()
{
    static const QStringList s_list{
        QStringLiteral("Original"),         QStringLiteral("OriginalAlt"),
        QStringLiteral("OriginalVidCompl"), QStringLiteral("JPEGFull"),
        QStringLiteral("JPEGLarge"),        QStringLiteral("JPEGMed"),
        QStringLiteral("JPEGThumb"),        QStringLiteral("VidFull"),
        QStringLiteral("VidMed"),           QStringLiteral("VidSmall")};
    return s_list;
}

ICloudPhotoResource ICloudPhotoRecords::resource(const QList<ICloudPhotoResource> &list,
                                                 const QString &strKind)
{
    for (const ICloudPhotoResource &res : list) {
        if (res.strKind == strKind)
            return res;
    }
    return ICloudPhotoResource();
}

bool ICloudPhotoRecords::readMaster(const CloudKitRecord &record, Master *pMaster)
{
    if (record.recordType() != QLatin1String("CPLMaster"))
        return false;
    *pMaster = Master();
    pMaster->strRecordName = record.recordName();
    pMaster->strItemType = record.string(QStringLiteral("itemType"));
    pMaster->listResources = readResources(record);
    const QString strName = ICloudPhotoNames::decodeField(
        record, QStringLiteral("filenameEnc"), &pMaster->eNameStatus, &pMaster->strNameProblem);
    if (pMaster->eNameStatus == ICloudPhotoNames::Decoded)
        pMaster->strFileName = ICloudPhotoNames::safe(strName, QString());
    if (pMaster->strFileName.isEmpty() && pMaster->eNameStatus == ICloudPhotoNames::Decoded) {
        pMaster->eNameStatus = ICloudPhotoNames::Undecodable;
        pMaster->strNameProblem = QStringLiteral("filenameEnc holds no usable name");
    }
    return true;
}

bool ICloudPhotoRecords::readAsset(const CloudKitRecord &record, Asset *pAsset)
{
    if (record.recordType() != QLatin1String("CPLAsset"))
        return false;
    *pAsset = Asset();
    pAsset->strRecordName = record.recordName();
    pAsset->strMasterName = record.reference(QStringLiteral("masterRef"));
    pAsset->dtAsset = timestampOf(record, QStringLiteral("assetDate"));
    pAsset->dtAdded = timestampOf(record, QStringLiteral("addedDate"));
    pAsset->dtExpunged = timestampOf(record, QStringLiteral("dateExpunged"));
    pAsset->bHidden = flagOf(record, QStringLiteral("isHidden"));
    pAsset->bFavorite = flagOf(record, QStringLiteral("isFavorite"));
    pAsset->bDeleted = flagOf(record, QStringLiteral("isDeleted"));
    pAsset->bEdited = record.hasField(QStringLiteral("adjustmentType")) &&
                      !record.isNull(QStringLiteral("adjustmentType"));
    bool bOk = false;
    const qint64 nSubtype = record.int64(QStringLiteral("assetSubtype"), &bOk);
    pAsset->nSubtype = bOk ? nSubtype : 0;
    pAsset->bBurst = !record.string(QStringLiteral("burstId")).isEmpty();
    pAsset->listResources = readResources(record);
    return true;
}

QJsonObject ICloudPhotoRecords::toJson(const Master &master)
{
    QJsonObject json{{QStringLiteral("n"), master.strRecordName},
                     {QStringLiteral("s"), int(master.eNameStatus)},
                     {QStringLiteral("r"), resourcesToJson(master.listResources)}};
    if (!master.strFileName.isEmpty())
        json.insert(QStringLiteral("f"), master.strFileName);
    if (!master.strNameProblem.isEmpty())
        json.insert(QStringLiteral("p"), master.strNameProblem);
    if (!master.strItemType.isEmpty())
        json.insert(QStringLiteral("t"), master.strItemType);
    return json;
}

QJsonObject ICloudPhotoRecords::toJson(const Asset &asset)
{
    QJsonObject json{{QStringLiteral("n"), asset.strRecordName},
                     {QStringLiteral("m"), asset.strMasterName}};
    putDate(&json, QStringLiteral("d"), asset.dtAsset);
    putDate(&json, QStringLiteral("a"), asset.dtAdded);
    putDate(&json, QStringLiteral("e"), asset.dtExpunged);
    if (asset.bHidden)
        json.insert(QStringLiteral("h"), true);
    if (asset.bFavorite)
        json.insert(QStringLiteral("v"), true);
    if (asset.bDeleted)
        json.insert(QStringLiteral("x"), true);
    if (asset.bEdited)
        json.insert(QStringLiteral("j"), true);
    if (asset.nSubtype)
        json.insert(QStringLiteral("st"), double(asset.nSubtype));
    if (asset.bBurst)
        json.insert(QStringLiteral("b"), true);
    if (!asset.listResources.isEmpty())
        json.insert(QStringLiteral("r"), resourcesToJson(asset.listResources));
    return json;
}

bool ICloudPhotoRecords::fromJson(const QJsonObject &json, Master *pMaster)
{
    *pMaster = Master();
    pMaster->strRecordName = json.value(QLatin1String("n")).toString();
    if (pMaster->strRecordName.isEmpty())
        return false;
    pMaster->strFileName = json.value(QLatin1String("f")).toString();
    const int nStatus = json.value(QLatin1String("s")).toInt(int(ICloudPhotoNames::Absent));
    pMaster->eNameStatus = nStatus == ICloudPhotoNames::Decoded ? ICloudPhotoNames::Decoded
                           : nStatus == ICloudPhotoNames::Undecodable
                               ? ICloudPhotoNames::Undecodable
                               : ICloudPhotoNames::Absent;
    pMaster->strNameProblem = json.value(QLatin1String("p")).toString();
    pMaster->strItemType = json.value(QLatin1String("t")).toString();
    pMaster->listResources =
        resourcesFromJson(json.value(QLatin1String("r")), pMaster->strRecordName);
    return true;
}

bool ICloudPhotoRecords::fromJson(const QJsonObject &json, Asset *pAsset)
{
    *pAsset = Asset();
    pAsset->strRecordName = json.value(QLatin1String("n")).toString();
    if (pAsset->strRecordName.isEmpty())
        return false;
    pAsset->strMasterName = json.value(QLatin1String("m")).toString();
    pAsset->dtAsset = takeDate(json, QStringLiteral("d"));
    pAsset->dtAdded = takeDate(json, QStringLiteral("a"));
    pAsset->dtExpunged = takeDate(json, QStringLiteral("e"));
    pAsset->bHidden = json.value(QLatin1String("h")).toBool();
    pAsset->bFavorite = json.value(QLatin1String("v")).toBool();
    pAsset->bDeleted = json.value(QLatin1String("x")).toBool();
    pAsset->bEdited = json.value(QLatin1String("j")).toBool();
    pAsset->nSubtype = qint64(json.value(QLatin1String("st")).toDouble());
    pAsset->bBurst = json.value(QLatin1String("b")).toBool();
    pAsset->listResources =
        resourcesFromJson(json.value(QLatin1String("r")), pAsset->strRecordName);
    return true;
}

QString ICloudPhotoRecords::contentRef(const QString &strZone, const QString &strRecordName,
                                       const QString &strField)
{
    return QStringLiteral("icloud-photo:%1/%2/%3").arg(strZone, strRecordName, strField);
}

std::vector<ICloudPhotoRecords::Item>
ICloudPhotoRecords::makeItems(const Asset &asset, const Master *pMaster, const QJsonObject &zoneId,
                              QStringList *pProblems, QStringList *pNotices)
{
    const QString strZone = zoneId.value(QLatin1String("zoneName")).toString();
    const QList<ICloudPhotoResource> listMasterRes =
        pMaster ? pMaster->listResources : QList<ICloudPhotoResource>();
    const ICloudPhotoResource original = resource(listMasterRes, QStringLiteral("Original"));
    const QString strUti = !original.strUti.isEmpty() ? original.strUti
                           : pMaster                  ? pMaster->strItemType
                                                      : QString();
    QString strName;
    if (!pMaster)
        strName = ICloudPhotoNames::madeName(asset.strRecordName, QString());
    else if (pMaster->eNameStatus == ICloudPhotoNames::Decoded)
        strName = pMaster->strFileName;
    else
        strName = ICloudPhotoNames::madeName(pMaster->strRecordName, strUti);
    const QString strWho =
        QStringLiteral("%1 (iCloud Photos %2/%3)").arg(strName, strZone, asset.strRecordName);
    if (pMaster && pMaster->eNameStatus == ICloudPhotoNames::Undecodable)
        pNotices->append(QStringLiteral("%1: %2; the name was made from its record")
                             .arg(strWho, pMaster->strNameProblem));

    const auto makeOne = [&](const QString &strFileName, const ICloudPhotoResource &res,
                             const QString &strKind,
                             const QList<ICloudPhotoResource> &listRenditions) {
        Item item;
        item.pAsset = std::make_unique<PhotoAsset>();
        PhotoAsset *pPhoto = item.pAsset.get();
        pPhoto->setFileName(strFileName);
        if (asset.dtAsset.isValid()) {
            pPhoto->setDtCreat(asset.dtAsset);
            pPhoto->setDateSource(PhotoAsset::DateFromDetails);
        } else if (asset.dtAdded.isValid()) {
            pPhoto->setDtCreat(asset.dtAdded);
            pPhoto->setDateSource(PhotoAsset::DateFromImport);
        } else {
            pPhoto->setDateSource(PhotoAsset::DateUnknown);
        }
        pPhoto->setHidden(asset.bHidden);
        pPhoto->setFavorite(asset.bFavorite);
        pPhoto->setMediaKind(strKind);
        if (asset.bDeleted && asset.dtExpunged.isValid())
            pPhoto->setExpungeDate(asset.dtExpunged);
        pPhoto->setFileSize(res.nSize > 0 ? res.nSize : 0);
        if (!res.strField.isEmpty())
            pPhoto->setContentRef(contentRef(strZone, res.strRecordName, res.strField));
        pPhoto->setSourceName(QStringLiteral("iCloud Photos/%1/%2").arg(strZone, strFileName));
        item.file.pAsset = pPhoto;
        item.file.jsonZoneId = zoneId;
        item.file.original = res;
        item.file.listRenditions = listRenditions;
        item.file.bDeleted = asset.bDeleted;
        return item;
    };

    std::vector<Item> vecItems;
    const QList<ICloudPhotoResource> listRenditions = renditionsOf(listMasterRes);
    if (!pMaster) {
        pProblems->append(QStringLiteral("%1: its master record %2 is missing; the photo is "
                                         "listed without its file")
                              .arg(strWho, asset.strMasterName));
        vecItems.push_back(makeOne(strName, ICloudPhotoResource(), QString(), listRenditions));
        return vecItems;
    }

    const ICloudPhotoResource vidCompl =
        resource(listMasterRes, QStringLiteral("OriginalVidCompl"));
    const ICloudPhotoResource alt = resource(listMasterRes, QStringLiteral("OriginalAlt"));
    const bool bLive = !vidCompl.strKind.isEmpty();
    const bool bMovie = ICloudPhotoNames::isMovieType(strUti);
    QString strKind;
    if (bMovie)
        strKind = QStringLiteral("video");
    else if (bLive)
        strKind = QStringLiteral("live-photo");
    else if (ICloudPhotoNames::isRawType(strUti))
        strKind = QStringLiteral("raw");
    else if (asset.bBurst)
        strKind = QStringLiteral("burst");
    else if (asset.nSubtype & kSubtypeScreenshot)
        strKind = QStringLiteral("screenshot");
    else if (asset.nSubtype & kSubtypePanorama)
        strKind = QStringLiteral("panorama");

    if (original.strKind.isEmpty())
        pProblems->append(QStringLiteral("%1: its master record %2 gives no original file; the "
                                         "photo is listed without it")
                              .arg(strWho, pMaster->strRecordName));
    vecItems.push_back(makeOne(strName, original, strKind, listRenditions));

    if (bLive)
        vecItems.push_back(makeOne(ICloudPhotoNames::livePhotoVideoName(strName), vidCompl,
                                   QStringLiteral("live-photo-video"), listRenditions));
    if (!alt.strKind.isEmpty()) {
        const QString strAltUti = alt.strUti;
        vecItems.push_back(
            makeOne(ICloudPhotoNames::altName(strName, strAltUti), alt,
                    ICloudPhotoNames::isRawType(strAltUti) ? QStringLiteral("raw") : QString(),
                    listRenditions));
    }
    if (asset.bEdited) {
        ICloudPhotoResource edit = resource(asset.listResources, QStringLiteral("JPEGFull"));
        if (edit.strKind.isEmpty())
            edit = resource(asset.listResources, QStringLiteral("VidFull"));
        if (edit.strKind.isEmpty()) {
            pProblems->append(QStringLiteral("%1: edited, but its record gives no rendered "
                                             "edit; the original is listed")
                                  .arg(strWho));
        } else {
            if (edit.strUti.isEmpty() && edit.strKind == QLatin1String("JPEGFull"))
                edit.strUti = QStringLiteral("public.jpeg");
            QList<ICloudPhotoResource> listEditRenditions = renditionsOf(asset.listResources);
            if (listEditRenditions.isEmpty())
                listEditRenditions = listRenditions;
            vecItems.push_back(makeOne(ICloudPhotoNames::editedName(strName, edit.strUti), edit,
                                       QStringLiteral("edited"), listEditRenditions));
        }
    }
    return vecItems;
}
} // namespace cloud
