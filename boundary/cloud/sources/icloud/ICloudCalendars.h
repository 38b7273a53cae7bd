#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>

class CalendarService;

namespace cloud
{
class AppleHttp;
class SourceContext;
class ICloudWebJson;
struct ICloudSession;

/**
 * The calendar events of a signed-in account, read through the web service the account
 * login names "calendar" with the same web session: ca/allcollections for the calendars,
 * ca/events over the whole range in windows of some years each (the service takes any
 * startDate/endDate pair), ca/eventdetail for an event the listing gives without its
 * details. Each event becomes an iCalendar text written through KCalendarCore from
 * everything Apple's JSON gives (UID = the event's guid; what has no iCalendar property as
 * X-ICLOUD-<NAME>, its recurrence, alarms and invitees both as iCalendar and as Apple gave
 * them), and the record is read from that text as the other sources read theirs.
 */
class ICloudCalendars
{
public:
    /** @p http and @p session must outlive the reader. */
    ICloudCalendars(AppleHttp &http, const ICloudSession &session);
    ~ICloudCalendars();

    /** Reads every event into @p service; failures named through @p context; false when the
     *  listing failed or was stopped (the events read until then stay in @p service). */
    bool fetch(CalendarService &service, SourceContext &context);
    /** How many events the account holds over the range (a listing without details). */
    bool count(qint64 *pCount, QString *pWhy);

    /** The dates asked for, first and last day, and the size of one request's window. */
    void setRange(const QDate &from, const QDate &to, int nWindowYears);

    /** One event of Apple's JSON with the detail entries that belong to it (the answer's
     *  arrays other than "Event", by name: "Recurrence", "Alarm", "Invitee", ...), as an
     *  iCalendar 2.0 text. */
    static QByteArray calendarOf(const QJsonObject &jsonEvent,
                                 const QMap<QString, QJsonArray> &mapDetails);

private:
    ICloudCalendars(const ICloudCalendars &) = delete;
    ICloudCalendars &operator=(const ICloudCalendars &) = delete;

    struct Listed {
        QJsonObject jsonEvent;
        QMap<QString, QJsonArray> mapDetails;
    };
    bool list(SourceContext *pContext, QList<Listed> *pEvents, QMap<QString, QString> *pNames,
              QString *pWhy);

    std::unique_ptr<ICloudWebJson> m_pWeb;
    QDate m_from;
    QDate m_to;
    int m_nWindowYears = 10;
};
} // namespace cloud
