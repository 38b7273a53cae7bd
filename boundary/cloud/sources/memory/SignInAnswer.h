#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/** A sign-in answer a memory account plays instead of checking its settings: any answer
 *  a server may give. */
struct SignInAnswer {
    int nResult = 0;           // 0 accepted; below 100 a transfer error; 100 or more refused
    bool bRequires2sa = false; // with nResult 0: a verification code is needed
    int nFailedCode = 0;       // with a refusal
    QString strFailedInfo;     // with a refusal
    QList<QByteArray> listTrustedDevices;
};
} // namespace cloud
