#pragma once

#include "AccountSource.h"
#include "AppleHttp.h"
#include "ICloudNotes.h"
#include "ICloudPhotoFile.h"
#include "ICloudSignIn.h"

#include <QList>

#include <QString>
#include <QUrl>

namespace cloud
{
class ServiceRoot;

/**
 * The account source for a live iCloud account, signed in with the Apple ID and its
 * password (ICloudSignIn: SRP, two-factor, a remembered session). Named by the parameter
 * texts "icloud:" (Apple's hosts for the rest of the world) and "icloud:cn" (iCloud in China
 * mainland: setup.icloud.com.cn and www.icloud.com.cn; the Apple ID service stays
 * idmsa.apple.com, see PROTOCOL.md).
 *
 * One sign-in serves every category: photos (ICloudPhotoLibrary, ICloudPhotoDownloader),
 * notes (ICloudNotes) and reminders (ICloudReminders) over CloudKit, contacts and calendars
 * (ICloudContacts, ICloudCalendars) through the web services the account login names. Photos,
 * notes and reminders keep a catalog per Apple ID in the cookie folder, so that the next run
 * asks only for what changed. Each category names its own failures; a failed one does not
 * keep the others from being read. countRecords() gives Apple's counts where Apple keeps them,
 * else a listing's.
 *
 * Requests for Apple's hosts go through ServiceRoot::fromEnvironment() (a stand-in server on
 * the loopback, for tests); with such a root, ICLOUD_RECOVER_APPROVAL_WAIT_MS and
 * ICLOUD_RECOVER_APPROVAL_POLL_MS set how long and how often an approval on an Apple device
 * is waited for (Apple itself always gets the defaults); certificates are verified against the
 * system's authorities and those of caFile().
 */
class ICloudSource : public AccountSource
{
public:
    /** @p bChina: iCloud in China mainland. @p pRoot: where Apple's hosts are reached (the
     *  environment's when null); it must outlive the source. */
    explicit ICloudSource(bool bChina, const ServiceRoot *pRoot = nullptr);
    ~ICloudSource() override;

    /** Whether @p strParam names this source: "icloud:" or "icloud:cn" (any case); sets
     *  @p pChina. False with a reason in @p pError otherwise. */
    static bool parse(const QString &strParam, bool *pChina, QString *pError);

    bool isChina() const { return m_bChina; }
    const ServiceRoot &serviceRoot() const { return *m_pRoot; }
    /** Apple's hosts for this account's region. */
    QUrl authEndpoint() const;  // the Apple ID service, .../appleauth/auth
    QUrl setupEndpoint() const; // .../setup/ws/1
    QString home() const;       // https://www.icloud.com or .com.cn (Origin, Referer)

    /** Longest silence of Apple before a request fails (default 60 s). */
    void setTimeout(int nMs) { m_nTimeoutMs = nMs; }
    int timeout() const { return m_nTimeoutMs; }

    SignIn &signIn() override { return m_signIn; }
    ICloudSignIn &iCloudSignIn() { return m_signIn; }
    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override;
    void download(AccountData &data, SourceContext &context) override;
    RecordCount countRecords(const QSet<int> &setTypes) override;

    /** Photo downloads at once (default 2; ICLOUD_RECOVER_PHOTO_DOWNLOADS, 1 to 6). */
    void setPhotoDownloads(int nCount) { m_nPhotoDownloads = nCount; }

private:
    /** The HTTP settings of this account's requests; false, with why, when the CA file
     *  cannot be read. */
    bool httpSettings(AppleHttp::Settings *pSettings, QString *pWhy) const;
    /** Where the catalogs of the signed-in Apple ID (photos, notes, reminders) are kept, for
     *  the next run to ask only for changes; empty without a cookie folder. */
    QString stateFolder() const;

    bool m_bChina;
    const ServiceRoot *m_pRoot;
    int m_nTimeoutMs = 60000;
    ICloudSignIn m_signIn;
    int m_nPhotoDownloads = 2;
    // The files the last fetch delivered, for the download pass that follows it.
    QList<ICloudPhotoFile> m_listPhotoFiles;
    QList<ICloudNoteFile> m_listNoteFiles;
    qint64 m_nNotesListed = -1;     // notes the last fetch listed; -1: none yet
    qint64 m_nLegacyReminders = -1; // old-style reminders the last fetch added; -1: none yet
};
} // namespace cloud
