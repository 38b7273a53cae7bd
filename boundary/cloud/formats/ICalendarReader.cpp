#include "ICalendarReader.h"

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QTimeZone>

namespace cloud
{
bool ICalendarReader::read(const QByteArray &byteText, const QString &strFallbackName,
                           Result *pResult, QString *pError)
{
    if (!byteText.contains("BEGIN:VCALENDAR")) {
        if (pError)
            *pError = QStringLiteral("not an iCalendar file");
        return false;
    }
    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    KCalendarCore::ICalFormat format;
    if (!format.fromRawString(pCalendar, byteText)) {
        if (pError)
            *pError = QStringLiteral("unreadable iCalendar data");
        return false;
    }
    QString strName = pCalendar->nonKDECustomProperty("X-WR-CALNAME").trimmed();
    if (strName.isEmpty())
        strName = strFallbackName;
    pResult->calendarName = strName;

    const KCalendarCore::Event::List listEvents = pCalendar->rawEvents(
        KCalendarCore::EventSortStartDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Event::Ptr &pEvent : listEvents) {
        auto *pRecord = new eventData;
        pRecord->title = pEvent->summary();
        pRecord->startTime = pEvent->dtStart();
        pRecord->endTime = pEvent->hasEndDate() ? pEvent->dtEnd() : pEvent->dtStart();
        pRecord->detail = pEvent->description();
        pRecord->subtitle = pEvent->location();
        pRecord->extra = strName;
        pRecord->allDay = pEvent->allDay();
        pRecord->id = pEvent->uid();
        pResult->listEvents.append(pRecord);
    }
    const KCalendarCore::Todo::List listTodos =
        pCalendar->rawTodos(KCalendarCore::TodoSortDueDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Todo::Ptr &pTodo : listTodos) {
        auto *pRecord = new reminder;
        pRecord->title = pTodo->summary();
        pRecord->content = pTodo->description();
        if (pTodo->hasDueDate())
            pRecord->date = pTodo->dtDue();
        pRecord->completed = pTodo->isCompleted();
        pRecord->completedDate = pTodo->completed();
        pRecord->textList = pTodo->categories();
        pRecord->id = pTodo->uid();
        pRecord->priority = pTodo->priority();
        pResult->listReminders.append(pRecord);
    }
    return true;
}
} // namespace cloud
