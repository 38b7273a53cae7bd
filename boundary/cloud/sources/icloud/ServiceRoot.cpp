#include "ServiceRoot.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcServiceRoot, "icloud.live")

namespace cloud
{
namespace
{
const char *const kVariable = "ICLOUD_RECOVER_SERVICE_ROOT";

const QStringList &appleSuffixes()
{
    static const QStringList s_listSuffixes = {QStringLiteral("apple.com"),
                                               QStringLiteral("icloud.com"),
                                               QStringLiteral("icloud-content.com"),
                                               QStringLiteral("apple-cloudkit.com"),
                                               QStringLiteral("apple.com.cn"),
                                               QStringLiteral("icloud.com.cn"),
                                               QStringLiteral("icloud-content.com.cn"),
                                               QStringLiteral("apple-cloudkit.com.cn")};
    return s_listSuffixes;
}
} // namespace

ServiceRoot::ServiceRoot(const QString &strRoot)
{
    const QString strText = strRoot.trimmed();
    if (strText.isEmpty())
        return;
    const QUrl url(strText, QUrl::StrictMode);
    const QHostAddress address(url.host());
    if (!url.isValid() || url.host().isEmpty())
        m_strRefusal = QStringLiteral("it is no address");
    else if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        m_strRefusal = QStringLiteral("it is neither https nor http");
    else if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        m_strRefusal = QStringLiteral("it holds more than a scheme, a host, a port and a path");
    else if (address.isNull() || !address.isLoopback())
        // Literal addresses only: a name is resolved by whatever the system is told.
        m_strRefusal =
            QStringLiteral("its host is not a loopback address written as one (127.0.0.0/8 or ::1; "
                           "a name such as localhost is not taken)");
    if (!m_strRefusal.isEmpty())
        return;
    m_urlRoot = url;
    m_strRootPath = url.path(QUrl::FullyEncoded);
    while (m_strRootPath.endsWith(QLatin1Char('/')))
        m_strRootPath.chop(1);
}

const ServiceRoot &ServiceRoot::fromEnvironment()
{
    static const ServiceRoot s_root = [] {
        const QString strText = qEnvironmentVariable(kVariable);
        ServiceRoot root(strText);
        if (!root.refusal().isEmpty())
            qCWarning(lcServiceRoot, "%s=%s is ignored: %s; requests go to Apple.", kVariable,
                      qUtf8Printable(strText), qUtf8Printable(root.refusal()));
        else if (root.isActive())
            qCInfo(lcServiceRoot, "Requests for Apple's hosts go to %s.",
                   qUtf8Printable(root.root().toDisplayString()));
        return root;
    }();
    return s_root;
}

bool ServiceRoot::isAppleHost(const QString &strHost)
{
    const QString strLower = strHost.toLower();
    for (const QString &strSuffix : appleSuffixes()) {
        if (strLower == strSuffix || strLower.endsWith(QLatin1Char('.') + strSuffix))
            return true;
    }
    return false;
}

bool ServiceRoot::splitMapped(const QUrl &url, QString *pHost, QString *pPath) const
{
    if (!isActive() || url.scheme() != m_urlRoot.scheme() ||
        url.host().compare(m_urlRoot.host(), Qt::CaseInsensitive) != 0 ||
        url.port(-1) != m_urlRoot.port(-1))
        return false;
    const QString strPath = url.path(QUrl::FullyEncoded);
    if (!strPath.startsWith(m_strRootPath + QLatin1Char('/')))
        return false;
    const QString strRest = strPath.mid(m_strRootPath.size() + 1);
    const int nSlash = strRest.indexOf(QLatin1Char('/'));
    const QString strHost = nSlash < 0 ? strRest : strRest.left(nSlash);
    if (!isAppleHost(strHost))
        return false;
    *pHost = strHost.toLower();
    *pPath = nSlash < 0 ? QString() : strRest.mid(nSlash);
    return true;
}

QUrl ServiceRoot::map(const QUrl &url) const
{
    if (!isActive())
        return url;
    QString strHost;
    QString strPath;
    if (splitMapped(url, &strHost, &strPath) || !isAppleHost(url.host()))
        return url;
    QUrl mapped = m_urlRoot;
    mapped.setPath(m_strRootPath + QLatin1Char('/') + url.host().toLower() +
                       url.path(QUrl::FullyEncoded),
                   QUrl::TolerantMode);
    if (url.hasQuery())
        mapped.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return mapped;
}

QString ServiceRoot::appleHostOf(const QUrl &url) const
{
    QString strHost;
    QString strPath;
    if (splitMapped(url, &strHost, &strPath))
        return strHost;
    return url.host().toLower();
}
} // namespace cloud
