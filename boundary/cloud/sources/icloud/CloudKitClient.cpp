#include "CloudKitClient.h"

#include "AppleHttp.h"
#include "CloudKitAnswer.h"
#include "ICloudSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcCloudKit, "icloud.live")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::CloudKitClient", pszText);
}

constexpr int kGateTickMs = 100;

std::shared_ptr<QSemaphore> processGate()
{
    // Two open requests for the whole process: more only draws Apple's rate limiting.
    static const std::shared_ptr<QSemaphore> s_pGate = std::make_shared<QSemaphore>(2);
    return s_pGate;
}

/** One permit of the gate, held while a request is open. */
class GatePermit
{
public:
    explicit GatePermit(QSemaphore &gate) : m_gate(gate) {}
    ~GatePermit()
    {
        if (m_bHeld)
            m_gate.release();
    }
    GatePermit(const GatePermit &) = delete;
    GatePermit &operator=(const GatePermit &) = delete;
    /** Waits for a permit, asking @p fnGoOn between tries; false when told to stop. */
    bool take(const std::function<bool()> &fnGoOn)
    {
        while (!m_gate.tryAcquire(1, kGateTickMs)) {
            if (fnGoOn && !fnGoOn())
                return false;
        }
        m_bHeld = true;
        return true;
    }

private:
    QSemaphore &m_gate;
    bool m_bHeld = false;
};

QJsonArray arrayOf(const QStringList &listTexts)
{
    QJsonArray array;
    for (const QString &strText : listTexts)
        array.append(strText);
    return array;
}

CloudKitError transferError(const AppleReply &reply)
{
    CloudKitError error;
    switch (reply.eError) {
    case AppleReply::ServerBusy:
        error = CloudKitAnswer::ofStatus(reply.nStatus, reply.byteBody);
        error.eKind = CloudKitError::Busy;
        error.strText = tr("iCloud is busy or limits this account's requests; try again "
                           "later (%1)")
                            .arg(reply.strError);
        return error;
    case AppleReply::Stopped:
        error.eKind = CloudKitError::Stopped;
        error.strText = tr("stopped");
        return error;
    default:
        error.eKind = CloudKitError::Transfer;
        error.strText = reply.strError;
        return error;
    }
}
} // namespace

CloudKitClient::CloudKitClient(AppleHttp &http, const ICloudSession &session,
                               const Settings &settings, GoOn fnGoOn)
    : m_http(http), m_session(session), m_settings(settings), m_fnGoOn(std::move(fnGoOn))
{
    if (!m_settings.pGate)
        m_settings.pGate = processGate();
    m_settings.nResultsLimit = qBound(1, m_settings.nResultsLimit, 200);
}

CloudKitClient::~CloudKitClient() = default;

CloudKitError CloudKitClient::stopped()
{
    CloudKitError error;
    error.eKind = CloudKitError::Stopped;
    error.strText = tr("stopped");
    return error;
}

QUrl CloudKitClient::operationUrl(const QString &strOperation) const
{
    const QString strBase = m_session.jsonWebservices.value(QLatin1String("ckdatabasews"))
                                .toObject()
                                .value(QLatin1String("url"))
                                .toString();
    if (strBase.isEmpty())
        return QUrl();
    QString strPath = strBase;
    while (strPath.endsWith(QLatin1Char('/')))
        strPath.chop(1);
    return QUrl(strPath + QStringLiteral("/database/1/%1/production/%2/%3")
                              .arg(m_settings.strContainer, m_settings.strDatabase, strOperation));
}

CloudKitError CloudKitClient::post(const QString &strOperation, const QJsonObject &body,
                                   QByteArray *pBody)
{
    if (!goOn())
        return stopped();
    QUrl url = operationUrl(strOperation);
    if (!url.isValid() || url.isEmpty()) {
        CloudKitError error;
        error.eKind = CloudKitError::SessionExpired;
        error.strText = tr("the session names no CloudKit service; sign in again");
        return error;
    }
    AppleRequest request = m_http.setupRequest(QByteArrayLiteral("POST"), url,
                                               QJsonDocument(body).toJson(QJsonDocument::Compact));
    QUrlQuery query(request.url);
    query.addQueryItem(QStringLiteral("remapEnums"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("getCurrentSyncToken"), QStringLiteral("true"));
    request.url.setQuery(query);
    // Apple's web client sends its JSON as text/plain.
    for (auto &pair : request.listHeaders) {
        if (pair.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            pair.second = QByteArrayLiteral("text/plain");
    }
    request.bRetryBusy = true;

    GatePermit permit(*m_settings.pGate);
    if (!permit.take(m_fnGoOn))
        return stopped();
    const AppleReply reply = m_http.exchange(request);
    if (reply.isTransferError())
        return transferError(reply);
    if (reply.nStatus != 200) {
        CloudKitError error = CloudKitAnswer::ofStatus(reply.nStatus, reply.byteBody);
        qCWarning(lcCloudKit, "CloudKit %s: %s", qUtf8Printable(strOperation),
                  qUtf8Printable(error.strText));
        return error;
    }
    *pBody = reply.byteBody;
    return CloudKitError();
}

CloudKitError CloudKitClient::query(const QJsonObject &query, const QJsonObject &zoneId,
                                    const QStringList &listDesiredKeys, const PageSink &fnSink,
                                    QString *pSyncToken)
{
    QString strMarker;
    for (int nPage = 0;; ++nPage) {
        if (nPage >= m_settings.nMaxPages) {
            CloudKitError error;
            error.eKind = CloudKitError::TooManyPages;
            error.strText = tr("records/query gave more than %1 pages without an end")
                                .arg(m_settings.nMaxPages);
            return error;
        }
        QJsonObject body{{QStringLiteral("query"), query},
                         {QStringLiteral("zoneID"), zoneId},
                         {QStringLiteral("resultsLimit"), m_settings.nResultsLimit}};
        if (!listDesiredKeys.isEmpty())
            body.insert(QStringLiteral("desiredKeys"), arrayOf(listDesiredKeys));
        if (!strMarker.isEmpty())
            body.insert(QStringLiteral("continuationMarker"), strMarker);
        QByteArray byteBody;
        CloudKitError error = post(QStringLiteral("records/query"), body, &byteBody);
        if (error.isError())
            return error;
        CloudKitPage page;
        if (!CloudKitAnswer::readRecords(byteBody, &page, &error))
            return error;
        if (pSyncToken && !page.strSyncToken.isEmpty())
            *pSyncToken = page.strSyncToken;
        if (fnSink && !fnSink(page))
            return stopped();
        if (page.strContinuationMarker.isEmpty())
            return CloudKitError();
        if (page.strContinuationMarker == strMarker) {
            error.eKind = CloudKitError::BadAnswer;
            error.strText = tr("records/query gave the same continuation marker twice");
            return error;
        }
        strMarker = page.strContinuationMarker;
    }
}

CloudKitError CloudKitClient::changesZone(const QJsonObject &zoneId, const QString &strSyncToken,
                                          const QStringList &listDesiredKeys,
                                          const PageSink &fnSink, QString *pLastToken)
{
    QString strToken = strSyncToken;
    int nEmptyRun = 0;
    for (int nPage = 0;; ++nPage) {
        QJsonObject zone{{QStringLiteral("zoneID"), zoneId},
                         {QStringLiteral("resultsLimit"), m_settings.nResultsLimit}};
        // No token asks for the whole history; "" says caught up.
        if (!strToken.isNull())
            zone.insert(QStringLiteral("syncToken"), strToken);
        if (!listDesiredKeys.isEmpty())
            zone.insert(QStringLiteral("desiredKeys"), arrayOf(listDesiredKeys));
        const QJsonObject body{{QStringLiteral("zones"), QJsonArray{zone}}};
        QByteArray byteBody;
        CloudKitError error = post(QStringLiteral("changes/zone"), body, &byteBody);
        if (error.isError())
            return error;
        CloudKitPage page;
        if (!CloudKitAnswer::readZoneChanges(byteBody, &page, &error))
            return error;
        strToken = page.strSyncToken;
        if (pLastToken)
            *pLastToken = strToken;
        if (fnSink && !fnSink(page))
            return stopped();
        if (!page.bMoreComing)
            return CloudKitError();
        // Long runs of empty pages that say moreComing are normal; an endless one is not.
        nEmptyRun =
            page.listRecords.isEmpty() && page.listRecordErrors.isEmpty() ? nEmptyRun + 1 : 0;
        if (nEmptyRun > m_settings.nMaxEmptyPages || nPage + 1 >= m_settings.nMaxPages) {
            error.eKind = CloudKitError::TooManyPages;
            error.strText =
                nEmptyRun > m_settings.nMaxEmptyPages
                    ? tr("changes/zone gave more than %1 empty pages in a row, each saying "
                         "more is coming; the listing was ended there (the last token is kept)")
                          .arg(m_settings.nMaxEmptyPages)
                    : tr("changes/zone gave more than %1 pages; the listing was ended there "
                         "(the last token is kept)")
                          .arg(m_settings.nMaxPages);
            return error;
        }
    }
}

CloudKitError CloudKitClient::lookup(const QStringList &listNames, const QJsonObject &zoneId,
                                     const QStringList &listDesiredKeys, const PageSink &fnSink)
{
    for (int nStart = 0; nStart < listNames.size(); nStart += kLookupBatch) {
        QJsonArray listRecords;
        for (const QString &strName : listNames.mid(nStart, kLookupBatch))
            listRecords.append(QJsonObject{{QStringLiteral("recordName"), strName}});
        QJsonObject body{{QStringLiteral("records"), listRecords},
                         {QStringLiteral("zoneID"), zoneId}};
        if (!listDesiredKeys.isEmpty())
            body.insert(QStringLiteral("desiredKeys"), arrayOf(listDesiredKeys));
        QByteArray byteBody;
        CloudKitError error = post(QStringLiteral("records/lookup"), body, &byteBody);
        if (error.isError())
            return error;
        CloudKitPage page;
        if (!CloudKitAnswer::readRecords(byteBody, &page, &error))
            return error;
        if (fnSink && !fnSink(page))
            return stopped();
    }
    return CloudKitError();
}

CloudKitError CloudKitClient::call(const QString &strOperation, const QJsonObject &body,
                                   QByteArray *pBody)
{
    return post(strOperation, body, pBody);
}

CloudKitError CloudKitClient::zonesList(QList<QJsonObject> *pZones)
{
    pZones->clear();
    QByteArray byteBody;
    CloudKitError error = post(QStringLiteral("zones/list"), QJsonObject(), &byteBody);
    if (error.isError())
        return error;
    CloudKitAnswer::readZones(byteBody, pZones, &error);
    return error;
}
} // namespace cloud
