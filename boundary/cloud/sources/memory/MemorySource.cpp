#include "MemorySource.h"

#include "AccountData.h"
#include "CloudData.h"
#include "SourceContext.h"
#include "SourceRegistry.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace cloud
{
namespace
{
QMutex g_registryMutex;
QHash<QString, std::shared_ptr<MemoryAccount>> &registry()
{
    static QHash<QString, std::shared_ptr<MemoryAccount>> s_registry;
    return s_registry;
}

const bool g_bRegistered = SourceRegistry::add(
    QStringLiteral("memory"),
    [](const QString &strParam, QString *pError) -> std::unique_ptr<AccountSource> {
        const QString strName = strParam.mid(strParam.indexOf(QLatin1Char(':')) + 1);
        std::shared_ptr<MemoryAccount> pAccount = MemorySource::find(strName);
        if (!pAccount) {
            if (pError)
                *pError = QStringLiteral("No account in memory is named \"%1\".").arg(strName);
            return nullptr;
        }
        return std::make_unique<MemorySource>(std::move(pAccount));
    });
} // namespace

MemorySource::MemorySource(std::shared_ptr<MemoryAccount> pAccount)
    : m_pAccount(pAccount), m_signIn(std::move(pAccount))
{
}

MemorySource::~MemorySource() = default;

void MemorySource::publish(const QString &strName, std::shared_ptr<MemoryAccount> pAccount)
{
    QMutexLocker locker(&g_registryMutex);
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
    return registry().value(strName);
}

void MemorySource::setCookiePath(const QString &strPath)
{
    AccountSource::setCookiePath(strPath);
    m_signIn.setStateFolder(strPath);
}

bool MemorySource::step(SourceContext &context, MemoryAccount::Phase ePhase, qint64 nAmount,
                        qint64 &nDone)
{
    const bool bGoOn = context.step(nAmount);
    ++nDone;
    if (m_pAccount->onStep)
        m_pAccount->onStep(ePhase, nDone);
    return bGoOn && !context.stopped();
}

void MemorySource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    const MemoryAccount &account = *m_pAccount;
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
    if (!context.begin(nTotal))
        return;

    const auto ePhase = MemoryAccount::Phase::Fetch;
    qint64 nDone = 0;
    if (setTypes.contains(CloudData::Contacts)) {
        data.contacts = std::make_unique<ContactService>();
        for (const contact &record : account.contacts) {
            data.contacts->append(new contact(record));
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

RecordCount MemorySource::countRecords(const QSet<int> &setTypes)
{
    const MemoryAccount &account = *m_pAccount;
    RecordCount count;
    if (setTypes.contains(CloudData::Contacts))
        count.nContacts = account.contacts.size();
    if (setTypes.contains(CloudData::Calendar))
        count.nEvents = account.events.size();
    if (setTypes.contains(CloudData::Reminders)) {
        count.nReminders = 0;
        for (const ReminderList &list : account.reminderLists)
            count.nReminders += list.items.size();
    }
    if (setTypes.contains(CloudData::Notes)) {
        count.nNotes = account.notes.size();
        count.nNoteAttachments = 0;
        for (const note &record : account.notes)
            count.nNoteAttachments += record.attachments.size();
    }
    if (setTypes.contains(CloudData::Photos)) {
        count.nPhotoFiles = account.photos.size();
        count.nAlbumEntries = 0;
        for (const MemoryAlbum &album : account.albums)
            count.nAlbumEntries += album.photoIndexes.size();
    }
    return count;
}

void MemorySource::download(AccountData &data, SourceContext &context)
{
    // The files already lie on local disk: the pass checks them and reports their bytes.
    struct Available {
        QString strFile;
        QString strRendition;
    };
    QList<Available> listFiles;
    if (data.notes) {
        for (const note *pNote : data.notes->notes()) {
            for (const NoteFileGroup *pGroup : pNote->fileGroups) {
                if (!pGroup)
                    continue;
                for (const NoteFile &file : pGroup->files) {
                    if (!file.filePath.isEmpty())
                        listFiles.append({file.filePath, QString()});
                }
            }
        }
    }
    if (data.photos) {
        for (const PhotoAsset *pAsset : data.photos->assets()) {
            if (!pAsset->originalFile().isEmpty())
                listFiles.append({pAsset->originalFile(), pAsset->thumbFile()});
        }
    }
    QList<qint64> listSizes;
    qint64 nTotal = 0;
    for (const Available &file : qAsConst(listFiles)) {
        const qint64 nSize =
            QFileInfo(file.strFile).size() +
            (file.strRendition.isEmpty() ? 0 : QFileInfo(file.strRendition).size());
        listSizes.append(nSize);
        nTotal += nSize;
    }
    if (!context.begin(nTotal))
        return;
    qint64 nDone = 0;
    for (int i = 0; i < listFiles.size(); ++i) {
        if (QFileInfo::exists(listFiles.at(i).strFile))
            context.fileAvailable(listFiles.at(i).strFile, listFiles.at(i).strRendition);
        if (!step(context, MemoryAccount::Phase::Download, listSizes.at(i), nDone))
            return;
    }
}
} // namespace cloud
