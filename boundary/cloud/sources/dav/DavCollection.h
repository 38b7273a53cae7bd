#pragma once

#include "DavService.h"

#include <QString>
#include <QUrl>

namespace cloud
{
/** An address book or a calendar found on the server. */
struct DavCollection {
    DavService eService = DavService::CardDav;
    QUrl url;
    QString strName;     // its display name, else the last segment of its path
    bool bEvents = true; // a calendar that may hold VEVENTs
    bool bTodos = true;  // a calendar that may hold VTODOs
    bool bSync = false;  // offers the sync-collection report
};
} // namespace cloud
