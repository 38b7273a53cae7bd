#pragma once

#include "ManagerWorker.h"
#include "RecoveryError.h"
#include "SignInPrompter.h"

#include <QObject>
#include <QString>

#include <functional>

class iCloudDatasbyTypesManager;

/**
 * The sign-in of one run: the password (when the account checks one), the manager's
 * sign-in, and two-step verification with the device choice and the code, asked again
 * where the answer allows. Never blocks its thread: the prompter answers through replies,
 * and the manager's calls, which wait for the account's answer, run on a worker thread one
 * at a time (ManagerWorker).
 */
class SignInFlow : public QObject
{
    Q_OBJECT

public:
    /** @p pManager must have its account set (setPrarm()). */
    SignInFlow(iCloudDatasbyTypesManager *pManager, SignInPrompter *pPrompter,
               const QString &strAppleId, bool bPasswordChecked, QObject *pParent = nullptr);
    /** Waits for a manager call still running. */
    ~SignInFlow() override;

    /** Starts; finished() tells the end. */
    void start();
    /** Breaks off: at once while a question is open, else when the running call returns. */
    void stop();

signals:
    void notice(const QString &strText);
    void problem(const QString &strText);
    /** Two-step verification needs a device for the code. */
    void verificationNeeded(const QList<SignInPrompter::Device> &listDevices);
    /** Signed in (error.isError() false), or why not. Emitted once. */
    void finished(const RecoveryError &error);

private:
    void askPassword();
    void onPassword(const SignInPrompter::Answer &answer);
    void onAuth(int nResult);
    void verify();
    void askDevice();
    void onDevice(const SignInPrompter::Answer &answer);
    void sendCode();
    void onCodeSent(int nResult);
    void askCode();
    void onCode(const SignInPrompter::Answer &answer);
    void onCodeResult(int nResult);
    void end(RecoveryError::Code eCode);
    void interrupted();
    void say(const QString &strText);
    void complain(const QString &strText);
    /** Runs @p call on a worker, then @p then with its answer on this thread. */
    void callManager(std::function<int()> call, void (SignInFlow::*then)(int));
    /** A reply that reaches this flow later on its thread, and never after its end. */
    SignInPrompter::Reply replyTo(void (SignInFlow::*then)(const SignInPrompter::Answer &));

    iCloudDatasbyTypesManager *m_pManager;
    SignInPrompter *m_pPrompter;
    QString m_strAppleId;
    QString m_strLastError;
    QList<SignInPrompter::Device> m_listDevices;
    ManagerWorker m_worker;
    int m_nPasswordAttempt = 0;
    int m_nDeviceAttempt = 0;
    int m_nCodeAttempt = 0;
    int m_nDevice = -1; // the chosen device's index
    bool m_bPasswordChecked;
    bool m_bRetryCode = true;
    bool m_bCalling = false;
    bool m_bStopRequested = false;
    bool m_bEnded = false;
};
