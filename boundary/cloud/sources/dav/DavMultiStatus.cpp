/*
 * Parses a WebDAV multistatus body into DavResponse records, and reads DAV:error bodies, with
 * QXmlStreamReader. parse checks the root and hands each DAV:response to readResponse, which hands
 * each DAV:propstat to readPropStat, which hands each property to readProperty; the sync token is
 * taken from the top level. Elements are matched by namespace URI and local name, never by prefix.
 * They are keyed as "{namespace}name", the same form DavNames::key builds.
 */
#include "DavMultiStatus.h"

#include "DavNames.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace cloud
{
namespace
{
QString keyOf(const QXmlStreamReader &reader)
{
    return QLatin1Char('{') + reader.namespaceUri().toString() + QLatin1Char('}') +
           reader.name().toString();
}

bool isDav(const QXmlStreamReader &reader, const char *pszName)
{
    return reader.namespaceUri() == QLatin1String(DavNames::kDav) &&
           reader.name() == QLatin1String(pszName);
}

/** Reads the property the reader stands on, to its end. */
DavProperty readProperty(QXmlStreamReader &reader)
{
    DavProperty property;
    // Counts the open elements, starting with the property itself; the loop ends on the property's
    // own end element. For <d:resourcetype><d:collection/><cal:calendar/></d:resourcetype> the
    // depth goes 2, 1, 2, 1, 0, and both child keys end up in setElements.
    int nDepth = 1;
    while (nDepth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            property.setElements.insert(keyOf(reader));
            if (isDav(reader, "href")) {
                // readElementText consumes the href up to its end element, so the depth is not
                // raised for it. Its text also goes into strText untrimmed.
                const QString strHref =
                    reader.readElementText(QXmlStreamReader::IncludeChildElements);
                property.listHrefs.append(strHref.trimmed());
                property.strText += strHref;
            } else {
                if (reader.namespaceUri() == QLatin1String(DavNames::kCalDav) &&
                    reader.name() == QLatin1String("comp"))
                    property.listComponents.append(
                        reader.attributes().value(QLatin1String("name")).toString().toUpper());
                ++nDepth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --nDepth;
            break;
        case QXmlStreamReader::Characters:
            property.strText += reader.text();
            break;
        default:
            break;
        }
    }
    return property;
}

/** Reads a DAV:propstat: its properties and their status. */
void readPropStat(QXmlStreamReader &reader, DavResponse *pResponse)
{
    QHash<QString, DavProperty> hashFound;
    int nStatus = 0;
    bool bStatusSeen = false;
    while (reader.readNextStartElement()) {
        if (isDav(reader, "prop")) {
            while (reader.readNextStartElement()) {
                const QString strKey = keyOf(reader);
                // A property repeated within one prop replaces the earlier one.
                hashFound.insert(strKey, readProperty(reader));
            }
        } else if (isDav(reader, "status")) {
            nStatus = DavMultiStatus::statusOf(reader.readElementText());
            bStatusSeen = true;
        } else {
            reader.skipCurrentElement();
        }
    }
    // A missing status is read as found: some servers leave it out of a plain answer. One that
    // is there but unreadable vouches for nothing.
    if ((!bStatusSeen && nStatus == 0) || (nStatus >= 200 && nStatus < 300)) {
        // A property already taken from an earlier successful propstat of the same response is
        // replaced.
        for (auto it = hashFound.cbegin(); it != hashFound.cend(); ++it)
            pResponse->hashProperties.insert(it.key(), it.value());
    }
}

DavResponse readResponse(QXmlStreamReader &reader)
{
    DavResponse response;
    while (reader.readNextStartElement()) {
        // A response may carry several hrefs; all are kept in order.
        if (isDav(reader, "href"))
            response.listHrefs.append(reader.readElementText().trimmed());
        else if (isDav(reader, "status"))
            response.nStatus = DavMultiStatus::statusOf(reader.readElementText());
        else if (isDav(reader, "propstat"))
            readPropStat(reader, &response);
        else
            reader.skipCurrentElement();
    }
    return response;
}
} // namespace

int DavMultiStatus::statusOf(const QString &strLine)
{
    static const QRegularExpression kStatus(
        QStringLiteral("^\\s*HTTP/\\S+\\s+([1-9][0-9]{2})(?:\\s|$)"));
    const QRegularExpressionMatch match = kStatus.match(strLine);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool DavMultiStatus::parse(const QByteArray &byteXml, DavMultiStatus *pResult, QString *pError)
{
    *pResult = DavMultiStatus();
    QXmlStreamReader reader(byteXml);
    if (!reader.readNextStartElement() || !isDav(reader, "multistatus")) {
        if (pError)
            *pError = reader.hasError() ? QStringLiteral("not XML: %1").arg(reader.errorString())
                                        : QStringLiteral("not a multistatus answer");
        return false;
    }
    // Only direct children of the root are looked at. Each helper consumes its element to its end,
    // so the loop resumes at the next sibling.
    while (reader.readNextStartElement()) {
        if (isDav(reader, "response"))
            pResult->m_listResponses.append(readResponse(reader));
        else if (isDav(reader, "sync-token"))
            pResult->m_strSyncToken = reader.readElementText().trimmed();
        else
            reader.skipCurrentElement();
    }
    // Whatever follows the root must still be well-formed.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        if (pError)
            *pError = QStringLiteral("malformed multistatus answer (line %1: %2)")
                          .arg(reader.lineNumber())
                          .arg(reader.errorString());
        *pResult = DavMultiStatus();
        return false;
    }
    return true;
}

QSet<QString> DavMultiStatus::errorConditions(const QByteArray &byteXml)
{
    QSet<QString> setConditions;
    QXmlStreamReader reader(byteXml);
    // Any other root, a multistatus or an empty body among them, gives no conditions.
    if (!reader.readNextStartElement() || !isDav(reader, "error"))
        return setConditions;
    while (reader.readNextStartElement()) {
        // Only the names of the root's children are kept, such as "{DAV:}valid-sync-token"; their
        // content is skipped.
        setConditions.insert(keyOf(reader));
        reader.skipCurrentElement();
    }
    // A body broken inside the root yields nothing rather than a partial set.
    return reader.hasError() ? QSet<QString>() : setConditions;
}
} // namespace cloud
