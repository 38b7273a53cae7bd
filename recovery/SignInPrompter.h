#pragma once

#include "iCloudDatasbyTypesManager.h"

#include <QList>
#include <QString>

#include <functional>

/**
 * What the sign-in asks of the user: the password, the trusted device that gets the code,
 * and the code. A terminal host reads the answers from the terminal, a window host shows
 * dialogs, tests answer from a script. Every question is answered through its reply, at
 * once or later (from the thread the question was asked on); the sign-in waits meanwhile
 * without blocking that thread.
 */
class SignInPrompter
{
public:
    struct Answer {
        enum Kind {
            Given,       // strText (a password or a code) or nChoice (a device) holds it
            Missing,     // nothing was given: end of input, an unreadable file (strWhy)
            Interrupted, // the user broke off (Ctrl-C, Cancel)
            SendAgain    // to a code question: send the code again, then ask again
        };
        Kind eKind = Missing;
        QString strText;
        /** A device, 1-based; 0 for the first (the only one, or nobody asked). */
        int nChoice = 0;
        /** The device was chosen by the user just now, so that a choice outside the list
         *  is asked again rather than refused. */
        bool bTyped = false;
        /** A code that is refused may be asked again (not so for a code read from a file). */
        bool bRetryAllowed = true;
        /** With Missing: why, in the user's words; empty when there is nothing to add. */
        QString strWhy;

        static Answer given(const QString &strText);
        static Answer chosen(int nChoice, bool bTyped);
        static Answer missing(const QString &strWhy = QString());
        static Answer interrupted();
        static Answer sendAgain();
    };
    using Reply = std::function<void(const Answer &answer)>;
    using Device = iCloudDatasbyTypesManager::saDevice;
    /** A device in its own words: its type, then "+<area code> <number>", or the number alone
     *  where there is no area code ("SMS (•••) •••-••81"), or nothing more where there is no
     *  number either (Apple's trusted devices). Nothing to translate. */
    static QString describe(const Device &device);

    virtual ~SignInPrompter();

    /** How many passwords in all may be tried when the account refuses one. */
    virtual int passwordAttempts() const { return 1; }
    /** Asks the password of @p strAppleId; @p nAttempt counts from 0. */
    virtual void askPassword(const QString &strAppleId, int nAttempt, const Reply &reply) = 0;
    /** The account opens without a password: a prompter that was given one anyway may
     *  check what it was given (Missing with strWhy refuses the run). */
    virtual void passwordNotNeeded(const Reply &reply);
    /** Asks which device gets the code; @p nAttempt counts from 0 (after a choice outside
     *  the list). */
    virtual void askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply) = 0;
    /** Asks the verification code; @p nAttempt counts from 0 (after a refused code). */
    virtual void askCode(int nAttempt, const Reply &reply) = 0;
};
