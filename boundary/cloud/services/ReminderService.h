#pragma once

#include "RecordList.h"
#include "ReminderList.h"
#include "cloud_export.h"

/** The reminder lists fetched from the account. Owns them (append() takes ownership); a new fetch
 * makes a new service. */
class CLOUD_EXPORT ReminderService : public RecordList<ReminderList>
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<ReminderList *> reminders() const { return items(); }
};
