#include "AppleCookies.h"

#include <QDateTime>

namespace cloud
{
namespace
{
bool pathMatches(const QString &strRequestPath, const QString &strCookiePath)
{
    if (strCookiePath.isEmpty() || strCookiePath == QLatin1String("/"))
        return true;
    const QString strPath = strRequestPath.isEmpty() ? QStringLiteral("/") : strRequestPath;
    if (!strPath.startsWith(strCookiePath))
        return false;
    return strPath.size() == strCookiePath.size() || strCookiePath.endsWith(QLatin1Char('/')) ||
           strPath.at(strCookiePath.size()) == QLatin1Char('/');
}

bool isExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}
} // namespace

bool AppleCookies::domainMatches(const QString &strHost, const QString &strDomain)
{
    const QString strLowerHost = strHost.toLower();
    if (!strDomain.startsWith(QLatin1Char('.')))
        return strLowerHost == strDomain.toLower(); // host-only
    const QString strBare = strDomain.mid(1).toLower();
    return strLowerHost == strBare || strLowerHost.endsWith(QLatin1Char('.') + strBare);
}

void AppleCookies::take(const QString &strAppleHost, const QList<QByteArray> &listSetCookie)
{
    const QString strHost = strAppleHost.toLower();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QByteArray &byteLine : listSetCookie) {
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(byteLine)) {
            if (cookie.name().isEmpty())
                continue;
            QString strDomain = cookie.domain().toLower();
            if (strDomain.isEmpty()) {
                strDomain = strHost;
            } else {
                // "Domain=icloud.com" and ".icloud.com" both reach the subdomains.
                if (!strDomain.startsWith(QLatin1Char('.')))
                    strDomain.prepend(QLatin1Char('.'));
                // A domain of one label ("com") or one the host is not under: refused.
                if (!strDomain.mid(1).contains(QLatin1Char('.')) ||
                    !domainMatches(strHost, strDomain))
                    continue;
            }
            cookie.setDomain(strDomain);
            if (cookie.path().isEmpty())
                cookie.setPath(QStringLiteral("/"));
            if (isExpired(cookie, now)) {
                // Apple ends a cookie by sending it expired.
                for (int i = m_listCookies.size() - 1; i >= 0; --i) {
                    if (m_listCookies.at(i).hasSameIdentifier(cookie))
                        m_listCookies.removeAt(i);
                }
                continue;
            }
            replace(cookie);
        }
    }
}

void AppleCookies::replace(const QNetworkCookie &cookie)
{
    for (int i = 0; i < m_listCookies.size(); ++i) {
        if (m_listCookies.at(i).hasSameIdentifier(cookie)) {
            m_listCookies[i] = cookie;
            return;
        }
    }
    m_listCookies.append(cookie);
}

void AppleCookies::dropExpired()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = m_listCookies.size() - 1; i >= 0; --i) {
        if (isExpired(m_listCookies.at(i), now))
            m_listCookies.removeAt(i);
    }
}

QByteArray AppleCookies::headerFor(const QString &strAppleHost, const QString &strPath,
                                   bool bSecure) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QByteArray> listPairs;
    for (const QNetworkCookie &cookie : m_listCookies) {
        if (isExpired(cookie, now) || !domainMatches(strAppleHost, cookie.domain()) ||
            !pathMatches(strPath, cookie.path()) || (cookie.isSecure() && !bSecure))
            continue;
        listPairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    }
    return listPairs.join("; ");
}

bool AppleCookies::has(const QString &strAppleHost, const QByteArray &byteName) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : m_listCookies) {
        if (cookie.name() == byteName && !isExpired(cookie, now) &&
            domainMatches(strAppleHost, cookie.domain()))
            return true;
    }
    return false;
}

QStringList AppleCookies::names() const
{
    QStringList listNames;
    for (const QNetworkCookie &cookie : m_listCookies)
        listNames.append(QString::fromUtf8(cookie.name()));
    return listNames;
}

QStringList AppleCookies::toStrings() const
{
    QStringList listCookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : m_listCookies) {
        if (!isExpired(cookie, now))
            listCookies.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    }
    return listCookies;
}

void AppleCookies::fromStrings(const QStringList &listCookies)
{
    m_listCookies.clear();
    for (const QString &strCookie : listCookies) {
        const QList<QNetworkCookie> listParsed = QNetworkCookie::parseCookies(strCookie.toUtf8());
        for (QNetworkCookie cookie : listParsed) {
            // Written with its domain; one without was not written here.
            if (cookie.name().isEmpty() || cookie.domain().isEmpty())
                continue;
            cookie.setDomain(cookie.domain().toLower());
            replace(cookie);
        }
    }
    dropExpired();
}
} // namespace cloud
