/*
 * Keeps named in-memory accounts in a process-wide registry and serves one of them as an account
 * source. publish(), withdraw() and find() share the registry under one mutex. A source holds its
 * account through a shared pointer, so withdrawing a name does not end a source already made. A
 * scripted sign-in, when the account has one, is copied into the source and drives a two-step
 * state: first the chosen device, then the code. fetch() copies the account's records into new
 * services, and download() only sizes files already on disk; both count progress through step().
 */
#include "MemorySource.h"

#include "CloudData.h"
#include "SignInGuard.h"
#include "SourceContext.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex g_registryMutex;
QHash<QString, std::shared_ptr<MemoryAccount>> &registry()
{
    static QHash<QString, std::shared_ptr<MemoryAccount>> s_registry;
    return s_registry;
}
} // namespace

MemorySource::MemorySource(std::shared_ptr<MemoryAccount> pAccount)
    : m_pAccount(std::move(pAccount))
{
}

MemorySource::~MemorySource() = default;

void MemorySource::publish(const QString &strName, std::shared_ptr<MemoryAccount> pAccount)
{
    QMutexLocker locker(&g_registryMutex);
    // Publishing a name again replaces its account for later find() calls only.
    registry().insert(strName, std::move(pAccount));
}

void MemorySource::withdraw(const QString &strName)
{
    QMutexLocker locker(&g_registryMutex);
    registry().remove(strName);
}

std::shared_ptr<MemoryAccount> MemorySource::find(const QString &strName)
{
    QMutexLocker locker(&g_registryMutex);
    // An unknown name yields a null pointer, which create() reports as no account.
    return registry().value(strName);
}

int MemorySource::loadSettings(AccountSettings *pSettings, QString *pError)
{
    if (!m_pAccount || m_pAccount->bUnreachable) {
        if (pError)
            *pError = QStringLiteral("The account cannot be reached.");
        return -1;
    }
    *pSettings = m_pAccount->settings;
    return 0;
}

bool MemorySource::answerSignIn(const QString &, const QString &, SignInAnswer *pAnswer)
{
    if (!m_pAccount || !m_pAccount->scriptedSignIn)
        return false;
    *pAnswer = *m_pAccount->scriptedSignIn;
    // Only an accepted answer that needs a code opens the second step; otherwise both answer calls
    // get NotWaitingForCode.
    m_bWaitingForCode = pAnswer->nResult == 0 && pAnswer->bRequires2sa;
    // Each new sign-in forgets an earlier device choice.
    m_bDeviceChosen = false;
    // Kept from the answer, so the second step holds even if the script changes meanwhile.
    m_listDevices = pAnswer->listTrustedDevices;
    m_strCode = m_pAccount->scriptedCode;
    return true;
}

int MemorySource::answerUsedDevice(const QByteArray &device)
{
    if (!m_bWaitingForCode)
        return SignInGuard::NotWaitingForCode;
    // The device must match one of the answer's devices byte for byte.
    if (!m_listDevices.contains(device))
        return SignInGuard::UnknownDevice;
    m_bDeviceChosen = true;
    return 0;
}

int MemorySource::answerCode(const QString &strCode)
{
    if (!m_bWaitingForCode)
        return SignInGuard::NotWaitingForCode;
    // With no trusted devices listed, the code may be posted without choosing a device.
    if (!m_bDeviceChosen && !m_listDevices.isEmpty())
        return SignInGuard::NoDeviceChosen;
    if (strCode != m_strCode)
        return SignInGuard::WrongCode;
    // A correct code closes the step, so posting it again answers NotWaitingForCode.
    m_bWaitingForCode = false;
    return 0;
}

bool MemorySource::step(SourceContext &context, MemoryAccount::Phase ePhase, qint64 nAmount,
                        qint64 &nDone)
{
    // Stop is checked after the onStep hook, so a hook that stops the context ends the pass at
    // this very step; nDone counts calls, not amounts.
    const bool bGoOn = context.step(nAmount);
    ++nDone;
    if (m_pAccount->onStep)
        m_pAccount->onStep(ePhase, nDone);
    return bGoOn && !context.stopped();
}

void MemorySource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    const MemoryAccount &account = *m_pAccount;
    // Totals are in records. Two reminder lists of 3 and 0 items count 1+3 + 1+0 = 5, and notes
    // count folders plus notes.
    qint64 nTotal = 0;
    if (setTypes.contains(CloudData::Contacts))
        nTotal += account.contacts.size();
    if (setTypes.contains(CloudData::Notes))
        nTotal += account.notes.size() + account.folders.size();
    if (setTypes.contains(CloudData::Reminders)) {
        for (const ReminderList &list : account.reminderLists)
            nTotal += 1 + list.items.size();
    }
    if (setTypes.contains(CloudData::Calendar))
        nTotal += account.events.size();
    if (setTypes.contains(CloudData::Photos))
        nTotal += account.photos.size();
    // A refused begin fetches nothing and leaves every service as the caller left it.
    if (!context.begin(nTotal))
        return;

    const auto ePhase = MemoryAccount::Phase::Fetch;
    qint64 nDone = 0;
    if (setTypes.contains(CloudData::Contacts)) {
        data.contacts = std::make_unique<ContactService>();
        for (const contact &record : account.contacts) {
            data.contacts->append(new contact(record));
            // An early return keeps what was appended so far, so each service holds a prefix of
            // the account's records.
            if (!step(context, ePhase, 1, nDone))
                return;
        }
    }
    if (setTypes.contains(CloudData::Notes)) {
        data.notes = std::make_unique<NoteService>();
        for (const note &folder : account.folders) {
            data.notes->appendFolder(new note(folder));
            if (!step(context, ePhase, 1, nDone))
                return;
        }
        for (const note &record : account.notes) {
            data.notes->appendNote(new note(record));
            if (!step(context, ePhase, 1, nDone))
                return;
        }
    }
    if (setTypes.contains(CloudData::Reminders)) {
        data.reminders = std::make_unique<ReminderService>();
        for (const ReminderList &list : account.reminderLists) {
            data.reminders->append(new ReminderList(list));
            // Each list advances the amount by itself plus its items, matching the total, while
            // nDone grows by one.
            if (!step(context, ePhase, 1 + list.items.size(), nDone))
                return;
        }
    }
    if (setTypes.contains(CloudData::Calendar)) {
        data.calendar = std::make_unique<CalendarService>();
        for (const eventData &event : account.events) {
            data.calendar->append(new eventData(event));
            if (!step(context, ePhase, 1, nDone))
                return;
        }
    }
    if (setTypes.contains(CloudData::Photos)) {
        data.photos = std::make_unique<PhotoService>();
        // listAssets follows the order of account.photos, so an album's photo indexes pick the
        // copies. Out-of-range indexes are skipped, and albums take no step.
        QList<PhotoAsset *> listAssets;
        for (const PhotoAsset &asset : account.photos) {
            auto *pAsset = new PhotoAsset(asset);
            listAssets.append(pAsset);
            data.photos->appendAsset(pAsset);
            if (!step(context, ePhase, 1, nDone))
                return;
        }
        for (const MemoryAlbum &album : account.albums) {
            auto *pAlbum = new PhotoAlbum;
            pAlbum->setTitle(album.title);
            for (int nIndex : album.photoIndexes) {
                if (nIndex >= 0 && nIndex < listAssets.size())
                    pAlbum->addPhoto(listAssets.at(nIndex));
            }
            data.photos->appendAlbum(pAlbum);
        }
    }
}

void MemorySource::download(AccountData &data, SourceContext &context)
{
    // The files already lie on local disk: the pass checks them and reports their bytes.
    QStringList listFiles;
    if (data.notes) {
        for (const note *pNote : data.notes->notes()) {
            for (const NoteFileGroup *pGroup : pNote->fileGroups) {
                // Null groups and empty paths are skipped.
                if (!pGroup)
                    continue;
                for (const NoteFile &file : pGroup->files) {
                    if (!file.filePath.isEmpty())
                        listFiles.append(file.filePath);
                }
            }
        }
    }
    if (data.photos) {
        for (const PhotoAsset *pAsset : data.photos->assets()) {
            if (!pAsset->originalFile().isEmpty())
                listFiles.append(pAsset->originalFile());
            if (!pAsset->thumbFile().isEmpty())
                listFiles.append(pAsset->thumbFile());
        }
    }
    QList<qint64> listSizes;
    qint64 nTotal = 0;
    for (const QString &strFile : qAsConst(listFiles)) {
        // A missing file sizes as 0 bytes, so it adds nothing to the total.
        const qint64 nSize = QFileInfo(strFile).size();
        listSizes.append(nSize);
        nTotal += nSize;
    }
    if (!context.begin(nTotal))
        return;
    qint64 nDone = 0;
    // One step per file, with its size as the amount; nothing is copied.
    for (qint64 nSize : qAsConst(listSizes)) {
        if (!step(context, MemoryAccount::Phase::Download, nSize, nDone))
            return;
    }
}
