#include "SecretReader.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace
{
std::atomic<bool> g_bPromptInterrupted{false};

#ifndef Q_OS_WIN
extern "C" void onPromptInterrupt(int)
{
    g_bPromptInterrupted = true;
}

/**
 * While it lives, Ctrl-C interrupts a blocking read (no automatic restart), so that a prompt
 * can end, put the terminal back and say so, instead of waiting for a line.
 */
class InterruptibleRead
{
public:
    InterruptibleRead()
    {
        struct sigaction action {
        };
        action.sa_handler = onPromptInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        m_bInstalled = sigaction(SIGINT, &action, &m_previous) == 0;
    }
    ~InterruptibleRead()
    {
        if (m_bInstalled)
            sigaction(SIGINT, &m_previous, nullptr);
    }
    InterruptibleRead(const InterruptibleRead &) = delete;
    InterruptibleRead &operator=(const InterruptibleRead &) = delete;

private:
    struct sigaction m_previous {
    };
    bool m_bInstalled = false;
};
#endif

/** Turns the terminal's echo off for its lifetime. */
class EchoOff
{
public:
    EchoOff()
    {
#ifdef Q_OS_WIN
        m_hInput = GetStdHandle(STD_INPUT_HANDLE);
        if (GetConsoleMode(m_hInput, &m_nMode))
            m_bChanged = SetConsoleMode(m_hInput, m_nMode & ~ENABLE_ECHO_INPUT);
#else
        if (tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            m_bChanged = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~EchoOff()
    {
        if (!m_bChanged)
            return;
#ifdef Q_OS_WIN
        SetConsoleMode(m_hInput, m_nMode);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
#endif
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool m_bChanged = false;
#ifdef Q_OS_WIN
    HANDLE m_hInput = nullptr;
    DWORD m_nMode = 0;
#else
    termios m_saved{};
#endif
};

#ifndef Q_OS_WIN
/**
 * One line typed at the terminal, read byte by byte from the descriptor (no stdio buffer), in
 * short waits that look at the interrupt flag in between: a Ctrl-C that lands just before the
 * read starts still ends it. Null at end of input or once interrupted.
 */
QString terminalLine()
{
    std::string line;
    bool bAny = false;
    while (!g_bPromptInterrupted) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 100) <= 0)
            continue;
        char ch = 0;
        const ssize_t nRead = read(STDIN_FILENO, &ch, 1);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        bAny = true;
        if (ch == '\n')
            break;
        line.push_back(ch);
    }
    QString strLine;
    if (!g_bPromptInterrupted && bAny) {
        strLine = QString::fromStdString(line);
        while (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
        if (strLine.isNull())
            strLine = QStringLiteral("");
    }
    std::fill(line.begin(), line.end(), '\0');
    return strLine;
}
#endif

QString withoutLineEnd(QString strLine)
{
    while (strLine.endsWith(QLatin1Char('\n')) || strLine.endsWith(QLatin1Char('\r')))
        strLine.chop(1);
    return strLine;
}
} // namespace

bool SecretReader::stdinIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin));
#else
    return isatty(STDIN_FILENO);
#endif
}

bool SecretReader::stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

QString SecretReader::nextLine()
{
    std::string line;
    int ch = 0;
    bool bAny = false;
    while ((ch = std::fgetc(stdin)) != EOF) {
        bAny = true;
        if (ch == '\n')
            break;
        line.push_back(char(ch));
    }
    if (!bAny)
        return QString();
    const QString strLine = withoutLineEnd(QString::fromStdString(line));
    // Keep no copy of a secret longer than needed.
    std::fill(line.begin(), line.end(), '\0');
    return strLine.isNull() ? QStringLiteral("") : strLine;
}

bool SecretReader::interrupted()
{
    return g_bPromptInterrupted;
}

QString SecretReader::prompt(const QString &strPrompt, bool bSecret)
{
    if (g_bPromptInterrupted)
        return QString();
    const bool bTerminal = stdinIsTerminal();
    QString strLine;
    {
        // Both in place before the prompt shows: a Ctrl-C or a keystroke that follows it at
        // once is already handled as the prompt's.
#ifndef Q_OS_WIN
        const InterruptibleRead interruptible;
#endif
        std::unique_ptr<EchoOff> pEchoOff;
        if (bSecret && bTerminal)
            pEchoOff = std::make_unique<EchoOff>();
        std::fputs(qUtf8Printable(strPrompt), stderr);
        std::fflush(stderr);
#ifndef Q_OS_WIN
        strLine = bTerminal ? terminalLine() : nextLine();
#else
        strLine = nextLine();
#endif
    }
    if (bSecret || !bTerminal || g_bPromptInterrupted)
        std::fputs("\n", stderr);
    if (g_bPromptInterrupted) {
        std::clearerr(stdin);
        return QString();
    }
    return strLine;
}

QString SecretReader::firstLine(const QString &strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString strLine = withoutLineEnd(QString::fromUtf8(file.readLine()));
    return strLine.isNull() ? QStringLiteral("") : strLine;
}
