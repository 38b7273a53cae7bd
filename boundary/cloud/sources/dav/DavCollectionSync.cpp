/*
 * Keeps one collection's local copy in step with the server through two phases whose requests are
 * answered inside a DavClient's wait(). list() uses either the sync-collection report or a depth-1
 * PROPFIND of etags. Either handler fills m_hashListed with members that are present and
 * m_setRemoved with those that are gone, then calls finishListing(), which drops removed keys from
 * the copy and builds m_listToFetch. fetch() sends that list as multiget batches whose handlers
 * store bodies in the copy, split batches that fail as a whole, and count m_nOpenBatches so that
 * completeness is known when the last batch answers. Only the first failure reason is kept, and
 * commit() writes the new token only when isComplete() holds.
 */
#include "DavCollectionSync.h"

#include "DavClient.h"
#include "DavDiscovery.h"
#include "DavLocalCopy.h"
#include "DavMultiStatus.h"
#include "DavNames.h"
#include "DavRequestBody.h"

namespace cloud
{
namespace
{
// Truncated sync answers are followed this many times at most: a server that keeps
// answering "more" with the same token would otherwise be asked forever.
constexpr int kMaxSyncPages = 10000;

// Prefers the reply's own error text; otherwise it names the step and the status, e.g. strWhat
// "multiget" with status 500 gives "multiget: HTTP 500".
QString reasonOf(const DavReply &reply, const QString &strWhat)
{
    if (!reply.strError.isEmpty())
        return reply.strError;
    return QStringLiteral("%1: HTTP %2").arg(strWhat).arg(reply.nStatus);
}
} // namespace

// The collection's own key is computed once, so that isOwnHref can compare each listed key with it
// without resolving the collection URL again.
DavCollectionSync::DavCollectionSync(const DavCollection &collection, DavLocalCopy &copy)
    : m_collection(collection), m_copy(copy), m_strOwnKey(DavLocalCopy::keyOf(collection.url))
{
}

bool DavCollectionSync::isOwnHref(const QString &strKey, const QString &strHref) const
{
    // The collection itself (iCloud lists it among the changes) and anything below it that is
    // a collection are no resources of it.
    return strKey == m_strOwnKey || strHref.endsWith(QLatin1Char('/'));
}

// Keeps only the first reason, so later failures do not replace it; a non-empty m_strFailure is
// what makes isComplete() false.
void DavCollectionSync::fail(const QString &strWhy)
{
    if (m_strFailure.isEmpty())
        m_strFailure = strWhy;
}

void DavCollectionSync::list(DavClient &client)
{
    // The sync report starts from the token the copy stored last time; with an empty token it
    // lists the whole collection.
    if (m_collection.bSync)
        sendSync(client, m_copy.syncToken());
    else
        sendEtags(client);
}

void DavCollectionSync::sendSync(DavClient &client, const QString &strToken)
{
    // An empty token asks for every member, so the answer is a full listing and finishListing()
    // must treat copy keys it does not name as removed.
    if (strToken.isEmpty())
        m_bFull = true;
    DavRequest request;
    request.byteMethod = QByteArrayLiteral("REPORT");
    request.url = m_collection.url;
    // RFC 6578 requires Depth 0 for the sync-collection report.
    request.nDepth = 0;
    request.byteBody = DavRequestBody::syncCollection(strToken);
    // The handler captures this and the client by reference, so both must outlive wait(); strToken
    // is copied so that the next token can be compared with it.
    client.send(request, [this, &client, strToken](const DavReply &reply) {
        // Transport errors and 401 end the listing without any further request, unlike the other
        // non-207 answers below.
        if (reply.isTransferError() || reply.nStatus == 401) {
            fail(reasonOf(reply, QStringLiteral("sync-collection")));
            return;
        }
        if (reply.nStatus != 207) {
            const bool bTokenRefused =
                DavMultiStatus::errorConditions(reply.byteBody)
                    .contains(DavNames::key(DavNames::kDav, "valid-sync-token"));
            // A refused empty token cannot be helped by starting over, which would send the same
            // request again, so that case also falls through to the etag listing.
            if (bTokenRefused && !strToken.isEmpty()) {
                // The server forgot the token: the whole collection, as on a first fetch.
                m_hashListed.clear();
                m_setRemoved.clear();
                sendSync(client, QString());
            } else {
                // No usable sync report here after all: the etags tell the same.
                sendEtags(client);
            }
            return;
        }
        DavMultiStatus answer;
        QString strError;
        if (!DavMultiStatus::parse(reply.byteBody, &answer, &strError)) {
            fail(QStringLiteral("sync-collection: %1").arg(strError));
            return;
        }
        // Set when the collection's own entry carries 507, the status RFC 6578 uses for a result
        // that was cut short.
        bool bTruncated = false;
        const QString strEtag = DavNames::key(DavNames::kDav, "getetag");
        for (const DavResponse &response : answer.responses()) {
            const QString strHref = response.href();
            // Hrefs are resolved against the URL that actually answered, which may differ from the
            // collection URL after a redirect, and then reduced to the copy's key form.
            const QString strKey = DavLocalCopy::keyOf(reply.url.resolved(QUrl(strHref)));
            if (isOwnHref(strKey, strHref)) {
                bTruncated = bTruncated || response.nStatus == 507;
                continue;
            }
            // Only a 404 says a member is gone.
            if (response.nStatus == 404) {
                m_hashListed.remove(strKey);
                m_setRemoved.insert(strKey);
            } else {
                // A key seen again on a later page is taken off the removed set; for each key the
                // latest page wins.
                m_setRemoved.remove(strKey);
                m_hashListed.insert(strKey,
                                    {strHref, response.property(strEtag).strText.trimmed()});
            }
        }
        const QString strNext = answer.syncToken();
        // Another page is asked for only when the answer was truncated and brought a new,
        // different token. m_nPages counts follow-ups across restarts, so after 9999 of them the
        // next truncated answer is taken as final.
        if (bTruncated && !strNext.isEmpty() && strNext != strToken && ++m_nPages < kMaxSyncPages) {
            // The rest of the changes, from where this answer ended.
            sendSync(client, strNext);
            return;
        }
        // The token is only remembered here; the copy receives it in commit() after a complete
        // fetch.
        m_strNewToken = strNext;
        finishListing();
    });
}

void DavCollectionSync::sendEtags(DavClient &client)
{
    DavRequest request;
    request.byteMethod = QByteArrayLiteral("PROPFIND");
    request.url = m_collection.url;
    // Depth 1 returns the collection and its direct members, each with its etag.
    request.nDepth = 1;
    request.byteBody = DavRequestBody::etags();
    client.send(request, [this](const DavReply &reply) {
        // There is no fallback left on this path, so any non-207 answer is a failure.
        if (reply.nStatus != 207) {
            fail(reasonOf(reply, QStringLiteral("listing the etags")));
            return;
        }
        DavMultiStatus answer;
        QString strError;
        if (!DavMultiStatus::parse(reply.byteBody, &answer, &strError)) {
            fail(QStringLiteral("listing the etags: %1").arg(strError));
            return;
        }
        // An etag listing is always complete, so anything left from an earlier sync attempt is
        // dropped, and removals are derived in finishListing() from the copy's keys.
        m_hashListed.clear();
        m_setRemoved.clear();
        const QString strCollection = DavNames::key(DavNames::kDav, "collection");
        const QString strEtag = DavNames::key(DavNames::kDav, "getetag");
        const QString strType = DavNames::key(DavNames::kDav, "resourcetype");
        for (const DavResponse &response : answer.responses()) {
            const QString strHref = response.href();
            const QString strKey = DavLocalCopy::keyOf(reply.url.resolved(QUrl(strHref)));
            // Skipped: the collection itself, sub-collections (by trailing slash or by
            // resourcetype), and entries whose own status is neither 200 nor 0.
            if (isOwnHref(strKey, strHref) ||
                response.property(strType).setElements.contains(strCollection) ||
                (response.nStatus != 0 && response.nStatus != 200))
                continue;
            m_hashListed.insert(strKey, {strHref, response.property(strEtag).strText.trimmed()});
        }
        m_bFull = true;
        m_strNewToken.clear();
        finishListing();
    });
}

void DavCollectionSync::finishListing()
{
    // On a full listing, every copy key the server did not name is removed; e.g. a copy holding a,
    // b and c that is listed as a and c loses b.
    if (m_bFull) {
        for (const QString &strKey : m_copy.keys()) {
            if (!m_hashListed.contains(strKey))
                m_setRemoved.insert(strKey);
        }
    }
    // Removed keys leave the copy at once, before any fetch, so they stay gone even if the fetch
    // later fails.
    for (const QString &strKey : qAsConst(m_setRemoved))
        m_copy.remove(strKey);
    m_listToFetch.clear();
    for (auto it = m_hashListed.cbegin(); it != m_hashListed.cend(); ++it) {
        // Without an etag there is no telling whether the copy is current: fetched again.
        if (!m_copy.contains(it.key()) || it->strEtag.isEmpty() ||
            m_copy.etagOf(it.key()) != it->strEtag)
            m_listToFetch.append(it.key());
    }
    // Sorted so that batches and toFetch() follow a stable order rather than hash order.
    m_listToFetch.sort();
    m_bListed = true;
}

QStringList DavCollectionSync::members() const
{
    // Removals have already left the copy, so its keys plus the new keys give the listing; a
    // changed key is in both and counts once. E.g. copy {a, b} with a changed and c new gives a,
    // b, c.
    QStringList listKeys = m_copy.keys();
    for (const QString &strKey : m_listToFetch) {
        if (!m_copy.contains(strKey))
            listKeys.append(strKey);
    }
    return listKeys;
}

void DavCollectionSync::fetch(DavClient &client, int nBatchSize, BatchListener listener)
{
    // When there is nothing to fetch, m_bFetched keeps its value, which is true from construction.
    if (!m_bListed || m_listToFetch.isEmpty())
        return;
    m_bFetched = false;
    // A batch size below 1 is treated as 1; e.g. 7 keys at size 3 make batches of 3, 3 and 1, all
    // queued now and answered during wait().
    for (int nFrom = 0; nFrom < m_listToFetch.size(); nFrom += qMax(1, nBatchSize))
        sendBatch(client, m_listToFetch.mid(nFrom, qMax(1, nBatchSize)), listener);
}

void DavCollectionSync::sendBatch(DavClient &client, const QStringList &listKeys,
                                  const BatchListener &listener)
{
    const bool bCards = m_collection.eService == DavService::CardDav;
    QStringList listHrefs;
    for (const QString &strKey : listKeys)
        listHrefs.append(m_hashListed.value(strKey).strHref);
    DavRequest request;
    request.byteMethod = QByteArrayLiteral("REPORT");
    request.url = m_collection.url;
    request.nDepth = 1;
    request.byteBody = DavRequestBody::multiget(m_collection.eService, listHrefs);
    // Incremented before sending and decremented first thing in the handler, so it reaches zero
    // only when every batch, including split halves, has answered.
    ++m_nOpenBatches;
    client.send(request, [this, &client, listKeys, listener, bCards](const DavReply &reply) {
        --m_nOpenBatches;
        const QString strData = bCards ? DavNames::key(DavNames::kCardDav, "address-data")
                                       : DavNames::key(DavNames::kCalDav, "calendar-data");
        const QString strEtag = DavNames::key(DavNames::kDav, "getetag");
        QStringList listStored;
        DavMultiStatus answer;
        QString strError;
        // No split for transport errors, 401 or 403, which would repeat for every half, nor for
        // single-key batches. The listener is not called for a batch that is split; its halves
        // report instead.
        if (reply.nStatus != 207 && !reply.isTransferError() && reply.nStatus != 401 &&
            reply.nStatus != 403 && listKeys.size() > 1) {
            // One answer for the whole batch, typically for one resource in it that went
            // away since the listing: the halves are asked again, down to single resources,
            // so that only what fails itself is lost.
            const int nHalf = listKeys.size() / 2;
            sendBatch(client, listKeys.mid(0, nHalf), listener);
            sendBatch(client, listKeys.mid(nHalf), listener);
            return;
        }
        if (reply.nStatus == 404 || reply.nStatus == 410) {
            // A single resource that is gone from the server since it was listed.
            const QString strKey = listKeys.value(0);
            m_copy.remove(strKey);
            m_listWarnings.append(
                QStringLiteral("%1: gone from the server between its listing and its fetch "
                               "(HTTP %2)")
                    .arg(strKey.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty))
                    .arg(reply.nStatus));
        } else if (reply.nStatus != 207) {
            // A single-key batch names its resource in the reason; a larger batch can only give
            // the status.
            fail(listKeys.size() == 1 ? QStringLiteral("%1: %2").arg(
                                            listKeys.first().section(QLatin1Char('/'), -1, -1,
                                                                     QString::SectionSkipEmpty),
                                            reasonOf(reply, QStringLiteral("multiget")))
                                      : reasonOf(reply, QStringLiteral("multiget")));
        } else if (!DavMultiStatus::parse(reply.byteBody, &answer, &strError)) {
            fail(QStringLiteral("multiget: %1").arg(strError));
        } else {
            int nRemoved = 0;
            for (const DavResponse &response : answer.responses()) {
                const QString strKey =
                    DavLocalCopy::keyOf(reply.url.resolved(QUrl(response.href())));
                // Entries for keys outside this batch are ignored.
                if (!listKeys.contains(strKey))
                    continue;
                if (response.nStatus == 404) {
                    // Removed since it was listed.
                    m_copy.remove(strKey);
                    ++nRemoved;
                    continue;
                }
                // A response without the data property counts toward nMissing below.
                if (!response.has(strData))
                    continue;
                DavLocalCopy::Item item;
                item.strHref = m_hashListed.value(strKey).strHref;
                item.strEtag = response.property(strEtag).strText.trimmed();
                // Without an etag in the multiget answer, the listed one is stored, so the next
                // comparison in finishListing() matches.
                if (item.strEtag.isEmpty())
                    item.strEtag = m_hashListed.value(strKey).strEtag;
                item.byteBody = response.property(strData).strText.toUtf8();
                m_copy.put(strKey, item);
                listStored.append(strKey);
            }
            // E.g. 10 asked for, 7 stored and 2 reported with 404 leave 1 missing, which fails the
            // fetch.
            const int nMissing = listKeys.size() - listStored.size() - nRemoved;
            if (nMissing > 0)
                fail(QStringLiteral("multiget: no data for %1 of %2 resources")
                         .arg(nMissing)
                         .arg(listKeys.size()));
        }
        // The last batch to answer decides; a failure from any batch keeps m_bFetched false.
        if (m_nOpenBatches == 0 && m_strFailure.isEmpty())
            m_bFetched = true;
        if (listener)
            listener(listKeys.size(), listStored);
    });
}

bool DavCollectionSync::isComplete() const
{
    return m_bListed && m_bFetched && m_strFailure.isEmpty();
}

void DavCollectionSync::commit()
{
    if (!isComplete())
        return;
    // After an etag listing this token is empty.
    m_copy.setSyncToken(m_strNewToken);
}
} // namespace cloud
