#pragma once

#include "cloud_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * The sign-in of one account source, with its two-step verification. The source owns it
 * and answers as the real service does; CloudData passes its calls on unchanged.
 *
 * Calls come from one thread at a time, never while the source fetches or downloads.
 */
class CLOUD_EXPORT SignIn
{
public:
    /** auth() results of a refusal, and codes of failedCode() and of the two-step calls. */
    enum Result { Refused = 401, Locked = 403 };
    enum Code {
        PasswordIncorrect = -20101,
        AccountLocked = -20209,
        WrongCode = -21669,
        NoDeviceChosen = -21670,
        UnknownDevice = -21671,
        NotWaitingForCode = -21672,
        AccessRefused = -21674,  // the server knows the account but refuses it (HTTP 403)
        UnsupportedAuth = -21675 // the server asks for an authentication scheme not spoken
    };

    virtual ~SignIn();

    /**
     * Signs in. 0: accepted (see requires2sa()); a negative value or one below 100: a
     * transfer error (failedInfo() says why); 100 or more: refused (see failedCode() and
     * failedInfo()). Ends any earlier sign-in first.
     */
    virtual int auth(const QString &strAppleId, const QString &strPassword) = 0;
    /** After auth() gave 0: a verification code is needed before the account opens. */
    virtual bool requires2sa() const = 0;
    /** Whether auth() checks the password. False for an account that opens with any
     *  password (an export without sign-in settings): a host then asks for none. */
    virtual bool checksPassword() const;
    virtual int failedCode() const = 0;
    virtual QString failedInfo() const = 0;

    /** One compact JSON description per trusted device. */
    virtual QList<QByteArray> trustDevices() const = 0;
    /** 0 when @p device is one of trustDevices(); a negative code otherwise. */
    virtual int setUsedDevice(const QByteArray &device) = 0;
    /** 0 when the code is right (the account is then signed in); a negative code otherwise. */
    virtual int post2saCode(const QString &strCode) = 0;

    virtual bool isSignedIn() const = 0;
    virtual void logOut() = 0;
};
} // namespace cloud
