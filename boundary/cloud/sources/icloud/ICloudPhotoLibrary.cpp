#include "ICloudPhotoLibrary.h"

#include "AppleJson.h"
#include "CatalogFile.h"
#include "CloudKitAnswer.h"
#include "CloudKitRecord.h"
#include "ICloudPhotoNames.h"
#include "ICloudSession.h"
#include "PhotoAsset.h"
#include "PhotoService.h"
#include "SourceContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPhotoLibrary, "icloud.live")
Q_LOGGING_CATEGORY(lcPhotoNotice, "icloud.notice")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudPhotoLibrary", pszText);
}

const QString kFormat = QStringLiteral("icloud-photos-catalog/1");
const QString kAllPhotosIndex =
    QStringLiteral("CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted");
const QString kHiddenIndex = QStringLiteral("CPLAssetAndMasterHiddenByAssetDate");
const QString kDeletedIndex = QStringLiteral("CPLAssetAndMasterDeletedByExpungedDate");
const QString kAlbumIndex = QStringLiteral("CPLAlbumByPositionLive");
const QString kAlbumContentIndex = QStringLiteral("CPLContainerRelationLiveByAssetDate");
// The count ids of the three views whose sum is every asset of a zone.
const QStringList kCountIds{QStringLiteral("CPLAssetByAssetDateWithoutHiddenOrDeleted"),
                            QStringLiteral("CPLAssetHiddenByAssetDate"),
                            QStringLiteral("CPLAssetDeletedByExpungedDate")};
constexpr int kAlbumFolder = 3;
constexpr int kMaxFolderDepth = 32;

bool isPseudoFolder(const QString &strRecordName)
{
    return strRecordName == QLatin1String("----Root-Folder----") ||
           strRecordName == QLatin1String("----Project-Root-Folder----");
}

QJsonObject filter(const QString &strField, const QString &strType, const QJsonValue &value,
                   const QString &strComparator = QStringLiteral("EQUALS"))
{
    return QJsonObject{
        {QStringLiteral("fieldName"), strField},
        {QStringLiteral("comparator"), strComparator},
        {QStringLiteral("fieldValue"),
         QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}}}};
}

QString stopText()
{
    return tr("the listing of iCloud Photos was stopped");
}
} // namespace

const QString ICloudPhotoLibrary::kContainer = QStringLiteral("com.apple.photos.cloud");
const QString ICloudPhotoLibrary::kPrimaryZone = QStringLiteral("PrimarySync");

ICloudPhotoLibrary::ICloudPhotoLibrary(AppleHttp &http, const ICloudSession &session,
                                       const QString &strStateFolder, CloudKitClient::GoOn fnGoOn)
    : m_http(http), m_session(session), m_strStateFolder(strStateFolder),
      m_fnGoOn(std::move(fnGoOn)), m_client(
                                       http, session,
                                       [] {
                                           CloudKitClient::Settings settings;
                                           settings.strContainer = kContainer;
                                           // Apple's web client asks for 100 pairs a page: 200
                                           // records.
                                           settings.nResultsLimit = 200;
                                           return settings;
                                       }(),
                                       m_fnGoOn)
{
}

ICloudPhotoLibrary::~ICloudPhotoLibrary() = default;

QString ICloudPhotoLibrary::stateFile(const QString &strFolder, const QString &strAppleId,
                                      const QString &strZone)
{
    if (strFolder.isEmpty())
        return QString();
    const QByteArray byteId = QCryptographicHash::hash(strAppleId.trimmed().toLower().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    QString strSafeZone = strZone;
    for (QChar &ch : strSafeZone) {
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('-'))
            ch = QLatin1Char('_');
    }
    return QDir(strFolder).filePath(
        QStringLiteral("%1-photos-%2.jsonl").arg(QString::fromLatin1(byteId), strSafeZone));
}

bool ICloudPhotoLibrary::goOn(SourceContext *pContext) const
{
    if (pContext && pContext->stopped())
        return false;
    return !m_fnGoOn || m_fnGoOn();
}

CloudKitError ICloudPhotoLibrary::photoZones(QList<QJsonObject> *pZones)
{
    QList<QJsonObject> listAll;
    const CloudKitError error = m_client.zonesList(&listAll);
    if (error.isError())
        return error;
    pZones->clear();
    // The personal library first, then the Shared Library; other zones are not photos.
    QJsonObject primary{{QStringLiteral("zoneName"), kPrimaryZone}};
    for (const QJsonObject &zoneId : listAll) {
        if (zoneId.value(QLatin1String("zoneName")).toString() == kPrimaryZone)
            primary = zoneId;
    }
    pZones->append(primary);
    for (const QJsonObject &zoneId : listAll) {
        if (zoneId.value(QLatin1String("zoneName"))
                .toString()
                .startsWith(QLatin1String("SharedSync-")))
            pZones->append(zoneId);
    }
    return CloudKitError();
}

CloudKitError ICloudPhotoLibrary::checkIndexing(const QJsonObject &zoneId)
{
    QString strState;
    const QJsonObject query{{QStringLiteral("recordType"), QStringLiteral("CheckIndexingState")}};
    CloudKitError error =
        m_client.query(query, zoneId, QStringList(), [&strState](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords) {
                if (strState.isEmpty())
                    strState = record.string(QStringLiteral("state"));
            }
            return true;
        });
    if (error.isError())
        return error;
    if (strState != QLatin1String("FINISHED")) {
        error.eKind = CloudKitError::Other;
        error.strText =
            strState.isEmpty()
                ? tr("iCloud Photos did not say whether it has finished indexing the library")
                : tr("iCloud Photos has not finished indexing the library (its state is %1); "
                     "try again in a few minutes")
                      .arg(strState);
    }
    return error;
}

void ICloudPhotoLibrary::takeRecord(Zone *pZone, const CloudKitRecord &record)
{
    const QString strName = record.recordName();
    const QString strType = record.recordType();
    if (record.isDeleted() && strType.isEmpty()) {
        // A tombstone does not say what it was: whatever had the name is gone.
        pZone->hashMasters.remove(strName);
        pZone->hashAssets.remove(strName);
        pZone->hashAlbums.remove(strName);
        pZone->hashRelations.remove(strName);
        return;
    }
    if (strType == QLatin1String("CPLMaster")) {
        ICloudPhotoRecords::Master master;
        if (ICloudPhotoRecords::readMaster(record, &master))
            pZone->hashMasters.insert(strName, master);
    } else if (strType == QLatin1String("CPLAsset")) {
        ICloudPhotoRecords::Asset asset;
        if (ICloudPhotoRecords::readAsset(record, &asset))
            pZone->hashAssets.insert(strName, asset);
    } else if (strType == QLatin1String("CPLAlbum")) {
        Album album;
        album.strRecordName = strName;
        ICloudPhotoNames::Status eStatus = ICloudPhotoNames::Absent;
        const QString strTitle =
            ICloudPhotoNames::decodeField(record, QStringLiteral("albumNameEnc"), &eStatus);
        album.strTitle = ICloudPhotoNames::safe(
            strTitle, ICloudPhotoNames::safe(strName, QStringLiteral("album")));
        album.nType = int(record.int64(QStringLiteral("albumType")));
        album.nPosition = record.int64(QStringLiteral("position"));
        bool bOk = false;
        album.bDeleted = record.int64(QStringLiteral("isDeleted"), &bOk) == 1 && bOk;
        album.strParent = record.string(QStringLiteral("parentId"));
        if (album.strParent.isEmpty())
            album.strParent = record.reference(QStringLiteral("parentId"));
        pZone->hashAlbums.insert(strName, album);
    } else if (strType == QLatin1String("CPLContainerRelation")) {
        Relation relation;
        relation.strAlbum = record.string(QStringLiteral("containerId"));
        relation.strAsset = record.string(QStringLiteral("itemId"));
        const int nIn = strName.indexOf(QLatin1String("-IN-"));
        if (relation.strAsset.isEmpty() && nIn > 0)
            relation.strAsset = strName.left(nIn);
        if (relation.strAlbum.isEmpty() && nIn > 0)
            relation.strAlbum = strName.mid(nIn + 4);
        bool bOk = false;
        const bool bDeleted = record.int64(QStringLiteral("isDeleted"), &bOk) == 1 && bOk;
        if (bDeleted)
            pZone->hashRelations.remove(strName);
        else if (!relation.strAlbum.isEmpty() && !relation.strAsset.isEmpty())
            pZone->hashRelations.insert(strName, relation);
    }
}

CloudKitError ICloudPhotoLibrary::listIndex(Zone *pZone, const QString &strIndex,
                                            const QJsonArray &filters, SourceContext &context,
                                            QStringList *pRanked)
{
    // Apple's photo indexes are paged by rank: each request starts where the pairs counted
    // so far end, until a page brings none.
    QSet<QString> setSeen;
    qint64 nRank = 0;
    for (;;) {
        if (!goOn(&context))
            return CloudKitError{CloudKitError::Stopped, 0, {}, {}, {}, stopText()};
        QJsonArray arrayFilters{
            filter(QStringLiteral("startRank"), QStringLiteral("INT64"), double(nRank)),
            filter(QStringLiteral("direction"), QStringLiteral("STRING"),
                   QStringLiteral("ASCENDING"))};
        for (const QJsonValue &value : filters)
            arrayFilters.append(value);
        const QJsonObject query{{QStringLiteral("recordType"), strIndex},
                                {QStringLiteral("filterBy"), arrayFilters}};
        int nRanked = 0;
        int nNew = 0;
        QString strToken;
        CloudKitError error = m_client.query(
            query, pZone->jsonZoneId, QStringList(),
            [&](const CloudKitPage &page) {
                int nAssets = 0;
                for (const CloudKitRecord &record : page.listRecords) {
                    takeRecord(pZone, record);
                    QString strAsset;
                    if (record.recordType() == QLatin1String("CPLAsset")) {
                        strAsset = record.recordName();
                        ++nAssets;
                    } else if (record.recordType() == QLatin1String("CPLContainerRelation")) {
                        auto it = pZone->hashRelations.constFind(record.recordName());
                        if (it != pZone->hashRelations.constEnd())
                            strAsset = it->strAsset;
                    } else {
                        continue;
                    }
                    ++nRanked;
                    if (!strAsset.isEmpty() && !setSeen.contains(strAsset)) {
                        setSeen.insert(strAsset);
                        pRanked->append(strAsset);
                        ++nNew;
                    }
                }
                for (const CloudKitError &recordError : page.listRecordErrors)
                    context.report(SourceContext::BadData,
                                   tr("iCloud Photos: a record of %1 could not be read: %2")
                                       .arg(strIndex, recordError.strText));
                return nAssets == 0 || context.step(nAssets);
            },
            &strToken);
        if (pZone->strSyncToken.isEmpty() && !strToken.isEmpty())
            pZone->strSyncToken = strToken;
        if (error.isError())
            return error.eKind == CloudKitError::Stopped
                       ? CloudKitError{CloudKitError::Stopped, 0, {}, {}, {}, stopText()}
                       : error;
        if (nRanked == 0)
            return CloudKitError();
        if (nNew == 0) {
            // A server that ignores the rank would give the first page forever.
            error.eKind = CloudKitError::BadAnswer;
            error.strText =
                tr("%1 gave the same records again at rank %2").arg(strIndex).arg(nRank);
            return error;
        }
        nRank += nRanked;
    }
}

CloudKitError ICloudPhotoLibrary::listAlbums(Zone *pZone, SourceContext &context)
{
    QString strToken;
    CloudKitError error = m_client.query(
        QJsonObject{{QStringLiteral("recordType"), kAlbumIndex}}, pZone->jsonZoneId, QStringList(),
        [&](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords) {
                if (record.recordType() == QLatin1String("CPLAlbum"))
                    takeRecord(pZone, record);
            }
            return goOn(&context);
        },
        &strToken);
    if (error.isError())
        return error;
    QList<Album> listAlbums = pZone->hashAlbums.values();
    std::sort(listAlbums.begin(), listAlbums.end(), [](const Album &a, const Album &b) {
        return a.nPosition != b.nPosition ? a.nPosition < b.nPosition
                                          : a.strRecordName < b.strRecordName;
    });
    for (const Album &album : listAlbums) {
        if (album.nType != 0 || album.bDeleted || isPseudoFolder(album.strRecordName))
            continue;
        QStringList listAssets;
        error = listIndex(pZone, kAlbumContentIndex,
                          QJsonArray{filter(QStringLiteral("parentId"), QStringLiteral("STRING"),
                                            album.strRecordName)},
                          context, &listAssets);
        if (error.isError())
            return error;
        for (const QString &strAsset : listAssets) {
            const QString strRelation = strAsset + QStringLiteral("-IN-") + album.strRecordName;
            pZone->hashRelations.insert(strRelation, Relation{album.strRecordName, strAsset});
        }
    }
    return CloudKitError();
}

CloudKitError ICloudPhotoLibrary::listFull(Zone *pZone, SourceContext &context)
{
    const QJsonObject zoneId = pZone->jsonZoneId;
    *pZone = Zone();
    pZone->jsonZoneId = zoneId;
    QStringList listAll;
    CloudKitError error = listIndex(pZone, kAllPhotosIndex, QJsonArray(), context, &listAll);
    if (error.isError())
        return error;
    QStringList listHidden;
    error = listIndex(pZone, kHiddenIndex, QJsonArray(), context, &listHidden);
    if (error.isError())
        return error;
    QStringList listDeleted;
    error = listIndex(pZone, kDeletedIndex, QJsonArray(), context, &listDeleted);
    if (error.isError())
        return error;
    // Albums live in the personal library only.
    if (pZone->name() == kPrimaryZone) {
        error = listAlbums(pZone, context);
        if (error.isError())
            return error;
    }
    // The view that listed a photo says it is hidden or deleted, whatever the fields of a
    // record met again in an album said.
    for (const QString &strName : qAsConst(listHidden)) {
        auto it = pZone->hashAssets.find(strName);
        if (it != pZone->hashAssets.end())
            it->bHidden = true;
    }
    for (const QString &strName : qAsConst(listDeleted)) {
        auto it = pZone->hashAssets.find(strName);
        if (it != pZone->hashAssets.end())
            it->bDeleted = true;
    }
    return CloudKitError();
}

CloudKitError ICloudPhotoLibrary::listChanges(Zone *pZone, SourceContext &context)
{
    QString strLast;
    const CloudKitError error = m_client.changesZone(
        pZone->jsonZoneId, pZone->strSyncToken, QStringList(),
        [&](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords)
                takeRecord(pZone, record);
            for (const CloudKitError &recordError : page.listRecordErrors)
                context.report(SourceContext::BadData,
                               tr("iCloud Photos: a changed record could not be read: %1")
                                   .arg(recordError.strText));
            return context.step(qMax(1, page.listRecords.size()));
        },
        &strLast);
    if (!error.isError() && !strLast.isEmpty())
        pZone->strSyncToken = strLast;
    return error;
}

CloudKitError ICloudPhotoLibrary::databaseChanges(const QString &strToken, QStringList *pChanged,
                                                  QString *pNewToken)
{
    QString strAt = strToken;
    for (int nPage = 0; nPage < 1000; ++nPage) {
        QJsonObject body;
        if (!strAt.isEmpty())
            body.insert(QStringLiteral("syncToken"), strAt);
        QByteArray byteBody;
        CloudKitError error = m_client.call(QStringLiteral("changes/database"), body, &byteBody);
        if (error.isError())
            return error;
        QList<QJsonObject> listZones;
        if (!CloudKitAnswer::readZones(byteBody, &listZones, &error))
            return error;
        for (const QJsonObject &zoneId : listZones)
            pChanged->append(zoneId.value(QLatin1String("zoneName")).toString());
        const QJsonObject answer = AppleJson::object(byteBody);
        strAt = answer.value(QLatin1String("syncToken")).toString();
        *pNewToken = strAt;
        if (!answer.value(QLatin1String("moreComing")).toBool())
            return CloudKitError();
    }
    CloudKitError error;
    error.eKind = CloudKitError::TooManyPages;
    error.strText = tr("changes/database did not come to an end");
    return error;
}

CloudKitError ICloudPhotoLibrary::lookUpMissingMasters(Zone *pZone)
{
    QStringList listMissing;
    QSet<QString> setMissing;
    for (const ICloudPhotoRecords::Asset &asset : qAsConst(pZone->hashAssets)) {
        if (!asset.strMasterName.isEmpty() && !pZone->hashMasters.contains(asset.strMasterName) &&
            !setMissing.contains(asset.strMasterName)) {
            setMissing.insert(asset.strMasterName);
            listMissing.append(asset.strMasterName);
        }
    }
    if (listMissing.isEmpty())
        return CloudKitError();
    // A master the listing did not bring may still be there: one lookup asks for all of them.
    return m_client.lookup(listMissing, pZone->jsonZoneId, QStringList(),
                           [pZone, this](const CloudKitPage &page) {
                               for (const CloudKitRecord &record : page.listRecords) {
                                   if (record.recordType() == QLatin1String("CPLMaster"))
                                       takeRecord(pZone, record);
                               }
                               return true;
                           });
}

QString ICloudPhotoLibrary::albumTitle(const Zone &zone, const Album &album) const
{
    QString strTitle = album.strTitle;
    QString strParent = album.strParent;
    for (int nDepth = 0; nDepth < kMaxFolderDepth && !strParent.isEmpty(); ++nDepth) {
        if (isPseudoFolder(strParent))
            break;
        const auto it = zone.hashAlbums.constFind(strParent);
        if (it == zone.hashAlbums.constEnd() || it->nType != kAlbumFolder)
            break;
        strTitle = it->strTitle + QLatin1Char('/') + strTitle;
        strParent = it->strParent;
    }
    return strTitle;
}

void ICloudPhotoLibrary::deliver(const QList<Zone *> &listZones, PhotoService &service,
                                 QList<ICloudPhotoFile> *pFiles, SourceContext &context,
                                 bool bWhole)
{
    auto *pAllPhotos = new PhotoAlbum;
    pAllPhotos->setTitle(QStringLiteral("All Photos"));
    auto *pDeleted = new PhotoAlbum;
    pDeleted->setTitle(QStringLiteral("Recently Deleted"));
    QList<PhotoAlbum *> listUserAlbums;
    int nWithoutLink = 0;

    for (Zone *pZone : listZones) {
        const bool bFresh = m_mapListings.value(pZone->name()) != Listing::Changes;
        QList<const ICloudPhotoRecords::Asset *> listAssets;
        listAssets.reserve(pZone->hashAssets.size());
        for (const ICloudPhotoRecords::Asset &asset : qAsConst(pZone->hashAssets))
            listAssets.append(&asset);
        std::sort(listAssets.begin(), listAssets.end(),
                  [](const ICloudPhotoRecords::Asset *a, const ICloudPhotoRecords::Asset *b) {
                      const QDateTime dtA = a->dtAsset.isValid() ? a->dtAsset : a->dtAdded;
                      const QDateTime dtB = b->dtAsset.isValid() ? b->dtAsset : b->dtAdded;
                      if (dtA != dtB)
                          return dtA < dtB;
                      return a->strRecordName < b->strRecordName;
                  });
        QHash<QString, QList<PhotoAsset *>> hashByAsset;
        QHash<QString, int> hashOrder;
        for (const ICloudPhotoRecords::Asset *pAsset : qAsConst(listAssets)) {
            const auto itMaster = pZone->hashMasters.constFind(pAsset->strMasterName);
            const ICloudPhotoRecords::Master *pMaster =
                itMaster == pZone->hashMasters.constEnd() ? nullptr : &*itMaster;
            // A stopped listing delivers only the photos whose records had all come.
            if (!bWhole && !pMaster)
                continue;
            QStringList listProblems;
            QStringList listNotices;
            std::vector<ICloudPhotoRecords::Item> vecItems = ICloudPhotoRecords::makeItems(
                *pAsset, pMaster, pZone->jsonZoneId, &listProblems, &listNotices);
            for (const QString &strProblem : qAsConst(listProblems))
                context.report(SourceContext::BadData, strProblem);
            // The file is recovered whole; only its name is not Apple's.
            for (const QString &strNotice : qAsConst(listNotices))
                qCWarning(lcPhotoNotice, "%s", qUtf8Printable(strNotice));
            hashOrder.insert(pAsset->strRecordName, hashOrder.size());
            for (ICloudPhotoRecords::Item &item : vecItems) {
                PhotoAsset *pPhoto = item.pAsset.release();
                service.appendAsset(pPhoto);
                if (bFresh && !item.file.original.strField.isEmpty() &&
                    item.file.original.strDownloadUrl.isEmpty())
                    ++nWithoutLink;
                pFiles->append(item.file);
                hashByAsset[pAsset->strRecordName].append(pPhoto);
                (pAsset->bDeleted ? pDeleted : pAllPhotos)->addPhoto(pPhoto);
            }
        }

        // The user's albums, in the library's order, each listing its photos in date order.
        // A relation may be known by Apple's record and by the listing that met it: a set.
        QHash<QString, QSet<QString>> hashContents;
        for (const Relation &relation : qAsConst(pZone->hashRelations))
            hashContents[relation.strAlbum].insert(relation.strAsset);
        QList<const Album *> listAlbums;
        for (const Album &album : qAsConst(pZone->hashAlbums)) {
            if (album.nType == 0 && !album.bDeleted && !isPseudoFolder(album.strRecordName))
                listAlbums.append(&album);
        }
        std::sort(listAlbums.begin(), listAlbums.end(), [](const Album *a, const Album *b) {
            return a->nPosition != b->nPosition ? a->nPosition < b->nPosition
                                                : a->strRecordName < b->strRecordName;
        });
        for (const Album *pAlbum : qAsConst(listAlbums)) {
            QList<QString> listMembers = hashContents.value(pAlbum->strRecordName).values();
            listMembers.erase(std::remove_if(listMembers.begin(), listMembers.end(),
                                             [&](const QString &strName) {
                                                 return !hashOrder.contains(strName);
                                             }),
                              listMembers.end());
            std::sort(listMembers.begin(), listMembers.end(),
                      [&](const QString &a, const QString &b) {
                          return hashOrder.value(a) < hashOrder.value(b);
                      });
            auto *pPhotoAlbum = new PhotoAlbum;
            pPhotoAlbum->setTitle(albumTitle(*pZone, *pAlbum));
            for (const QString &strName : qAsConst(listMembers)) {
                if (pZone->hashAssets.value(strName).bDeleted)
                    continue;
                for (PhotoAsset *pPhoto : hashByAsset.value(strName))
                    pPhotoAlbum->addPhoto(pPhoto);
            }
            listUserAlbums.append(pPhotoAlbum);
        }
    }
    // Such a file is still recovered: the download pass asks Apple for a link. Catalog files
    // never hold links, so only a fresh listing's are counted.
    if (nWithoutLink > 0)
        qCWarning(lcPhotoNotice, "%s",
                  qUtf8Printable(tr("iCloud Photos listed %1 file(s) without a download link; a "
                                    "link is asked for when each is downloaded")
                                     .arg(nWithoutLink)));
    service.appendAlbum(pAllPhotos);
    for (PhotoAlbum *pAlbum : qAsConst(listUserAlbums))
        service.appendAlbum(pAlbum);
    if (pDeleted->photos().isEmpty())
        delete pDeleted;
    else
        service.appendAlbum(pDeleted);
}

bool ICloudPhotoLibrary::fetch(PhotoService &service, QList<ICloudPhotoFile> *pFiles,
                               SourceContext &context)
{
    m_mapListings.clear();
    const auto fail = [&context](const CloudKitError &error) {
        context.report(error.eKind == CloudKitError::BadAnswer ? SourceContext::BadData
                                                               : SourceContext::IoError,
                       tr("iCloud Photos could not be listed: %1").arg(error.strText));
        return false;
    };
    QList<QJsonObject> listZoneIds;
    CloudKitError error = photoZones(&listZoneIds);
    if (error.isError())
        return fail(error);
    qint64 nTotal = 0;
    QString strWhy;
    if (!countIn(listZoneIds, &nTotal, &strWhy))
        nTotal = 0;
    if (!context.begin(qMax<qint64>(1, nTotal)))
        return false;

    // What was kept of the last run, and which zones changed since.
    std::vector<std::unique_ptr<Zone>> vecZones;
    QList<bool> listKept;
    QString strOldDbToken;
    for (const QJsonObject &zoneId : qAsConst(listZoneIds)) {
        auto pZone = std::make_unique<Zone>();
        pZone->jsonZoneId = zoneId;
        QString strDbToken;
        const QString strFile = stateFile(m_strStateFolder, m_session.strAppleId, pZone->name());
        const bool bKept = !strFile.isEmpty() && loadZone(strFile, pZone.get(), &strDbToken) &&
                           !pZone->strSyncToken.isEmpty();
        if (!bKept) {
            *pZone = Zone();
            pZone->jsonZoneId = zoneId;
        }
        if (bKept && pZone->name() == kPrimaryZone)
            strOldDbToken = strDbToken;
        listKept.append(bKept);
        vecZones.push_back(std::move(pZone));
    }
    QStringList listChanged;
    QString strDbToken;
    const CloudKitError dbError = databaseChanges(strOldDbToken, &listChanged, &strDbToken);
    if (dbError.eKind == CloudKitError::Stopped)
        return false;
    const bool bKnowChanged = !dbError.isError() && !strOldDbToken.isEmpty();

    // Apple's photo indexes answer only once the library is indexed; changes/zone needs no
    // index, so an incremental run does without the check.
    bool bIndexed = false;
    const auto listWhole = [&](Zone *pZone) {
        if (!bIndexed) {
            const CloudKitError indexError = checkIndexing(vecZones.front()->jsonZoneId);
            if (indexError.isError())
                return indexError;
            bIndexed = true;
        }
        return listFull(pZone, context);
    };
    bool bStopped = false;
    QSet<QString> listFailed;
    for (size_t n = 0; n < vecZones.size() && !bStopped; ++n) {
        Zone *pZone = vecZones[n].get();
        Listing eListing = Listing::Full;
        if (listKept[int(n)]) {
            eListing = Listing::Changes;
            if (!bKnowChanged || listChanged.contains(pZone->name()))
                error = listChanges(pZone, context);
            else
                error = CloudKitError();
            if (error.eKind == CloudKitError::BadRequest) {
                qCWarning(lcPhotoNotice, "%s",
                          qUtf8Printable(tr("iCloud Photos refused the token of the last run "
                                            "for %1 (%2); the whole library was listed again")
                                             .arg(pZone->name(), error.strText)));
                eListing = Listing::FullAfterRefusedToken;
                error = listWhole(pZone);
            }
        } else {
            error = listWhole(pZone);
        }
        m_mapListings.insert(pZone->name(), eListing);
        if (!error.isError())
            error = lookUpMissingMasters(pZone);
        if (error.eKind == CloudKitError::Stopped || context.stopped()) {
            bStopped = true;
        } else if (error.isError() && pZone->name() != kPrimaryZone) {
            // The Shared Library failing takes nothing from the personal one: it is named,
            // left out, and listed in full next time.
            context.report(SourceContext::IoError,
                           tr("The iCloud Shared Library (%1) could not be listed: %2")
                               .arg(pZone->name(), error.strText));
            const QJsonObject zoneId = pZone->jsonZoneId;
            *pZone = Zone();
            pZone->jsonZoneId = zoneId;
            listFailed.insert(pZone->name());
        } else if (error.isError()) {
            fail(error);
            QList<Zone *> listSoFar;
            for (size_t k = 0; k < n; ++k)
                listSoFar.append(vecZones[k].get());
            deliver(listSoFar, service, pFiles, context, true);
            return false;
        }
    }
    QList<Zone *> listZones;
    for (const auto &pZone : vecZones)
        listZones.append(pZone.get());
    deliver(listZones, service, pFiles, context, !bStopped);
    if (bStopped)
        return false;

    if (!m_strStateFolder.isEmpty()) {
        for (const auto &pZone : vecZones) {
            if (listFailed.contains(pZone->name()))
                continue;
            QString strSaveWhy;
            if (!saveZone(stateFile(m_strStateFolder, m_session.strAppleId, pZone->name()), *pZone,
                          dbError.isError() ? QString() : strDbToken, &strSaveWhy))
                qCWarning(lcPhotoNotice, "%s",
                          qUtf8Printable(tr("The iCloud Photos catalog could not be kept for "
                                            "the next run: %1")
                                             .arg(strSaveWhy)));
        }
    }
    context.finish();
    return true;
}

bool ICloudPhotoLibrary::count(qint64 *pAssets, QString *pWhy)
{
    *pAssets = 0;
    QList<QJsonObject> listZoneIds;
    const CloudKitError error = photoZones(&listZoneIds);
    if (error.isError()) {
        *pWhy = error.strText;
        return false;
    }
    return countIn(listZoneIds, pAssets, pWhy);
}

bool ICloudPhotoLibrary::countIn(const QList<QJsonObject> &listZoneIds, qint64 *pAssets,
                                 QString *pWhy)
{
    *pAssets = 0;
    CloudKitError error;
    bool bAny = false;
    for (const QJsonObject &zoneId : qAsConst(listZoneIds)) {
        QJsonArray arrayBatch;
        for (const QString &strId : kCountIds)
            arrayBatch.append(QJsonObject{
                {QStringLiteral("resultsLimit"), 1},
                {QStringLiteral("query"),
                 QJsonObject{
                     {QStringLiteral("recordType"), QStringLiteral("HyperionIndexCountLookup")},
                     {QStringLiteral("filterBy"),
                      QJsonArray{filter(QStringLiteral("indexCountID"),
                                        QStringLiteral("STRING_LIST"), QJsonArray{strId},
                                        QStringLiteral("IN"))}}}},
                {QStringLiteral("zoneWide"), true},
                {QStringLiteral("zoneID"), zoneId}});
        QByteArray byteBody;
        error = m_client.call(QStringLiteral("internal/records/query/batch"),
                              QJsonObject{{QStringLiteral("batch"), arrayBatch}}, &byteBody);
        if (error.isError()) {
            *pWhy = error.strText;
            return false;
        }
        const QJsonArray arrayAnswers =
            AppleJson::object(byteBody).value(QLatin1String("batch")).toArray();
        for (const QJsonValue &value : arrayAnswers) {
            const QJsonObject answer = value.toObject();
            const QJsonArray arrayRecords = answer.value(QLatin1String("records")).toArray();
            if (arrayRecords.isEmpty())
                continue;
            CloudKitRecord record;
            QString strRecordWhy;
            if (!CloudKitRecord::read(arrayRecords.first().toObject(), &record, &strRecordWhy))
                continue;
            bool bOk = false;
            const qint64 nCount = record.int64(QStringLiteral("itemCount"), &bOk);
            if (bOk && nCount >= 0) {
                *pAssets += nCount;
                bAny = true;
            }
        }
    }
    if (!bAny)
        *pWhy = tr("iCloud Photos gave no count");
    return bAny;
}

bool ICloudPhotoLibrary::loadZone(const QString &strFile, Zone *pZone, QString *pDbToken) const
{
    const auto header = [&](const QJsonObject &json) {
        if (json.value(QLatin1String("format")).toString() != kFormat ||
            json.value(QLatin1String("zone")).toObject().value(QLatin1String("zoneName")) !=
                pZone->jsonZoneId.value(QLatin1String("zoneName")))
            return false;
        pZone->strSyncToken = json.value(QLatin1String("syncToken")).toString();
        *pDbToken = json.value(QLatin1String("dbToken")).toString();
        return true;
    };
    const auto entry = [&](const QString &strKind, const QJsonValue &value) {
        if (strKind == QLatin1String("master")) {
            ICloudPhotoRecords::Master master;
            if (ICloudPhotoRecords::fromJson(value.toObject(), &master))
                pZone->hashMasters.insert(master.strRecordName, master);
        } else if (strKind == QLatin1String("asset")) {
            ICloudPhotoRecords::Asset asset;
            if (ICloudPhotoRecords::fromJson(value.toObject(), &asset))
                pZone->hashAssets.insert(asset.strRecordName, asset);
        } else if (strKind == QLatin1String("album")) {
            const QJsonObject json = value.toObject();
            Album album;
            album.strRecordName = json.value(QLatin1String("n")).toString();
            album.strTitle = json.value(QLatin1String("t")).toString();
            album.strParent = json.value(QLatin1String("p")).toString();
            album.nType = json.value(QLatin1String("y")).toInt();
            album.nPosition = qint64(json.value(QLatin1String("o")).toDouble());
            album.bDeleted = json.value(QLatin1String("x")).toBool();
            pZone->hashAlbums.insert(album.strRecordName, album);
        } else if (strKind == QLatin1String("relation")) {
            const QJsonArray array = value.toArray();
            pZone->hashRelations.insert(array.at(0).toString(),
                                        Relation{array.at(1).toString(), array.at(2).toString()});
        }
        return true;
    };
    return CatalogFile::read(strFile, header, entry);
}

bool ICloudPhotoLibrary::saveZone(const QString &strFile, const Zone &zone,
                                  const QString &strDbToken, QString *pWhy) const
{
    CatalogFile file(strFile);
    if (!file.open(QJsonObject{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("zone"), zone.jsonZoneId},
                               {QStringLiteral("syncToken"), zone.strSyncToken},
                               {QStringLiteral("dbToken"), strDbToken}},
                   pWhy))
        return false;
    for (const ICloudPhotoRecords::Master &master : zone.hashMasters)
        file.write(QStringLiteral("master"), ICloudPhotoRecords::toJson(master));
    for (const ICloudPhotoRecords::Asset &asset : zone.hashAssets)
        file.write(QStringLiteral("asset"), ICloudPhotoRecords::toJson(asset));
    for (const Album &album : zone.hashAlbums)
        file.write(QStringLiteral("album"),
                   QJsonObject{{QStringLiteral("n"), album.strRecordName},
                               {QStringLiteral("t"), album.strTitle},
                               {QStringLiteral("p"), album.strParent},
                               {QStringLiteral("y"), album.nType},
                               {QStringLiteral("o"), double(album.nPosition)},
                               {QStringLiteral("x"), album.bDeleted}});
    for (auto it = zone.hashRelations.constBegin(); it != zone.hashRelations.constEnd(); ++it)
        file.write(QStringLiteral("relation"), QJsonArray{it.key(), it->strAlbum, it->strAsset});
    return file.commit(pWhy);
}
} // namespace cloud
