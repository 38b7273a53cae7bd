#include "SignInFlow.h"

#include "SignInMessages.h"
#include "iCloudDatasbyTypesManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace
{
constexpr int kAttempts = 3;
constexpr int kWrongPassword = 4;
constexpr int kWrongCode = -21669;
} // namespace

SignInFlow::SignInFlow(iCloudDatasbyTypesManager *pManager, SignInPrompter *pPrompter,
                       const QString &strAppleId, bool bPasswordChecked, QObject *pParent)
    : QObject(pParent), m_pManager(pManager), m_pPrompter(pPrompter), m_strAppleId(strAppleId),
      m_bPasswordChecked(bPasswordChecked)
{
}

SignInFlow::~SignInFlow()
{
    // The manager is not to be released under a sign-in that still runs: m_worker waits.
}

void SignInFlow::start()
{
    if (m_bPasswordChecked) {
        askPassword();
        return;
    }
    m_pPrompter->passwordNotNeeded([this](const SignInPrompter::Answer &answer) {
        if (m_bEnded)
            return;
        if (answer.eKind == SignInPrompter::Answer::Missing && !answer.strWhy.isEmpty()) {
            complain(answer.strWhy);
            end(RecoveryError::UsageError);
            return;
        }
        say(tr("No password is needed: the account is an Apple data export without sign-in "
               "settings (account.json)."));
        callManager([pManager = m_pManager,
                     strAppleId = m_strAppleId] { return pManager->auth(strAppleId, QString()); },
                    &SignInFlow::onAuth);
    });
}

void SignInFlow::stop()
{
    m_bStopRequested = true;
    if (!m_bCalling && !m_bEnded)
        interrupted();
}

void SignInFlow::askPassword()
{
    m_pPrompter->askPassword(m_strAppleId, m_nPasswordAttempt, replyTo(&SignInFlow::onPassword));
}

void SignInFlow::onPassword(const SignInPrompter::Answer &answer)
{
    switch (answer.eKind) {
    case SignInPrompter::Answer::Interrupted:
        interrupted();
        return;
    case SignInPrompter::Answer::Missing:
    case SignInPrompter::Answer::SendAgain:
        // After a refused password the refusal is what is told.
        if (m_nPasswordAttempt > 0) {
            end(RecoveryError::SignInError);
            return;
        }
        complain(answer.strWhy.isEmpty() ? tr("No password was given.") : answer.strWhy);
        end(RecoveryError::UsageError);
        return;
    case SignInPrompter::Answer::Given:
        break;
    }
    callManager([pManager = m_pManager, strAppleId = m_strAppleId,
                 strPassword = answer.strText] { return pManager->auth(strAppleId, strPassword); },
                &SignInFlow::onAuth);
}

void SignInFlow::onAuth(int nResult)
{
    // An export that opens with any password was not signed in to: nothing to tell.
    if (nResult == 1 || (nResult == 0 && m_bPasswordChecked))
        say(SignInMessages::authResult(nResult));
    else if (nResult != 0)
        complain(SignInMessages::authResult(nResult));
    if (nResult == 0) {
        end(RecoveryError::NoError);
        return;
    }
    if (nResult == 1) {
        verify();
        return;
    }
    ++m_nPasswordAttempt;
    if (nResult != kWrongPassword || m_nPasswordAttempt >= m_pPrompter->passwordAttempts()) {
        end(RecoveryError::SignInError);
        return;
    }
    askPassword();
}

void SignInFlow::verify()
{
    m_listDevices = m_pManager->saDeviceList();
    if (m_listDevices.isEmpty()) {
        askCode();
        return;
    }
    emit verificationNeeded(m_listDevices);
    askDevice();
}

void SignInFlow::askDevice()
{
    m_pPrompter->askDevice(m_listDevices, m_nDeviceAttempt, replyTo(&SignInFlow::onDevice));
}

void SignInFlow::onDevice(const SignInPrompter::Answer &answer)
{
    if (answer.eKind == SignInPrompter::Answer::Interrupted) {
        interrupted();
        return;
    }
    if (answer.eKind != SignInPrompter::Answer::Given) {
        end(RecoveryError::SignInError);
        return;
    }
    // Nobody asked: the first device.
    const int nChoice = answer.bTyped ? answer.nChoice : qMax(1, answer.nChoice);
    const int nDevices = m_listDevices.size();
    if (nChoice < 1 || nChoice > nDevices) {
        // A choice typed just now is asked again, three times at most.
        if (answer.bTyped) {
            complain(tr("Choose a device from 1 to %1.").arg(nDevices));
            if (++m_nDeviceAttempt < kAttempts)
                askDevice();
            else
                end(RecoveryError::SignInError);
            return;
        }
        complain(tr("There is no trusted device %1 (the account has %2).")
                     .arg(answer.nChoice)
                     .arg(nDevices));
        end(RecoveryError::SignInError);
        return;
    }
    m_nDevice = nChoice - 1;
    sendCode();
}

void SignInFlow::sendCode()
{
    callManager(
        [pManager = m_pManager, byteDevice = m_listDevices.at(m_nDevice).rawData] {
            return pManager->setUseDevice(byteDevice);
        },
        &SignInFlow::onCodeSent);
}

void SignInFlow::onCodeSent(int nResult)
{
    if (nResult != 0) {
        complain(SignInMessages::codeResult(nResult));
        end(RecoveryError::SignInError);
        return;
    }
    const SignInPrompter::Device &device = m_listDevices.at(m_nDevice);
    say(tr("A verification code was sent to %1.").arg(SignInPrompter::describe(device)));
    askCode();
}

void SignInFlow::askCode()
{
    m_pPrompter->askCode(m_nCodeAttempt, replyTo(&SignInFlow::onCode));
}

void SignInFlow::onCode(const SignInPrompter::Answer &answer)
{
    switch (answer.eKind) {
    case SignInPrompter::Answer::Interrupted:
        interrupted();
        return;
    case SignInPrompter::Answer::Missing:
        complain(tr("No verification code was given."));
        end(RecoveryError::SignInError);
        return;
    case SignInPrompter::Answer::SendAgain:
        if (m_nDevice >= 0)
            sendCode();
        else
            askCode();
        return;
    case SignInPrompter::Answer::Given:
        break;
    }
    m_bRetryCode = answer.bRetryAllowed;
    callManager([pManager = m_pManager,
                 strCode = answer.strText.trimmed()] { return pManager->setDeviceSaCode(strCode); },
                &SignInFlow::onCodeResult);
}

void SignInFlow::onCodeResult(int nResult)
{
    if (nResult == 0) {
        say(SignInMessages::authResult(0));
        end(RecoveryError::NoError);
        return;
    }
    complain(SignInMessages::codeResult(nResult));
    // A wrong code keeps the sign-in waiting; anything else ends it.
    if (!m_bRetryCode || nResult != kWrongCode || ++m_nCodeAttempt >= kAttempts) {
        end(RecoveryError::SignInError);
        return;
    }
    askCode();
}

void SignInFlow::interrupted()
{
    complain(tr("Interrupted: nothing was recovered."));
    end(RecoveryError::StoppedError);
}

void SignInFlow::end(RecoveryError::Code eCode)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    emit finished(
        RecoveryError(eCode, eCode == RecoveryError::NoError ? QString() : m_strLastError));
}

void SignInFlow::say(const QString &strText)
{
    emit notice(strText);
}

void SignInFlow::complain(const QString &strText)
{
    m_strLastError = strText;
    emit problem(strText);
}

void SignInFlow::callManager(std::function<int()> call, void (SignInFlow::*then)(int))
{
    m_bCalling = true;
    auto pResult = std::make_shared<int>(0);
    m_worker.run([call = std::move(call), pResult] { *pResult = call(); },
                 [this, then, pResult] {
                     m_bCalling = false;
                     if (m_bEnded)
                         return;
                     if (m_bStopRequested) {
                         interrupted();
                         return;
                     }
                     (this->*then)(*pResult);
                 });
}

SignInPrompter::Reply SignInFlow::replyTo(void (SignInFlow::*then)(const SignInPrompter::Answer &))
{
    // Handled from the event loop, so that an answer given at once (a terminal, a script)
    // does not nest into the question.
    QPointer<SignInFlow> pFlow(this);
    return [pFlow, then](const SignInPrompter::Answer &answer) {
        if (!pFlow)
            return;
        QMetaObject::invokeMethod(
            pFlow.data(),
            [pFlow, then, answer] {
                if (pFlow && !pFlow->m_bEnded)
                    (pFlow.data()->*then)(answer);
            },
            Qt::QueuedConnection);
    };
}
