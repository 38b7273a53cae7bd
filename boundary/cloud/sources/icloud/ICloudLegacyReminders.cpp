#include "ICloudLegacyReminders.h"

#include "ICalendarReader.h"
#include "ICloudWebJson.h"
#include "ReminderService.h"
#include "SourceContext.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QTimeZone>

Q_LOGGING_CATEGORY(lcLegacyRemindersNotice, "icloud.notice")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudLegacyReminders", pszText);
}

const QString kCloudKitPrefix = QStringLiteral("Reminder/");

// The keys of a reminder that have a property of their own; every other key is kept as
// X-ICLOUD-<KEY>.
const QSet<QString> &mappedKeys()
{
    static const QSet<QString> s_set = {
        QStringLiteral("guid"),          QStringLiteral("title"),
        QStringLiteral("description"),   QStringLiteral("dueDate"),
        QStringLiteral("completedDate"), QStringLiteral("priority"),
        QStringLiteral("createdDate"),   QStringLiteral("lastModifiedDate")};
    return s_set;
}

/** [yyyymmdd, y, m, d, h, min, minutesOfDay] in UTC (what usertz asks for); invalid when it
 *  is none. */
QDateTime dateTimeOf(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    if (array.size() < 6)
        return QDateTime();
    const QDate date(array.at(1).toInt(), array.at(2).toInt(), array.at(3).toInt());
    const QTime time(array.at(4).toInt(), array.at(5).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

/** The id a reminder is known by, CloudKit's "Reminder/" prefix left off, for comparing. */
QString bareId(const QString &strId)
{
    return (strId.startsWith(kCloudKitPrefix) ? strId.mid(kCloudKitPrefix.size()) : strId)
        .toLower();
}

/** List title, title and due date (to the minute) of a reminder, for comparing. */
QString sameKey(const QString &strList, const QString &strTitle, const QDateTime &dtDue)
{
    const QString strDue =
        dtDue.isValid() ? dtDue.toUTC().toString(QStringLiteral("yyyyMMddHHmm")) : QString();
    return strList + QChar(0) + strTitle + QChar(0) + strDue;
}

/** Whether key @p strKey with @p value is said by a property of its own; a date or a
 *  priority that is none of what iCalendar holds is kept as Apple gave it instead. */
bool hasOwnProperty(const QString &strKey, const QJsonValue &value)
{
    if (!mappedKeys().contains(strKey))
        return false;
    if (strKey == QLatin1String("priority"))
        return value.isDouble() && value.toInt() >= 0 && value.toInt() <= 9 &&
               value.toDouble() == value.toInt();
    if (strKey.endsWith(QLatin1String("Date")))
        return dateTimeOf(value).isValid();
    return value.isString();
}

/** The VTODO of @p json, in an iCalendar 2.0 text, with every key Apple gave. */
QByteArray todoText(const QJsonObject &json, const QString &strList)
{
    KCalendarCore::Todo::Ptr pTodo(new KCalendarCore::Todo);
    // Apple's guid is the reminder's identity: importing the file back updates it rather
    // than making a copy.
    pTodo->setUid(json.value(QLatin1String("guid")).toString());
    pTodo->setSummary(json.value(QLatin1String("title")).toString());
    const QString strDescription = json.value(QLatin1String("description")).toString();
    if (!strDescription.isEmpty())
        pTodo->setDescription(strDescription);
    const QDateTime created = dateTimeOf(json.value(QLatin1String("createdDate")));
    if (created.isValid())
        pTodo->setCreated(created);
    const QDateTime due = dateTimeOf(json.value(QLatin1String("dueDate")));
    if (due.isValid()) {
        pTodo->setDtDue(due);
        if (json.value(QLatin1String("dueDateIsAllDay")).toBool())
            pTodo->setAllDay(true);
    }
    const QJsonValue priority = json.value(QLatin1String("priority"));
    if (hasOwnProperty(QStringLiteral("priority"), priority))
        pTodo->setPriority(priority.toInt());
    const QDateTime completed = dateTimeOf(json.value(QLatin1String("completedDate")));
    if (completed.isValid())
        pTodo->setCompleted(completed);
    if (!strList.isEmpty())
        pTodo->setNonKDECustomProperty("X-ICLOUD-LIST", strList);
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        // A null says nothing: no property.
        if (!it->isNull() && !hasOwnProperty(it.key(), *it))
            pTodo->setNonKDECustomProperty(QByteArray("X-ICLOUD-") +
                                               ICloudWebJson::propertyNameOf(it.key()).toUtf8(),
                                           ICloudWebJson::textOf(*it));
    }
    // Set last: every setter above marks the to-do as modified now.
    const QDateTime modified = dateTimeOf(json.value(QLatin1String("lastModifiedDate")));
    if (modified.isValid())
        pTodo->setLastModified(modified);
    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    pCalendar->addTodo(pTodo);
    return KCalendarCore::ICalFormat().toString(pCalendar).toUtf8();
}
} // namespace

ICloudLegacyReminders::ICloudLegacyReminders(AppleHttp &http, const ICloudSession &session)
    : m_pWeb(std::make_unique<ICloudWebJson>(http, session))
{
}

ICloudLegacyReminders::~ICloudLegacyReminders() = default;

ICloudLegacyReminders::Read ICloudLegacyReminders::startup(QJsonObject *pAnswer, QString *pWhy,
                                                           bool *pStopped)
{
    *pStopped = false;
    // The account login names the old reminders' host "reminders" where it has one of its
    // own; the calendar service's host answers the same operations.
    QString strBase = m_pWeb->serviceUrl(QStringLiteral("reminders"));
    if (strBase.isEmpty())
        strBase = m_pWeb->serviceUrl(QStringLiteral("calendar"));
    if (strBase.isEmpty())
        return NoService;
    const ICloudWebJson::Outcome outcome =
        m_pWeb->getJson(strBase + QStringLiteral("/rd/startup"),
                        {{QStringLiteral("clientVersion"), QStringLiteral("4.0")},
                         {QStringLiteral("lang"), QStringLiteral("en-us")},
                         {QStringLiteral("usertz"), QStringLiteral("UTC")}},
                        pAnswer, pWhy);
    *pStopped = outcome == ICloudWebJson::Stopped;
    if (*pStopped)
        *pWhy = tr("the listing of old-style iCloud reminders was stopped");
    return outcome == ICloudWebJson::Ok ? Ok : Failed;
}

int ICloudLegacyReminders::merge(const QJsonObject &answer, ReminderService *pService,
                                 const ReminderService &delivered, SourceContext *pContext)
{
    // What is already delivered: by id, and by list title, title and due date (as many of
    // each as there are, each standing for one old-style reminder at most).
    QSet<QString> setIds;
    QHash<QString, int> hashSame;
    QHash<QString, ReminderList *> hashListsByTitle;
    for (ReminderList *pList : delivered.reminders()) {
        if (!hashListsByTitle.contains(pList->title))
            hashListsByTitle.insert(pList->title, pList);
        for (const reminder *pReminder : qAsConst(pList->items)) {
            setIds.insert(bareId(pReminder->id));
            ++hashSame[sameKey(pList->title, pReminder->title, pReminder->date)];
        }
    }

    QHash<QString, QString> hashTitles; // collection guid -> its title
    QStringList listOrder;
    for (const QJsonValue &value : answer.value(QLatin1String("Collections")).toArray()) {
        const QJsonObject collection = value.toObject();
        const QString strGuid = collection.value(QLatin1String("guid")).toString();
        const QString strTitle = collection.value(QLatin1String("title")).toString();
        hashTitles.insert(strGuid, strTitle.isEmpty() ? strGuid : strTitle);
        listOrder.append(strGuid);
    }

    int nAdded = 0;
    int nPlaceholders = 0;
    QStringList listPlaceholderLists;
    QHash<QString, ReminderList *> hashNewLists; // by title
    for (const QJsonValue &value : answer.value(QLatin1String("Reminders")).toArray()) {
        const QJsonObject json = value.toObject();
        const QString strGuid = json.value(QLatin1String("guid")).toString();
        const QString strCollection = json.value(QLatin1String("pGuid")).toString();
        const QString strListTitle = hashTitles.value(strCollection, strCollection);
        const QString strTitle = json.value(QLatin1String("title")).toString();
        const QString strDescription = json.value(QLatin1String("description")).toString();
        if (ICalendarReader::isUpgradePlaceholder(strTitle, strDescription)) {
            ++nPlaceholders;
            if (!listPlaceholderLists.contains(strListTitle))
                listPlaceholderLists.append(strListTitle);
            continue;
        }
        const QDateTime due = dateTimeOf(json.value(QLatin1String("dueDate")));
        if (!strGuid.isEmpty() && setIds.contains(bareId(strGuid))) {
            ++m_nDuplicates;
            continue;
        }
        const QString strKey = sameKey(strListTitle, strTitle, due);
        const auto it = hashSame.find(strKey);
        if (it != hashSame.end() && *it > 0) {
            --*it;
            ++m_nDuplicates;
            continue;
        }
        ++nAdded;
        if (!pService)
            continue;
        if (strGuid.isEmpty() && pContext)
            pContext->report(SourceContext::BadData,
                             tr("iCloud Reminders (calendar service): reminder \"%1\" has no "
                                "guid; it is recovered with a UID of its own")
                                 .arg(strTitle));
        ReminderList *pList = hashListsByTitle.value(strListTitle);
        if (!pList)
            pList = hashNewLists.value(strListTitle);
        if (!pList) {
            pList = new ReminderList;
            pList->id = strCollection;
            pList->title = strListTitle;
            hashNewLists.insert(strListTitle, pList);
            pService->append(pList);
        }
        auto *pReminder = new reminder;
        pReminder->title = strTitle;
        pReminder->content = strDescription;
        pReminder->date = due;
        pReminder->completedDate = dateTimeOf(json.value(QLatin1String("completedDate")));
        pReminder->completed = pReminder->completedDate.isValid();
        const QJsonValue priority = json.value(QLatin1String("priority"));
        if (hasOwnProperty(QStringLiteral("priority"), priority))
            pReminder->priority = priority.toInt();
        pReminder->originalText = todoText(json, strListTitle);
        pReminder->id = strGuid;
        if (pReminder->id.isEmpty()) {
            // The UID KCalendarCore made for the to-do.
            const int nAt = pReminder->originalText.indexOf("\r\nUID:");
            if (nAt >= 0)
                pReminder->id = QString::fromUtf8(pReminder->originalText.mid(
                    nAt + 6, pReminder->originalText.indexOf("\r\n", nAt + 6) - nAt - 6));
        }
        pList->items.append(pReminder);
    }
    // The lists that hold nothing new are delivered too (empty), as the account holds them.
    for (const QString &strGuid : qAsConst(listOrder)) {
        const QString strTitle = hashTitles.value(strGuid);
        if (!pService || hashListsByTitle.contains(strTitle) || hashNewLists.contains(strTitle))
            continue;
        // A list iCloud upgraded holds only its placeholder: its reminders came from CloudKit.
        if (listPlaceholderLists.contains(strTitle))
            continue;
        auto *pList = new ReminderList;
        pList->id = strGuid;
        pList->title = strTitle;
        hashNewLists.insert(strTitle, pList);
        pService->append(pList);
    }
    if (pService && nPlaceholders > 0)
        qCWarning(lcLegacyRemindersNotice, "%s",
                  qUtf8Printable(
                      ICalendarReader::placeholderNotice(nPlaceholders, listPlaceholderLists)));
    if (pService && m_nDuplicates > 0)
        qCInfo(lcLegacyRemindersNotice, "%s",
               qUtf8Printable(tr("iCloud Reminders (calendar service): %1 old-style reminder(s) "
                                 "were already recovered from iCloud Reminders and are not "
                                 "delivered twice")
                                  .arg(m_nDuplicates)));
    return nAdded;
}

bool ICloudLegacyReminders::fetch(ReminderService &service, SourceContext &context)
{
    context.setDeliversOnStop();
    m_nAdded = 0;
    m_nDuplicates = 0;
    QJsonObject answer;
    QString strWhy;
    bool bStopped = false;
    const Read eRead = startup(&answer, &strWhy, &bStopped);
    if (eRead == NoService)
        return true;
    if (eRead == Failed) {
        if (!bStopped && !context.stopped())
            context.report(SourceContext::IoError,
                           tr("iCloud Reminders (calendar service): %1").arg(strWhy));
        return false;
    }
    m_nAdded = merge(answer, &service, service, &context);
    return true;
}

bool ICloudLegacyReminders::count(qint64 *pCount, QString *pWhy, const ReminderService *pDelivered)
{
    QJsonObject answer;
    bool bStopped = false;
    const Read eRead = startup(&answer, pWhy, &bStopped);
    if (eRead == NoService) {
        *pCount = 0;
        return true;
    }
    if (eRead == Failed)
        return false;
    m_nDuplicates = 0;
    const ReminderService none;
    *pCount = merge(answer, nullptr, pDelivered ? *pDelivered : none, nullptr);
    return true;
}
} // namespace cloud
