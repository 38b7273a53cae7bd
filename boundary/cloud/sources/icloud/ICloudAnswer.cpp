#include "ICloudAnswer.h"

#include "ICloudSignIn.h"
#include "SignIn.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace cloud
{
namespace
{
int numberOf(const QJsonValue &value, bool *pOk)
{
    if (value.isDouble()) {
        *pOk = true;
        return value.toInt();
    }
    return value.toString().trimmed().toInt(pOk);
}

ICloudAnswer make(ICloudAnswer::Outcome eOutcome, int nResult, int nCode, const QString &strText)
{
    ICloudAnswer answer;
    answer.eOutcome = eOutcome;
    answer.nResult = nResult;
    answer.nFailedCode = nCode;
    answer.strText = strText;
    return answer;
}
} // namespace

QString ICloudAnswer::incorrectText()
{
    // Worded as Apple's own: the manager tells a wrong password by it.
    return QCoreApplication::translate("cloud::ICloudSignIn",
                                       "Your Apple ID or password was incorrect.");
}

QString ICloudAnswer::lockedText()
{
    return QCoreApplication::translate("cloud::ICloudSignIn",
                                       "This Apple ID is locked for security reasons; unlock it "
                                       "at iforgot.apple.com, then sign in again.");
}

QString ICloudAnswer::securityKeysText()
{
    return QCoreApplication::translate(
        "cloud::ICloudSignIn",
        "This Apple ID is protected by security keys, which this tool cannot use.");
}

QString ICloudAnswer::busyText()
{
    return QCoreApplication::translate("cloud::ICloudSignIn",
                                       "Apple is temporarily refusing sign-ins; try again later.");
}

QList<int> ICloudAnswer::errorCodesOf(const QJsonObject &body)
{
    QList<int> listCodes;
    for (const char *pszKey : {"serviceErrors", "service_errors"}) {
        for (const QJsonValue &entry : body.value(QLatin1String(pszKey)).toArray()) {
            bool bOk = false;
            const int nCode = numberOf(entry.toObject().value(QStringLiteral("code")), &bOk);
            if (bOk)
                listCodes.append(nCode);
        }
    }
    bool bOk = false;
    const int nCode = numberOf(body.value(QStringLiteral("errorCode")), &bOk);
    if (bOk)
        listCodes.append(nCode);
    return listCodes;
}

ICloudAnswer ICloudAnswer::ofTransfer(const AppleReply &reply)
{
    int nResult = ICloudSignIn::Unreachable;
    switch (reply.eError) {
    case AppleReply::TimedOut:
        nResult = ICloudSignIn::TimedOut;
        break;
    case AppleReply::TlsError:
        nResult = ICloudSignIn::TlsFailed;
        break;
    case AppleReply::ServerBusy:
        nResult = ICloudSignIn::ServerBusy;
        break;
    case AppleReply::TooLarge:
        nResult = ICloudSignIn::BadAnswer;
        break;
    default:
        break;
    }
    return make(Transfer, nResult, 0, reply.strError);
}

ICloudAnswer ICloudAnswer::ofSignIn(const AppleReply &reply)
{
    if (reply.isTransferError())
        return ofTransfer(reply);
    const QJsonObject body = reply.json();
    const QList<int> listCodes = errorCodesOf(body);
    switch (reply.nStatus) {
    case 200:
        return make(SignedIn, 0, 0, QString());
    case 409:
        // Security keys come as a two-factor answer with a challenge for them: no code opens
        // such an account, and going on only ends in CloudKit refusing it later.
        if (body.contains(QStringLiteral("fsaChallenge")))
            return make(Refused, SignIn::Refused, SignIn::UnsupportedAuth, securityKeysText());
        return make(TwoFactor, 0, 0, QString());
    case 412:
        return make(Repair, 0, 0, QString());
    case 429:
    case 503:
        return make(Transfer, ICloudSignIn::ServerBusy, 0, busyText());
    default:
        break;
    }
    if (listCodes.contains(SignIn::AccountLocked))
        return make(Refused, SignIn::Locked, SignIn::AccountLocked, lockedText());
    if (reply.nStatus == 401 || reply.nStatus == 400 || reply.nStatus == 403) {
        if (listCodes.contains(SignIn::PasswordIncorrect) || listCodes.contains(-20283) ||
            (reply.nStatus == 401 && listCodes.isEmpty()))
            return make(Refused, SignIn::Refused, SignIn::PasswordIncorrect, incorrectText());
        const int nCode = listCodes.isEmpty()
                              ? (reply.nStatus == 403 ? int(SignIn::AccessRefused) : 0)
                              : listCodes.first();
        return make(Refused, reply.nStatus == 403 ? 403 : int(SignIn::Refused), nCode,
                    QCoreApplication::translate("cloud::ICloudSignIn",
                                                "Apple refused the sign-in (HTTP %1, code %2).")
                        .arg(reply.nStatus)
                        .arg(nCode));
    }
    return make(Transfer, ICloudSignIn::BadAnswer, 0,
                QCoreApplication::translate("cloud::ICloudSignIn",
                                            "Apple answered the sign-in with HTTP %1.")
                    .arg(reply.nStatus));
}
} // namespace cloud
