#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/** One calendar event. */
class eventData
{
public:
    QString title;
    QDateTime startTime;
    QDateTime endTime;
    QString detail;   // description
    QString subtitle; // location
    QString extra;    // the calendar's name
    bool allDay = false;
    QString id;
    // The VEVENT with its overrides, after the VTIMEZONEs it uses, as iCalendar 2.0 text.
    QByteArray originalText;
};
