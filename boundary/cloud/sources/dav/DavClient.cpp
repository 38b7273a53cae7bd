#include "DavClient.h"

#include "HttpSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <deque>

namespace cloud
{
namespace
{
constexpr int kMaxRedirects = 5;
constexpr int kTickMs = 100;
// An answer is read into memory whole; none of ours comes near this.
constexpr qint64 kMaxReplyBytes = 512LL * 1024 * 1024;
const QByteArray kUserAgent = QByteArrayLiteral("icloudtypedatas/1.0 (CardDAV, CalDAV)");

bool isRedirect(int nStatus)
{
    return nStatus == 301 || nStatus == 302 || nStatus == 303 || nStatus == 307 || nStatus == 308;
}
} // namespace

class DavClient::Private
{
public:
    /** A request on its way, with what happened to it so far. */
    struct Open {
        DavRequest request;
        Handler handler;
        int nRedirects = 0;
        int nRetries = 0;
        int nAuthRetries = 0;
        QByteArray byteAuthState; // what the request was signed under
        qint64 nLastActivity = 0; // ms on the clock
        qint64 nDue = 0;          // ms on the clock, while waiting to be retried
        bool bTimedOut = false;
        bool bTooLarge = false;
        QStringList listTlsErrors;
    };

    Private(const Settings &settings, GoOn fnGoOn)
        : m_settings(settings), m_fnGoOn(std::move(fnGoOn)),
          m_pNam(std::make_unique<QNetworkAccessManager>())
    {
        m_clock.start();
        m_sslConfiguration = QSslConfiguration::defaultConfiguration();
        m_sslConfiguration.setProtocol(QSsl::TlsV1_2OrLater);
        m_sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_settings.listCaCertificates.isEmpty())
            m_sslConfiguration.setCaCertificates(HttpSupport::systemAuthorities() +
                                                 m_settings.listCaCertificates);
        m_pNam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_watchdog.setInterval(kTickMs);
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { tick(); });
    }

    ~Private()
    {
        m_watchdog.stop();
        // Nobody hears the answers any more.
        m_bStopped = true;
        abortAll();
        // The replies are the manager's children: deleting it deletes any left.
        m_pNam.reset();
    }

    bool idle() const
    {
        return m_hashRunning.isEmpty() && m_queue.empty() && m_listWaiting.isEmpty() &&
               m_nPosted == 0;
    }

    void pump()
    {
        while (!m_bStopped && m_hashRunning.size() < qMax(1, m_settings.nMaxRequests) &&
               !m_queue.empty()) {
            Open open = std::move(m_queue.front());
            m_queue.pop_front();
            start(std::move(open));
        }
        quitWhenIdle();
    }

    void start(Open open)
    {
        QString strWhy;
        if (!isAllowed(open.request.url, &strWhy)) {
            DavReply reply;
            reply.eError = DavReply::NotAllowed;
            reply.url = open.request.url;
            reply.strError = strWhy;
            post(std::move(open.handler), reply);
            return;
        }
        QNetworkRequest request(open.request.url);
        open.byteAuthState = m_settings.auth.state();
        const QByteArray byteAuthorization = m_settings.auth.authorization(
            open.request.byteMethod, open.request.url, open.request.byteBody);
        if (!byteAuthorization.isEmpty())
            request.setRawHeader("Authorization", byteAuthorization);
        request.setRawHeader("User-Agent", kUserAgent);
        if (!open.request.byteBody.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/xml; charset=utf-8"));
        if (open.request.nDepth >= 0)
            request.setRawHeader("Depth", QByteArray::number(open.request.nDepth));
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        // Credentials are ours to give, per request: never from a cache of the manager's.
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute,
                             QNetworkRequest::Manual);
        if (open.request.url.scheme() == QLatin1String("https"))
            request.setSslConfiguration(m_sslConfiguration);

        QNetworkReply *pReply =
            m_pNam->sendCustomRequest(request, open.request.byteMethod, open.request.byteBody);
        open.nLastActivity = m_clock.elapsed();
        m_hashRunning.insert(pReply, std::move(open));
        QObject::connect(pReply, &QNetworkReply::downloadProgress, m_pNam.get(),
                         [this, pReply](qint64 nReceived, qint64) {
                             auto it = m_hashRunning.find(pReply);
                             if (it == m_hashRunning.end())
                                 return;
                             it->nLastActivity = m_clock.elapsed();
                             if (nReceived > kMaxReplyBytes) {
                                 it->bTooLarge = true;
                                 pReply->abort();
                             }
                         });
        QObject::connect(pReply, &QNetworkReply::uploadProgress, m_pNam.get(),
                         [this, pReply](qint64, qint64) {
                             auto it = m_hashRunning.find(pReply);
                             if (it != m_hashRunning.end())
                                 it->nLastActivity = m_clock.elapsed();
                         });
        QObject::connect(pReply, &QNetworkReply::sslErrors, m_pNam.get(),
                         [this, pReply](const QList<QSslError> &listErrors) {
                             auto it = m_hashRunning.find(pReply);
                             if (it == m_hashRunning.end())
                                 return;
                             for (const QSslError &error : listErrors)
                                 it->listTlsErrors.append(error.errorString());
                         });
        QObject::connect(pReply, &QNetworkReply::finished, m_pNam.get(),
                         [this, pReply] { finished(pReply); });
    }

    /** Calls @p handler with @p reply from the event loop, never from inside send(). */
    void post(Handler handler, const DavReply &reply)
    {
        ++m_nPosted;
        QMetaObject::invokeMethod(
            m_pNam.get(),
            [this, handler = std::move(handler), reply] {
                --m_nPosted;
                if (!m_bStopped && handler)
                    handler(reply);
                pump();
            },
            Qt::QueuedConnection);
    }

    void finished(QNetworkReply *pReply)
    {
        pReply->deleteLater();
        auto it = m_hashRunning.find(pReply);
        if (it == m_hashRunning.end())
            return;
        Open open = std::move(it.value());
        m_hashRunning.erase(it);
        if (m_bStopped)
            return;

        DavReply reply;
        reply.url = open.request.url;
        const int nStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString strHost = open.request.url.host();
        if (open.bTimedOut) {
            reply.eError = DavReply::TimedOut;
            reply.strError = QStringLiteral("%1 sent nothing for %2 seconds")
                                 .arg(strHost)
                                 .arg(m_settings.nTimeoutMs / 1000.0);
        } else if (open.bTooLarge) {
            reply.eError = DavReply::TooLarge;
            reply.strError = QStringLiteral("the answer of %1 is larger than %2 MB")
                                 .arg(strHost)
                                 .arg(kMaxReplyBytes / (1024 * 1024));
        } else if (nStatus == 0) {
            const bool bTls = !open.listTlsErrors.isEmpty() ||
                              pReply->error() == QNetworkReply::SslHandshakeFailedError;
            reply.eError = bTls ? DavReply::TlsError : DavReply::NetworkError;
            reply.strError = bTls && !open.listTlsErrors.isEmpty()
                                 ? QStringLiteral("TLS with %1 failed: %2")
                                       .arg(strHost, open.listTlsErrors.join(QLatin1String("; ")))
                                 : QStringLiteral("%1: %2").arg(strHost, pReply->errorString());
        } else {
            reply.nStatus = nStatus;
            reply.byteBody = pReply->readAll();
            if (isRedirect(nStatus) && pReply->hasRawHeader("Location")) {
                if (redirect(open, QUrl::fromEncoded(pReply->rawHeader("Location")), &reply))
                    return;
            } else if (nStatus == 429 || nStatus == 503) {
                if (retryLater(open, pReply->rawHeader("Retry-After"), &reply))
                    return;
            } else if (nStatus == 401 && !m_settings.auth.isEmpty()) {
                if (authenticate(open, pReply->rawHeader("WWW-Authenticate"), &reply))
                    return;
            }
        }
        if (open.handler)
            open.handler(reply);
        pump();
    }

    /** Sends @p open again to @p target; false with the reason in @p pReply when it may not
     *  go there. */
    bool redirect(Open &open, const QUrl &target, DavReply *pReply)
    {
        const QUrl url = open.request.url.resolved(target);
        QString strWhy;
        if (++open.nRedirects > kMaxRedirects)
            strWhy = QStringLiteral("more than %1 redirects from %2")
                         .arg(kMaxRedirects)
                         .arg(open.request.url.toDisplayString(QUrl::RemoveUserInfo));
        else if (!isAllowed(url, &strWhy))
            strWhy = QStringLiteral("redirected to %1: %2")
                         .arg(url.toDisplayString(QUrl::RemoveUserInfo), strWhy);
        if (!strWhy.isEmpty()) {
            pReply->eError = DavReply::NotAllowed;
            pReply->strError = strWhy;
            return false;
        }
        open.request.url = url;
        m_queue.push_front(std::move(open));
        pump();
        return true;
    }

    /** Sends @p open again when the server's challenge asks for other credentials (Digest,
     *  a fresh nonce); false when the 401 stands, with the schemes the server asked for in
     *  @p pReply when none of them is spoken here. */
    bool authenticate(Open &open, const QByteArray &byteChallenge, DavReply *pReply)
    {
        // Twice at most: a server that keeps asking does not take the credentials.
        constexpr int kMaxAuthRetries = 2;
        switch (m_settings.auth.challenge(byteChallenge, open.byteAuthState)) {
        case DavAuth::Retry:
            if (++open.nAuthRetries > kMaxAuthRetries)
                return false;
            m_queue.push_front(std::move(open));
            pump();
            return true;
        case DavAuth::Unsupported:
            pReply->strAuthSchemes = m_settings.auth.schemes();
            return false;
        case DavAuth::Refused:
            break;
        }
        return false;
    }

    /** Schedules @p open again after the server's Retry-After; false with the reason in
     *  @p pReply when that is beyond the bounds. */
    bool retryLater(Open &open, const QByteArray &byteRetryAfter, DavReply *pReply)
    {
        qint64 nSecs = HttpSupport::retryAfterSecs(byteRetryAfter);
        if (nSecs < 0)
            nSecs = 1; // busy without saying for how long: a short wait
        if (open.nRetries >= m_settings.nMaxRetries || nSecs > m_settings.nMaxWaitSecs) {
            pReply->eError = DavReply::ServerBusy;
            pReply->strError =
                nSecs > m_settings.nMaxWaitSecs
                    ? QStringLiteral("%1 is busy (HTTP %2) and asks to wait %3 seconds")
                          .arg(open.request.url.host())
                          .arg(pReply->nStatus)
                          .arg(nSecs)
                    : QStringLiteral("%1 is still busy (HTTP %2) after %3 retries")
                          .arg(open.request.url.host())
                          .arg(pReply->nStatus)
                          .arg(open.nRetries);
            return false;
        }
        ++open.nRetries;
        open.nDue = m_clock.elapsed() + nSecs * 1000;
        m_listWaiting.append(std::move(open));
        return true;
    }

    void tick()
    {
        const qint64 nBefore = m_clock.elapsed();
        if (m_fnGoOn && !m_fnGoOn()) {
            stop();
            return;
        }
        // A paused job blocks in the check; that time is nobody's silence.
        const qint64 nBlocked = m_clock.elapsed() - nBefore;
        if (nBlocked > kTickMs) {
            for (Open &open : m_hashRunning)
                open.nLastActivity += nBlocked;
        }
        const qint64 nNow = m_clock.elapsed();
        QList<QNetworkReply *> listSilent;
        for (auto it = m_hashRunning.begin(); it != m_hashRunning.end(); ++it) {
            if (nNow - it->nLastActivity > m_settings.nTimeoutMs) {
                it->bTimedOut = true;
                listSilent.append(it.key());
            }
        }
        for (QNetworkReply *pReply : qAsConst(listSilent))
            pReply->abort();
        for (int i = 0; i < m_listWaiting.size();) {
            if (m_listWaiting.at(i).nDue <= nNow)
                m_queue.push_back(m_listWaiting.takeAt(i));
            else
                ++i;
        }
        pump();
    }

    void abortAll()
    {
        const QList<QNetworkReply *> listReplies = m_hashRunning.keys();
        for (QNetworkReply *pReply : listReplies)
            pReply->abort();
        m_hashRunning.clear();
    }

    void stop()
    {
        m_bStopped = true;
        abortAll();
        m_queue.clear();
        m_listWaiting.clear();
        if (m_pLoop)
            m_pLoop->quit();
    }

    void quitWhenIdle()
    {
        if (m_pLoop && idle())
            m_pLoop->quit();
    }

    Settings m_settings;
    GoOn m_fnGoOn;
    QSslConfiguration m_sslConfiguration;
    std::unique_ptr<QNetworkAccessManager> m_pNam;
    QTimer m_watchdog;
    QElapsedTimer m_clock;
    std::deque<Open> m_queue;
    QList<Open> m_listWaiting;
    QHash<QNetworkReply *, Open> m_hashRunning;
    QEventLoop *m_pLoop = nullptr;
    int m_nPosted = 0;
    bool m_bStopped = false;
};

DavClient::DavClient(const Settings &settings, GoOn fnGoOn)
    : d(std::make_unique<Private>(settings, std::move(fnGoOn)))
{
}

DavClient::~DavClient() = default;

void DavClient::send(const DavRequest &request, Handler handler)
{
    if (d->m_bStopped)
        return;
    Private::Open open;
    open.request = request;
    open.handler = std::move(handler);
    d->m_queue.push_back(std::move(open));
}

bool DavClient::wait()
{
    if (d->m_bStopped)
        return false;
    if (d->idle())
        return true;
    QEventLoop loop;
    d->m_pLoop = &loop;
    d->m_watchdog.start();
    d->pump();
    if (!d->idle() && !d->m_bStopped)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    d->m_watchdog.stop();
    d->m_pLoop = nullptr;
    return !d->m_bStopped;
}

DavReply DavClient::exchange(const DavRequest &request)
{
    DavReply result;
    result.url = request.url;
    result.eError = DavReply::Stopped;
    result.strError = QStringLiteral("stopped");
    send(request, [&result](const DavReply &reply) { result = reply; });
    wait();
    return result;
}

void DavClient::stop()
{
    d->stop();
}

bool DavClient::isStopped() const
{
    return d->m_bStopped;
}

DavAuth DavClient::auth() const
{
    return d->m_settings.auth;
}

QByteArray DavClient::basicAuthorization(const QString &strUser, const QString &strPassword)
{
    return QByteArrayLiteral("Basic ") + (strUser.toUtf8() + ':' + strPassword.toUtf8()).toBase64();
}

bool DavClient::isLoopback(const QString &strHost)
{
    if (strHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(strHost);
    return !address.isNull() && address.isLoopback();
}

bool DavClient::isAllowed(const QUrl &url, QString *pError)
{
    QString strWhy;
    if (!url.isValid() || url.host().isEmpty())
        strWhy = QStringLiteral("not a server address");
    else if (!url.userInfo().isEmpty())
        strWhy = QStringLiteral("an address must not hold a user name or password");
    else if (url.scheme() == QLatin1String("http") && !isLoopback(url.host()))
        strWhy = QStringLiteral("plain http is only used with this machine (127.0.0.1, ::1, "
                                "localhost); use https");
    else if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        strWhy = QStringLiteral("not an https address");
    if (pError)
        *pError = strWhy;
    return strWhy.isEmpty();
}
} // namespace cloud
