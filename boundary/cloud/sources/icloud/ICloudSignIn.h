#pragma once

#include "ICloudSession.h"
#include "SignIn.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace cloud
{
class AppleHttp;
struct AppleReply;
class ICloudSource;

/**
 * The sign-in of a live iCloud account, as Apple's web client signs in.
 *
 * auth(): a session saved by an earlier run (ICloudSession, in the cookie folder) is tried
 * first with validate; when Apple still takes it as fully signed in, the account is open
 * without the password being sent (nor checked). Otherwise SRP (signin/init, signin/complete
 * with the saved trust token), whose answers mean (ICloudAnswer):
 * - 200: accountLogin, then the gates below; 0.
 * - 409: 0 with requires2sa(): trustDevices() lists the account's trusted phone numbers and
 *   its trusted Apple devices (from the sign-in page), or a legacy two-step account's
 *   devices as Apple lists them.
 * - 409 with a security-key challenge: Refused, UnsupportedAuth, named in failedInfo().
 * - 412: repair/complete, then as 200.
 * - 401 -20101: Refused, PasswordIncorrect; -20209: Locked, AccountLocked.
 * - 503 (429): ServerBusy, said in failedInfo(); never retried, since Apple counts every
 *   try against the account.
 * - no answer (network, TLS, timeout): a negative TransferError.
 * Gates after accountLogin, each told in failedInfo() or the log, never a bare failure:
 * Apple's updated terms are accepted (getTerms, repairDone) as the web client does when its
 * user agrees, and the log says so; with Advanced Data Protection the access is asked for
 * (requestWebAccessState, enableDeviceConsentForPCS) and awaited for a bounded time (3
 * minutes by default) after telling the user once to approve it on an Apple device; with
 * "Access iCloud Data on the Web" off, the sign-in is refused with the way to turn it on.
 *
 * setUsedDevice() asks Apple to send the code (an SMS, or the trusted devices' body-less
 * trigger; legacy: sendVerificationCode); post2saCode() checks it (digits only, so "123 456"
 * is 123456; a wrong one is WrongCode), then asks Apple to trust this client (the trust token
 * is saved) and logs in.
 *
 * logOut() forgets the sign-in in memory only. The saved session stays, and with it the
 * trust token, so that the next run signs in without a code while Apple trusts this client
 * (about 30 days); deleting the session file forgets it. The password is never kept.
 */
class ICloudSignIn : public SignIn
{
public:
    /** auth() results of a transfer error. */
    enum TransferError {
        Unreachable = -1, // network failure: refused, reset, unknown host
        TimedOut = -2,    // no answer within the timeout
        TlsFailed = -3,   // the certificate was not trusted, or the handshake failed
        ServerBusy = -5,  // Apple refuses sign-ins for now (503, 429)
        BadAnswer = -6,   // an answer this sign-in cannot use
        BadCaFile = -7,   // the extra certificate file cannot be read
        WrongRegion = -8  // the Apple ID belongs to the other region (icloud: / icloud:cn)
    };

    /** Tells the user something while a call runs (the approval on an Apple device). */
    using Notifier = std::function<void(const QString &strMessage)>;

    explicit ICloudSignIn(const ICloudSource &source);
    ~ICloudSignIn() override;

    int auth(const QString &strAppleId, const QString &strPassword) override;
    bool requires2sa() const override { return m_eWaiting != Waiting::None; }
    int failedCode() const override { return m_nFailedCode; }
    QString failedInfo() const override { return m_strFailedInfo; }
    QList<QByteArray> trustDevices() const override { return m_listDevices; }
    int setUsedDevice(const QByteArray &device) override;
    int post2saCode(const QString &strCode) override;
    bool isSignedIn() const override { return m_bSignedIn; }
    void logOut() override;

    /** The Apple ID signed in with; empty while signed out. */
    QString appleId() const { return m_bSignedIn ? m_session.strAppleId : QString(); }
    /** The session as it stands (cookies, dsid, web services): what the fetch uses. */
    const ICloudSession &session() const { return m_session; }

    /** How long an approval on an Apple device is waited for (default 3 minutes), and how
     *  often its state is asked (default 5 s). */
    void setApprovalTimeout(int nMs) { m_nApprovalTimeoutMs = nMs; }
    void setApprovalPollInterval(int nMs) { m_nApprovalPollMs = nMs; }
    /** Where messages for the user go while a call runs; by default warnings of the logging
     *  category "icloud.prompt", which a host tells at once (the user may have to act). */
    void setNotifier(Notifier fnNotifier) { m_fnNotifier = std::move(fnNotifier); }

    /** The digits of a typed code ("123 456" → "123456"). */
    static QString normalizedCode(const QString &strCode);
    /** Whether an accountLogin or validate answer still asks for a code. */
    static bool needsCode(const QJsonObject &login);

private:
    enum class Waiting { None, Hsa2, Legacy };

    std::unique_ptr<AppleHttp> makeHttp();
    QUrl authUrl(const QString &strPath) const;
    QUrl setupUrl(const QString &strPath) const;
    int fail(int nResult, int nCode, const QString &strInfo);
    int failTransfer(const AppleReply &reply);
    /** Tries the saved session; *pDone when that settled the sign-in (either way). */
    int validateSaved(AppleHttp &http, bool *pDone);
    int srp(AppleHttp &http, const QString &strPassword);
    int accountLogin(AppleHttp &http, int nDepth = 0);
    int takeLogin(AppleHttp &http, const QJsonObject &login, int nDepth);
    bool acceptTerms(AppleHttp &http, const QJsonObject &login);
    int webAccess(AppleHttp &http);
    int waitForCode(AppleHttp &http, Waiting eWaiting);
    void notify(const QString &strMessage);
    void saveSession();
    void resetState();

    const ICloudSource &m_source;
    ICloudSession m_session;
    QString m_strSessionFile;
    bool m_bSignedIn = false;
    Waiting m_eWaiting = Waiting::None;
    QList<QByteArray> m_listDevices;
    QList<QJsonObject> m_listLegacyDevices; // as Apple listed them, beside m_listDevices
    int m_nChosenDevice = -1;
    int m_nFailedCode = 0;
    QString m_strFailedInfo;
    int m_nApprovalTimeoutMs = 3 * 60 * 1000;
    int m_nApprovalPollMs = 5000;
    Notifier m_fnNotifier;
};
} // namespace cloud
