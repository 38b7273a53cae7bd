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

QString ICloudAssetFetcher::key(const ICloudPhotoResource &resource)
{
    return resource.strRecordName + QLatin1Char('\n') + resource.strField;
}

bool ICloudAssetFetcher::lookUp(const QList<ICloudPhotoResource> &listResources,
                                const QJsonObject &zoneId, const QString &strDatabase,
                                Links *pLinks, QString *pWhy)
{
    QStringList listNames;
    QStringList listFields;
    QHash<QString, QStringList> hashFieldsOf; // record -> fields asked of it
    for (const ICloudPhotoResource &resource : listResources) {
        if (!listNames.contains(resource.strRecordName))
            listNames.append(resource.strRecordName);
        if (!listFields.contains(resource.strField))
            listFields.append(resource.strField);
        hashFieldsOf[resource.strRecordName].append(resource.strField);
    }
    const CloudKitError error =
        clientFor(strDatabase).lookup(listNames, zoneId, listFields, [&](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords) {
                for (const QString &strField : hashFieldsOf.value(record.recordName())) {
                    const QString strKey = record.recordName() + QLatin1Char('\n') + strField;
                    bool bOk = false;
                    const CloudKitRecord::Asset asset = record.asset(strField, &bOk);
                    if (!bOk || asset.strDownloadUrl.isEmpty()) {
                        pLinks->hashWhy.insert(strKey, tr("the record %1 gives no link for %2")
                                                           .arg(record.recordName(), strField));
                        continue;
                    }
                    pLinks->hashLinks.insert(strKey, {asset.strDownloadUrl, asset.nSize});
                }
            }
            for (const CloudKitError &entry : page.listRecordErrors) {
                for (const QString &strField : hashFieldsOf.value(entry.strRecordName))
                    pLinks->hashWhy.insert(
                        entry.strRecordName + QLatin1Char('\n') + strField,
                        tr("the link lookup was refused: %1").arg(entry.strText));
            }
            return true;
        });
    if (error.isError()) {
        *pWhy = tr("the link lookup was refused: %1").arg(error.strText);
        return false;
    }
    return true;
}

ICloudAssetFetcher::Outcome ICloudAssetFetcher::fetch(const ICloudPhotoResource &resource,
                                                      const QString &strFile,
                                                      const Refresh &fnRefresh,
                                                      const QString &strGivenUrl, qint64 nGivenSize)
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
        if (!fnRefresh || !fnRefresh(pUrl, pSize, pWhy))
            return false;
        // The size a fresh link brings is the one the file is checked against.
        outcome.nSize = *pSize;
        return true;
    };
    QString strUrl = strGivenUrl.isEmpty() ? resource.strDownloadUrl : strGivenUrl;
    qint64 nSize = strGivenUrl.isEmpty() ? resource.nSize : nGivenSize;
    outcome.nSize = nSize;
    if (nSize < 0) {
        // Without a size, a whole file cannot be told from a cut one: the record says it.
        QString strWhy;
        if (!refresh(&strUrl, &nSize, &strWhy) || nSize < 0) {
            outcome.bStopped = m_fnGoOn && !m_fnGoOn();
            outcome.strWhy = strWhy.isEmpty() ? tr("its size is not known") : strWhy;
            return outcome;
        }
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
    const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, refresh);
    outcome.bDone = result.bDone;
    outcome.bStopped = result.bStopped;
    outcome.bBusy = result.bBusy;
    outcome.strWhy = result.strWhy;
    outcome.nTransfers = result.nTransfers;
    return outcome;
}
} // namespace cloud
