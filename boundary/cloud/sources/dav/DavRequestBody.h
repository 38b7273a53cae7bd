#pragma once

#include "DavService.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * The XML bodies of the requests the DAV source sends, written with QXmlStreamWriter. Also
 * used by the benchmark, so that it measures the transfer of exactly these requests.
 */
class DavRequestBody
{
public:
    /** PROPFIND for DAV:current-user-principal (RFC 5397). */
    static QByteArray currentUserPrincipal();
    /** PROPFIND for both home sets of a principal: address books and calendars. */
    static QByteArray homeSets();
    /** PROPFIND (depth 1 on a home set) for what tells the collections apart: resource type,
     *  name, reports and calendar components. Nothing that makes the server look at every
     *  resource (a sync token, a ctag): the sync-collection report tells what changed. */
    static QByteArray collections();
    /** PROPFIND (depth 1 on a collection) for the etag of every member. */
    static QByteArray etags();
    /** REPORT sync-collection (RFC 6578) from @p strSyncToken (empty: everything). */
    static QByteArray syncCollection(const QString &strSyncToken);
    /** REPORT addressbook-multiget (RFC 6352) or calendar-multiget (RFC 4791) for the
     *  resources at @p listHrefs (paths as the server gave them). */
    static QByteArray multiget(DavService eService, const QStringList &listHrefs);
    /** REPORT calendar-query (RFC 4791) for the etags of the resources that hold a
     *  @p strComponent ("VTODO"), without their bodies. */
    static QByteArray componentQuery(const QString &strComponent);
};
} // namespace cloud
