#pragma once

#include "AppleReply.h"
#include "AppleRequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace cloud
{
class BusyPacer;
class ServiceRoot;
struct ICloudSession;

/**
 * The HTTP client of the live iCloud source: one request at a time, answered synchronously
 * over a local event loop (the sources run on the loading thread, and sign-in calls on the
 * host's, neither with a loop of its own). Made in the thread that uses it, for one sign-in
 * step or one fetch.
 *
 * - Every request for an Apple host goes through the service root (ServiceRoot); cookies
 *   are the session's (AppleCookies), kept by the Apple host, never the network layer's.
 * - Apple ID calls (authRequest()) carry the headers of Apple's web client: its OAuth client
 *   id and widget key, the persisted client UUID, and scnt, session id and auth attributes
 *   once Apple has sent them; setup calls (setupRequest()) carry the client's build
 *   numbers, its id and the dsid. Every answer's sign-in headers (session token, scnt,
 *   session id, account country, auth attributes, trust token) go into the session.
 * - Certificates are verified against the system's authorities plus those of the extra
 *   file; nothing turns verification off.
 * - A request that receives nothing for the timeout fails with TimedOut.
 * - A 429 or 503 is waited out (Retry-After, bounded per wait, in retries and in total)
 *   only where the request asks for it (CloudKit); sign-in calls get the answer as it is.
 *   With a shared BusyPacer, that wait holds the other clients' requests too, and a request
 *   starts only once the pacer lets it.
 * - A request with a sink (downloads) hands a successful body over piece by piece.
 * - Nothing of a body, a password, a code, a token or a cookie value is logged.
 */
class AppleHttp
{
public:
    struct Settings {
        QList<QSslCertificate> listCaCertificates;                  // trusted beside the system's
        QString strHome = QStringLiteral("https://www.icloud.com"); // Origin and Referer
        int nTimeoutMs = 60000;                                     // longest silence of a request
        int nMaxWaitSecs = 30;      // longest Retry-After waited for
        int nMaxRetries = 3;        // retries of one request for 429 and 503
        int nMaxTotalWaitSecs = 60; // longest time one request waits for busy answers in all
        // Shared with the clients of other threads: a busy answer one of them meets holds
        // the requests of all (null: each client waits out only its own).
        std::shared_ptr<BusyPacer> pPacer;
    };
    /** Asked a few times a second while a request is open or a retry waits; false stops. */
    using GoOn = std::function<bool()>;

    AppleHttp(ICloudSession &session, const ServiceRoot &root, const Settings &settings,
              GoOn fnGoOn = GoOn());
    ~AppleHttp();

    /** Sends @p request and waits for its answer. */
    AppleReply exchange(const AppleRequest &request);

    /** A request to the Apple ID service with its headers; @p bHtml asks for a page rather
     *  than JSON. */
    AppleRequest authRequest(const QByteArray &byteMethod, const QUrl &url,
                             const QJsonObject *pBody = nullptr, bool bHtml = false) const;
    /** A request to the setup service with its query parameters; @p byteBody is sent as it
     *  is ("null" for validate). */
    AppleRequest setupRequest(const QByteArray &byteMethod, const QUrl &url,
                              const QByteArray &byteBody = QByteArray()) const;

    // Apple's web client, as the open clients send it.
    static const QByteArray kWidgetKey;
    static const QByteArray kUserAgent;
    static const QString kClientBuildNumber;
    static const QString kClientMasteringNumber;

private:
    AppleHttp(const AppleHttp &) = delete;
    AppleHttp &operator=(const AppleHttp &) = delete;

    class Private;
    std::unique_ptr<Private> d;
};
} // namespace cloud
