#pragma once

#include <QString>
#include <QUrl>

namespace cloud
{
/**
 * Where requests meant for Apple's hosts go. Normally to the hosts themselves; with the
 * environment variable ICLOUD_RECOVER_SERVICE_ROOT set to a loopback address
 * ("https://127.0.0.1:8443"), every request for https://<apple host><path>?<query> goes to
 * ROOT/<apple host><path>?<query> instead, so that a stand-in server on this machine can play
 * all of Apple's hosts at once (tests, demonstrations).
 *
 * Only a literal loopback address is taken (127.0.0.0/8 or ::1; not "localhost", whose
 * resolution is the system's to change): a root elsewhere would hand the account's
 * password and cookies to another machine.
 *
 * Apple's hosts are those under apple.com, icloud.com, icloud-content.com and
 * apple-cloudkit.com, and their .com.cn twins.
 */
class ServiceRoot
{
public:
    /** No root: map() changes nothing. */
    ServiceRoot() = default;
    /** A root from its text; an unusable one is ignored (see refusal()). */
    explicit ServiceRoot(const QString &strRoot);

    /** The root of the environment, read once per process; an unusable one is ignored
     *  with one warning naming why. */
    static const ServiceRoot &fromEnvironment();

    /** Whether requests are sent to a root rather than to Apple. */
    bool isActive() const { return !m_urlRoot.isEmpty(); }
    QUrl root() const { return m_urlRoot; }
    /** Why the root text given was not taken; empty when it was, or none was given. */
    QString refusal() const { return m_strRefusal; }

    /** Where a request for @p url goes: under the root for an Apple host, else unchanged.
     *  A URL already under ROOT/<apple host>/ stays as it is. */
    QUrl map(const QUrl &url) const;
    /** The Apple host @p url stands for, mapped or not, in lower case; for another host,
     *  that host. Cookies are kept by this host. */
    QString appleHostOf(const QUrl &url) const;

    /** Whether @p strHost is one of Apple's (see above). */
    static bool isAppleHost(const QString &strHost);

private:
    /** The Apple host of a URL under the root, and the rest of its path; false when the URL
     *  is not under the root. */
    bool splitMapped(const QUrl &url, QString *pHost, QString *pPath) const;

    QUrl m_urlRoot;
    QString m_strRootPath; // the root's own path, without a trailing slash
    QString m_strRefusal;
};
} // namespace cloud
