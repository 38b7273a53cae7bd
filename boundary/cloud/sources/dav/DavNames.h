#pragma once

#include <QLatin1String>
#include <QString>

namespace cloud
{
/** The XML namespaces of WebDAV, CardDAV and CalDAV, and the keys of their elements. */
namespace DavNames
{
constexpr const char *kDav = "DAV:";
constexpr const char *kCardDav = "urn:ietf:params:xml:ns:carddav";
constexpr const char *kCalDav = "urn:ietf:params:xml:ns:caldav";
constexpr const char *kCalendarServer = "http://calendarserver.org/ns/";

/** "{namespace}name": how DavProperty and DavResponse name an element. */
inline QString key(const char *pszNamespace, const char *pszName)
{
    return QLatin1Char('{') + QLatin1String(pszNamespace) + QLatin1Char('}') +
           QLatin1String(pszName);
}
} // namespace DavNames
} // namespace cloud
