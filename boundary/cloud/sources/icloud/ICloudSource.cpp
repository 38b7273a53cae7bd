#include "ICloudSource.h"

#include "AccountData.h"
#include "CacheKeeper.h"
#include "CategoryProgress.h"
#include "CloudData.h"
#include "HttpSupport.h"
#include "ICloudCalendars.h"
#include "ICloudContacts.h"
#include "ICloudLegacyReminders.h"
#include "ICloudNotes.h"
#include "ICloudPhotoDownloader.h"
#include "ICloudPhotoLibrary.h"
#include "ICloudReminders.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "SourceRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <functional>

Q_LOGGING_CATEGORY(lcICloudSource, "icloud.live")

namespace cloud
{
const bool g_bICloudSourceRegistered = SourceRegistry::add(
    QStringLiteral("icloud"),
    [](const QString &strParam, QString *pError) -> std::unique_ptr<AccountSource> {
        bool bChina = false;
        if (!ICloudSource::parse(strParam, &bChina, pError))
            return nullptr;
        return std::make_unique<ICloudSource>(bChina);
    });

namespace
{
/** A positive number from the environment variable @p pszName; 0 without. */
int positiveNumberFrom(const char *pszName)
{
    bool bOk = false;
    const int nValue = qEnvironmentVariableIntValue(pszName, &bOk);
    return bOk && nValue > 0 ? nValue : 0;
}

/**
 * Runs the parts of a pass (the categories of a fetch, the kinds of files of a download) in
 * turn, each with a context of its own whose progress is its share of the pass's, and whose
 * reports and files go to the pass's context. Stops once the pass is stopped.
 */
void runParts(SourceContext &context, const QList<std::function<void(SourceContext &)>> &listParts,
              SourceContext **ppCurrent = nullptr)
{
    if (!CategoryProgress::beginPass(context.progress(), listParts.size()) || !context.step(0))
        return;
    for (int n = 0; n < listParts.size(); ++n) {
        CategoryProgress share(context.progress(), n, listParts.size());
        SourceContext part(
            &share,
            [&context](int nState, const QString &strDetail) { context.report(nState, strDetail); },
            [&context](const QString &strFile, const QString &strRendition) {
                context.fileAvailable(strFile, strRendition);
            });
        if (ppCurrent)
            *ppCurrent = &part;
        listParts.at(n)(part);
        if (ppCurrent)
            *ppCurrent = nullptr;
        // A stop the pass's sink asked for is the pass's too.
        if (part.stopped() && !context.step(0))
            return;
        if (!share.setCurrent(share.total() > 0 ? share.total() : 1) && !context.step(0))
            return;
    }
}
} // namespace

ICloudSource::ICloudSource(bool bChina, const ServiceRoot *pRoot)
    : m_bChina(bChina), m_pRoot(pRoot ? pRoot : &ServiceRoot::fromEnvironment()), m_signIn(*this)
{
    // A stand-in approves in moments and may be asked often; Apple keeps the defaults, since
    // it counts every request against the account.
    if (m_pRoot->isActive()) {
        if (const int nMs = positiveNumberFrom("ICLOUD_RECOVER_APPROVAL_WAIT_MS"))
            m_signIn.setApprovalTimeout(nMs);
        if (const int nMs = positiveNumberFrom("ICLOUD_RECOVER_APPROVAL_POLL_MS"))
            m_signIn.setApprovalPollInterval(nMs);
    }
    // More downloads at once than Apple's web client opens only invite its throttling; the
    // downloader bounds the number further.
    if (const int nCount = positiveNumberFrom("ICLOUD_RECOVER_PHOTO_DOWNLOADS"))
        m_nPhotoDownloads = nCount;
}

ICloudSource::~ICloudSource() = default;

bool ICloudSource::parse(const QString &strParam, bool *pChina, QString *pError)
{
    const QString strText = strParam.trimmed().toLower();
    if (strText == QLatin1String("icloud:") || strText == QLatin1String("icloud:cn")) {
        *pChina = strText.endsWith(QLatin1String("cn"));
        return true;
    }
    if (pError)
        *pError = QStringLiteral("\"%1\" names no iCloud account: give icloud: (or icloud:cn for "
                                 "iCloud in China mainland).")
                      .arg(strParam);
    return false;
}

QUrl ICloudSource::authEndpoint() const
{
    // One Apple ID service for both regions, as Apple's web client uses since 2026.
    return QUrl(QStringLiteral("https://idmsa.apple.com/appleauth/auth"));
}

QUrl ICloudSource::setupEndpoint() const
{
    return QUrl(m_bChina ? QStringLiteral("https://setup.icloud.com.cn/setup/ws/1")
                         : QStringLiteral("https://setup.icloud.com/setup/ws/1"));
}

QString ICloudSource::home() const
{
    return m_bChina ? QStringLiteral("https://www.icloud.com.cn")
                    : QStringLiteral("https://www.icloud.com");
}

bool ICloudSource::httpSettings(AppleHttp::Settings *pSettings, QString *pWhy) const
{
    pSettings->strHome = home();
    pSettings->nTimeoutMs = m_nTimeoutMs;
    return caFile().isEmpty() ||
           HttpSupport::readCaFile(caFile(), &pSettings->listCaCertificates, pWhy);
}

QString ICloudSource::stateFolder() const
{
    const QString strSession = ICloudSession::fileFor(cookiePath(), m_signIn.session().strAppleId);
    return strSession.isEmpty() ? QString() : QFileInfo(strSession).absolutePath();
}

void ICloudSource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    m_listPhotoFiles.clear();
    m_listNoteFiles.clear();
    m_nNotesListed = -1;
    // Every record took a transfer: a stop keeps the whole records that had come.
    context.setDeliversOnStop();
    if (setTypes.contains(CloudData::Contacts))
        data.contacts = std::make_unique<ContactService>();
    if (setTypes.contains(CloudData::Calendar))
        data.calendar = std::make_unique<CalendarService>();
    if (setTypes.contains(CloudData::Reminders))
        data.reminders = std::make_unique<ReminderService>();
    if (setTypes.contains(CloudData::Notes))
        data.notes = std::make_unique<NoteService>();
    if (setTypes.contains(CloudData::Photos))
        data.photos = std::make_unique<PhotoService>();

    AppleHttp::Settings settings;
    QString strWhy;
    if (!httpSettings(&settings, &strWhy)) {
        context.report(SourceContext::IoError,
                       QStringLiteral("iCloud: nothing read: %1").arg(strWhy));
        context.finish();
        return;
    }
    // The categories' own copy of the session: what Apple's answers change in it (cookies)
    // is not the sign-in's to keep. One sign-in serves all five.
    ICloudSession session = m_signIn.session();
    // A stop shows first in the context of the category being read.
    SourceContext *pPart = nullptr;
    const auto goOn = [&context, &pPart] {
        return !context.stopped() && !(pPart && pPart->stopped());
    };
    AppleHttp http(session, *m_pRoot, settings, goOn);
    const QString strState = stateFolder();
    // Each category names its own failures through the context; the others are read all
    // the same. Each has its share of the pass's progress.
    QList<std::function<void(SourceContext &)>> listParts;
    if (data.contacts)
        listParts.append([&](SourceContext &part) {
            ICloudContacts(http, session).fetch(*data.contacts, part);
        });
    if (data.calendar)
        listParts.append([&](SourceContext &part) {
            ICloudCalendars(http, session).fetch(*data.calendar, part);
        });
    if (data.reminders)
        listParts.append([&](SourceContext &part) {
            ICloudReminders(http, session, strState, goOn).fetch(*data.reminders, part);
            // Lists never upgraded are still on the calendar service; what CloudKit gave is
            // not delivered twice.
            ICloudLegacyReminders legacy(http, session);
            m_nLegacyReminders = -1;
            if (legacy.fetch(*data.reminders, part))
                m_nLegacyReminders = legacy.added();
        });
    if (data.notes)
        listParts.append([&](SourceContext &part) {
            ICloudNotes notes(http, session, strState, goOn);
            notes.fetch(*data.notes, &m_listNoteFiles, part);
            qint64 nNotes = 0;
            if (notes.count(&nNotes, &strWhy))
                m_nNotesListed = nNotes;
        });
    if (data.photos)
        listParts.append([&](SourceContext &part) {
            ICloudPhotoLibrary library(http, session, strState, goOn);
            if (!library.fetch(*data.photos, &m_listPhotoFiles, part) && !part.stopped())
                qCInfo(lcICloudSource, "The iCloud photo library was not listed whole.");
        });
    runParts(context, listParts, &pPart);
    context.finish();
}

void ICloudSource::download(AccountData &data, SourceContext &context)
{
    QList<ICloudNoteFile> listNoteFiles;
    listNoteFiles.swap(m_listNoteFiles);
    QList<ICloudPhotoFile> listPhotoFiles;
    listPhotoFiles.swap(m_listPhotoFiles);
    if (!data.notes)
        listNoteFiles.clear();
    if (!data.photos)
        listPhotoFiles.clear();
    AppleHttp::Settings settings;
    QString strWhy;
    if ((!listNoteFiles.isEmpty() || !listPhotoFiles.isEmpty()) &&
        !httpSettings(&settings, &strWhy)) {
        context.report(SourceContext::IoError,
                       QStringLiteral("iCloud: nothing downloaded: %1").arg(strWhy));
        listNoteFiles.clear();
        listPhotoFiles.clear();
    }
    // The renditions stay within the cache's limit; what this pass uses stays for the run.
    CacheKeeper keeper(cachePath(), cacheLimit());
    if (!listNoteFiles.isEmpty() || !listPhotoFiles.isEmpty())
        keeper.begin();
    // The notes' attachments first: they are few and small beside the photos.
    QList<std::function<void(SourceContext &)>> listParts;
    if (!listNoteFiles.isEmpty())
        listParts.append([&](SourceContext &part) {
            ICloudSession session = m_signIn.session();
            const auto goOn = [&part] { return !part.stopped(); };
            AppleHttp http(session, *m_pRoot, settings, goOn);
            ICloudNotes(http, session, QString(), goOn)
                .download(listNoteFiles, cachePath(), part, &keeper);
        });
    if (!listPhotoFiles.isEmpty())
        listParts.append([&](SourceContext &part) {
            ICloudPhotoDownloader::Settings photoSettings;
            photoSettings.strCacheFolder = cachePath();
            photoSettings.nConcurrency = m_nPhotoDownloads;
            photoSettings.http = settings;
            photoSettings.pKeeper = &keeper;
            ICloudPhotoDownloader(m_signIn.session(), *m_pRoot, photoSettings)
                .download(listPhotoFiles, part);
        });
    runParts(context, listParts);
    context.finish();
}

RecordCount ICloudSource::countRecords(const QSet<int> &setTypes)
{
    RecordCount count;
    AppleHttp::Settings settings;
    QString strWhy;
    if (!httpSettings(&settings, &strWhy))
        return count;
    ICloudSession session = m_signIn.session();
    AppleHttp http(session, *m_pRoot, settings);
    const auto counted = [&strWhy](const char *pszWhat, bool bOk, qint64 nCount,
                                   long long *pCount) {
        if (bOk)
            *pCount = nCount;
        else
            qCInfo(lcICloudSource, "iCloud gave no count of the %s: %s", pszWhat,
                   qUtf8Printable(strWhy));
    };
    qint64 nCount = 0;
    if (setTypes.contains(CloudData::Contacts)) {
        const bool bOk = ICloudContacts(http, session).count(&nCount, &strWhy);
        counted("contacts", bOk, nCount, &count.nContacts);
    }
    if (setTypes.contains(CloudData::Calendar)) {
        const bool bOk = ICloudCalendars(http, session).count(&nCount, &strWhy);
        counted("events", bOk, nCount, &count.nEvents);
    }
    if (setTypes.contains(CloudData::Reminders)) {
        const bool bOk = ICloudReminders(http, session, stateFolder(), {}).count(&nCount, &strWhy);
        counted("reminders", bOk, nCount, &count.nReminders);
        // After a fetch, the old-style reminders it added; before one, all of them (some may
        // be upgraded ones too: only the fetch can tell).
        qint64 nLegacy = m_nLegacyReminders;
        if (bOk && (nLegacy >= 0 || ICloudLegacyReminders(http, session).count(&nLegacy, &strWhy)))
            count.nReminders += nLegacy;
    }
    // Apple keeps no count of notes: the listing the fetch made is it (none for a dry run).
    if (setTypes.contains(CloudData::Notes) && m_nNotesListed >= 0)
        count.nNotes = m_nNotesListed;
    if (setTypes.contains(CloudData::Photos)) {
        ICloudPhotoLibrary library(http, session, QString(), {});
        if (library.count(&nCount, &strWhy)) {
            // Apple counts photos, not files: a Live Photo's video, the other half of a
            // RAW+JPEG pair and a rendered edit are second files of one photo. Right after a
            // fetch they are known, and counted, so that the files recovered are set against
            // files.
            qint64 nSecondFiles = 0;
            for (const ICloudPhotoFile &file : qAsConst(m_listPhotoFiles)) {
                if (!file.original.strKind.isEmpty() &&
                    file.original.strKind != QLatin1String("Original"))
                    ++nSecondFiles;
            }
            count.nPhotoFiles = nCount + nSecondFiles;
        } else {
            qCInfo(lcICloudSource, "Apple gave no count of the photos: %s", qUtf8Printable(strWhy));
        }
    }
    return count;
}
} // namespace cloud
