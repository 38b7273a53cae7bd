#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace cloud
{
/** One property of a multistatus answer, as far as a DAV client reads properties. */
struct DavProperty {
    QString strText;            // every text below the property, in order
    QStringList listHrefs;      // the DAV:href elements below it
    QSet<QString> setElements;  // every element below it, as "{namespace}name"
    QStringList listComponents; // the name attributes of CalDAV comp elements below it
};
} // namespace cloud
