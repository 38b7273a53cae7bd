#pragma once

#include "AccountSource.h"
#include "LocalSignIn.h"
#include "cloud_export.h"

#include <QString>

#include <memory>

namespace cloud
{
class AccountFiles;
class AccountLayout;

/**
 * The account source for an account folder: the unpacked export of Apple's "get a copy of
 * your data" service, with an optional account.json for sign-in. Contacts come from vCard
 * files, events and reminders from iCalendar files, notes from text files with their
 * attachment files, photos from the photo parts with their detail and album CSVs.
 *
 * The folder is only read, never written. Its files are used where they lie: the download
 * pass checks them and fills the local paths. A file that cannot be read or parsed is
 * reported (state 0 or 1) and skipped; the rest of the account still loads.
 *
 * countRecords() counts from the raw files (RecordCounter), so that a record the fetch could
 * not read still counts; right after a fetch it counts over the layout that fetch found
 * instead of scanning the account again.
 */
class FolderSource : public AccountSource
{
public:
    explicit FolderSource(const QString &strFolder);
    ~FolderSource() override;

    /** The folder (or zip archive) a parameter text names: a "file:" URL or a path, as
     *  AccountText tells them; empty when the text is neither. */
    static QString folderOf(const QString &strParam);

    QString folder() const { return m_strFolder; }

    /** What a folder or zip archive holds of an export, for a host to tell before it signs
     *  in: parts of an export, none, or it is itself one part (then its parent folder is
     *  the account to give). */
    enum ExportShape { Export, NoPart, OnePart };
    // The one part of the folder source a host calls, so the only one exported.
    CLOUD_EXPORT static ExportShape shapeOf(const QString &strFolder);

    /** Signs in against the folder's account.json, read anew for every sign-in. */
    SignIn &signIn() override { return m_signIn; }
    void setCookiePath(const QString &strPath) override;
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;
    RecordCount countRecords(const QSet<int> &setTypes) override;

private:
    int loadSettings(AccountSettings *pSettings, QString *pError) const;
    bool fetchContacts(const AccountFiles &files, const QStringList &listFiles, AccountData &data,
                       SourceContext &context);
    bool fetchCalendars(const AccountFiles &files, const QStringList &listFiles,
                        const QSet<int> &setTypes, AccountData &data, SourceContext &context);

    QString m_strFolder;
    LocalSignIn m_signIn;
    // The last fetch's layout, until the countRecords() right after it (or the download).
    std::unique_ptr<AccountLayout> m_pFetchedLayout;
};
} // namespace cloud
