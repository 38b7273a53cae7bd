#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace cloud
{
/**
 * The credentials of a DAV account and how the server wants them: Basic authentication
 * (sent from the first request on, as most servers and iCloud take it), or HTTP Digest
 * (RFC 7616: MD5 or SHA-256, plain or -sess, qop auth or auth-int) once the server asks for
 * it with a challenge, after which every request carries a fresh digest of the server's
 * nonce and the password itself is not sent again.
 *
 * The client calls authorization() for each request it sends, and challenge() for each 401
 * answer: Retry when the request should go again (the server asked for Digest, or its nonce
 * went stale), Refused when the credentials were turned down, Unsupported when the server
 * asks only for schemes this class does not speak (Negotiate, Bearer, ...), named by
 * schemes().
 *
 * The password lives only here, in memory, and is wiped when the object goes.
 */
class DavAuth
{
public:
    enum Answer { Retry, Refused, Unsupported };

    DavAuth() = default;
    DavAuth(const QString &strUser, const QString &strPassword);
    DavAuth(const DavAuth &other) = default;
    DavAuth &operator=(const DavAuth &other);
    ~DavAuth();

    bool isEmpty() const { return m_byteUser.isEmpty() && m_bytePassword.isEmpty(); }
    /** True once the server asked for Digest. */
    bool isDigest() const { return m_eScheme == Scheme::Digest; }

    /** The Authorization header for one request (a Digest one counts a use of the nonce);
     *  empty without credentials, or for Digest before the server gave a nonce. */
    QByteArray authorization(const QByteArray &byteMethod, const QUrl &url,
                             const QByteArray &byteBody);
    /** What authorization() is based on now: a request signed under another state was
     *  signed before a change, and is simply sent again. */
    QByteArray state() const;
    /** Reads the WWW-Authenticate header of a 401 answer to a request signed under
     *  @p byteSentState. */
    Answer challenge(const QByteArray &byteWwwAuthenticate, const QByteArray &byteSentState);
    /** After Unsupported: the schemes the server asked for ("Negotiate", "Bearer"). */
    QString schemes() const { return m_strSchemes; }

    /** A copy for another client: the scheme the server asked for stays, a Digest nonce is
     *  asked for afresh (its first requests go without credentials), since two clients
     *  counting uses of one nonce would repeat each other's counts. */
    DavAuth restarted() const;

    /** Wipes the password. */
    void clear();

private:
    enum class Scheme { Basic, Digest };

    Scheme m_eScheme = Scheme::Basic;
    QByteArray m_byteUser;
    QByteArray m_bytePassword;
    // The Digest challenge in use.
    QByteArray m_byteRealm;
    QByteArray m_byteNonce;
    QByteArray m_byteOpaque;
    QByteArray m_byteAlgorithm; // as the server named it
    QByteArray m_byteQop;       // "auth", "auth-int" or empty (RFC 2069)
    quint32 m_nCount = 0;       // uses of the nonce
    QString m_strSchemes;
};
} // namespace cloud
