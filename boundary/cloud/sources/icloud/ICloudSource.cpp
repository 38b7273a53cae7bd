#include "ICloudSource.h"

#include "AccountData.h"
#include "CloudData.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "SourceRegistry.h"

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

void ICloudSource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    // Each category asked for is named as not read, never handed over as an empty one that
    // would read as an empty account.
    struct Category {
        int nType;
        const char *pszName;
    };
    const Category categories[] = {{CloudData::Contacts, "Contacts"},
                                   {CloudData::Calendar, "Calendars"},
                                   {CloudData::Reminders, "Reminders"},
                                   {CloudData::Notes, "Notes"},
                                   {CloudData::Photos, "Photos"}};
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
        case CloudData::Notes:
            data.notes = std::make_unique<NoteService>();
            break;
        default:
            data.photos = std::make_unique<PhotoService>();
            break;
        }
        context.report(SourceContext::IoError,
                       QStringLiteral("iCloud %1: not read; reading this category from a live "
                                      "iCloud account is not built yet")
                           .arg(QLatin1String(category.pszName)));
    }
    context.finish();
}

void ICloudSource::download(AccountData &, SourceContext &context)
{
    // Nothing was fetched, so nothing is to be made available.
    context.finish();
}

RecordCount ICloudSource::countRecords(const QSet<int> &)
{
    // Nothing is counted until the categories are read.
    return RecordCount();
}
} // namespace cloud
