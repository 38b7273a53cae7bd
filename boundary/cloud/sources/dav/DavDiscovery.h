#pragma once

#include "DavCollection.h"
#include "DavReply.h"
#include "DavService.h"

#include <QHash>
#include <QList>
#include <QUrl>

namespace cloud
{
class DavClient;

/**
 * Finds an account's address books and calendars the way RFC 6764, 6352 and 4791 describe:
 * the principal from DAV:current-user-principal (at the address given, its well-known URL
 * /.well-known/carddav or /.well-known/caldav, then its root), the home sets of the
 * principal, wherever they are (iCloud puts them on another host), and the collections in
 * each home set.
 *
 * Each step sends its requests through the client given and waits for them; a failure gives
 * the answer that ended the search, with a reason in its strError. Each request is sent once
 * per discovery: where both services share a principal or a home set (most servers but
 * iCloud), the second service asks nothing new of them.
 */
class DavDiscovery
{
public:
    explicit DavDiscovery(DavClient &client) : m_client(client) {}

    /** The principal of the signed-in user; empty with @p pFailure filled when none. */
    QUrl findPrincipal(const QUrl &urlServer, DavService eService, DavReply *pFailure);
    /** The home sets of @p urlPrincipal; empty with @p pFailure filled when none. */
    QList<QUrl> findHomeSets(const QUrl &urlPrincipal, DavService eService, DavReply *pFailure);
    /** The address books or calendars in @p urlHome; false with @p pFailure filled when the
     *  home set cannot be listed (an empty home set is not a failure). */
    bool findCollections(const QUrl &urlHome, DavService eService,
                         QList<DavCollection> *pCollections, DavReply *pFailure);
    /** All three steps: every collection of @p eService on the account. */
    bool discover(const QUrl &urlServer, DavService eService, QList<DavCollection> *pCollections,
                  DavReply *pFailure);

    /** "address book" or "calendar" service, for messages. */
    static QString serviceName(DavService eService);

private:
    DavReply propfind(const QUrl &url, int nDepth, const QByteArray &byteBody);

    DavClient &m_client;
    QHash<QString, DavReply> m_hashAnswers; // by URL, depth and body
};
} // namespace cloud
