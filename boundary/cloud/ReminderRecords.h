#pragma once

#include "cloud_export.h"

#include <QDateTime>
#include <QList>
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

/** A list of reminders. Owns its reminders; copying copies them. */
class CLOUD_EXPORT ReminderList
{
public:
    ReminderList();
    ReminderList(const ReminderList &other);
    ReminderList &operator=(const ReminderList &other);
    ~ReminderList();

    QString title;
    QList<reminder *> items;
    QString id;
};
