#pragma once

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
};
