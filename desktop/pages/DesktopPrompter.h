#pragma once

#include "SignInPrompter.h"

#include <QObject>

/**
 * The sign-in's questions for the window: each question is told as a signal and stays open
 * until the page answers it through answer(), so that nothing waits in the meantime.
 */
class DesktopPrompter : public QObject, public SignInPrompter
{
    Q_OBJECT

public:
    /** Passwords a user may try before the sign-in ends. */
    static constexpr int kPasswordAttempts = 5;

    explicit DesktopPrompter(QObject *pParent = nullptr);

    int passwordAttempts() const override { return kPasswordAttempts; }
    void askPassword(const QString &strAppleId, int nAttempt, const Reply &reply) override;
    void askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply) override;
    void askCode(int nAttempt, const Reply &reply) override;

    /** Whether a question waits for its answer. */
    bool isAsking() const { return bool(m_reply); }
    /** Answers the open question; nothing when none is open. */
    void answer(const Answer &answer);
    /** Forgets the open question without answering it (its run is gone). */
    void forget() { m_reply = nullptr; }

signals:
    void passwordAsked(const QString &strAppleId, int nAttempt);
    void deviceAsked(const QList<SignInPrompter::Device> &listDevices, int nAttempt);
    void codeAsked(int nAttempt);

private:
    Reply m_reply;
};
