#pragma once

#include "SignInPrompter.h"

#include <QWidget>

class DesktopPrompter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

/**
 * The sign-in: the password, the trusted device that gets the code, and the code, each shown
 * when the run asks it through the prompter, with what the run tells meanwhile.
 */
class SignInPage : public QWidget
{
    Q_OBJECT

public:
    SignInPage(DesktopPrompter *pPrompter, QWidget *pParent = nullptr);

    /** A new sign-in: nothing asked yet. */
    void reset(const QString &strAppleId);
    /** What the run tells during the sign-in (a refused password, a code sent). */
    void showMessage(const QString &strText, bool bProblem);
    /** The sign-in has ended without success: only Cancel is left. */
    void showEnded();

    /** The digits of a code as typed ("123 456", "123-456"). */
    static QString codeDigits(const QString &strTyped);

signals:
    /** The user breaks off the sign-in. */
    void cancelRequested();

private:
    void onPasswordAsked(const QString &strAppleId, int nAttempt);
    void onDeviceAsked(const QList<SignInPrompter::Device> &listDevices, int nAttempt);
    void onCodeAsked(int nAttempt);
    void signIn();
    void sendCode();
    void verify();
    void sendAgain();
    void showStep(QGroupBox *pStep);
    void updateButtons();

    DesktopPrompter *m_pPrompter;
    QLabel *m_pAccountLabel;
    QGroupBox *m_pPasswordBox;
    QLineEdit *m_pPasswordEdit;
    QPushButton *m_pSignInButton;
    QGroupBox *m_pDeviceBox;
    QListWidget *m_pDeviceList;
    QPushButton *m_pSendCodeButton;
    QGroupBox *m_pCodeBox;
    QLineEdit *m_pCodeEdit;
    QPushButton *m_pSendAgainButton;
    QPushButton *m_pVerifyButton;
    QLabel *m_pMessageLabel;
    QLabel *m_pWaitLabel;
    QPushButton *m_pCancelButton;
};
