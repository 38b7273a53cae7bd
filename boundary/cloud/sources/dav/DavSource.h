#pragma once

#include "AccountSource.h"
#include "DavClient.h"
#include "DavService.h"
#include "DavSignIn.h"
#include "cloud_export.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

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
 * A stop (the context's step() answering false) ends the fetch at once: the open requests
 * are aborted, what came is kept in the copies, and nothing is delivered.
 *
 * Photos and notes are not served over CardDAV or CalDAV: a fetch that asks for them says so
 * once (state 1) and leaves their services empty; the download pass has nothing to do.
 *
 * Certificates are always verified, against the system's authorities and those of
 * caFile(); the password is sent only with TLS, or to this machine.
 */
class CLOUD_EXPORT DavSource : public AccountSource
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
     * A client that signs its requests with @p byteAuthorization and trusts caFile() beside
     * the system's authorities, in the calling thread. Null with a reason in @p pError when
     * the certificate file cannot be used.
     */
    std::unique_ptr<DavClient> makeClient(const QByteArray &byteAuthorization,
                                          DavClient::GoOn fnGoOn, QString *pError) const;

    SignIn &signIn() override { return m_signIn; }
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;

private:
    QString copyFolder(DavService eService) const;

    QUrl m_urlServer;
    int m_nTimeoutMs = 60000;
    int m_nBatchSize = 100;
    DavSignIn m_signIn;
};
} // namespace cloud
