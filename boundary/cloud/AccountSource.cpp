/*
 * Gives the defaults for a source that answers no sign-in of its own. It also builds a source from
 * a parameter text: an in-memory account by name, or else an account folder.
 */
#include "AccountSource.h"

#include "FolderSource.h"
#include "MemorySource.h"
#include "SignInGuard.h"

AccountSource::~AccountSource() = default;

bool AccountSource::answerSignIn(const QString &, const QString &, SignInAnswer *)
{
    return false;
}

int AccountSource::answerUsedDevice(const QByteArray &)
{
    return SignInGuard::NotWaitingForCode;
}

int AccountSource::answerCode(const QString &)
{
    return SignInGuard::NotWaitingForCode;
}

std::unique_ptr<AccountSource> AccountSource::create(const QString &strParam, QString *pError)
{
    static const QString kMemoryScheme = QStringLiteral("memory:");
    // The prefix is checked first, so "memory:demo" looks up the in-memory account named "demo"
    // and is never tried as a folder.
    if (strParam.startsWith(kMemoryScheme)) {
        const QString strName = strParam.mid(kMemoryScheme.size());
        std::shared_ptr<MemoryAccount> pAccount = MemorySource::find(strName);
        if (!pAccount) {
            if (pError)
                *pError = QStringLiteral("No account in memory is named \"%1\".").arg(strName);
            return nullptr;
        }
        return std::make_unique<MemorySource>(std::move(pAccount));
    }
    // An empty answer from folderOf() means the text names no folder, so it names no source at
    // all.
    const QString strFolder = FolderSource::folderOf(strParam);
    if (!strFolder.isEmpty())
        return std::make_unique<FolderSource>(strFolder);
    if (pError)
        *pError = QStringLiteral("No account source for \"%1\".").arg(strParam);
    return nullptr;
}
