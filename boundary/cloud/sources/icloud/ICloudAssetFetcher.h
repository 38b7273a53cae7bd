#pragma once

#include <QJsonObject>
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
 * (CloudKitDownload: .part, Range resume, size check) and, where the link is missing or
 * has expired, a records/lookup of the owning record for a fresh one.
 *
 * Made and used in one worker thread, over that thread's AppleHttp.
 */
class ICloudAssetFetcher
{
public:
    using GoOn = std::function<bool()>;
    using Progress = std::function<void(qint64 nBytes)>;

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

    /** Fetches @p resource of a record in @p zoneId of @p strDatabase into @p strFile
     *  (nothing sent when the file is already whole). */
    Outcome fetch(const ICloudPhotoResource &resource, const QJsonObject &zoneId,
                  const QString &strDatabase, const QString &strFile);

    /** The container of iCloud Photos. */
    static const QString kContainer;

private:
    ICloudAssetFetcher(const ICloudAssetFetcher &) = delete;
    ICloudAssetFetcher &operator=(const ICloudAssetFetcher &) = delete;

    /** A fresh link and size of @p resource through records/lookup; false with why. */
    bool lookUp(const ICloudPhotoResource &resource, const QJsonObject &zoneId,
                const QString &strDatabase, QString *pUrl, qint64 *pSize, QString *pWhy);
    CloudKitClient &clientFor(const QString &strDatabase);

    AppleHttp &m_http;
    const ICloudSession &m_session;
    GoOn m_fnGoOn;
    Progress m_fnProgress;
    QMap<QString, std::shared_ptr<CloudKitClient>> m_mapClients; // by database
};
} // namespace cloud
