#pragma once

#include "EventRecords.h"
#include "cloud_export.h"

#include <QList>

/** The events fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT CalendarService
{
public:
    CalendarService();
    ~CalendarService();

    /** The records, borrowed: they live as long as the service. */
    QList<eventData *> getEvents() const { return m_list; }

    /** Takes ownership of @p pRecord and appends it. */
    void append(eventData *pRecord);

private:
    CalendarService(const CalendarService &) = delete;
    CalendarService &operator=(const CalendarService &) = delete;

    QList<eventData *> m_list;
};
