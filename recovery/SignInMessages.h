#pragma once

#include <QCoreApplication>
#include <QString>

/** The texts icloud-recover shows for the answers of the sign-in. */
class SignInMessages
{
    Q_DECLARE_TR_FUNCTIONS(SignInMessages)

public:
    /** The message for a result of the manager's auth() (0 to 5). */
    static QString authResult(int nResult);
    /** The message for a result of setDeviceSaCode() or setUseDevice() other than 0. */
    static QString codeResult(int nResult);
};
