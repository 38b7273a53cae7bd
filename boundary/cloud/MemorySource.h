#pragma once

#include "AccountSource.h"
#include "MemoryAccount.h"
#include "cloud_export.h"

#include <memory>

/**
 * The account source for accounts held in memory. A program publishes an account under a
 * name; the parameter text "memory:<name>" then selects it. The registry is thread-safe.
 */
class CLOUD_EXPORT MemorySource : public AccountSource
{
public:
    explicit MemorySource(std::shared_ptr<MemoryAccount> pAccount);
    ~MemorySource() override;

    static void publish(const QString &strName, std::shared_ptr<MemoryAccount> pAccount);
    static void withdraw(const QString &strName);
    static std::shared_ptr<MemoryAccount> find(const QString &strName);

    int loadSettings(AccountSettings *pSettings, QString *pError) override;
    bool answerSignIn(const QString &strAppleId, const QString &strPassword,
                      SignInAnswer *pAnswer) override;
    int answerUsedDevice(const QByteArray &device) override;
    int answerCode(const QString &strCode) override;
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;

private:
    bool step(SourceContext &context, MemoryAccount::Phase ePhase, qint64 nAmount, qint64 &nDone);

    std::shared_ptr<MemoryAccount> m_pAccount;
    bool m_bWaitingForCode = false;
    bool m_bDeviceChosen = false;
    QList<QByteArray> m_listDevices;
    QString m_strCode;
};
