#pragma once

#include "DavCollection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloud
{
class DavClient;
class DavLocalCopy;

/**
 * Brings the local copy of one collection up to date with the server, in two steps that
 * send their requests through a DavClient and finish in its wait():
 *
 * 1. list(): what changed since the copy's sync token, by the sync-collection report
 *    (RFC 6578; following truncated answers, starting over when the server no longer knows
 *    the token); where the report is not offered, every member's etag by PROPFIND.
 *    Resources that are gone leave the copy at once.
 * 2. fetch(): the bodies of the new and changed resources by multiget, in batches. A batch
 *    the server answers with one error as a whole is asked again in halves, down to single
 *    resources, so that a resource gone since the listing costs only itself.
 *
 * The copy takes the new sync token only in commit() after both steps went through whole,
 * so that what a failed or stopped fetch missed is asked for again next time; what it did
 * fetch is kept, and not fetched again while its etag stays the same.
 */
class DavCollectionSync
{
public:
    /** Hears each answered batch: how many resources it asked for and the keys of those
     *  now in the copy. */
    using BatchListener = std::function<void(int nAsked, const QStringList &listStored)>;

    DavCollectionSync(const DavCollection &collection, DavLocalCopy &copy);

    const DavCollection &collection() const { return m_collection; }

    void list(DavClient &client);
    bool isListed() const { return m_bListed; }
    /** How many resources fetch() will ask for; known once listed. */
    int fetchCount() const { return m_listToFetch.size(); }
    /** The keys of the resources fetch() will ask for, in order. */
    QStringList toFetch() const { return m_listToFetch; }
    /** The keys of every resource the collection holds as listed: those the copy holds
     *  current and those fetch() will ask for. Known once listed, before fetch(). */
    QStringList members() const;

    void fetch(DavClient &client, int nBatchSize, BatchListener listener);

    /** Listed, and every body asked for has come. */
    bool isComplete() const;
    /** Why not, for a person; empty when nothing failed. */
    QString failure() const { return m_strFailure; }
    /** What was lost without failing the fetch, each naming its resource: one that went away
     *  between the listing and the fetch. */
    QStringList warnings() const { return m_listWarnings; }
    /** After a complete fetch: the copy takes the collection's new sync token. */
    void commit();

private:
    struct Listed {
        QString strHref;
        QString strEtag;
    };

    void sendSync(DavClient &client, const QString &strToken);
    void sendEtags(DavClient &client);
    void sendBatch(DavClient &client, const QStringList &listKeys, const BatchListener &listener);
    void finishListing();
    void fail(const QString &strWhy);
    bool isOwnHref(const QString &strKey, const QString &strHref) const;

    DavCollection m_collection;
    DavLocalCopy &m_copy;
    QString m_strOwnKey;
    QHash<QString, Listed> m_hashListed; // by key
    QSet<QString> m_setRemoved;
    QStringList m_listToFetch; // keys
    QString m_strNewToken;
    QString m_strFailure;
    QStringList m_listWarnings;
    int m_nPages = 0;
    int m_nOpenBatches = 0;
    bool m_bFull = false; // the listing names every member, not only changes
    bool m_bListed = false;
    bool m_bFetched = true; // every body asked for has come
};
} // namespace cloud
