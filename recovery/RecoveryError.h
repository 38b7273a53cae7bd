#pragma once

#include <QMetaType>
#include <QString>

/** How a run ended; the values are the command line's exit statuses. 0 everything
 *  recovered; 1 a usage or output error; 2 the sign-in failed; 3 stopped by the user (also
 *  at a prompt); 4 finished, but records or files the account held were not recovered (each
 *  named in the summary and the report). */
enum class RecoveryOutcome {
    Done = 0,
    UsageOrOutputError = 1,
    SignInFailed = 2,
    StoppedByUser = 3,
    FinishedWithLosses = 4
};
Q_DECLARE_METATYPE(RecoveryOutcome)

/**
 * A failure of a run (a usage or an output error; a failed sign-in; a stop), as a
 * code, the detail it is about and the text the user reads, so that each is told and ended
 * the same way: the exit status and the --json status follow from the code.
 */
class RecoveryError
{
public:
    enum Code { NoError = 0, UsageError, OutputError, SignInError, StoppedError };

    RecoveryError() = default;
    /** @p strText is the whole text the user reads; @p strDetail what it is about (a path, a
     *  library's message), kept apart for those who need it alone. */
    RecoveryError(Code eCode, const QString &strText, const QString &strDetail = QString());

    static RecoveryError usage(const QString &strText, const QString &strDetail = QString());
    static RecoveryError output(const QString &strText, const QString &strDetail = QString());

    Code error() const { return m_eCode; }
    /** What the error is about (a path, a library's message); may be empty. */
    QString errorText() const { return m_strDetail; }
    /** The text the user reads. */
    QString errorString() const { return m_strText; }
    bool isError() const { return m_eCode != NoError; }

    /** The process exit status of the code (RecoveryOutcome). */
    int exitStatus() const;
    /** The status the --json summary gives for the code ("usage error", ...). */
    QString status() const;

private:
    Code m_eCode = NoError;
    QString m_strText;
    QString m_strDetail;
};
