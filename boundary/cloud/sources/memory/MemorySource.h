#pragma once

#include "AccountSource.h"
#include "MemoryAccount.h"
#include "MemorySignIn.h"

#include <memory>

namespace cloud
{
/**
 * The account source for accounts held in memory. A program publishes an account under a
 * name; the parameter text "memory:<name>" then selects it. Publishing is thread-safe.
 */
class MemorySource : public AccountSource
{
public:
    explicit MemorySource(std::shared_ptr<MemoryAccount> pAccount);
    ~MemorySource() override;

    static void publish(const QString &strName, std::shared_ptr<MemoryAccount> pAccount);
    static void withdraw(const QString &strName);
    static std::shared_ptr<MemoryAccount> find(const QString &strName);

    SignIn &signIn() override { return m_signIn; }
    void setCookiePath(const QString &strPath) override;
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;
    RecordCount countRecords(const QSet<int> &setTypes) override;

private:
    bool step(SourceContext &context, MemoryAccount::Phase ePhase, qint64 nAmount, qint64 &nDone);

    std::shared_ptr<MemoryAccount> m_pAccount;
    MemorySignIn m_signIn;
};
} // namespace cloud
