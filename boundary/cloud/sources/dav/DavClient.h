#pragma once

#include "DavAuth.h"
#include "DavReply.h"
#include "DavRequest.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace cloud
{
/**
 * A small HTTP client for DAV requests on QNetworkAccessManager.
 *
 * - Every request carries the account's authentication (DavAuth: Basic, or Digest once the
 *   server asks for it; a 401 with a new challenge or a stale nonce is sent again); the
 *   credentials go only to https URLs and to http URLs of this machine (127.0.0.1, ::1,
 *   localhost), also after a redirect, and are never written anywhere.
 * - Certificates are verified against the system's authorities plus any extra ones given;
 *   nothing turns verification off.
 * - Redirects are followed by hand, with the same method and body, at most five times.
 * - A 429 or 503 answer is retried after its Retry-After (a few times, each wait bounded);
 *   beyond that the request fails with ServerBusy.
 * - A request that receives nothing for the timeout fails with TimedOut.
 * - At most a few requests are open at once; the others wait in order.
 *
 * The client lives in the thread that made it and is used only there. That thread needs no
 * event loop of its own: wait() runs one while requests are open.
 */
class DavClient
{
public:
    struct Settings {
        DavAuth auth;                              // the account's credentials
        QList<QSslCertificate> listCaCertificates; // trusted beside the system's
        int nTimeoutMs = 60000;                    // longest silence of an open request
        int nMaxRequests = 4;                      // requests open at once
        int nMaxWaitSecs = 30;                     // longest Retry-After waited for
        int nMaxRetries = 3;                       // retries of one request for 429 and 503
    };
    /** Asked a few times a second while requests are open; false stops the client. May
     *  block (a paused job): the time it blocks does not count toward any timeout. */
    using GoOn = std::function<bool()>;
    /** Hears the answer to one request. May send() more requests, never wait(). */
    using Handler = std::function<void(const DavReply &reply)>;

    explicit DavClient(const Settings &settings, GoOn fnGoOn = GoOn());
    ~DavClient();

    /** Queues @p request; @p handler hears its answer during wait(). */
    void send(const DavRequest &request, Handler handler);
    /** Runs until every request sent, also those sent by handlers meanwhile, is answered.
     *  False when stopped: open requests are then aborted and their handlers not called. */
    bool wait();
    /** Sends @p request and waits for its answer (eError Stopped when stopped). */
    DavReply exchange(const DavRequest &request);
    /** Stops at once: open requests are aborted, queued ones dropped, no handler is called
     *  any more and nothing more is sent. May be called from a handler. */
    void stop();
    bool isStopped() const;
    /** The credentials with what the server asked for so far (Digest and its nonce), to
     *  start another client where this one left off. */
    DavAuth auth() const;

    /** The Authorization header for Basic authentication. */
    static QByteArray basicAuthorization(const QString &strUser, const QString &strPassword);
    /** True for https URLs and http URLs of this machine: where credentials may go. */
    static bool isAllowed(const QUrl &url, QString *pError = nullptr);
    /** True when @p strHost names this machine (127.0.0.1, ::1, localhost, ...). */
    static bool isLoopback(const QString &strHost);

private:
    DavClient(const DavClient &) = delete;
    DavClient &operator=(const DavClient &) = delete;

    class Private;
    std::unique_ptr<Private> d;
};
} // namespace cloud
