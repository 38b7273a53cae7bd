/*
 * Maps each error code to the process exit status and to the fixed status word that the --json
 * summary carries. usage() and output() only choose the code. UsageError and OutputError share
 * exit status 1 but keep different status words.
 */
#include "RecoveryError.h"

RecoveryError::RecoveryError(Code eCode, const QString &strText, const QString &strDetail)
    : m_eCode(eCode), m_strText(strText), m_strDetail(strDetail)
{
}

RecoveryError RecoveryError::usage(const QString &strText, const QString &strDetail)
{
    return RecoveryError(UsageError, strText, strDetail);
}

RecoveryError RecoveryError::output(const QString &strText, const QString &strDetail)
{
    return RecoveryError(OutputError, strText, strDetail);
}

int RecoveryError::exitStatus() const
{
    switch (m_eCode) {
    case NoError:
        return int(RecoveryOutcome::Done);
    case UsageError:
    case OutputError:
        return int(RecoveryOutcome::UsageOrOutputError);
    case SignInError:
        return int(RecoveryOutcome::SignInFailed);
    case StoppedError:
        return int(RecoveryOutcome::StoppedByUser);
    }
    // Reached only by a value outside the enum, which falls back to status 1.
    return int(RecoveryOutcome::UsageOrOutputError);
}

QString RecoveryError::status() const
{
    // Words a program reads back from the --json summary: never translated.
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
    // A code outside the enum gives an empty status word.
    return QString();
}
