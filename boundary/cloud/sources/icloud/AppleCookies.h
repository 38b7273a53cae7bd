#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * The cookies Apple's hosts set, kept by the Apple host that set them, as a browser keeps
 * them: a cookie with Domain=.icloud.com goes to every host under icloud.com, one without a
 * Domain only back to its own host. Requests may go through a service root (ServiceRoot),
 * where every host shares one address: the jar is therefore keyed by the Apple host a request
 * stands for, never by the address it is sent to, and the network layer's own jar is not
 * used.
 *
 * Cookie values are secrets (they open the account): never logged; only names are told.
 */
class AppleCookies
{
public:
    /** Takes the Set-Cookie header lines of an answer from @p strAppleHost. A cookie whose
     *  Domain the host does not lie under is refused, as a browser would; one already
     *  expired removes the one it names. */
    void take(const QString &strAppleHost, const QList<QByteArray> &listSetCookie);
    /** The Cookie header for a request to @p strAppleHost at @p strPath ("" when none
     *  applies); @p bSecure: whether the request to Apple would go over https. */
    QByteArray headerFor(const QString &strAppleHost, const QString &strPath,
                         bool bSecure = true) const;
    /** Whether a live cookie of that name would go to @p strAppleHost. */
    bool has(const QString &strAppleHost, const QByteArray &byteName) const;

    bool isEmpty() const { return m_listCookies.isEmpty(); }
    void clear() { m_listCookies.clear(); }
    /** The names of the cookies held, for messages. */
    QStringList names() const;

    /** Each cookie as its Set-Cookie text (with its domain), to be kept in the session file;
     *  fromStrings() reads them back. A domain cookie keeps its leading dot, a host-only one
     *  has none. */
    QStringList toStrings() const;
    void fromStrings(const QStringList &listCookies);

    /** Whether a cookie of @p strDomain goes to @p strHost (see above). */
    static bool domainMatches(const QString &strHost, const QString &strDomain);

private:
    void dropExpired();
    void replace(const QNetworkCookie &cookie);

    QList<QNetworkCookie> m_listCookies;
};
} // namespace cloud
