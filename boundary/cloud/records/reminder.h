#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

/** One reminder. */
class reminder
{
public:
    QString title;
    QString content; // notes
    QDateTime date;  // due date; invalid when none
    bool deleted = false;
    bool completed = false;
    QStringList textList; // tags / categories
    QString id;
    QDateTime completedDate;
    int priority = 0;
    bool flagged = false;
    QString parentId; // the UID of the reminder it is a subtask of
    // The VTODO with its overrides, after the VTIMEZONEs it uses, as iCalendar 2.0 text.
    QByteArray originalText;
};
