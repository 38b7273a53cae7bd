#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace cloud
{
/** The answer to one DavRequest, after redirects and waits for a busy server. */
struct DavReply {
    enum Error {
        NoError,      // an HTTP answer came (see nStatus)
        NetworkError, // no answer: refused, reset, host unknown, ...
        TimedOut,     // nothing came within the timeout
        TlsError,     // the server's certificate was not trusted, or the handshake failed
        NotAllowed,   // a redirect to where the credentials may not go, or too many
        TooLarge,     // the answer outgrew what is read into memory
        ServerBusy,   // 429 or 503 beyond the bounded wait
        Stopped       // the fetch was stopped
    };

    Error eError = NoError;
    int nStatus = 0; // the HTTP status; 0 when no answer came
    QByteArray byteBody;
    QUrl url;         // where the answer came from, after redirects
    QString strError; // why it failed, for a person; never a secret
    // A 401 that asks only for authentication schemes the client does not speak: their
    // names ("Negotiate"); empty otherwise.
    QString strAuthSchemes;

    /** True when no HTTP answer came at all (a transfer error). */
    bool isTransferError() const { return eError != NoError; }
};
} // namespace cloud
