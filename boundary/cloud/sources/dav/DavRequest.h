#pragma once

#include <QByteArray>
#include <QUrl>

namespace cloud
{
/** One request to a DAV server: what DavClient sends. */
struct DavRequest {
    QByteArray byteMethod; // PROPFIND, REPORT, ...
    QUrl url;
    QByteArray byteBody; // XML; empty: none
    int nDepth = -1;     // the Depth header; -1: none
};
} // namespace cloud
