#include "SignInMessages.h"

QString SignInMessages::authResult(int nResult)
{
    switch (nResult) {
    case 0:
        return tr("Signed in.");
    case 1:
        return tr("Two-step verification is required: a code is sent "
                  "to a trusted device.");
    case 2:
        return tr("The sign-in was refused.");
    case 3:
        return tr("The account could not be reached or read (check the "
                  "account folder and its account.json, or the server "
                  "address and the network).");
    case 4:
        return tr("The Apple ID or password is incorrect.");
    case 5:
        return tr("The account is locked after too many failed sign-ins.");
    default:
        return tr("Unknown sign-in result %1.").arg(nResult);
    }
}

QString SignInMessages::codeResult(int nResult)
{
    // Codes of the cloud library's two-step verification.
    switch (nResult) {
    case -21669:
        return tr("The verification code is incorrect.");
    case -20209:
        return tr("The account is locked after too many wrong codes.");
    case -21670:
    case -21671:
        return tr("The trusted device was not accepted.");
    default:
        return tr("The verification failed (code %1).").arg(nResult);
    }
}
