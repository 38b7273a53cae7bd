#pragma once

#include "AccountSettings.h"
#include "cloud_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

/**
 * Signs in to an account described by AccountSettings, the way the real service answers:
 * password check, lock after repeated refusals, two-step verification with a trusted
 * device and a code, and a remembered verification for 30 days.
 *
 * The count of refusals in a row is kept per Apple ID for the life of the guard; when a
 * state folder is set (the cookie path) it is kept there too, so that it outlives the
 * process. A remembered verification is a keyed hash under a random key of that folder
 * (or of the guard, without a folder): it cannot be made from the account's settings
 * alone, and it is bound to the Apple ID, the code and its own expiry. Not thread-safe:
 * one thread signs in at a time.
 */
class CLOUD_EXPORT SignInGuard
{
public:
    /** auth() results: 0 accepted; 400 or more refused (see failedCode()). */
    enum Result { Accepted = 0, Refused = 401, Locked = 403 };
    /** Failure codes after a refusal, and results of the two-step calls. */
    enum Code {
        PasswordIncorrect = -20101,
        AccountLocked = -20209,
        WrongCode = -21669,
        NoDeviceChosen = -21670,
        UnknownDevice = -21671,
        NotWaitingForCode = -21672
    };

    SignInGuard();

    /** The settings of the next auth(). The refusal count is kept: it belongs to the
     *  account, not to one sign-in. */
    void setSettings(const AccountSettings &settings);
    const AccountSettings &settings() const { return m_settings; }
    /** Where the refusal count and remembered verifications are kept; empty: memory only. */
    void setStateFolder(const QString &strFolder);

    int auth(const QString &strAppleId, const QString &strPassword);
    bool requires2sa() const { return m_bWaitingForCode; }
    int failedCode() const { return m_nFailedCode; }
    QString failedInfo() const { return m_strFailedInfo; }

    QList<QByteArray> trustDevices() const;
    /** 0 when @p device is the description of one of the trusted devices. */
    int setUsedDevice(const QByteArray &device);
    /** 0 when the code is right (the account is then signed in); a negative code otherwise. */
    int post2saCode(const QString &strCode);

    bool isSignedIn() const { return m_bSignedIn; }
    void logOut();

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
