#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace cloud
{
class AppleHttp;
class CloudKitClient;
struct ICloudPhotoResource;
struct ICloudSession;

/**
 * Fetches single Photos resources into files on one thread: the CDN download
 * (CloudKitDownload: .part, Range resume, size check), asking the caller for a fresh link
 * where the link is missing or has expired; and the batched records/lookup that gives fresh
 * links.
 *
 * Made and used in one worker thread, over that thread's AppleHttp.
 */
class ICloudAssetFetcher
{
public:
    using GoOn = std::function<bool()>;
    using Progress = std::function<void(qint64 nBytes)>;
    /** Gives a fresh link and size for the resource being fetched; false with why. */
    using Refresh = std::function<bool(QString *pUrl, qint64 *pSize, QString *pWhy)>;

    /** A link a lookup gave. */
    struct Link {
        QString strUrl;
        qint64 nSize = -1;
    };
    /** What one batched lookup gave: links by key(), and why for those it gave none. */
    struct Links {
        QHash<QString, Link> hashLinks;
        QHash<QString, QString> hashWhy;
    };

    struct Outcome {
        bool bDone = false;    // the file is whole on disk
        bool bStopped = false; // the caller stopped; a .part may stay for the next run
        bool bBusy = false;    // Apple stayed busy beyond the bounds
        QString strWhy;        // why not, for a person
        qint64 nSize = -1;     // the resource's size as last known
        qint64 nBytes = 0;     // bytes written
        int nTransfers = 0;    // downloads sent
        int nLookups = 0;      // records/lookup requests sent
    };

    /** @p http and @p session must outlive the fetcher. */
    ICloudAssetFetcher(AppleHttp &http, const ICloudSession &session, GoOn fnGoOn,
                       Progress fnProgress);
    ~ICloudAssetFetcher();

    /** Fetches @p resource into @p strFile (nothing sent when the file is already whole),
     *  from @p strUrl and @p nSize when given (a link looked up earlier), else as listed.
     *  Fresh links come from @p fnRefresh. */
    Outcome fetch(const ICloudPhotoResource &resource, const QString &strFile,
                  const Refresh &fnRefresh, const QString &strUrl = QString(), qint64 nSize = -1);

    /** Fresh links of @p listResources, all in @p zoneId of @p strDatabase, through
     *  records/lookup (200 records a request at most); false with why when the lookup
     *  failed as a whole. */
    bool lookUp(const QList<ICloudPhotoResource> &listResources, const QJsonObject &zoneId,
                const QString &strDatabase, Links *pLinks, QString *pWhy);
    /** The key of @p resource in Links. */
    static QString key(const ICloudPhotoResource &resource);

    /** The container of iCloud Photos. */
    static const QString kContainer;

private:
    ICloudAssetFetcher(const ICloudAssetFetcher &) = delete;
    ICloudAssetFetcher &operator=(const ICloudAssetFetcher &) = delete;

    CloudKitClient &clientFor(const QString &strDatabase);

    AppleHttp &m_http;
    const ICloudSession &m_session;
    GoOn m_fnGoOn;
    Progress m_fnProgress;
    QMap<QString, std::shared_ptr<CloudKitClient>> m_mapClients; // by database
};
} // namespace cloud
