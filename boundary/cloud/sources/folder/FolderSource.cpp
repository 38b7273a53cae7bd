#include "FolderSource.h"

#include "AccountData.h"
#include "AccountLayout.h"
#include "AccountText.h"
#include "CacheKeeper.h"
#include "CloudData.h"
#include "ICalendarReader.h"
#include "NotesReader.h"
#include "PhotoLibraryReader.h"
#include "RecordCounter.h"
#include "RenditionCache.h"
#include "RenditionMaker.h"
#include "RenditionPool.h"
#include "SourceContext.h"
#include "SourceRegistry.h"
#include "VCardReader.h"
#include "ZipArchive.h"

#include "SafeFileName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>

#include <algorithm>

// What is said of the account without anything of it being lost.
Q_LOGGING_CATEGORY(lcFolderNotice, "icloud.notice")

namespace cloud
{
namespace
{
const QString kSettingsFile = QStringLiteral("account.json");
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;

bool readFile(const AccountFiles &files, const QString &strFile, SourceContext &context,
              QByteArray *pBytes)
{
    QString strError;
    if (!files.read(strFile, pBytes, &strError)) {
        context.report(
            SourceContext::IoError,
            QStringLiteral("Cannot read %1: %2").arg(files.displayName(strFile), strError));
        return false;
    }
    return true;
}

/** What a reader could read only in part, each under the file's name (as the user knows
 *  it: AccountFiles::displayName()). */
void reportWarnings(const QString &strFile, const QStringList &listWarnings, SourceContext &context)
{
    for (const QString &strWarning : listWarnings)
        context.report(SourceContext::BadData, QStringLiteral("%1: %2").arg(strFile, strWarning));
}

/** Where an archived file is taken out to: a folder per archive entry (named by a hash of
 *  where it comes from, its size and time, so that a changed entry is taken out anew),
 *  holding the file under its own name. */
QString extractedPath(const AccountFiles &files, const QString &strRef, const QString &strCache)
{
    const QByteArray byteKey =
        (files.archiveOf(strRef) + QLatin1Char('\n') + strRef + QLatin1Char('\n') +
         QString::number(files.size(strRef)) + QLatin1Char('\n') +
         QString::number(files.lastModified(strRef).toSecsSinceEpoch()))
            .toUtf8();
    const QString strHash =
        QString::fromLatin1(QCryptographicHash::hash(byteKey, QCryptographicHash::Sha1).toHex());
    return QDir(strCache).filePath(strHash.left(2) + QLatin1Char('/') + strHash.mid(2, 18) +
                                   QLatin1Char('/') +
                                   common::SafeFileName::reduce(QFileInfo(strRef).fileName()));
}

// Apple's edit files (XML property lists beside the photo they adjust) hold no picture.
bool isSidecar(const QString &strName)
{
    return QFileInfo(strName).suffix().compare(QLatin1String("aae"), Qt::CaseInsensitive) == 0;
}
} // namespace

const bool g_bRegistered = [] {
    // A plain path and a "file:" URL both name a folder.
    const SourceRegistry::Factory factory = [](const QString &strParam,
                                               QString *pError) -> std::unique_ptr<AccountSource> {
        const QString strFolder = FolderSource::folderOf(strParam);
        if (strFolder.isEmpty()) {
            if (pError)
                *pError = QStringLiteral("\"%1\" names no folder.").arg(strParam);
            return nullptr;
        }
        return std::make_unique<FolderSource>(strFolder);
    };
    return SourceRegistry::add(QString(), factory) &&
           SourceRegistry::add(QStringLiteral("file"), factory);
}();

FolderSource::FolderSource(const QString &strFolder)
    : m_strFolder(strFolder), m_signIn([this](AccountSettings *pSettings, QString *pError) {
          return loadSettings(pSettings, pError);
      })
{
}

void FolderSource::setCookiePath(const QString &strPath)
{
    AccountSource::setCookiePath(strPath);
    m_signIn.setStateFolder(strPath);
}

FolderSource::~FolderSource() = default;

QString FolderSource::folderOf(const QString &strParam)
{
    return AccountText::pathOf(strParam);
}

FolderSource::ExportShape FolderSource::shapeOf(const QString &strFolder)
{
    const AccountLayout layout = AccountLayout::scan(strFolder);
    if (layout.bRootIsPart)
        return OnePart;
    return layout.listParts.isEmpty() ? NoPart : Export;
}

int FolderSource::loadSettings(AccountSettings *pSettings, QString *pError) const
{
    const QFileInfo info(m_strFolder);
    const bool bFolder = info.isDir() && info.isReadable() && QDir(m_strFolder).isReadable();
    if (!bFolder && !(info.isFile() && ZipArchive::looksLikeZip(m_strFolder))) {
        if (pError)
            *pError = QStringLiteral("The account %1 is neither a readable folder nor a zip "
                                     "archive.")
                          .arg(m_strFolder);
        return CloudData::kUnreachable;
    }
    const QString strSettings = m_strFolder + QLatin1Char('/') + kSettingsFile;
    QByteArray byteSettings;
    QString strError;
    if (bFolder) {
        if (!QFileInfo::exists(strSettings)) {
            *pSettings = AccountSettings();
            return 0;
        }
        QFile file(strSettings);
        if (!file.open(QIODevice::ReadOnly)) {
            if (pError)
                *pError = QStringLiteral("%1 cannot be read.").arg(strSettings);
            return CloudData::kUnreachable;
        }
        // A settings file is a few hundred bytes; a huge one is not read into memory.
        if (file.size() > kMaxSettingsBytes) {
            if (pError)
                *pError = QStringLiteral("%1 is larger than any settings file (%2 bytes).")
                              .arg(strSettings)
                              .arg(file.size());
            return CloudData::kUnreachable;
        }
        byteSettings = file.readAll();
    } else {
        const AccountFiles files = AccountFiles::scan(m_strFolder);
        if (!files.problems().isEmpty() && files.problems().first().startsWith(m_strFolder + ':')) {
            if (pError)
                *pError = files.problems().first();
            return CloudData::kUnreachable;
        }
        if (!files.isFile(strSettings)) {
            *pSettings = AccountSettings();
            return 0;
        }
        if (!files.read(strSettings, &byteSettings, &strError, kMaxSettingsBytes)) {
            if (pError)
                *pError = QStringLiteral("%1 cannot be read: %2").arg(strSettings, strError);
            return CloudData::kUnreachable;
        }
    }
    // Settings that cannot be understood must not open the account without its password.
    if (!AccountSettings::fromJson(byteSettings, pSettings, pError))
        return CloudData::kUnreachable;
    return 0;
}

bool FolderSource::fetchContacts(const AccountFiles &files, const QStringList &listFiles,
                                 AccountData &data, SourceContext &context)
{
    data.contacts = std::make_unique<ContactService>();
    for (const QString &strFile : listFiles) {
        const QString strName = files.displayName(strFile);
        context.setCurrentFile(strName);
        QByteArray byteText;
        if (readFile(files, strFile, context, &byteText)) {
            QString strError;
            QStringList listWarnings;
            std::vector<std::unique_ptr<contact>> listContacts =
                VCardReader::read(byteText, &strError, &listWarnings);
            if (listContacts.empty())
                context.report(SourceContext::BadData,
                               QStringLiteral("%1: %2").arg(strName, strError));
            reportWarnings(strName, listWarnings, context);
            for (std::unique_ptr<contact> &pContact : listContacts)
                data.contacts->append(pContact.release());
        }
        context.setCurrentFile(QString());
        if (!context.step())
            return false;
    }
    // Groups may list members of any file. A member no card has is no loss of this account's
    // data, only a stale link of the group: a notice.
    QStringList listUnknown;
    VCardReader::resolveGroups(data.contacts->getContacts(), &listUnknown);
    for (const QString &strUnknown : qAsConst(listUnknown))
        qCWarning(lcFolderNotice, "%s", qUtf8Printable(strUnknown));
    return true;
}

bool FolderSource::fetchCalendars(const AccountFiles &files, const QStringList &listFiles,
                                  const QSet<int> &setTypes, AccountData &data,
                                  SourceContext &context)
{
    const bool bEvents = setTypes.contains(CloudData::Calendar);
    const bool bReminders = setTypes.contains(CloudData::Reminders);
    if (bEvents)
        data.calendar = std::make_unique<CalendarService>();
    if (bReminders)
        data.reminders = std::make_unique<ReminderService>();
    QMap<QString, ReminderList *> mapLists;
    int nPlaceholders = 0;
    QStringList listPlaceholderLists;
    for (const QString &strFile : listFiles) {
        const QString strName = files.displayName(strFile);
        context.setCurrentFile(strName);
        QByteArray byteText;
        if (readFile(files, strFile, context, &byteText)) {
            QString strError;
            QStringList listWarnings;
            ICalendarReader::Result result = ICalendarReader::read(
                byteText, QFileInfo(strFile).completeBaseName(), &strError, &listWarnings);
            if (!result.readable)
                context.report(SourceContext::BadData,
                               QStringLiteral("%1: %2").arg(strName, strError));
            reportWarnings(strName, listWarnings, context);
            // Categories not asked for are dropped at the end of this block, with the result.
            if (bEvents) {
                for (std::unique_ptr<eventData> &pEvent : result.listEvents)
                    data.calendar->append(pEvent.release());
            }
            if (bReminders && !result.listReminders.empty()) {
                ReminderList *pList = mapLists.value(result.calendarName);
                if (!pList) {
                    pList = new ReminderList;
                    pList->title = result.calendarName;
                    pList->id = QString::number(mapLists.size() + 1);
                    mapLists.insert(result.calendarName, pList);
                    data.reminders->append(pList);
                }
                for (std::unique_ptr<reminder> &pReminder : result.listReminders)
                    pList->items.append(pReminder.release());
            }
            if (bReminders && result.nPlaceholders > 0) {
                nPlaceholders += result.nPlaceholders;
                if (!listPlaceholderLists.contains(result.calendarName))
                    listPlaceholderLists.append(result.calendarName);
            }
        }
        context.setCurrentFile(QString());
        if (!context.step())
            return false;
    }
    // Apple's placeholders hold nothing of the user's: said once, not per to-do.
    if (nPlaceholders > 0)
        qCWarning(lcFolderNotice, "%s",
                  qUtf8Printable(
                      ICalendarReader::placeholderNotice(nPlaceholders, listPlaceholderLists)));
    return true;
}

void FolderSource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    m_pFetchedLayout = std::make_unique<AccountLayout>(AccountLayout::scan(m_strFolder));
    const AccountLayout &layout = *m_pFetchedLayout;
    for (const QString &strProblem : layout.files.problems())
        context.report(SourceContext::IoError, strProblem);
    const bool bContacts = setTypes.contains(CloudData::Contacts);
    const bool bCalendars =
        setTypes.contains(CloudData::Calendar) || setTypes.contains(CloudData::Reminders);
    const bool bNotes = setTypes.contains(CloudData::Notes);
    const bool bPhotos = setTypes.contains(CloudData::Photos);
    const QStringList listNoteFiles =
        bNotes ? NotesReader::textFiles(layout.files, layout.strNotesFolder) : QStringList();
    PhotoLibraryReader photoReader(layout.files, layout.listPhotoParts);

    qint64 nTotal = 0;
    nTotal += bContacts ? layout.listVCards.size() : 0;
    nTotal += bCalendars ? layout.listICalendars.size() : 0;
    nTotal += listNoteFiles.size();
    nTotal += bPhotos ? photoReader.stepCount() : 0;
    if (!context.begin(nTotal))
        return;

    if (bContacts && !fetchContacts(layout.files, layout.listVCards, data, context))
        return;
    if (bCalendars && !fetchCalendars(layout.files, layout.listICalendars, setTypes, data, context))
        return;
    if (bNotes) {
        data.notes = std::make_unique<NoteService>();
        if (!layout.strNotesFolder.isEmpty() &&
            !NotesReader(layout.files, layout.strNotesFolder, layout.strNotesDetails)
                 .read(data.notes.get(), context))
            return;
    }
    if (bPhotos) {
        data.photos = std::make_unique<PhotoService>();
        photoReader.read(data.photos.get(), context);
    }
}

RecordCount FolderSource::countRecords(const QSet<int> &setTypes)
{
    // Right after a fetch, over the files it found: still the raw files, counted apart from
    // what the fetch made of them. Only once: a later count scans the account afresh.
    const std::unique_ptr<AccountLayout> pLayout = std::move(m_pFetchedLayout);
    if (pLayout)
        return RecordCounter::count(*pLayout, setTypes);
    return RecordCounter::count(AccountLayout::scan(m_strFolder), setTypes);
}

void FolderSource::download(AccountData &data, SourceContext &context)
{
    // No count follows now; the archives the layout holds open need not stay so.
    m_pFetchedLayout.reset();
    // What the pass makes available: each attachment file and photo, with where the local
    // path goes.
    struct Target {
        QString strRef;
        qint64 nSize = 0;
        NoteFile *pNoteFile = nullptr;
        PhotoAsset *pAsset = nullptr;
        QString strLocal;
        qint64 nRenditionShare = 0; // progress units the rendition counts for
        bool bDeleted = false;
    };
    QList<Target> listTargets;
    if (data.notes) {
        for (note *pNote : data.notes->notes()) {
            for (const NoteAttachment *pAttachment : qAsConst(pNote->attachments)) {
                NoteFileGroup *pGroup = pNote->fileGroups.value(pAttachment->fileGroupId);
                if (pGroup && !pGroup->files.isEmpty() &&
                    !pGroup->files.first().contentRef.isEmpty()) {
                    NoteFile *pFile = &pGroup->files.first();
                    listTargets.append(
                        {pFile->contentRef, pFile->size, pFile, nullptr, {}, 0, pNote->deleted});
                }
            }
        }
    }
    if (data.photos) {
        QSet<const PhotoAsset *> setDeleted;
        for (const PhotoAlbum *pAlbum : data.photos->albums()) {
            if (pAlbum && pAlbum->title() == PhotoLibraryReader::recentlyDeletedTitle()) {
                for (const PhotoAsset *pAsset : pAlbum->photos())
                    setDeleted.insert(pAsset);
            }
        }
        for (PhotoAsset *pAsset : data.photos->assets()) {
            if (!pAsset->contentRef().isEmpty())
                listTargets.append({pAsset->contentRef(),
                                    pAsset->fileSize(),
                                    nullptr,
                                    pAsset,
                                    {},
                                    0,
                                    setDeleted.contains(pAsset)});
        }
    }
    // What the user deleted is what a lost account takes first: it is made available before
    // the rest, so that a stop keeps it.
    std::stable_partition(listTargets.begin(), listTargets.end(),
                          [](const Target &target) { return target.bDeleted; });
    // A rendition is made of every photo and of image, video and PDF attachments; decoding
    // it is most of the pass's time, so it counts as much as the file's bytes.
    qint64 nTotal = 0;
    for (Target &target : listTargets) {
        if ((target.pAsset && !isSidecar(target.strRef)) ||
            RenditionMaker::isDrawnByName(target.strRef))
            target.nRenditionShare = qMax<qint64>(target.nSize, 1);
        nTotal += target.nSize + target.nRenditionShare;
    }
    if (!context.begin(nTotal))
        return;

    const AccountFiles files = AccountFiles::scan(m_strFolder);
    const QString strExtracted = QDir(cachePath()).filePath(QStringLiteral("extracted"));
    // The cache stays within its limit; what this pass finds or makes there stays until the
    // next pass, since the rest of the run reads it.
    CacheKeeper keeper(cachePath(), cacheLimit());
    keeper.begin();
    // The content reference is the file's path among the account's files. An unpacked file
    // is used where it lies; an archived one is taken out into the cache (once: a whole
    // copy from an earlier run is reused). Either counts as available when it is readable,
    // whether or not a picture can be drawn from it: a damaged picture is still the user's
    // file, copied as it is. Returns false once stopped; *pLocal stays empty when the file is
    // not available.
    auto makeAvailable = [&](const QString &strRef, qint64 nSize, QString *pLocal) {
        qint64 nDone = 0;
        QString strLocal = strRef;
        // Messages name the file as the user knows it, never the copy taken out.
        const QString strName = files.displayName(strRef);
        if (!files.isFile(strRef)) {
            context.report(SourceContext::IoError,
                           QStringLiteral("Cannot read %1: no longer in the account").arg(strRef));
            return context.step(nSize);
        }
        if (files.isArchived(strRef)) {
            strLocal = extractedPath(files, strRef, strExtracted);
            keeper.use(strLocal);
            const QFileInfo cached(strLocal);
            if (!cached.isFile() || cached.size() != files.size(strRef)) {
                QString strError;
                bool bStopped = false;
                const bool bOk = files.extract(
                    strRef, strLocal,
                    [&](qint64 nChunk) {
                        // The size the archive states bounds what is reported.
                        const qint64 nStep = qBound(qint64(0), nSize - nDone, nChunk);
                        nDone += nStep;
                        return context.step(nStep);
                    },
                    &strError, &bStopped);
                if (bStopped || context.stopped())
                    return false;
                if (!bOk) {
                    context.report(SourceContext::IoError,
                                   QStringLiteral("Cannot take %1 out: %2").arg(strName, strError));
                    return context.step(nSize - nDone);
                }
                keeper.use(strLocal);
            }
        } else {
            const QFileInfo info(strRef);
            if (!info.isFile() || !info.isReadable()) {
                context.report(SourceContext::IoError,
                               QStringLiteral("Cannot read %1").arg(strRef));
                return context.step(nSize);
            }
        }
        *pLocal = strLocal;
        return context.step(nSize - nDone);
    };
    auto deliver = [](Target &target) {
        if (target.pNoteFile)
            target.pNoteFile->filePath = target.strLocal;
        if (target.pAsset)
            target.pAsset->setOriginalFile(target.strLocal);
    };

    // Files are made available one after the other on this thread while the workers make
    // the renditions of those before them.
    const RenditionCache cache(QDir(cachePath()).filePath(QStringLiteral("thumbnails")),
                               RenditionMaker::kShortSide, &keeper);
    RenditionPool pool(cache);
    int nNext = 0;
    bool bStopped = false;
    const RenditionPool::JobSource nextJob = [&](RenditionJob *pJob) {
        while (!bStopped && nNext < listTargets.size()) {
            const int nIndex = nNext++;
            Target &target = listTargets[nIndex];
            if (!makeAvailable(target.strRef, target.nSize, &target.strLocal)) {
                bStopped = true;
                break;
            }
            if (target.strLocal.isEmpty()) {
                if (target.nRenditionShare > 0 && !context.step(target.nRenditionShare))
                    bStopped = true;
                continue;
            }
            deliver(target);
            if (target.nRenditionShare == 0) {
                context.fileAvailable(target.strLocal);
                continue;
            }
            pJob->nId = nIndex;
            pJob->strFilePath = target.strLocal;
            pJob->key = {target.strRef, files.size(target.strRef),
                         files.lastModified(target.strRef)};
            return true;
        }
        return false;
    };
    pool.run(nextJob, [&](int nId, const QString &strThumb, const QString &strReason) {
        Target &target = listTargets[nId];
        if (target.pAsset) {
            target.pAsset->setThumbFile(strThumb);
            target.pAsset->setRenditionProblem(strReason);
        }
        if (target.pNoteFile) {
            target.pNoteFile->thumbFile = strThumb;
            target.pNoteFile->renditionProblem = strReason;
        }
        context.fileAvailable(target.strLocal, strThumb);
        return context.step(target.nRenditionShare);
    });
}
} // namespace cloud
