#include "ICloudCalendars.h"

#include "CalendarService.h"
#include "ICalendarReader.h"
#include "ICloudWebJson.h"
#include "SourceContext.h"

#include <KCalendarCore/Alarm>
#include <KCalendarCore/Attendee>
#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Recurrence>
#include <KCalendarCore/RecurrenceRule>

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudCalendars", pszText);
}

const QString kEvents = QStringLiteral("Event");

// The keys of an event that have an iCalendar property of their own; every other key is
// kept as X-ICLOUD-<KEY>.
const QSet<QString> &mappedKeys()
{
    static const QSet<QString> s_set = {QStringLiteral("guid"),     QStringLiteral("title"),
                                        QStringLiteral("location"), QStringLiteral("description"),
                                        QStringLiteral("allDay"),   QStringLiteral("url")};
    return s_set;
}

/** [yyyymmdd, y, m, d, h, min, minutesOfDay] in @p zone; invalid when it is none. */
QDateTime dateTimeOf(const QJsonValue &value, const QTimeZone &zone)
{
    const QJsonArray array = value.toArray();
    if (array.size() < 6)
        return QDateTime();
    const QDate date(array.at(1).toInt(), array.at(2).toInt(), array.at(3).toInt());
    const QTime time(array.at(4).toInt(), array.at(5).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time, Qt::LocalTime);
}

/** The entries of the detail arrays that belong to @p event: those it names, or whose guid
 *  continues its own ("<guid>:1", "<guid>*MME-RID"). */
QMap<QString, QJsonArray> detailsOf(const QJsonObject &event,
                                    const QMap<QString, QJsonArray> &mapAll)
{
    const QString strGuid = event.value(QLatin1String("guid")).toString();
    QSet<QString> setNamed;
    for (const char *pszKey : {"recurrence", "alarms", "invitees", "attachments"}) {
        const QJsonValue value = event.value(QLatin1String(pszKey));
        if (value.isString())
            setNamed.insert(value.toString());
        for (const QJsonValue &item : value.toArray())
            setNamed.insert(item.toString());
    }
    QMap<QString, QJsonArray> mapOwn;
    for (auto it = mapAll.cbegin(); it != mapAll.cend(); ++it) {
        for (const QJsonValue &value : it.value()) {
            const QString strEntry = value.toObject().value(QLatin1String("guid")).toString();
            if (setNamed.contains(strEntry) ||
                (!strGuid.isEmpty() && strEntry.startsWith(strGuid) &&
                 (strEntry.size() == strGuid.size() ||
                  !strEntry.at(strGuid.size()).isLetterOrNumber())))
                mapOwn[it.key()].append(value);
        }
    }
    return mapOwn;
}

void addRecurrence(KCalendarCore::Event *pEvent, const QJsonObject &rule, const QTimeZone &zone)
{
    static const QMap<QString, KCalendarCore::RecurrenceRule::PeriodType> s_map = {
        {QStringLiteral("daily"), KCalendarCore::RecurrenceRule::rDaily},
        {QStringLiteral("weekly"), KCalendarCore::RecurrenceRule::rWeekly},
        {QStringLiteral("monthly"), KCalendarCore::RecurrenceRule::rMonthly},
        {QStringLiteral("yearly"), KCalendarCore::RecurrenceRule::rYearly}};
    const QString strFreq = rule.value(QLatin1String("freq")).toString().toLower();
    if (!s_map.contains(strFreq))
        return;
    auto *pRule = new KCalendarCore::RecurrenceRule();
    pRule->setRecurrenceType(s_map.value(strFreq));
    pRule->setFrequency(qMax(1, rule.value(QLatin1String("interval")).toInt(1)));
    pRule->setStartDt(pEvent->dtStart());
    const int nCount = rule.value(QLatin1String("count")).toInt();
    const QDateTime until = dateTimeOf(rule.value(QLatin1String("until")), zone);
    if (nCount > 0)
        pRule->setDuration(nCount);
    else if (until.isValid())
        pRule->setEndDt(until);
    else
        pRule->setDuration(-1);
    pEvent->recurrence()->addRRule(pRule);
}

void addAlarm(KCalendarCore::Event *pEvent, const QJsonObject &alarm)
{
    const QJsonObject measurement = alarm.value(QLatin1String("measurement")).toObject();
    if (measurement.isEmpty())
        return;
    const qint64 nSeconds = measurement.value(QLatin1String("weeks")).toInt() * 7LL * 86400 +
                            measurement.value(QLatin1String("days")).toInt() * 86400LL +
                            measurement.value(QLatin1String("hours")).toInt() * 3600LL +
                            measurement.value(QLatin1String("minutes")).toInt() * 60LL +
                            measurement.value(QLatin1String("seconds")).toInt();
    const bool bBefore = measurement.value(QLatin1String("before")).toBool(true);
    KCalendarCore::Alarm::Ptr pAlarm = pEvent->newAlarm();
    pAlarm->setDisplayAlarm(alarm.value(QLatin1String("description")).toString());
    pAlarm->setStartOffset(KCalendarCore::Duration(bBefore ? -nSeconds : nSeconds));
    pAlarm->setEnabled(true);
}

void addInvitee(KCalendarCore::Event *pEvent, const QJsonObject &invitee)
{
    static const QMap<QString, KCalendarCore::Attendee::PartStat> s_status = {
        {QStringLiteral("ACCEPTED"), KCalendarCore::Attendee::Accepted},
        {QStringLiteral("DECLINED"), KCalendarCore::Attendee::Declined},
        {QStringLiteral("TENTATIVE"), KCalendarCore::Attendee::Tentative},
        {QStringLiteral("NEEDS-ACTION"), KCalendarCore::Attendee::NeedsAction}};
    const QString strEmail = invitee.value(QLatin1String("email")).toString();
    if (strEmail.isEmpty())
        return;
    const QString strName = invitee.value(QLatin1String("commonName")).toString();
    if (invitee.value(QLatin1String("isOrganizer")).toBool()) {
        pEvent->setOrganizer(KCalendarCore::Person(strName, strEmail));
        return;
    }
    KCalendarCore::Attendee attendee(
        strName, strEmail, false,
        s_status.value(invitee.value(QLatin1String("inviteeStatus")).toString().toUpper(),
                       KCalendarCore::Attendee::NeedsAction));
    pEvent->addAttendee(attendee);
}
} // namespace

ICloudCalendars::ICloudCalendars(AppleHttp &http, const ICloudSession &session)
    : m_pWeb(std::make_unique<ICloudWebJson>(http, session)), m_from(1900, 1, 1),
      m_to(QDate::currentDate().addYears(30))
{
}

ICloudCalendars::~ICloudCalendars() = default;

void ICloudCalendars::setRange(const QDate &from, const QDate &to, int nWindowYears)
{
    m_from = from;
    m_to = to;
    m_nWindowYears = qMax(1, nWindowYears);
}

QByteArray ICloudCalendars::calendarOf(const QJsonObject &json,
                                       const QMap<QString, QJsonArray> &mapDetails)
{
    const QString strTz = json.value(QLatin1String("tz")).toString();
    const QTimeZone zone(strTz.toUtf8());
    const bool bAllDay = json.value(QLatin1String("allDay")).toBool();
    KCalendarCore::Event::Ptr pEvent(new KCalendarCore::Event());
    pEvent->setUid(json.value(QLatin1String("guid")).toString());
    pEvent->setSummary(json.value(QLatin1String("title")).toString());
    pEvent->setLocation(json.value(QLatin1String("location")).toString());
    pEvent->setDescription(json.value(QLatin1String("description")).toString());
    const QString strUrl = json.value(QLatin1String("url")).toString();
    if (!strUrl.isEmpty())
        pEvent->setUrl(QUrl(strUrl));
    const QDateTime start = dateTimeOf(json.value(QLatin1String("startDate")), zone);
    const QDateTime end = dateTimeOf(json.value(QLatin1String("endDate")), zone);
    if (bAllDay) {
        // An all-day event's end is the day after its last, as in iCalendar.
        pEvent->setDtStart(QDateTime(start.date(), QTime(0, 0), Qt::LocalTime));
        if (end.isValid())
            pEvent->setDtEnd(
                QDateTime(end.date() > start.date() ? end.date().addDays(-1) : start.date(),
                          QTime(0, 0), Qt::LocalTime));
        pEvent->setAllDay(true);
    } else {
        if (start.isValid())
            pEvent->setDtStart(start);
        if (end.isValid())
            pEvent->setDtEnd(end);
    }
    for (const QJsonValue &value : mapDetails.value(QStringLiteral("Recurrence")))
        addRecurrence(pEvent.data(), value.toObject(), zone);
    for (const QJsonValue &value : mapDetails.value(QStringLiteral("Alarm")))
        addAlarm(pEvent.data(), value.toObject());
    for (const QJsonValue &value : mapDetails.value(QStringLiteral("Invitee")))
        addInvitee(pEvent.data(), value.toObject());
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        if (!mappedKeys().contains(it.key()))
            pEvent->setNonKDECustomProperty(QByteArray("X-ICLOUD-") +
                                                ICloudWebJson::propertyNameOf(it.key()).toUtf8(),
                                            ICloudWebJson::textOf(*it));
    }
    // The detail entries as Apple gave them: no iCalendar property holds all of their keys.
    for (auto it = mapDetails.cbegin(); it != mapDetails.cend(); ++it)
        pEvent->setNonKDECustomProperty(QByteArray("X-ICLOUD-DETAIL-") +
                                            ICloudWebJson::propertyNameOf(it.key()).toUtf8(),
                                        ICloudWebJson::textOf(*it));
    const QDateTime created = dateTimeOf(json.value(QLatin1String("createdDate")), zone);
    const QDateTime modified = dateTimeOf(json.value(QLatin1String("lastModifiedDate")), zone);
    if (created.isValid())
        pEvent->setCreated(created);
    if (modified.isValid())
        pEvent->setLastModified(modified);
    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(zone.isValid() ? zone : QTimeZone::utc()));
    pCalendar->addEvent(pEvent);
    QByteArray byteText = KCalendarCore::ICalFormat().toString(pCalendar).toUtf8();
    // KCalendarCore stamps a new event as made and changed now; a time Apple did not give is
    // left out rather than made up (and the text stays the same from run to run but DTSTAMP).
    const auto dropLine = [&byteText](const QByteArray &byteName) {
        const int nAt = byteText.indexOf("\r\n" + byteName + ':');
        if (nAt >= 0)
            byteText.remove(nAt, byteText.indexOf("\r\n", nAt + 2) - nAt);
    };
    if (!created.isValid())
        dropLine("CREATED");
    if (!modified.isValid())
        dropLine("LAST-MODIFIED");
    return byteText;
}

bool ICloudCalendars::list(SourceContext *pContext, QList<Listed> *pEvents,
                           QMap<QString, QString> *pNames, QString *pWhy)
{
    const QString strBase = m_pWeb->serviceUrl(QStringLiteral("calendar"));
    if (strBase.isEmpty()) {
        *pWhy = tr("the account login names no calendar service");
        return false;
    }
    const QList<QPair<QString, QString>> listCommon = {
        {QStringLiteral("lang"), QStringLiteral("en-us")},
        {QStringLiteral("usertz"), QStringLiteral("UTC")}};
    const auto stopped = [&](ICloudWebJson::Outcome outcome) {
        if (outcome == ICloudWebJson::Stopped)
            *pWhy = tr("the listing of iCloud Calendars was stopped");
        return false;
    };
    QJsonObject collections;
    ICloudWebJson::Outcome outcome = m_pWeb->getJson(strBase + QStringLiteral("/ca/allcollections"),
                                                     listCommon, &collections, pWhy);
    if (outcome != ICloudWebJson::Ok)
        return stopped(outcome);
    for (const QJsonValue &value : collections.value(QLatin1String("Collection")).toArray()) {
        const QJsonObject collection = value.toObject();
        const QString strGuid = collection.value(QLatin1String("guid")).toString();
        const QString strTitle = collection.value(QLatin1String("title")).toString();
        pNames->insert(strGuid, strTitle.isEmpty() ? strGuid : strTitle);
    }
    QHash<QString, int> hashSeen; // pGuid/guid -> its place in *pEvents
    // The windows still to ask, earliest first.
    QList<QPair<QDate, QDate>> listWindows;
    for (QDate from = m_from; from <= m_to; from = from.addYears(m_nWindowYears))
        listWindows.append({from, qMin(m_to, from.addYears(m_nWindowYears).addDays(-1))});
    while (!listWindows.isEmpty()) {
        if (pContext && pContext->stopped())
            return stopped(ICloudWebJson::Stopped);
        const QDate from = listWindows.first().first;
        const QDate to = listWindows.first().second;
        QList<QPair<QString, QString>> listQuery = listCommon;
        listQuery.append({QStringLiteral("startDate"), from.toString(Qt::ISODate)});
        listQuery.append({QStringLiteral("endDate"), to.toString(Qt::ISODate)});
        QJsonObject answer;
        outcome = m_pWeb->getJson(strBase + QStringLiteral("/ca/events"), listQuery, &answer, pWhy);
        // A window Apple will not serve whole is asked again in halves, down to a month (what
        // the open clients ask); one that fails even then fails the listing, by name.
        if (outcome == ICloudWebJson::Failed && from.daysTo(to) > 31) {
            const QDate middle = from.addDays(from.daysTo(to) / 2);
            listWindows.replace(0, {middle.addDays(1), to});
            listWindows.prepend({from, middle});
            continue;
        }
        if (outcome != ICloudWebJson::Ok)
            return stopped(outcome);
        listWindows.removeFirst();
        QMap<QString, QJsonArray> mapAll;
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) {
            if (it.key() != kEvents && it->isArray())
                mapAll.insert(it.key(), it->toArray());
        }
        for (const QJsonValue &value : answer.value(kEvents).toArray()) {
            const QJsonObject event = value.toObject();
            // An event that spans two windows, or recurs, is listed in each: it is one event.
            const QString strKey = event.value(QLatin1String("pGuid")).toString() +
                                   QLatin1Char('/') + event.value(QLatin1String("guid")).toString();
            const auto it = hashSeen.constFind(strKey);
            if (it == hashSeen.constEnd()) {
                hashSeen.insert(strKey, pEvents->size());
                pEvents->append({event, detailsOf(event, mapAll)});
                continue;
            }
            // A series listed once per occurrence: the first occurrence is where it starts,
            // which its recurrence rule counts from.
            Listed &kept = (*pEvents)[*it];
            if (event.value(QLatin1String("startDate")).toArray().at(0).toInt() <
                kept.jsonEvent.value(QLatin1String("startDate")).toArray().at(0).toInt())
                kept = {event, detailsOf(event, mapAll)};
        }
    }
    return true;
}

bool ICloudCalendars::fetch(CalendarService &service, SourceContext &context)
{
    context.setDeliversOnStop();
    QList<Listed> listEvents;
    QMap<QString, QString> mapNames;
    QString strWhy;
    if (!list(&context, &listEvents, &mapNames, &strWhy)) {
        if (!context.stopped())
            context.report(SourceContext::IoError, tr("iCloud Calendars: %1").arg(strWhy));
        return false;
    }
    if (!context.begin(listEvents.size()))
        return false;
    const QString strBase = m_pWeb->serviceUrl(QStringLiteral("calendar"));
    for (Listed &listed : listEvents) {
        const QString strGuid = listed.jsonEvent.value(QLatin1String("guid")).toString();
        const QString strCalendar = listed.jsonEvent.value(QLatin1String("pGuid")).toString();
        // The listing may leave out an event's details (its description, invitees, ...).
        if (listed.jsonEvent.value(QLatin1String("extendedDetailsAreIncluded")) ==
            QJsonValue(false)) {
            QJsonObject detail;
            const ICloudWebJson::Outcome outcome = m_pWeb->getJson(
                strBase + QStringLiteral("/ca/eventdetail/%1/%2")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(strCalendar)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(strGuid))),
                {{QStringLiteral("lang"), QStringLiteral("en-us")},
                 {QStringLiteral("usertz"), QStringLiteral("UTC")}},
                &detail, &strWhy);
            if (outcome == ICloudWebJson::Stopped)
                return false;
            if (outcome == ICloudWebJson::SessionRefused) {
                context.report(SourceContext::IoError, tr("iCloud Calendars: %1").arg(strWhy));
                return false;
            }
            if (outcome != ICloudWebJson::Ok) {
                // The listed part is still the event: kept, and the missing details named.
                context.report(SourceContext::IoError,
                               tr("iCloud Calendars: the details of event %1 could not be read: %2")
                                   .arg(strGuid, strWhy));
            } else {
                QMap<QString, QJsonArray> mapAll;
                for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
                    if (it.key() == kEvents) {
                        const QJsonObject full = it->toArray().at(0).toObject();
                        for (auto field = full.constBegin(); field != full.constEnd(); ++field)
                            listed.jsonEvent.insert(field.key(), *field);
                    } else if (it->isArray()) {
                        mapAll.insert(it.key(), it->toArray());
                    }
                }
                const QMap<QString, QJsonArray> mapOwn = detailsOf(listed.jsonEvent, mapAll);
                for (auto it = mapOwn.cbegin(); it != mapOwn.cend(); ++it)
                    listed.mapDetails.insert(it.key(), it.value());
            }
        }
        const QString strName = mapNames.value(strCalendar, strCalendar);
        const QByteArray byteText = calendarOf(listed.jsonEvent, listed.mapDetails);
        QString strError;
        ICalendarReader::Result result = ICalendarReader::read(byteText, strName, &strError);
        if (result.listEvents.size() != 1) {
            context.report(
                SourceContext::BadData,
                tr("iCloud Calendars: event %1 could not be read: %2").arg(strGuid, strError));
        } else {
            std::unique_ptr<eventData> pEvent = std::move(result.listEvents.front());
            pEvent->extra = strName;
            // Without a guid of Apple's the UID is the one the reader made from the text.
            if (!strGuid.isEmpty())
                pEvent->id = strGuid;
            service.append(pEvent.release());
        }
        if (!context.step())
            return false;
    }
    context.finish();
    return true;
}

bool ICloudCalendars::count(qint64 *pCount, QString *pWhy)
{
    QList<Listed> listEvents;
    QMap<QString, QString> mapNames;
    if (!list(nullptr, &listEvents, &mapNames, pWhy))
        return false;
    *pCount = listEvents.size();
    return true;
}
} // namespace cloud
