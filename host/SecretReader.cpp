#include "SecretReader.h"

#include <QFile>

#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace
{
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

QString SecretReader::prompt(const QString &strPrompt, bool bSecret)
{
    const bool bTerminal = stdinIsTerminal();
    std::fputs(qUtf8Printable(strPrompt), stderr);
    std::fflush(stderr);
    QString strLine;
    if (bSecret && bTerminal) {
        EchoOff echoOff;
        strLine = nextLine();
    } else {
        strLine = nextLine();
    }
    if (bSecret || !bTerminal)
        std::fputs("\n", stderr);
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
