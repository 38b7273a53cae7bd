/*
 * Keeps non-null event records and deletes every kept one with the service.
 */
#include "CalendarService.h"

CalendarService::CalendarService() = default;

CalendarService::~CalendarService()
{
    qDeleteAll(m_list);
}

void CalendarService::append(eventData *pRecord)
{
    if (pRecord)
        m_list.append(pRecord);
}
