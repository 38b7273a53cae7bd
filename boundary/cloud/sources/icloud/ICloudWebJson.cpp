#include "ICloudWebJson.h"

#include <QRegularExpression>

#include <QJsonArray>

#include "AppleHttp.h"
#include "ICloudSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrlQuery>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudWebJson", pszText);
}

ICloudWebJson::Outcome outcomeOf(const AppleReply &reply, const QUrl &url, QString *pWhy)
{
    if (reply.eError == AppleReply::Stopped)
        return ICloudWebJson::Stopped;
    if (reply.isTransferError()) {
        *pWhy = tr("%1 could not be read: %2").arg(url.path(), reply.strError);
        return ICloudWebJson::Failed;
    }
    // Apple answers 421 once the web session has ended, 401 when its cookies are missing.
    if (reply.nStatus == 401 || reply.nStatus == 421) {
        *pWhy = tr("iCloud no longer accepts the web session (HTTP %1 from %2); sign in again")
                    .arg(reply.nStatus)
                    .arg(url.host());
        return ICloudWebJson::SessionRefused;
    }
    if (reply.nStatus < 200 || reply.nStatus > 299) {
        *pWhy = tr("%1 answered HTTP %2").arg(url.path()).arg(reply.nStatus);
        return ICloudWebJson::Failed;
    }
    return ICloudWebJson::Ok;
}
} // namespace

ICloudWebJson::ICloudWebJson(AppleHttp &http, const ICloudSession &session)
    : m_http(http), m_session(session)
{
}

QString ICloudWebJson::serviceUrl(const QString &strService) const
{
    QString strUrl = m_session.jsonWebservices.value(strService)
                         .toObject()
                         .value(QLatin1String("url"))
                         .toString();
    while (strUrl.endsWith(QLatin1Char('/')))
        strUrl.chop(1);
    return strUrl;
}

ICloudWebJson::Outcome ICloudWebJson::getJson(const QString &strUrl,
                                              const QList<QPair<QString, QString>> &listQuery,
                                              QJsonObject *pAnswer, QString *pWhy)
{
    QUrl url(strUrl);
    QUrlQuery query;
    for (const auto &pair : listQuery)
        query.addQueryItem(pair.first, QString::fromLatin1(QUrl::toPercentEncoding(pair.second)));
    url.setQuery(query);
    AppleRequest request = m_http.setupRequest(QByteArrayLiteral("GET"), url);
    request.bRetryBusy = true;
    const AppleReply reply = m_http.exchange(request);
    const Outcome outcome = outcomeOf(reply, url, pWhy);
    if (outcome != Ok)
        return outcome;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.byteBody, &error);
    if (!document.isObject()) {
        *pWhy = tr("%1 answered no JSON object").arg(url.path());
        return Failed;
    }
    *pAnswer = document.object();
    return Ok;
}

ICloudWebJson::Outcome ICloudWebJson::getBytes(const QUrl &url, QByteArray *pBytes, QString *pWhy)
{
    AppleRequest request = m_http.setupRequest(QByteArrayLiteral("GET"), url);
    // The link is Apple's own: sent as it stands, without the setup service's parameters.
    request.url = url;
    request.bRetryBusy = true;
    const AppleReply reply = m_http.exchange(request);
    const Outcome outcome = outcomeOf(reply, url, pWhy);
    if (outcome == Ok)
        *pBytes = reply.byteBody;
    return outcome;
}
QString ICloudWebJson::propertyNameOf(const QString &strKey)
{
    QString strName = strKey.toUpper();
    strName.replace(QRegularExpression(QStringLiteral("[^A-Z0-9-]")), QStringLiteral("-"));
    return strName;
}

QString ICloudWebJson::textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double dValue = value.toDouble();
        return dValue == static_cast<double>(static_cast<qint64>(dValue))
                   ? QString::number(static_cast<qint64>(dValue))
                   : QString::number(dValue, 'g', 17);
    }
    return QStringLiteral("null");
}
} // namespace cloud
