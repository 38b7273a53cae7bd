#include "ICloudSource.h"

#include "AccountData.h"
#include "CloudData.h"
#include "HttpSupport.h"
#include "ICloudPhotoDownloader.h"
#include "ICloudPhotoLibrary.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "SourceRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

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
/** A positive number of milliseconds from the environment variable @p pszName; 0 without. */
int millisecondsFrom(const char *pszName)
{
    bool bOk = false;
    const int nMs = qEnvironmentVariableIntValue(pszName, &bOk);
    return bOk && nMs > 0 ? nMs : 0;
}
} // namespace

ICloudSource::ICloudSource(bool bChina, const ServiceRoot *pRoot)
    : m_bChina(bChina), m_pRoot(pRoot ? pRoot : &ServiceRoot::fromEnvironment()), m_signIn(*this)
{
    // A stand-in approves in moments and may be asked often; Apple keeps the defaults, since
    // it counts every request against the account.
    if (m_pRoot->isActive()) {
        if (const int nMs = millisecondsFrom("ICLOUD_RECOVER_APPROVAL_WAIT_MS"))
            m_signIn.setApprovalTimeout(nMs);
        if (const int nMs = millisecondsFrom("ICLOUD_RECOVER_APPROVAL_POLL_MS"))
            m_signIn.setApprovalPollInterval(nMs);
    }
    // More downloads at once than Apple's web client opens only invite its throttling; the
    // downloader bounds the number further.
    if (const int nCount = millisecondsFrom("ICLOUD_RECOVER_PHOTO_DOWNLOADS"))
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

QString ICloudSource::photoStateFolder() const
{
    const QString strSession = ICloudSession::fileFor(cookiePath(), m_signIn.session().strAppleId);
    return strSession.isEmpty() ? QString() : QFileInfo(strSession).absolutePath();
}

void ICloudSource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    m_listPhotoFiles.clear();
    // Every record took a transfer: a stop keeps the whole records that had come.
    context.setDeliversOnStop();
    // The categories not read yet are named as such, never handed over as empty ones that
    // would read as an empty account.
    struct Category {
        int nType;
        const char *pszName;
    };
    const Category categories[] = {{CloudData::Contacts, "Contacts"},
                                   {CloudData::Calendar, "Calendars"},
                                   {CloudData::Reminders, "Reminders"},
                                   {CloudData::Notes, "Notes"}};
    for (const Category &category : categories) {
        if (!setTypes.contains(category.nType))
            continue;
        switch (category.nType) {
        case CloudData::Contacts:
            data.contacts = std::make_unique<ContactService>();
            break;
        case CloudData::Calendar:
            data.calendar = std::make_unique<CalendarService>();
            break;
        case CloudData::Reminders:
            data.reminders = std::make_unique<ReminderService>();
            break;
        default:
            data.notes = std::make_unique<NoteService>();
            break;
        }
        context.report(SourceContext::IoError,
                       QStringLiteral("iCloud %1: not read; reading this category from a live "
                                      "iCloud account is not built yet")
                           .arg(QLatin1String(category.pszName)));
    }
    if (setTypes.contains(CloudData::Photos)) {
        data.photos = std::make_unique<PhotoService>();
        AppleHttp::Settings settings;
        QString strWhy;
        if (!httpSettings(&settings, &strWhy)) {
            context.report(SourceContext::IoError,
                           QStringLiteral("iCloud Photos: not read: %1").arg(strWhy));
        } else {
            // The listing's own copy of the session: what Apple's answers change in it
            // (cookies) is not the sign-in's to keep.
            ICloudSession session = m_signIn.session();
            const auto goOn = [&context] { return !context.stopped(); };
            AppleHttp http(session, *m_pRoot, settings, goOn);
            ICloudPhotoLibrary library(http, session, photoStateFolder(), goOn);
            if (!library.fetch(*data.photos, &m_listPhotoFiles, context) && !context.stopped())
                qCInfo(lcICloudSource, "The iCloud photo library was not listed whole.");
        }
    }
    context.finish();
}

void ICloudSource::download(AccountData &data, SourceContext &context)
{
    QList<ICloudPhotoFile> listFiles;
    listFiles.swap(m_listPhotoFiles);
    if (!data.photos || listFiles.isEmpty()) {
        context.finish();
        return;
    }
    ICloudPhotoDownloader::Settings settings;
    settings.strCacheFolder = cachePath();
    settings.nConcurrency = m_nPhotoDownloads;
    QString strWhy;
    if (!httpSettings(&settings.http, &strWhy)) {
        context.report(SourceContext::IoError,
                       QStringLiteral("iCloud Photos: nothing downloaded: %1").arg(strWhy));
        context.finish();
        return;
    }
    ICloudPhotoDownloader downloader(m_signIn.session(), *m_pRoot, settings);
    downloader.download(listFiles, context);
    context.finish();
}

RecordCount ICloudSource::countRecords(const QSet<int> &setTypes)
{
    RecordCount count;
    if (!setTypes.contains(CloudData::Photos))
        return count;
    AppleHttp::Settings settings;
    QString strWhy;
    if (!httpSettings(&settings, &strWhy))
        return count;
    ICloudSession session = m_signIn.session();
    AppleHttp http(session, *m_pRoot, settings);
    ICloudPhotoLibrary library(http, session, QString(), {});
    qint64 nAssets = 0;
    if (library.count(&nAssets, &strWhy)) {
        // Apple counts photos, not files: a Live Photo's video, the other half of a RAW+JPEG
        // pair and a rendered edit are second files of one photo. Right after a fetch they are
        // known, and counted, so that the files recovered are set against files.
        qint64 nSecondFiles = 0;
        for (const ICloudPhotoFile &file : qAsConst(m_listPhotoFiles)) {
            if (!file.original.strKind.isEmpty() &&
                file.original.strKind != QLatin1String("Original"))
                ++nSecondFiles;
        }
        count.nPhotoFiles = nAssets + nSecondFiles;
    } else
        qCInfo(lcICloudSource, "Apple gave no count of the photos: %s", qUtf8Printable(strWhy));
    return count;
}
} // namespace cloud
