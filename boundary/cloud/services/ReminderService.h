#pragma once

#include "RecordList.h"
#include "ReminderList.h"
#include "cloud_export.h"

/** The reminder lists fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT ReminderService
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<ReminderList *> reminders() const { return m_records.items(); }
    /** Takes ownership of @p pRecord and appends it. */
    void append(ReminderList *pRecord) { m_records.append(pRecord); }

private:
    RecordList<ReminderList> m_records;
};
