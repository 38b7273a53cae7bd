/*
 * Builds host errors through a general constructor or the usage and output shortcuts, and turns
 * each error's code into two things: the process exit status, taken from RecoverySession's exit
 * statuses, and the word the --json summary prints.
 */
#include "HostError.h"

#include "RecoverySession.h"

HostError::HostError(Code eCode, const QString &strText, const QString &strDetail)
    : m_eCode(eCode), m_strText(strText), m_strDetail(strDetail)
{
}

HostError HostError::usage(const QString &strText, const QString &strDetail)
{
    return HostError(UsageError, strText, strDetail);
}

HostError HostError::output(const QString &strText, const QString &strDetail)
{
    return HostError(OutputError, strText, strDetail);
}

int HostError::exitStatus() const
{
    switch (m_eCode) {
    case NoError:
        return RecoverySession::Done;
    case UsageError:
    case OutputError:
        return RecoverySession::UsageOrOutputError;
    case SignInError:
        return RecoverySession::SignInFailed;
    case StoppedError:
        return RecoverySession::StoppedByUser;
    }
    // Reached only for a value outside the enum; such a code ends the process as a usage or output
    // error.
    return RecoverySession::UsageOrOutputError;
}

QString HostError::status() const
{
    switch (m_eCode) {
    case NoError:
        return QStringLiteral("done");
    case UsageError:
        return QStringLiteral("usage error");
    case OutputError:
        return QStringLiteral("output error");
    case SignInError:
        return QStringLiteral("sign-in failed");
    case StoppedError:
        return QStringLiteral("stopped");
    }
    // A code outside the enum gives an empty status.
    return QString();
}
