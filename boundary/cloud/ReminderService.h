#pragma once

#include "ReminderRecords.h"
#include "cloud_export.h"

#include <QList>

/** The reminder lists fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT ReminderService
{
public:
    ReminderService();
    ~ReminderService();

    /** The lists, borrowed. */
    QList<ReminderList *> reminders() const { return m_list; }

    /** Takes ownership of @p pList and appends it. */
    void append(ReminderList *pList);

private:
    ReminderService(const ReminderService &) = delete;
    ReminderService &operator=(const ReminderService &) = delete;

    QList<ReminderList *> m_list;
};
