#pragma once

#include <QString>

/**
 * A failure of the host's own (a usage or an output error; a failed sign-in; a stop), as a
 * code, the detail it is about and the text the user reads, so that each is told and ended
 * the same way: the exit status and the --json status follow from the code.
 */
class HostError
{
public:
    enum Code { NoError = 0, UsageError, OutputError, SignInError, StoppedError };

    HostError() = default;
    /** @p strText is the whole text the user reads; @p strDetail what it is about (a path, a
     *  library's message), kept apart for those who need it alone. */
    HostError(Code eCode, const QString &strText, const QString &strDetail = QString());

    static HostError usage(const QString &strText, const QString &strDetail = QString());
    static HostError output(const QString &strText, const QString &strDetail = QString());

    Code error() const { return m_eCode; }
    /** What the error is about (a path, a library's message); may be empty. */
    QString errorText() const { return m_strDetail; }
    /** The text the user reads. */
    QString errorString() const { return m_strText; }
    bool isError() const { return m_eCode != NoError; }

    /** The process exit status of the code (RecoverySession::ExitStatus). */
    int exitStatus() const;
    /** The status the --json summary gives for the code ("usage error", ...). */
    QString status() const;

private:
    Code m_eCode = NoError;
    QString m_strText;
    QString m_strDetail;
};
