/*
 * Answers the sign-in prompter's questions from the host options: a password or code file comes
 * first, then a line of standard input when a stdin flag is set, and otherwise a prompt at the
 * terminal. Each answer goes back through the reply callback. When a read gives null, the answer
 * is interrupted if SecretReader saw Ctrl-C and missing otherwise. The device list is shown
 * through the say callback only on the first attempt.
 */
#include "TerminalPrompter.h"

#include "SecretReader.h"

#include <QFileInfo>

TerminalPrompter::TerminalPrompter(const HostOptions &options,
                                   std::function<void(const QString &)> say)
    : m_options(options), m_say(std::move(say))
{
}

SignInPrompter::Answer TerminalPrompter::interruptedOr(const Answer &answer) const
{
    return SecretReader::interrupted() ? Answer::interrupted() : answer;
}

int TerminalPrompter::passwordAttempts() const
{
    // At a terminal a mistyped password is asked again, three times in all.
    const bool bTerminal = m_options.m_strPasswordFile.isEmpty() && !m_options.m_bPasswordStdin &&
                           SecretReader::stdinIsTerminal();
    return bTerminal ? 3 : 1;
}

void TerminalPrompter::askPassword(const QString &strAppleId, int, const Reply &reply)
{
    const QString &strFile = m_options.m_strPasswordFile;
    if (!strFile.isEmpty()) {
        // Existence is checked apart from reading, so a missing file and an unreadable one get
        // different messages.
        if (!QFileInfo(strFile).isFile()) {
            reply(Answer::missing(tr("The password file %1 does not exist.").arg(strFile)));
            return;
        }
        const QString strPassword = SecretReader::firstLine(strFile);
        reply(strPassword.isNull()
                  ? Answer::missing(tr("The password file %1 cannot be read.").arg(strFile))
                  : Answer::given(strPassword));
        return;
    }
    // With the stdin flag, the password is the next input line, read without showing a prompt.
    const QString strPassword =
        m_options.m_bPasswordStdin
            ? SecretReader::nextLine()
            : SecretReader::prompt(tr("Password for %1: ").arg(strAppleId), true);
    reply(strPassword.isNull() ? interruptedOr(Answer::missing()) : Answer::given(strPassword));
}

void TerminalPrompter::passwordNotNeeded(const Reply &reply)
{
    // A password file that is not there is still a mistake worth telling.
    const QString &strFile = m_options.m_strPasswordFile;
    if (!strFile.isEmpty() && !QFileInfo(strFile).isFile()) {
        reply(Answer::missing(tr("The password file %1 does not exist.").arg(strFile)));
        return;
    }
    // A password line on standard input is passed over, so that a verification code on
    // the next line is read as one.
    if (m_options.m_bPasswordStdin)
        SecretReader::nextLine();
    reply(Answer::given(QString()));
}

void TerminalPrompter::askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply)
{
    // The list is offered only when no device was chosen by option, there is more than one, and
    // standard input is a terminal not used for a piped code or password. Otherwise the option's
    // number, 0 included, is passed on with false.
    const bool bAsk = m_options.m_nDevice == 0 && listDevices.size() > 1 &&
                      SecretReader::stdinIsTerminal() && !m_options.m_bCodeStdin &&
                      !m_options.m_bPasswordStdin;
    if (!bAsk) {
        reply(Answer::chosen(m_options.m_nDevice, false));
        return;
    }
    if (nAttempt == 0) {
        m_say(tr("Trusted devices:"));
        for (int i = 0; i < listDevices.size(); ++i) {
            // Only the device's own words and numbers: nothing to translate.
            m_say(QStringLiteral("  %1) %2").arg(i + 1).arg(describe(listDevices.at(i))));
        }
    }
    const QString strAnswer = SecretReader::prompt(tr("Send the code to device [1]: "), false);
    if (strAnswer.isNull()) {
        reply(interruptedOr(Answer::missing()));
        return;
    }
    bool bNumber = false;
    // An empty answer picks device 1 and a number is taken as typed, so "2" gives 2. Anything
    // else, such as "x", gives -1.
    const int nAnswer = strAnswer.trimmed().isEmpty() ? 1 : strAnswer.toInt(&bNumber);
    const bool bValid = strAnswer.trimmed().isEmpty() || bNumber;
    reply(Answer::chosen(bValid ? nAnswer : -1, true));
}

void TerminalPrompter::askCode(int nAttempt, const Reply &reply)
{
    QString strCode;
    bool bRetryAllowed = true;
    if (!m_options.m_strCodeFile.isEmpty()) {
        bRetryAllowed = false;
        // A code file is read only on the first attempt; later attempts leave the code null, which
        // replies as missing.
        if (nAttempt == 0)
            strCode = SecretReader::firstLine(m_options.m_strCodeFile);
    } else if (m_options.m_bCodeStdin) {
        strCode = SecretReader::nextLine();
    } else {
        strCode = SecretReader::prompt(tr("Verification code: "), true);
    }
    if (strCode.isNull()) {
        reply(interruptedOr(Answer::missing()));
        return;
    }
    Answer answer = Answer::given(strCode);
    answer.bRetryAllowed = bRetryAllowed;
    reply(answer);
}
