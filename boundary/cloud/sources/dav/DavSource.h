#pragma once

#include "AccountSource.h"
#include "DavClient.h"
#include "DavService.h"
#include "DavSignIn.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class contact;

namespace cloud
{
/**
 * The account source for a live account over CardDAV and CalDAV: iCloud (signed in with the
 * Apple ID and an app-specific password) or any private server. The parameter text is the
 * server's https address ("https://contacts.icloud.com", "https://dav.example.org/"); plain
 * http only to this machine. An iCloud address stands for both of iCloud's services:
 * contacts at contacts.icloud.com, calendars and reminders at caldav.icloud.com.
 *
 * A fetch finds every address book and calendar of the account (see DavDiscovery) and
 * delivers every contact of the address books, every event of the calendars, and one
 * reminder list per calendar with to-dos, titled by the calendar's name. Records are read
 * by the same vCard and iCalendar readers as an exported account's.
 *
 * Incremental: each collection has a local copy (DavLocalCopy) in the cookie folder, under
 * dav/<account>/carddav or caldav, holding every resource's body with its etag and the
 * collection's sync token. A fetch asks the server only for what changed since
 * (sync-collection where offered, else etags; bodies by multiget in batches, four requests at
 * once) and delivers every record from the updated copy. Without a cookie folder nothing is
 * kept and every fetch reads everything. A collection that cannot be read this time, or that
 * the server could not list, is delivered from its copy, with the failure reported (state 0).
 * A stop (the context's step() answering false) during the listing ends the fetch with
 * nothing delivered; once the bodies are being fetched, it aborts the open requests, keeps
 * what came in the copies and delivers every record of the copies, so that the job keeps
 * what arrived (SourceContext::setDeliversOnStop()).
 *
 * iCloud's quirks, on any server: group cards (X-ADDRESSBOOKSERVER-KIND or KIND "group") are
 * delivered marked as groups, their names given to their members; a photo a card gives as a
 * link is fetched with the account's credentials from a host of the account's address books
 * (for iCloud, any of its contacts hosts), https only, and a link elsewhere is named, not
 * followed; iCloud's placeholder to-dos in upgraded reminder lists are left out and named
 * once. Counts leave out group cards and placeholders whose bodies are at hand.
 *
 * Photos and notes are not served over CardDAV or CalDAV: a fetch leaves their services empty
 * and countRecords() counts them as RecordCount::kNotServed, which is no loss; the download
 * pass has nothing to do.
 *
 * countRecords() right after a fetch of the types asked for answers from what that fetch
 * listed, without a request: every resource each collection listed (one gone before its
 * body came still counts), told apart as events or to-dos by the body that came, else by the
 * calendar's components. Otherwise it lists every collection as a fetch does (no body
 * fetched, no copy changed) and counts the resources listed; in a calendar of both events
 * and to-dos, a resource whose body the copy does not hold is told apart by a
 * calendar-query for to-dos (etags only). A service whose collections cannot all be listed
 * or told apart is not counted (-1); after a fetch that did not get that far (stopped or
 * failed), that is what countRecords() answers, without trying again.
 *
 * Certificates are always verified, against the system's authorities and those of
 * caFile(); the password is sent only with TLS, or to this machine.
 */
class DavSource : public AccountSource
{
public:
    explicit DavSource(const QUrl &urlServer);
    ~DavSource() override;

    /** The server a parameter text names: an https URL, or an http URL of this machine,
     *  without a user name or password in it. Empty with a reason in @p pError otherwise. */
    static QUrl serverOf(const QString &strParam, QString *pError);

    QUrl server() const { return m_urlServer; }
    /** Where @p eService is looked for: the server, or iCloud's host for the service. */
    QUrl serviceUrl(DavService eService) const;

    /** Longest silence of the server before a request fails (default 60 s). */
    void setTimeout(int nMs) { m_nTimeoutMs = nMs; }
    /** Resources asked for in one multiget request (default 100). */
    void setBatchSize(int nSize) { m_nBatchSize = qMax(1, nSize); }

    /**
     * A client that signs its requests with @p auth and trusts caFile() beside
     * the system's authorities, in the calling thread. Null with a reason in @p pError when
     * the certificate file cannot be used.
     */
    std::unique_ptr<DavClient> makeClient(const DavAuth &auth, DavClient::GoOn fnGoOn,
                                          QString *pError) const;

    SignIn &signIn() override { return m_signIn; }
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;
    RecordCount countRecords(const QSet<int> &setTypes) override;

private:
    QString copyFolder(DavService eService) const;
    /** Fetches the photos the cards give as links (with the account's credentials, only
     *  where photoLinkAllowed); a photo that cannot be fetched is reported, its contact kept. */
    void fetchPhotos(DavClient &client, const QList<contact *> &listContacts,
                     const QSet<QString> &setHosts, SourceContext &context) const;
    /** The counts the last fetch left, when they answer for @p setTypes now; forgets them. */
    bool takeFetchCounts(const QSet<int> &setTypes, RecordCount *pCount);

    QUrl m_urlServer;
    int m_nTimeoutMs = 60000;
    int m_nBatchSize = 100;
    DavSignIn m_signIn;
    // What the last fetch listed, for the countRecords() right after it: the types it
    // fetched, for whom, and the counts (-1 where it could not count).
    bool m_bFetchCounted = false;
    QSet<int> m_setFetchCounted;
    QString m_strFetchCountedFor;
    RecordCount m_fetchCount;
};
} // namespace cloud
