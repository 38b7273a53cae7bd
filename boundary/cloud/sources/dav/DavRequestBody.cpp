/*
 * Builds the XML request bodies as byte arrays. Every body goes through document, which declares
 * the four namespaces with fixed prefixes on the root and lets a callback write the root's
 * content. PROPFIND bodies list the wanted properties as empty elements in a DAV:prop; the REPORT
 * bodies add a token, a filter or hrefs next to that prop. The builders keep no state, so each
 * call returns a fresh document.
 */
#include "DavRequestBody.h"

#include "DavNames.h"

#include <QXmlStreamWriter>

#include <functional>

namespace cloud
{
namespace
{
// Built once from the shared constants, so these bodies and the parser name the namespaces the
// same way.
const QString kDav = QLatin1String(DavNames::kDav);
const QString kCardDav = QLatin1String(DavNames::kCardDav);
const QString kCalDav = QLatin1String(DavNames::kCalDav);
const QString kCalendarServer = QLatin1String(DavNames::kCalendarServer);

/** A document with the usual prefixes declared on its root. */
QByteArray document(const QString &strRootNamespace, const QString &strRoot,
                    const std::function<void(QXmlStreamWriter &)> &content)
{
    QByteArray byteXml;
    QXmlStreamWriter writer(&byteXml);
    writer.writeStartDocument();
    // Declared before the root's start element, so the declarations land on the root and every
    // element below is written with its short prefix instead of its own xmlns attribute.
    writer.writeNamespace(kDav, QStringLiteral("d"));
    writer.writeNamespace(kCardDav, QStringLiteral("card"));
    writer.writeNamespace(kCalDav, QStringLiteral("cal"));
    writer.writeNamespace(kCalendarServer, QStringLiteral("cs"));
    writer.writeStartElement(strRootNamespace, strRoot);
    content(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    return byteXml;
}

/** A DAV:prop element holding the given empty elements. */
void writeProp(QXmlStreamWriter &writer, const QList<QPair<QString, QString>> &listProperties)
{
    writer.writeStartElement(kDav, QStringLiteral("prop"));
    for (const auto &property : listProperties)
        writer.writeEmptyElement(property.first, property.second);
    writer.writeEndElement();
}

QByteArray propfind(const QList<QPair<QString, QString>> &listProperties)
{
    return document(kDav, QStringLiteral("propfind"),
                    [&](QXmlStreamWriter &writer) { writeProp(writer, listProperties); });
}
} // namespace

QByteArray DavRequestBody::currentUserPrincipal()
{
    return propfind(
        {{kDav, QStringLiteral("current-user-principal")}, {kDav, QStringLiteral("resourcetype")}});
}

QByteArray DavRequestBody::homeSets()
{
    return propfind({{kCardDav, QStringLiteral("addressbook-home-set")},
                     {kCalDav, QStringLiteral("calendar-home-set")}});
}

QByteArray DavRequestBody::collections()
{
    return propfind({{kDav, QStringLiteral("resourcetype")},
                     {kDav, QStringLiteral("displayname")},
                     {kDav, QStringLiteral("supported-report-set")},
                     {kCalDav, QStringLiteral("supported-calendar-component-set")}});
}

QByteArray DavRequestBody::etags()
{
    return propfind({{kDav, QStringLiteral("resourcetype")}, {kDav, QStringLiteral("getetag")}});
}

QByteArray DavRequestBody::syncCollection(const QString &strSyncToken)
{
    return document(kDav, QStringLiteral("sync-collection"), [&](QXmlStreamWriter &writer) {
        // With an empty token the element is written empty, which RFC 6578 reads as a first sync
        // of every member. Sync-level 1 keeps the report to the collection's direct members.
        writer.writeTextElement(kDav, QStringLiteral("sync-token"), strSyncToken);
        writer.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
        writeProp(writer, {{kDav, QStringLiteral("getetag")}});
    });
}

QByteArray DavRequestBody::componentQuery(const QString &strComponent)
{
    return document(kCalDav, QStringLiteral("calendar-query"), [&](QXmlStreamWriter &writer) {
        writeProp(writer, {{kDav, QStringLiteral("getetag")}});
        writer.writeStartElement(kCalDav, QStringLiteral("filter"));
        writer.writeStartElement(kCalDav, QStringLiteral("comp-filter"));
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("VCALENDAR"));
        // The attribute written next goes on this empty element. Inside cal:filter this gives
        // <cal:comp-filter name="VCALENDAR"><cal:comp-filter name="VTODO"/></cal:comp-filter>. The
        // two end calls close the outer comp-filter and the filter, and document closes the root.
        writer.writeEmptyElement(kCalDav, QStringLiteral("comp-filter"));
        writer.writeAttribute(QStringLiteral("name"), strComponent);
        writer.writeEndElement();
        writer.writeEndElement();
    });
}

QByteArray DavRequestBody::multiget(DavService eService, const QStringList &listHrefs)
{
    const bool bCards = eService == DavService::CardDav;
    // The service picks the namespace and the names of both the root and the data property; the
    // two variants differ only in these.
    const QString strNamespace = bCards ? kCardDav : kCalDav;
    return document(
        strNamespace,
        bCards ? QStringLiteral("addressbook-multiget") : QStringLiteral("calendar-multiget"),
        [&](QXmlStreamWriter &writer) {
            writeProp(writer, {{kDav, QStringLiteral("getetag")},
                               {strNamespace, bCards ? QStringLiteral("address-data")
                                                     : QStringLiteral("calendar-data")}});
            // Hrefs go in as element text, so the writer escapes characters such as & and <, and
            // the server reads each path back unchanged.
            for (const QString &strHref : listHrefs)
                writer.writeTextElement(kDav, QStringLiteral("href"), strHref);
        });
}
} // namespace cloud
