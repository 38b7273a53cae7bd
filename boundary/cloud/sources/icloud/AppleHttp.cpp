#include "AppleHttp.h"

#include "BusyPacer.h"
#include "HttpSupport.h"

#include "ICloudSession.h"
#include "ServiceRoot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcAppleHttp, "icloud.live")

namespace cloud
{
const QByteArray AppleHttp::kWidgetKey =
    QByteArrayLiteral("d39ba9916b7251055b22c7f910e2ea796ee65e98b2ddecea8f5dde8d9d1a815d");
const QByteArray AppleHttp::kUserAgent =
    QByteArrayLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                      "(KHTML, like Gecko) Version/18.3.1 Safari/605.1.15");
const QString AppleHttp::kClientBuildNumber = QStringLiteral("2512Hotfix21");
const QString AppleHttp::kClientMasteringNumber = QStringLiteral("2512Hotfix21");

namespace
{
constexpr int kTickMs = 100;
// An answer is read into memory whole; sign-in answers and CloudKit pages are small.
constexpr qint64 kMaxReplyBytes = 256LL * 1024 * 1024;

/** Where a request went, for the log: host and path, never the query (it holds the dsid). */
QString placeOf(const QUrl &url)
{
    return url.host() + url.path();
}
} // namespace

class AppleHttp::Private
{
public:
    Private(ICloudSession &session, const ServiceRoot &root, const Settings &settings, GoOn fnGoOn)
        : m_session(session), m_root(root), m_settings(settings), m_fnGoOn(std::move(fnGoOn))
    {
        m_sslConfiguration = QSslConfiguration::defaultConfiguration();
        m_sslConfiguration.setProtocol(QSsl::TlsV1_2OrLater);
        m_sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_settings.listCaCertificates.isEmpty())
            m_sslConfiguration.setCaCertificates(HttpSupport::systemAuthorities() +
                                                 m_settings.listCaCertificates);
        m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    /** Waits @p nMs while asking whether to go on; false when told to stop. */
    bool pause(qint64 nMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < nMs) {
            if (m_fnGoOn && !m_fnGoOn())
                return false;
            QEventLoop loop;
            QTimer::singleShot(int(qMin<qint64>(kTickMs, nMs - clock.elapsed())), &loop,
                               &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    }

    AppleReply sendOnce(const AppleRequest &request)
    {
        AppleReply result;
        const QUrl urlTarget = m_root.map(request.url);
        const QString strAppleHost = m_root.appleHostOf(request.url);
        QNetworkRequest networkRequest(urlTarget);
        for (const auto &pair : request.listHeaders)
            networkRequest.setRawHeader(pair.first, pair.second);
        const QByteArray byteCookies = m_session.cookies.headerFor(
            strAppleHost, request.url.path(), request.url.scheme() == QLatin1String("https"));
        if (!byteCookies.isEmpty())
            networkRequest.setRawHeader("Cookie", byteCookies);
        // The session's jar is the only one: the network layer's would key cookies by the
        // service root's address.
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                    QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                    QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::AlwaysNetwork);
        if (urlTarget.scheme() == QLatin1String("https"))
            networkRequest.setSslConfiguration(m_sslConfiguration);

        QNetworkReply *pReply =
            request.bBody
                ? m_nam.sendCustomRequest(networkRequest, request.byteMethod, request.byteBody)
                : m_nam.sendCustomRequest(networkRequest, request.byteMethod);
        QElapsedTimer clock;
        clock.start();
        qint64 nLastActivity = 0;
        bool bTimedOut = false;
        bool bTooLarge = false;
        bool bStopped = false;
        bool bSinkFailed = false;
        QStringList listTlsErrors;
        QEventLoop loop;
        // A successful body goes to the sink as it comes; the head it is given carries the
        // status and headers so far.
        AppleReply head;
        auto feedSink = [&]() {
            // An aborted reply (a stop) is closed: nothing more is read from it.
            if (!request.fnSink || bSinkFailed || !pReply->isOpen())
                return;
            const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (nStatus < 200 || nStatus > 299)
                return;
            if (head.nStatus == 0) {
                head.nStatus = nStatus;
                for (const QNetworkReply::RawHeaderPair &pair : pReply->rawHeaderPairs())
                    head.listHeaders.append(qMakePair(pair.first, pair.second));
            }
            const QByteArray bytePiece = pReply->readAll();
            if (!bytePiece.isEmpty() && !request.fnSink(head, bytePiece)) {
                bSinkFailed = true;
                pReply->abort();
            }
        };
        if (request.fnSink)
            QObject::connect(pReply, &QNetworkReply::readyRead, &loop, feedSink);
        QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(
            pReply, &QNetworkReply::downloadProgress, &loop, [&](qint64 nReceived, qint64) {
                nLastActivity = clock.elapsed();
                // A sink bounds what it takes; other answers are read whole.
                if ((!request.fnSink || head.nStatus == 0) && nReceived > kMaxReplyBytes) {
                    bTooLarge = true;
                    pReply->abort();
                }
            });
        QObject::connect(pReply, &QNetworkReply::uploadProgress, &loop,
                         [&](qint64, qint64) { nLastActivity = clock.elapsed(); });
        QObject::connect(pReply, &QNetworkReply::sslErrors, &loop,
                         [&](const QList<QSslError> &listErrors) {
                             for (const QSslError &error : listErrors)
                                 listTlsErrors.append(error.errorString());
                         });
        QTimer watchdog;
        watchdog.setInterval(kTickMs);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            const qint64 nBefore = clock.elapsed();
            if (m_fnGoOn && !m_fnGoOn()) {
                bStopped = true;
                pReply->abort();
                return;
            }
            // A paused job blocks in the check; that time is nobody's silence.
            const qint64 nBlocked = clock.elapsed() - nBefore;
            if (nBlocked > kTickMs)
                nLastActivity += nBlocked;
            if (clock.elapsed() - nLastActivity > m_settings.nTimeoutMs) {
                bTimedOut = true;
                pReply->abort();
            }
        });
        watchdog.start();
        if (!pReply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        watchdog.stop();
        // What came with the end of a cut transfer is still the file's.
        feedSink();

        const QString strHost = strAppleHost;
        result.nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (bSinkFailed) {
            result.eError = AppleReply::WriteFailed;
            result.strError =
                QStringLiteral("the answer of %1 could not be stored").arg(strAppleHost);
            result.nStatus = 0;
        } else if (bStopped) {
            result.eError = AppleReply::Stopped;
            result.strError = QStringLiteral("stopped");
            result.nStatus = 0;
        } else if (bTimedOut) {
            result.eError = AppleReply::TimedOut;
            result.strError = QStringLiteral("%1 sent nothing for %2 seconds")
                                  .arg(strHost)
                                  .arg(m_settings.nTimeoutMs / 1000.0);
            result.nStatus = 0;
        } else if (bTooLarge) {
            result.eError = AppleReply::TooLarge;
            result.strError = QStringLiteral("the answer of %1 is larger than %2 MB")
                                  .arg(strHost)
                                  .arg(kMaxReplyBytes / (1024 * 1024));
            result.nStatus = 0;
        } else if (result.nStatus == 0) {
            const bool bTls = !listTlsErrors.isEmpty() ||
                              pReply->error() == QNetworkReply::SslHandshakeFailedError;
            result.eError = bTls ? AppleReply::TlsError : AppleReply::NetworkError;
            result.strError = bTls && !listTlsErrors.isEmpty()
                                  ? QStringLiteral("TLS with %1 failed: %2")
                                        .arg(strHost, listTlsErrors.join(QLatin1String("; ")))
                                  : QStringLiteral("%1: %2").arg(strHost, pReply->errorString());
        } else {
            if (!request.fnSink || result.nStatus < 200 || result.nStatus > 299)
                result.byteBody = pReply->readAll();
            // A body cut short after the status came is a transfer error all the same.
            if (pReply->error() != QNetworkReply::NoError &&
                pReply->error() < QNetworkReply::ContentAccessDenied) {
                result.eError = AppleReply::NetworkError;
                result.strError = QStringLiteral("%1: %2").arg(strHost, pReply->errorString());
            }
            for (const QNetworkReply::RawHeaderPair &pair : pReply->rawHeaderPairs())
                result.listHeaders.append(qMakePair(pair.first, pair.second));
            takeState(strAppleHost, result);
        }
        qCDebug(lcAppleHttp, "%s %s: %d", request.byteMethod.constData(),
                qUtf8Printable(placeOf(request.url)), result.nStatus);
        delete pReply;
        return result;
    }

    /** Keeps the cookies and the sign-in headers an answer brings. */
    void takeState(const QString &strAppleHost, const AppleReply &reply)
    {
        QList<QByteArray> listSetCookie;
        for (const auto &pair : reply.listHeaders) {
            if (pair.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                listSetCookie.append(pair.second);
        }
        m_session.cookies.take(strAppleHost, listSetCookie);
        auto keep = [&reply](const QByteArray &byteName, QString *pValue) {
            const QByteArray byteValue = reply.header(byteName);
            if (!byteValue.isEmpty())
                *pValue = QString::fromUtf8(byteValue);
        };
        keep("X-Apple-Session-Token", &m_session.strSessionToken);
        keep("X-Apple-ID-Session-Id", &m_session.strSessionId);
        keep("scnt", &m_session.strScnt);
        keep("X-Apple-ID-Account-Country", &m_session.strAccountCountry);
        keep("X-Apple-Auth-Attributes", &m_session.strAuthAttributes);
        keep("X-Apple-TwoSV-Trust-Token", &m_session.strTrustToken);
    }

    ICloudSession &m_session;
    const ServiceRoot &m_root;
    Settings m_settings;
    GoOn m_fnGoOn;
    QSslConfiguration m_sslConfiguration;
    QNetworkAccessManager m_nam;
};

AppleHttp::AppleHttp(ICloudSession &session, const ServiceRoot &root, const Settings &settings,
                     GoOn fnGoOn)
    : d(std::make_unique<Private>(session, root, settings, std::move(fnGoOn)))
{
}

AppleHttp::~AppleHttp() = default;

AppleReply AppleHttp::exchange(const AppleRequest &request)
{
    qint64 nWaitedSecs = 0;
    for (int nRetries = 0;; ++nRetries) {
        // Another client's busy answer holds this request too.
        const BusyPacer *pPacer = d->m_settings.pPacer.get();
        for (qint64 nMs = 0; request.bRetryBusy && pPacer && (nMs = pPacer->msToWait()) > 0;) {
            if (!d->pause(nMs)) {
                AppleReply stopped;
                stopped.eError = AppleReply::Stopped;
                stopped.strError = QStringLiteral("stopped");
                return stopped;
            }
        }
        AppleReply reply = d->sendOnce(request);
        if (!request.bRetryBusy || (reply.nStatus != 429 && reply.nStatus != 503))
            return reply;
        qint64 nSecs = HttpSupport::retryAfterSecs(reply.header("Retry-After"));
        if (nSecs < 0)
            nSecs = 1; // busy without saying for how long: a short wait
        const QString strHost = d->m_root.appleHostOf(request.url);
        if (nRetries >= d->m_settings.nMaxRetries || nSecs > d->m_settings.nMaxWaitSecs ||
            nWaitedSecs + nSecs > d->m_settings.nMaxTotalWaitSecs) {
            // The others still hold as asked, as far as this client would have.
            if (d->m_settings.pPacer)
                d->m_settings.pPacer->holdFor(qMin<qint64>(nSecs, d->m_settings.nMaxWaitSecs));
            reply.eError = AppleReply::ServerBusy;
            reply.strError =
                nSecs > d->m_settings.nMaxWaitSecs
                    ? QStringLiteral("%1 is busy (HTTP %2) and asks to wait %3 seconds")
                          .arg(strHost)
                          .arg(reply.nStatus)
                          .arg(nSecs)
                    : QStringLiteral("%1 is still busy (HTTP %2) after %3 retries and %4 "
                                     "seconds of waiting")
                          .arg(strHost)
                          .arg(reply.nStatus)
                          .arg(nRetries)
                          .arg(nWaitedSecs);
            return reply;
        }
        qCInfo(lcAppleHttp, "%s is busy (HTTP %d); trying again in %lld s.",
               qUtf8Printable(strHost), reply.nStatus, static_cast<long long>(nSecs));
        nWaitedSecs += nSecs;
        if (d->m_settings.pPacer) {
            // Waited at the top, with every other client of the pacer.
            d->m_settings.pPacer->holdFor(nSecs);
            continue;
        }
        if (!d->pause(nSecs * 1000)) {
            AppleReply stopped;
            stopped.eError = AppleReply::Stopped;
            stopped.strError = QStringLiteral("stopped");
            return stopped;
        }
    }
}

AppleRequest AppleHttp::authRequest(const QByteArray &byteMethod, const QUrl &url,
                                    const QJsonObject *pBody, bool bHtml) const
{
    const ICloudSession &session = d->m_session;
    AppleRequest request;
    request.byteMethod = byteMethod;
    request.url = url;
    auto add = [&request](const QByteArray &byteName, const QByteArray &byteValue) {
        request.listHeaders.append(qMakePair(byteName, byteValue));
    };
    const QByteArray byteHome = d->m_settings.strHome.toUtf8();
    add("Accept", bHtml ? QByteArrayLiteral("text/html")
                        : QByteArrayLiteral("application/json, text/javascript"));
    add("X-Apple-OAuth-Client-Id", kWidgetKey);
    add("X-Apple-OAuth-Client-Type", "firstPartyAuth");
    add("X-Apple-OAuth-Redirect-URI", byteHome);
    add("X-Apple-OAuth-Require-Grant-Code", "true");
    add("X-Apple-OAuth-Response-Mode", "web_message");
    add("X-Apple-OAuth-Response-Type", "code");
    add("X-Apple-OAuth-State", session.strClientId.toUtf8());
    add("X-Apple-Frame-Id", session.strClientId.toUtf8());
    add("X-Apple-Widget-Key", kWidgetKey);
    if (!session.strScnt.isEmpty())
        add("scnt", session.strScnt.toUtf8());
    if (!session.strSessionId.isEmpty())
        add("X-Apple-ID-Session-Id", session.strSessionId.toUtf8());
    if (!session.strAuthAttributes.isEmpty())
        add("X-Apple-Auth-Attributes", session.strAuthAttributes.toUtf8());
    add("Origin", byteHome);
    add("Referer", byteHome + '/');
    add("User-Agent", kUserAgent);
    if (pBody) {
        add("Content-Type", "application/json");
        request.byteBody = QJsonDocument(*pBody).toJson(QJsonDocument::Compact);
        request.bBody = true;
    }
    return request;
}

AppleRequest AppleHttp::setupRequest(const QByteArray &byteMethod, const QUrl &url,
                                     const QByteArray &byteBody) const
{
    const ICloudSession &session = d->m_session;
    AppleRequest request;
    request.byteMethod = byteMethod;
    request.url = url;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("clientBuildNumber"), kClientBuildNumber);
    query.addQueryItem(QStringLiteral("clientMasteringNumber"), kClientMasteringNumber);
    query.addQueryItem(QStringLiteral("clientId"), session.strClientId);
    if (!session.strDsid.isEmpty())
        query.addQueryItem(QStringLiteral("dsid"), session.strDsid);
    request.url.setQuery(query);
    const QByteArray byteHome = d->m_settings.strHome.toUtf8();
    request.listHeaders = {qMakePair(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*")),
                           qMakePair(QByteArrayLiteral("Origin"), byteHome),
                           qMakePair(QByteArrayLiteral("Referer"), byteHome + '/'),
                           qMakePair(QByteArrayLiteral("User-Agent"), kUserAgent)};
    if (!byteBody.isEmpty()) {
        request.listHeaders.append(
            qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
        request.byteBody = byteBody;
        request.bBody = true;
    }
    return request;
}

} // namespace cloud
