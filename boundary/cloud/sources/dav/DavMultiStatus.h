#pragma once

#include "DavResponse.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace cloud
{
/**
 * A multistatus answer (RFC 4918) read with QXmlStreamReader: its responses with the
 * properties found, and the sync token of a sync-collection answer (RFC 6578).
 *
 * The reader is strict about structure and lenient about content: an element it does not
 * know is skipped, a property reported missing (404) is left out, and text is kept as the
 * server sent it. External entities are never loaded.
 */
class DavMultiStatus
{
public:
    /** Reads @p byteXml. False with a short reason in @p pError (never the answer's text)
     *  when it is not a well-formed multistatus document. */
    Q_REQUIRED_RESULT static bool parse(const QByteArray &byteXml, DavMultiStatus *pResult,
                                        QString *pError);

    /** The conditions of a DAV:error body (RFC 4918 section 16), as "{namespace}name";
     *  empty when the body is none. */
    static QSet<QString> errorConditions(const QByteArray &byteXml);

    /** The number of an HTTP status line ("HTTP/1.1 404 Not Found" gives 404); 0 if none or
     *  not a three-digit code from 100 to 999. */
    static int statusOf(const QString &strLine);

    QList<DavResponse> responses() const { return m_listResponses; }
    /** The sync token the answer carries; empty when none. */
    QString syncToken() const { return m_strSyncToken; }

private:
    QList<DavResponse> m_listResponses;
    QString m_strSyncToken;
};
} // namespace cloud
