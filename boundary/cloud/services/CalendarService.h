#pragma once

#include "RecordList.h"
#include "cloud_export.h"
#include "eventData.h"

/** The events fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT CalendarService
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<eventData *> getEvents() const { return m_records.items(); }
    /** Takes ownership of @p pRecord and appends it. */
    void append(eventData *pRecord) { m_records.append(pRecord); }

private:
    RecordList<eventData> m_records;
};
