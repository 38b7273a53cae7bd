#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * Runs a program on a pseudo-terminal, as if a person sat at it: the tests see what it shows,
 * type answers and Ctrl-C, and check the terminal's state afterwards. Linux only (forkpty).
 */
class PtySession
{
public:
    PtySession() = default;
    ~PtySession();
    PtySession(const PtySession &) = delete;
    PtySession &operator=(const PtySession &) = delete;

    /** Starts @p strProgram with @p listArguments and the extra environment @p listEnvironment
     *  ("NAME=value"). False when it cannot start. */
    bool start(const QString &strProgram, const QStringList &listArguments,
               const QStringList &listEnvironment);
    /** Reads what the program shows until @p strText appears after what earlier calls
     *  consumed; false when the program ends or a generous safety limit passes first. */
    bool waitFor(const QString &strText);
    /** Types @p byteKeys (a line ends with "\n"; "\x03" is Ctrl-C). */
    void type(const QByteArray &byteKeys);
    /** Waits for the program to end; its exit status, -1 when it crashed or did not end. */
    int finish();
    /** Everything the program showed. */
    QString output() const { return QString::fromUtf8(m_byteOutput); }
    /** Whether the terminal echoes typing, as the program left it. */
    bool echoes() const;

private:
    bool readSome(int nTimeoutMs);
    /** True once the program has ended (its status then kept). */
    bool reaped();

    int m_nMaster = -1;
    int m_nPid = -1;
    int m_nStatus = 0;
    int m_nConsumed = 0;
    QByteArray m_byteOutput;
};
