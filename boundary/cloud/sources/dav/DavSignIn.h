#pragma once

#include "DavAuth.h"
#include "SignIn.h"

#include <QByteArray>
#include <QString>

namespace cloud
{
class DavSource;

/**
 * The sign-in of a DAV account: Basic authentication of the Apple ID and its app-specific
 * password (or a private server's user and password), or Digest where the server asks for
 * it (DavAuth), checked by asking the server for the account's principal. There is no
 * second step.
 *
 * auth() answers 0 when the server accepts the credentials; Refused (401) with
 * PasswordIncorrect when it does not; Refused with UnsupportedAuth when it asks only for a
 * scheme not spoken here (Negotiate, Bearer: named in failedInfo(), never taken for a wrong
 * password); 403 with AccessRefused when it refuses the account; a
 * negative TransferError when no usable answer came (network, timeout, TLS, a server with
 * neither CardDAV nor CalDAV). failedInfo() says why, never with a secret.
 *
 * The credentials the fetch needs (DavAuth, with the Digest challenge the sign-in met) are
 * kept in memory only, and wiped by logOut().
 */
class DavSignIn : public SignIn
{
public:
    /** auth() results of a transfer error. */
    enum TransferError {
        Unreachable = -1,  // network failure: refused, reset, unknown host
        TimedOut = -2,     // no answer within the timeout
        TlsFailed = -3,    // the certificate was not trusted, or the handshake failed
        NotAllowed = -4,   // sent where credentials may not go (plain http to another host)
        ServerBusy = -5,   // 429 or 503 beyond the bounded wait
        NoDavAccount = -6, // an answer came, but no CardDAV or CalDAV account
        BadCaFile = -7     // the extra certificate file cannot be read
    };

    explicit DavSignIn(const DavSource &source);
    ~DavSignIn() override;

    int auth(const QString &strAppleId, const QString &strPassword) override;
    bool requires2sa() const override { return false; }
    int failedCode() const override { return m_nFailedCode; }
    QString failedInfo() const override { return m_strFailedInfo; }
    QList<QByteArray> trustDevices() const override { return {}; }
    int setUsedDevice(const QByteArray &device) override;
    int post2saCode(const QString &strCode) override;
    bool isSignedIn() const override { return m_bSignedIn; }
    void logOut() override;

    /** The Apple ID signed in with; empty while signed out. */
    QString appleId() const { return m_bSignedIn ? m_strAppleId : QString(); }
    /** The credentials of the signed-in account; empty while signed out. */
    DavAuth credentials() const { return m_auth; }

private:
    int fail(int nResult, int nCode, const QString &strInfo);

    const DavSource &m_source;
    QString m_strAppleId;
    DavAuth m_auth;
    bool m_bSignedIn = false;
    int m_nFailedCode = 0;
    QString m_strFailedInfo;
};
} // namespace cloud
