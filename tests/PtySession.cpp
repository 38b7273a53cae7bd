/*
 * Runs a child program on a pseudo-terminal and talks to it through the master descriptor. start
 * forks the child onto a new terminal. waitFor and finish read its output into one growing buffer,
 * type writes keystrokes to the same descriptor, and echoes reads that terminal's settings.
 * m_nConsumed marks how far waitFor has matched, so successive waits must name texts in the order
 * the program shows them. reaped collects the exit status once and sets the pid to -1, so the
 * destructor never kills or waits on a process already collected.
 */
#include "PtySession.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{
// A limit against a hung program, not a measure: the answers come in milliseconds.
constexpr int kSafetyLimitMs = 60000;
} // namespace

// A program still running, for example after a failed wait, is killed and then waited on, so no
// child outlives the session.
PtySession::~PtySession()
{
    if (m_nPid > 0) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
    if (m_nMaster >= 0)
        close(m_nMaster);
}

bool PtySession::start(const QString &strProgram, const QStringList &listArguments,
                       const QStringList &listEnvironment)
{
    // argv is built before the fork because its pointers point into listArgs, which must stay
    // alive through execv. The program string is both the path execv runs and argv[0].
    std::vector<QByteArray> listArgs{strProgram.toLocal8Bit()};
    for (const QString &strArgument : listArguments)
        listArgs.push_back(strArgument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &byteArg : listArgs)
        argv.push_back(byteArg.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> listEnv;
    for (const QString &strVariable : listEnvironment)
        listEnv.push_back(strVariable.toLocal8Bit());

    m_nPid = forkpty(&m_nMaster, nullptr, nullptr, nullptr);
    if (m_nPid < 0)
        return false;
    // In the child, the extra variables are added to the inherited environment. If execv cannot
    // run the program, the child exits with 127, which finish then returns as its exit status.
    if (m_nPid == 0) {
        for (QByteArray &byteVariable : listEnv)
            putenv(byteVariable.data());
        execv(argv.front(), argv.data());
        _exit(127);
    }
    return true;
}

bool PtySession::readSome(int nTimeoutMs)
{
    pollfd descriptor{m_nMaster, POLLIN, 0};
    if (poll(&descriptor, 1, nTimeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t nRead = read(m_nMaster, buffer, sizeof buffer);
    if (nRead <= 0)
        return false; // the program ended (EIO on Linux)
    m_byteOutput.append(buffer, int(nRead));
    return true;
}

bool PtySession::reaped()
{
    // With WNOHANG, waitpid returns 0 while the child runs. The pid is cleared only on the one
    // call that collects the child, and later calls return true without asking again.
    if (m_nPid > 0 && waitpid(m_nPid, &m_nStatus, WNOHANG) == m_nPid)
        m_nPid = -1;
    return m_nPid <= 0;
}

bool PtySession::waitFor(const QString &strText)
{
    const QByteArray byteText = strText.toUtf8();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const int nAt = m_byteOutput.indexOf(byteText, m_nConsumed);
        if (nAt >= 0) {
            m_nConsumed = nAt + byteText.size();
            return true;
        }
        if (timer.elapsed() > kSafetyLimitMs)
            return false;
        // Nothing more to read and the program has ended: the text will not come.
        if (!readSome(200) && reaped() && !readSome(0))
            return m_byteOutput.indexOf(byteText, m_nConsumed) >= 0;
    }
}

void PtySession::type(const QByteArray &byteKeys)
{
    const ssize_t nWritten = write(m_nMaster, byteKeys.constData(), size_t(byteKeys.size()));
    Q_UNUSED(nWritten)
}

int PtySession::finish()
{
    QElapsedTimer timer;
    timer.start();
    while (!reaped()) {
        readSome(100);
        if (timer.elapsed() > kSafetyLimitMs)
            return -1;
    }
    // Drains output the program wrote just before it ended, until a 50 ms poll finds nothing more.
    while (readSome(50)) {
    }
    // A program ended by a signal has no exit code, so that case also gives -1.
    return WIFEXITED(m_nStatus) ? WEXITSTATUS(m_nStatus) : -1;
}

bool PtySession::echoes() const
{
    termios settings{};
    return tcgetattr(m_nMaster, &settings) == 0 && (settings.c_lflag & ECHO);
}
