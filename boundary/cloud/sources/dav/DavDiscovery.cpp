/*
 * Finds a user's CardDAV or CalDAV collections in three PROPFIND steps sent through
 * DavClient::exchange(). The first finds the principal from current-user-principal, trying the
 * given path, the well-known address and the root; the second finds its home sets; the third lists
 * each home's address books or calendars at depth 1. discover() chains these steps and stops at
 * the first that fails, leaving the reason in *pFailure. Answers are cached by URL, depth and
 * body, so a request repeated on the same DavDiscovery, such as the root PROPFIND for the other
 * service, is answered from memory.
 */
#include "DavDiscovery.h"

#include "DavClient.h"
#include "DavMultiStatus.h"
#include "DavNames.h"
#include "DavRequestBody.h"

#include <QSet>

namespace cloud
{
namespace
{
/** True for answers after which no other address is worth trying: the server was not
 *  reached, or it refused the credentials or the account. */
bool isFinal(const DavReply &reply)
{
    return reply.isTransferError() || reply.nStatus == 401 || reply.nStatus == 403;
}

/** Fills the reason of a failed answer that has none yet. */
DavReply failed(DavReply reply, const QString &strWhat)
{
    // Only a missing reason is filled in; when there is a status, the reason adds it and the
    // answering address without user info, e.g. "<what> (HTTP 404 from <address>)".
    if (reply.strError.isEmpty())
        reply.strError = reply.nStatus > 0
                             ? QStringLiteral("%1 (HTTP %2 from %3)")
                                   .arg(strWhat)
                                   .arg(reply.nStatus)
                                   .arg(reply.url.toDisplayString(QUrl::RemoveUserInfo))
                             : strWhat;
    return reply;
}

QUrl withPath(const QUrl &url, const QString &strPath)
{
    // Replaces the path and drops query and fragment, keeping scheme, user info, host and port.
    QUrl result = url;
    result.setPath(strPath);
    result.setQuery(QString());
    result.setFragment(QString());
    return result;
}

QString lastSegment(const QUrl &url)
{
    // Uses the decoded path, so a percent-encoded name reads as text; when the path has no
    // segments, the host is used instead.
    const QStringList listSegments =
        url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return listSegments.isEmpty() ? url.host() : listSegments.last();
}
} // namespace

DavReply DavDiscovery::propfind(const QUrl &url, int nDepth, const QByteArray &byteBody)
{
    // The cache key joins URL, depth and body with newlines, so the same address asked for
    // different properties is sent separately.
    const QString strKey = url.toString(QUrl::FullyEncoded) + QLatin1Char('\n') +
                           QString::number(nDepth) + QLatin1Char('\n') +
                           QString::fromUtf8(byteBody);
    const auto it = m_hashAnswers.constFind(strKey);
    if (it != m_hashAnswers.cend())
        return it.value();
    DavRequest request;
    request.byteMethod = QByteArrayLiteral("PROPFIND");
    request.url = url;
    request.nDepth = nDepth;
    request.byteBody = byteBody;
    const DavReply reply = m_client.exchange(request);
    // A stop is no answer: asked again, it must be sent again.
    if (reply.eError != DavReply::Stopped)
        m_hashAnswers.insert(strKey, reply);
    return reply;
}

QString DavDiscovery::serviceName(DavService eService)
{
    return eService == DavService::CardDav ? QStringLiteral("CardDAV") : QStringLiteral("CalDAV");
}

QUrl DavDiscovery::findPrincipal(const QUrl &urlServer, DavService eService, DavReply *pFailure)
{
    QList<QUrl> listCandidates;
    // The given address is tried first only when its path goes beyond the root; otherwise it would
    // only duplicate the last candidate.
    if (!urlServer.path().isEmpty() && urlServer.path() != QLatin1String("/"))
        listCandidates.append(urlServer);
    listCandidates.append(withPath(urlServer, eService == DavService::CardDav
                                                  ? QStringLiteral("/.well-known/carddav")
                                                  : QStringLiteral("/.well-known/caldav")));
    listCandidates.append(withPath(urlServer, QStringLiteral("/")));

    const QString strPrincipal = DavNames::key(DavNames::kDav, "current-user-principal");
    DavReply last;
    QUrl urlContext; // answered as a DAV resource, without naming a principal
    // Candidates are tried in order: transport errors, 401 and 403 end the search, while other
    // non-207 or unparsable answers move on to the next candidate.
    for (const QUrl &url : qAsConst(listCandidates)) {
        last = propfind(url, 0, DavRequestBody::currentUserPrincipal());
        if (isFinal(last)) {
            *pFailure = failed(
                last, QStringLiteral("%1 at %2 failed")
                          .arg(serviceName(eService), url.toDisplayString(QUrl::RemoveUserInfo)));
            return QUrl();
        }
        if (last.nStatus != 207)
            continue;
        DavMultiStatus answer;
        QString strError;
        if (!DavMultiStatus::parse(last.byteBody, &answer, &strError))
            continue;
        for (const DavResponse &response : answer.responses()) {
            const QStringList listHrefs = response.property(strPrincipal).listHrefs;
            // The first response that names a principal wins; its href is resolved against the URL
            // that answered.
            if (!listHrefs.isEmpty())
                return last.url.resolved(QUrl(listHrefs.first()));
        }
        // Only the first candidate that answered 207 without naming a principal is kept as the
        // fallback.
        if (urlContext.isEmpty())
            urlContext = last.url;
    }
    // A server without current-user-principal: the address itself may be the principal.
    if (!urlContext.isEmpty())
        return urlContext;
    *pFailure = failed(
        last, QStringLiteral("%1 offers no %2 account")
                  .arg(urlServer.toDisplayString(QUrl::RemoveUserInfo), serviceName(eService)));
    return QUrl();
}

QList<QUrl> DavDiscovery::findHomeSets(const QUrl &urlPrincipal, DavService eService,
                                       DavReply *pFailure)
{
    const QString strHomeSet = eService == DavService::CardDav
                                   ? DavNames::key(DavNames::kCardDav, "addressbook-home-set")
                                   : DavNames::key(DavNames::kCalDav, "calendar-home-set");
    // Depth 0: the home-set properties are asked of the principal itself.
    const DavReply reply = propfind(urlPrincipal, 0, DavRequestBody::homeSets());
    const QString strWhat =
        QStringLiteral("no %1 home set at %2")
            .arg(serviceName(eService), urlPrincipal.toDisplayString(QUrl::RemoveUserInfo));
    // Any non-207 answer here, including 401, fails; unlike findPrincipal there is no other
    // address to try.
    if (reply.nStatus != 207) {
        *pFailure = failed(reply, strWhat);
        return {};
    }
    DavMultiStatus answer;
    QString strError;
    if (!DavMultiStatus::parse(reply.byteBody, &answer, &strError)) {
        DavReply bad = reply;
        bad.strError = QStringLiteral("%1: %2").arg(strWhat, strError);
        *pFailure = bad;
        return {};
    }
    QList<QUrl> listHomes;
    // Hrefs from every response are resolved and deduplicated, keeping the order the server gave
    // them.
    for (const DavResponse &response : answer.responses()) {
        for (const QString &strHref : response.property(strHomeSet).listHrefs) {
            const QUrl url = reply.url.resolved(QUrl(strHref));
            if (!listHomes.contains(url))
                listHomes.append(url);
        }
    }
    // An answer that names no home set is also a failure; discover() checks the returned empty
    // list.
    if (listHomes.isEmpty()) {
        DavReply none = reply;
        none.strError = strWhat;
        *pFailure = none;
    }
    return listHomes;
}

bool DavDiscovery::findCollections(const QUrl &urlHome, DavService eService,
                                   QList<DavCollection> *pCollections, DavReply *pFailure)
{
    // Depth 1 lists the home and the collections directly inside it.
    const DavReply reply = propfind(urlHome, 1, DavRequestBody::collections());
    const QString strWhat =
        QStringLiteral("cannot list the %1 collections at %2")
            .arg(serviceName(eService), urlHome.toDisplayString(QUrl::RemoveUserInfo));
    if (reply.nStatus != 207) {
        *pFailure = failed(reply, strWhat);
        return false;
    }
    DavMultiStatus answer;
    QString strError;
    if (!DavMultiStatus::parse(reply.byteBody, &answer, &strError)) {
        DavReply bad = reply;
        bad.strError = QStringLiteral("%1: %2").arg(strWhat, strError);
        *pFailure = bad;
        return false;
    }
    const QString strKind = eService == DavService::CardDav
                                ? DavNames::key(DavNames::kCardDav, "addressbook")
                                : DavNames::key(DavNames::kCalDav, "calendar");
    const QString strResourceType = DavNames::key(DavNames::kDav, "resourcetype");
    const QString strComponents =
        DavNames::key(DavNames::kCalDav, "supported-calendar-component-set");
    for (const DavResponse &response : answer.responses()) {
        // Only responses whose resourcetype holds the service's kind count, which leaves out the
        // home itself and plain folders.
        if (!response.property(strResourceType).setElements.contains(strKind))
            continue;
        DavCollection collection;
        collection.eService = eService;
        collection.url = reply.url.resolved(QUrl(response.href()));
        // The trailing slash makes relative member hrefs resolve below the collection rather than
        // beside it.
        if (!collection.url.path().endsWith(QLatin1Char('/')))
            collection.url.setPath(collection.url.path() + QLatin1Char('/'));
        collection.strName =
            response.property(DavNames::key(DavNames::kDav, "displayname")).strText.trimmed();
        if (collection.strName.isEmpty())
            collection.strName = lastSegment(collection.url);
        collection.bSync =
            response.property(DavNames::key(DavNames::kDav, "supported-report-set"))
                .setElements.contains(DavNames::key(DavNames::kDav, "sync-collection"));
        // Without the component set, both flags keep their default true; e.g. a set holding only
        // VTODO gives bEvents false and bTodos true.
        if (response.has(strComponents)) {
            const QStringList listComponents = response.property(strComponents).listComponents;
            collection.bEvents = listComponents.contains(QLatin1String("VEVENT"));
            collection.bTodos = listComponents.contains(QLatin1String("VTODO"));
        }
        // *pCollections is appended to and never cleared; a URL already in it, from another home
        // or an earlier call, is not added twice.
        bool bKnown = false;
        for (const DavCollection &known : qAsConst(*pCollections))
            bKnown = bKnown || known.url == collection.url;
        if (!bKnown)
            pCollections->append(collection);
    }
    return true;
}

bool DavDiscovery::discover(const QUrl &urlServer, DavService eService,
                            QList<DavCollection> *pCollections, DavReply *pFailure)
{
    // Each step writes *pFailure only when it fails, so on success the caller's value is left as
    // it was.
    const QUrl urlPrincipal = findPrincipal(urlServer, eService, pFailure);
    if (urlPrincipal.isEmpty())
        return false;
    const QList<QUrl> listHomes = findHomeSets(urlPrincipal, eService, pFailure);
    if (listHomes.isEmpty())
        return false;
    // The first home that cannot be listed ends discovery with false, though collections already
    // appended remain in *pCollections.
    for (const QUrl &urlHome : listHomes) {
        if (!findCollections(urlHome, eService, pCollections, pFailure))
            return false;
    }
    return true;
}
} // namespace cloud
