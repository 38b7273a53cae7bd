#pragma once

#include "cloud_export.h"
#include "reminder.h"

#include <QList>
#include <QString>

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
