#pragma once

#include "AccountSettings.h"
#include "SignIn.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace cloud
{
/**
 * The sign-in of a local source (a folder, an account in memory), checked against the
 * account's AccountSettings the way the real service answers: password check, lock after
 * repeated refusals, two-step verification with a trusted device and a code, and a
 * remembered verification for 30 days.
 *
 * The settings are read anew by every auth() through the loader the source gives. The
 * count of refusals in a row is kept per Apple ID for the life of this object; when a
 * state folder is set (the cookie path) it is kept there too, so that it outlives the
 * process. A remembered verification is a keyed hash under a random key of that folder
 * (or of this object, without a folder): it cannot be made from the account's settings
 * alone, and it is bound to the Apple ID, the code and its own expiry.
 */
class LocalSignIn : public SignIn
{
public:
    /** Reads the settings: 0, or a negative transfer error with a message in @p pError
     *  when the account cannot be reached or read. */
    using SettingsLoader = std::function<int(AccountSettings *pSettings, QString *pError)>;

    explicit LocalSignIn(SettingsLoader loader);
    ~LocalSignIn() override;

    /** Where the refusal count and remembered verifications are kept; empty: memory only. */
    void setStateFolder(const QString &strFolder);

    int auth(const QString &strAppleId, const QString &strPassword) override;
    bool requires2sa() const override { return m_bWaitingForCode; }
    /** Reads the settings anew: false when they hold no password hash. Settings that cannot
     *  be read check one (auth() then tells why it fails). */
    bool checksPassword() const override;
    int failedCode() const override { return m_nFailedCode; }
    QString failedInfo() const override { return m_strFailedInfo; }
    QList<QByteArray> trustDevices() const override;
    int setUsedDevice(const QByteArray &device) override;
    int post2saCode(const QString &strCode) override;
    bool isSignedIn() const override { return m_bSignedIn; }
    void logOut() override;

    static constexpr int kRememberDays = 30;

private:
    struct State {
        int nFailures = 0;
        QString strTrustToken;
        qint64 nTrustedUntil = 0; // seconds since the epoch
    };
    QString stateFile() const;
    State readState() const;
    void writeState(const State &state);
    QString trustToken(qint64 nTrustedUntil);
    QByteArray trustKey();
    int refuse(State &state, int nCode, const QString &strInfo);

    SettingsLoader m_loader;
    AccountSettings m_settings;
    QString m_strStateFolder;
    QString m_strAppleId;
    QHash<QString, State> m_hashMemoryState; // by Apple ID in lower case
    QByteArray m_byteMemoryKey;
    bool m_bSignedIn = false;
    bool m_bWaitingForCode = false;
    bool m_bDeviceChosen = false;
    int m_nFailedCode = 0;
    QString m_strFailedInfo;
};
} // namespace cloud
