#pragma once

#include "ReminderList.h"
#include "cloud_export.h"
#include "eventData.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * Reads iCalendar text through KCalendarCore: VEVENT components become events, VTODO
 * components reminders. The calendar's name is its X-WR-CALNAME, else the name the caller
 * gives (the file's base name).
 */
class CLOUD_EXPORT ICalendarReader
{
public:
    struct Result {
        QString calendarName;
        QList<eventData *> listEvents;   // owned by the caller
        QList<reminder *> listReminders; // owned by the caller
    };

    /** False with a message in @p pError when the text is no readable iCalendar. */
    static bool read(const QByteArray &byteText, const QString &strFallbackName, Result *pResult,
                     QString *pError);
};
} // namespace cloud
