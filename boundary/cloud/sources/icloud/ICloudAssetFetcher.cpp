#include "ICloudAssetFetcher.h"

#include "AppleHttp.h"
#include "CloudKitClient.h"
#include "CloudKitDownload.h"
#include "ICloudPhotoCache.h"
#include "ICloudPhotoFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudAssetFetcher", pszText);
}
} // namespace

const QString ICloudAssetFetcher::kContainer = QStringLiteral("com.apple.photos.cloud");

ICloudAssetFetcher::ICloudAssetFetcher(AppleHttp &http, const ICloudSession &session, GoOn fnGoOn,
                                       Progress fnProgress)
    : m_http(http), m_session(session), m_fnGoOn(std::move(fnGoOn)),
      m_fnProgress(std::move(fnProgress))
{
}

ICloudAssetFetcher::~ICloudAssetFetcher() = default;

CloudKitClient &ICloudAssetFetcher::clientFor(const QString &strDatabase)
{
    std::shared_ptr<CloudKitClient> &pClient = m_mapClients[strDatabase];
    if (!pClient) {
        CloudKitClient::Settings settings;
        settings.strContainer = kContainer;
        settings.strDatabase = strDatabase;
        pClient = std::make_shared<CloudKitClient>(m_http, m_session, settings, m_fnGoOn);
    }
    return *pClient;
}

bool ICloudAssetFetcher::lookUp(const ICloudPhotoResource &resource, const QJsonObject &zoneId,
                                const QString &strDatabase, QString *pUrl, qint64 *pSize,
                                QString *pWhy)
{
    bool bFound = false;
    QString strWhy;
    const CloudKitError error =
        clientFor(strDatabase)
            .lookup({resource.strRecordName}, zoneId, {resource.strField},
                    [&](const CloudKitPage &page) {
                        for (const CloudKitRecord &record : page.listRecords) {
                            if (record.recordName() != resource.strRecordName)
                                continue;
                            bool bOk = false;
                            const CloudKitRecord::Asset asset =
                                record.asset(resource.strField, &bOk);
                            if (!bOk || asset.strDownloadUrl.isEmpty()) {
                                strWhy = tr("the record %1 gives no link for %2")
                                             .arg(resource.strRecordName, resource.strField);
                                continue;
                            }
                            *pUrl = asset.strDownloadUrl;
                            *pSize = asset.nSize;
                            bFound = true;
                        }
                        for (const CloudKitError &entry : page.listRecordErrors) {
                            if (entry.strRecordName == resource.strRecordName)
                                strWhy = tr("the link lookup was refused: %1").arg(entry.strText);
                        }
                        return true;
                    });
    if (error.isError()) {
        *pWhy = tr("the link lookup was refused: %1").arg(error.strText);
        return false;
    }
    if (!bFound)
        *pWhy = strWhy.isEmpty() ? tr("the record %1 was not in the link lookup's answer")
                                       .arg(resource.strRecordName)
                                 : strWhy;
    return bFound;
}

ICloudAssetFetcher::Outcome ICloudAssetFetcher::fetch(const ICloudPhotoResource &resource,
                                                      const QJsonObject &zoneId,
                                                      const QString &strDatabase,
                                                      const QString &strFile)
{
    Outcome outcome;
    outcome.nSize = resource.nSize;
    if (ICloudPhotoCache::holds(strFile, resource.nSize)) {
        outcome.bDone = true;
        return outcome;
    }
    if (!QDir().mkpath(QFileInfo(strFile).absolutePath())) {
        outcome.strWhy = tr("the cache folder %1 cannot be made").arg(QFileInfo(strFile).path());
        return outcome;
    }
    const CloudKitDownload::Refresh refresh = [&](QString *pUrl, qint64 *pSize, QString *pWhy) {
        ++outcome.nLookups;
        return lookUp(resource, zoneId, strDatabase, pUrl, pSize, pWhy);
    };
    QString strUrl = resource.strDownloadUrl;
    qint64 nSize = resource.nSize;
    if (nSize < 0) {
        // Without a size, a whole file cannot be told from a cut one: the record says it.
        QString strWhy;
        if (!refresh(&strUrl, &nSize, &strWhy) || nSize < 0) {
            outcome.bStopped = m_fnGoOn && !m_fnGoOn();
            outcome.strWhy = strWhy.isEmpty() ? tr("its size is not known") : strWhy;
            return outcome;
        }
        outcome.nSize = nSize;
        if (ICloudPhotoCache::holds(strFile, nSize)) {
            outcome.bDone = true;
            return outcome;
        }
    }
    CloudKitDownload download(m_http, m_fnGoOn);
    download.setProgress([&](qint64 nBytes) {
        outcome.nBytes += nBytes;
        if (m_fnProgress)
            m_fnProgress(nBytes);
    });
    qint64 nFinalSize = nSize;
    // The size a fresh link brings is the one the file is checked against.
    const CloudKitDownload::Refresh refreshTracked = [&](QString *pUrl, qint64 *pSize,
                                                         QString *pWhy) {
        const bool bOk = refresh(pUrl, pSize, pWhy);
        if (bOk)
            nFinalSize = *pSize;
        return bOk;
    };
    const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, refreshTracked);
    outcome.bDone = result.bDone;
    outcome.bStopped = result.bStopped;
    outcome.bBusy = result.bBusy;
    outcome.strWhy = result.strWhy;
    outcome.nTransfers = result.nTransfers;
    outcome.nSize = nFinalSize;
    return outcome;
}
} // namespace cloud
