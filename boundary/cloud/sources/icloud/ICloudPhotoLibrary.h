#pragma once

#include "CloudKitClient.h"
#include "ICloudPhotoFile.h"
#include "ICloudPhotoRecords.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class PhotoService;

namespace cloud
{
class AppleHttp;
class SourceContext;
struct ICloudSession;

/**
 * The iCloud photo library of a signed-in account, listed through CloudKit (container
 * com.apple.photos.cloud, private database): the personal library (zone PrimarySync) and
 * the Shared Library (any SharedSync-... zone zones/list names).
 *
 * A full listing checks that Apple has finished indexing the library, pages All Photos,
 * Hidden and Recently Deleted (asset + master pairs, by startRank), the albums and folders,
 * and each album's contents. Its result is kept, per Apple ID and zone, in a catalog file in
 * the state folder (owner-only, replaced whole), with the zone's sync token: the next run
 * asks Apple only for what changed since (changes/database, changes/zone), applies it to the
 * catalog and still delivers every item. A token Apple refuses means a full listing again,
 * named as a notice. Download links are never stored: they expire; the download pass asks
 * for fresh ones.
 *
 * What is delivered follows the folder source's conventions: "All Photos" first (every item
 * not deleted, hidden ones included and flagged), then the user albums (an album in a folder
 * titled "Folder/Album"), then "Recently Deleted". Each file once in the service's assets,
 * with one ICloudPhotoFile each; an album lists the same PhotoAsset its other albums list.
 * A photo whose master, original or name cannot be read is still delivered, named through
 * the context.
 */
class ICloudPhotoLibrary
{
public:
    /** How a zone's items were obtained in the last fetch. */
    enum class Listing { None, Full, Changes, FullAfterRefusedToken };

    /** @p http and @p session must outlive the library; @p strStateFolder holds the catalog
     *  files, one per Apple ID and zone (the cookie folder's icloud/ subfolder; empty:
     *  nothing is kept between runs). */
    ICloudPhotoLibrary(AppleHttp &http, const ICloudSession &session, const QString &strStateFolder,
                       CloudKitClient::GoOn fnGoOn);
    ~ICloudPhotoLibrary();

    /** Lists into @p service; one ICloudPhotoFile per PhotoAsset in @p pFiles. Failures and
     *  unreadable items through @p context; false when the listing could not be made (or
     *  was stopped: the whole items listed until then are delivered, nothing is kept). */
    bool fetch(PhotoService &service, QList<ICloudPhotoFile> *pFiles, SourceContext &context);

    /** Apple's own count of the library's photos and videos (All Photos, Hidden and Recently
     *  Deleted, over every zone): assets, not files. A Live Photo or a RAW+JPEG pair is one
     *  asset but gives two files, an edited photo two as well; the files could only be
     *  counted by a listing. False, with why in @p pWhy, when Apple gives no count. */
    bool count(qint64 *pAssets, QString *pWhy);

    /** The catalog file of @p strZone for @p strAppleId in @p strFolder. */
    static QString stateFile(const QString &strFolder, const QString &strAppleId,
                             const QString &strZone);
    /** How each zone was listed in the last fetch. */
    QMap<QString, Listing> listings() const { return m_mapListings; }

    static const QString kContainer;
    static const QString kPrimaryZone;

private:
    struct Album {
        QString strRecordName;
        QString strTitle;
        QString strParent; // parentId: the folder it sits in
        int nType = 0;     // 0 album, 3 folder
        qint64 nPosition = 0;
        bool bDeleted = false;
    };
    struct Relation {
        QString strAlbum;
        QString strAsset;
    };
    /** What is known of one zone: the catalog. */
    struct Zone {
        QJsonObject jsonZoneId;
        QString strSyncToken;
        QHash<QString, ICloudPhotoRecords::Master> hashMasters;
        QHash<QString, ICloudPhotoRecords::Asset> hashAssets;
        QHash<QString, Album> hashAlbums;
        QHash<QString, Relation> hashRelations; // by record name "<asset>-IN-<album>"
        QString name() const { return jsonZoneId.value(QLatin1String("zoneName")).toString(); }
    };

    ICloudPhotoLibrary(const ICloudPhotoLibrary &) = delete;
    ICloudPhotoLibrary &operator=(const ICloudPhotoLibrary &) = delete;

    bool goOn(SourceContext *pContext) const;
    CloudKitError photoZones(QList<QJsonObject> *pZones);
    CloudKitError checkIndexing(const QJsonObject &zoneId);
    bool countIn(const QList<QJsonObject> &listZoneIds, qint64 *pAssets, QString *pWhy);
    CloudKitError listFull(Zone *pZone, SourceContext &context);
    CloudKitError listIndex(Zone *pZone, const QString &strIndex, const QJsonArray &filters,
                            SourceContext &context, QStringList *pRanked);
    CloudKitError listAlbums(Zone *pZone, SourceContext &context);
    CloudKitError listChanges(Zone *pZone, SourceContext &context);
    CloudKitError databaseChanges(const QString &strToken, QStringList *pChanged,
                                  QString *pNewToken);
    CloudKitError lookUpMissingMasters(Zone *pZone);
    void takeRecord(Zone *pZone, const CloudKitRecord &record);
    QString albumTitle(const Zone &zone, const Album &album) const;
    void deliver(const QList<Zone *> &listZones, PhotoService &service,
                 QList<ICloudPhotoFile> *pFiles, SourceContext &context, bool bWhole);
    bool loadZone(const QString &strFile, Zone *pZone, QString *pDbToken) const;
    bool saveZone(const QString &strFile, const Zone &zone, const QString &strDbToken,
                  QString *pWhy) const;

    AppleHttp &m_http;
    const ICloudSession &m_session;
    QString m_strStateFolder;
    CloudKitClient::GoOn m_fnGoOn;
    CloudKitClient m_client;
    QMap<QString, Listing> m_mapListings;
};
} // namespace cloud
