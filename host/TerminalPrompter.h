#pragma once

#include "HostOptions.h"
#include "SignInPrompter.h"

#include <QCoreApplication>

#include <functional>

/**
 * The sign-in's questions on the command line: from the files and standard input the
 * options name, else at the terminal (secrets without echo). A refused password is asked
 * again at a terminal only; a code from a file is never asked again.
 */
class TerminalPrompter : public SignInPrompter
{
    Q_DECLARE_TR_FUNCTIONS(TerminalPrompter)

public:
    /** @p say tells a notice (the device list) as the host tells them. */
    TerminalPrompter(const HostOptions &options, std::function<void(const QString &)> say);

    int passwordAttempts() const override;
    void askPassword(const QString &strAppleId, int nAttempt, const Reply &reply) override;
    void passwordNotNeeded(const Reply &reply) override;
    void askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply) override;
    void askCode(int nAttempt, const Reply &reply) override;

private:
    Answer interruptedOr(const Answer &answer) const;

    const HostOptions &m_options;
    std::function<void(const QString &)> m_say;
};
