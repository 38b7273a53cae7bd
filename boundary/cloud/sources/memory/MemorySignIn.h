#pragma once

#include "LocalSignIn.h"
#include "MemoryAccount.h"

#include <memory>

namespace cloud
{
/**
 * The sign-in of a memory account: the account's scripted answer when it has one (and
 * then the script's second step), else the local check of its settings.
 */
class MemorySignIn : public SignIn
{
public:
    explicit MemorySignIn(std::shared_ptr<MemoryAccount> pAccount);
    ~MemorySignIn() override;

    void setStateFolder(const QString &strFolder) { m_local.setStateFolder(strFolder); }

    int auth(const QString &strAppleId, const QString &strPassword) override;
    bool requires2sa() const override;
    int failedCode() const override;
    QString failedInfo() const override;
    QList<QByteArray> trustDevices() const override;
    int setUsedDevice(const QByteArray &device) override;
    int post2saCode(const QString &strCode) override;
    bool isSignedIn() const override;
    void logOut() override;

private:
    std::shared_ptr<MemoryAccount> m_pAccount;
    LocalSignIn m_local;
    // The script's answer, kept from auth() so that the second step holds even if the
    // script changes meanwhile.
    bool m_bScripted = false;
    SignInAnswer m_answer;
    QString m_strCode;
    bool m_bWaitingForCode = false;
    bool m_bDeviceChosen = false;
    bool m_bSignedIn = false;
};
} // namespace cloud
