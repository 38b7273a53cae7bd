#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace cloud
{
class AppleHttp;
struct ICloudSession;

/**
 * GET requests to the web JSON services the account login names (contacts, calendar) with
 * the web session's cookies and the setup service's query parameters. A refused session
 * (401, 421) is told apart from other failures: the caller names it and stops, since every
 * further request would be refused too.
 */
class ICloudWebJson
{
public:
    enum Outcome { Ok, SessionRefused, Failed, Stopped };

    ICloudWebJson(AppleHttp &http, const ICloudSession &session);

    /** The base URL of service @p strService in the session's web services map, empty when
     *  the account login named none. */
    QString serviceUrl(const QString &strService) const;

    /** GETs @p strUrl with @p listQuery (and the setup service's parameters) as JSON;
     *  @p pWhy says why it failed. */
    Outcome getJson(const QString &strUrl, const QList<QPair<QString, QString>> &listQuery,
                    QJsonObject *pAnswer, QString *pWhy);
    /** GETs @p url as it stands (a photo Apple links to) into @p pBytes. */
    Outcome getBytes(const QUrl &url, QByteArray *pBytes, QString *pWhy);

    /** "companyName" → "COMPANYNAME": a JSON key as the name of an X- property. */
    static QString propertyNameOf(const QString &strKey);
    /** A JSON value as text: strings as they are, anything else as compact JSON. */
    static QString textOf(const QJsonValue &value);

private:
    AppleHttp &m_http;
    const ICloudSession &m_session;
};
} // namespace cloud
