#pragma once

#include "AccountSource.h"
#include "ICloudSignIn.h"

#include <QString>
#include <QUrl>

namespace cloud
{
class ServiceRoot;

/**
 * The account source for a live iCloud account, signed in with the Apple ID and its
 * password (ICloudSignIn: SRP, two-factor, a remembered session). Named by the parameter
 * texts "icloud:" (Apple's hosts for the rest of the world) and "icloud:cn" (iCloud in China
 * mainland: setup.icloud.com.cn and www.icloud.com.cn; the Apple ID service stays
 * idmsa.apple.com, see PROTOCOL.md).
 *
 * The categories are not read yet: a fetch names each category asked for as not read (a
 * failure reported through the context, so that the summary shows it rather than an empty
 * category) and leaves its service empty; countRecords() counts nothing (-1).
 *
 * Requests for Apple's hosts go through ServiceRoot::fromEnvironment() (a stand-in server on
 * the loopback, for tests); with such a root, ICLOUD_RECOVER_APPROVAL_WAIT_MS and
 * ICLOUD_RECOVER_APPROVAL_POLL_MS set how long and how often an approval on an Apple device
 * is waited for (Apple itself always gets the defaults); certificates are verified against the
 * system's authorities and those of caFile().
 */
class ICloudSource : public AccountSource
{
public:
    /** @p bChina: iCloud in China mainland. @p pRoot: where Apple's hosts are reached (the
     *  environment's when null); it must outlive the source. */
    explicit ICloudSource(bool bChina, const ServiceRoot *pRoot = nullptr);
    ~ICloudSource() override;

    /** Whether @p strParam names this source: "icloud:" or "icloud:cn" (any case); sets
     *  @p pChina. False with a reason in @p pError otherwise. */
    static bool parse(const QString &strParam, bool *pChina, QString *pError);

    bool isChina() const { return m_bChina; }
    const ServiceRoot &serviceRoot() const { return *m_pRoot; }
    /** Apple's hosts for this account's region. */
    QUrl authEndpoint() const;  // the Apple ID service, .../appleauth/auth
    QUrl setupEndpoint() const; // .../setup/ws/1
    QString home() const;       // https://www.icloud.com or .com.cn (Origin, Referer)

    /** Longest silence of Apple before a request fails (default 60 s). */
    void setTimeout(int nMs) { m_nTimeoutMs = nMs; }
    int timeout() const { return m_nTimeoutMs; }

    SignIn &signIn() override { return m_signIn; }
    ICloudSignIn &iCloudSignIn() { return m_signIn; }
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;
    RecordCount countRecords(const QSet<int> &setTypes) override;

private:
    bool m_bChina;
    const ServiceRoot *m_pRoot;
    int m_nTimeoutMs = 60000;
    ICloudSignIn m_signIn;
};
} // namespace cloud
