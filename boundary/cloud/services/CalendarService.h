#pragma once

#include "RecordList.h"
#include "cloud_export.h"
#include "eventData.h"

/** The events fetched from the account. Owns them (append() takes ownership); a new fetch makes a
 * new service. */
class CLOUD_EXPORT CalendarService : public RecordList<eventData>
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<eventData *> getEvents() const { return items(); }
};
