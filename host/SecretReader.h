#pragma once

#include <QString>

/**
 * Reads secrets (passwords, verification codes) and other answers of the user: from the
 * terminal without echo, from a file or from standard input. A secret is never taken from
 * the command line, where other users of the machine could read it.
 */
class SecretReader
{
public:
    /** Shows @p strPrompt on standard error and reads one line from standard input; the
     *  typing is not echoed when standard input is a terminal. Null at end of input, and
     *  when Ctrl-C interrupts the reading (then interrupted() is true and the terminal is
     *  as it was before). */
    static QString prompt(const QString &strPrompt, bool bSecret);
    /** True once Ctrl-C interrupted a prompt. */
    static bool interrupted();
    /** The first line of @p strFile, without its line end; null when it cannot be read. */
    static QString firstLine(const QString &strFile);
    /** The next line of standard input, without its line end; null at end of input. */
    static QString nextLine();
    static bool stdinIsTerminal();
    static bool stderrIsTerminal();
};
