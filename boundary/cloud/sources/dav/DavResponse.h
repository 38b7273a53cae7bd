#pragma once

#include "DavProperty.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace cloud
{
/** One response element of a multistatus answer: a resource and what was said of it. */
struct DavResponse {
    QStringList listHrefs; // as the server wrote them; usually one
    int nStatus = 0;       // the response's own status; 0 when it has property statuses instead
    QHash<QString, DavProperty> hashProperties; // those found (2xx), by "{namespace}name"

    QString href() const { return listHrefs.value(0); }
    bool has(const QString &strName) const { return hashProperties.contains(strName); }
    DavProperty property(const QString &strName) const { return hashProperties.value(strName); }
};
} // namespace cloud
