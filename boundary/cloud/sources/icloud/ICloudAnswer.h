#pragma once

#include "AppleReply.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * What an answer of Apple's sign-in (signin/init, signin/complete) means for SignIn's
 * results: signed in, a verification code needed, a repair step first, a refusal with its
 * code and text, or a transfer error. Kept apart from the flow so that every answer's
 * meaning can be checked without a server.
 */
struct ICloudAnswer {
    enum Outcome {
        SignedIn,  // 200: go on with accountLogin
        TwoFactor, // 409: a code is needed (the account's devices and numbers come next)
        Repair,    // 412: repair/complete first, then accountLogin
        Refused,   // nResult is SignIn::Refused or SignIn::Locked, with nFailedCode
        Transfer   // nResult is a negative ICloudSignIn::TransferError
    };

    Outcome eOutcome = Transfer;
    int nResult = 0;     // what auth() answers for it
    int nFailedCode = 0; // SignIn::Code, Apple's code, or 0
    QString strText;     // for failedInfo(); empty when nothing failed

    /** The meaning of a signin/complete (or signin/init) answer. */
    static ICloudAnswer ofSignIn(const AppleReply &reply);
    /** A transfer error for an answer that did not come (network, TLS, timeout). */
    static ICloudAnswer ofTransfer(const AppleReply &reply);

    /** Apple's error codes in a body (serviceErrors, service_errors, errorCode), as
     *  numbers; codes that are no number are left out. */
    static QList<int> errorCodesOf(const QJsonObject &body);

    static QString incorrectText();
    static QString lockedText();
    static QString securityKeysText();
    static QString busyText();
};
} // namespace cloud
