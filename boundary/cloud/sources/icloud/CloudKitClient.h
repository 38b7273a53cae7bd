#pragma once

#include "CloudKitError.h"
#include "CloudKitPage.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QSemaphore;

namespace cloud
{
class AppleHttp;
struct ICloudSession;

/**
 * CloudKit's web service for one container and database of a signed-in account:
 * {ckdatabasews}/database/1/<container>/production/<private|shared>/<operation>, every
 * operation a POST of JSON (as text/plain, as Apple's web client sends it) with the
 * client's query parameters, remapEnums and getCurrentSyncToken.
 *
 * - Pages are handed to the caller's PageSink one at a time, as they come; a sink that
 *   answers false ends the paging there (Stopped).
 * - Errors Apple puts inside an HTTP 200 (per zone, per record) are errors: a zone's ends
 *   the operation, a record's is named in its page.
 * - 429 and 503 are waited out by AppleHttp (Retry-After, a few retries, a bounded total);
 *   beyond that the operation ends Busy. Nothing else is retried: Apple counts retries
 *   against the account.
 * - At most a few requests are open at once across the process (a shared semaphore, 2 by
 *   default), so that parallel categories cannot flood Apple.
 * - The caller's GoOn is asked before each request and while waiting for the semaphore;
 *   while a request is open or a busy answer is waited out, AppleHttp asks its own GoOn, so
 *   the caller gives both the same one.
 */
class CloudKitClient
{
public:
    struct Settings {
        QString strContainer;                            // e.g. com.apple.notes
        QString strDatabase = QStringLiteral("private"); // or "shared"
        int nResultsLimit = 200;                         // records per page asked for
        // changes/zone: longest run of empty pages that say moreComing, and most pages of
        // one listing, before it is taken for a server that never ends.
        int nMaxEmptyPages = 10000;
        int nMaxPages = 100000;
        // The bound on open requests; null for the process's own (2 requests).
        std::shared_ptr<QSemaphore> pGate;
    };
    using GoOn = std::function<bool()>;
    /** Gets each page; false stops the paging. */
    using PageSink = std::function<bool(const CloudKitPage &page)>;

    /** @p http and @p session must outlive the client; the session is the signed-in one. */
    CloudKitClient(AppleHttp &http, const ICloudSession &session, const Settings &settings,
                   GoOn fnGoOn = GoOn());
    ~CloudKitClient();

    /** The URL of @p strOperation; empty when the session has no CloudKit service. */
    QUrl operationUrl(const QString &strOperation) const;

    /** records/query with @p query ({recordType, filterBy, sortBy}) in @p zoneId, paged
     *  with continuationMarker to the end. @p pSyncToken gets the zone's token the answers
     *  carry. */
    CloudKitError query(const QJsonObject &query, const QJsonObject &zoneId,
                        const QStringList &listDesiredKeys, const PageSink &fnSink,
                        QString *pSyncToken = nullptr);
    /** changes/zone from @p strSyncToken (a null string: the whole history; "" means caught
     *  up), paged until moreComing is false, empty pages included. @p pLastToken gets the
     *  last token received, also when the paging ends early: every token is a point to go
     *  on from. */
    CloudKitError changesZone(const QJsonObject &zoneId, const QString &strSyncToken,
                              const QStringList &listDesiredKeys, const PageSink &fnSink,
                              QString *pLastToken);
    /** records/lookup of @p listNames, 200 a request at most; one page per request. */
    CloudKitError lookup(const QStringList &listNames, const QJsonObject &zoneId,
                         const QStringList &listDesiredKeys, const PageSink &fnSink);
    /** zones/list: each zone's zoneID. */
    CloudKitError zonesList(QList<QJsonObject> *pZones);
    /** Any other operation (changes/database, internal/records/query/batch, ...): POSTs
     *  @p body and gives the 200 answer's body in @p pBody, read by the caller. */
    CloudKitError call(const QString &strOperation, const QJsonObject &body, QByteArray *pBody);

    /** Most records names a lookup request carries. */
    static constexpr int kLookupBatch = 200;

private:
    CloudKitClient(const CloudKitClient &) = delete;
    CloudKitClient &operator=(const CloudKitClient &) = delete;

    /** POSTs @p body to @p strOperation; the 200 answer's body in @p pBody. */
    CloudKitError post(const QString &strOperation, const QJsonObject &body, QByteArray *pBody);
    bool goOn() const { return !m_fnGoOn || m_fnGoOn(); }
    static CloudKitError stopped();

    AppleHttp &m_http;
    const ICloudSession &m_session;
    Settings m_settings;
    GoOn m_fnGoOn;
};
} // namespace cloud
