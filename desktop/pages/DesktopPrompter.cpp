/*
 * Keeps the reply of the one open sign-in question and tells the window each question as a signal;
 * a new question replaces any reply still open, and answer() calls the reply once.
 */
#include "DesktopPrompter.h"

DesktopPrompter::DesktopPrompter(QObject *pParent) : QObject(pParent) {}

void DesktopPrompter::askPassword(const QString &strAppleId, int nAttempt, const Reply &reply)
{
    m_reply = reply;
    emit passwordAsked(strAppleId, nAttempt);
}

void DesktopPrompter::askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply)
{
    m_reply = reply;
    emit deviceAsked(listDevices, nAttempt);
}

void DesktopPrompter::askCode(int nAttempt, const Reply &reply)
{
    m_reply = reply;
    emit codeAsked(nAttempt);
}

void DesktopPrompter::answer(const Answer &answer)
{
    if (!m_reply)
        return;
    // Taken first: the reply may ask the next question at once.
    const Reply reply = std::move(m_reply);
    m_reply = nullptr;
    reply(answer);
}
