#include "ReminderService.h"

ReminderService::ReminderService() = default;

ReminderService::~ReminderService()
{
    qDeleteAll(m_list);
}

void ReminderService::append(ReminderList *pList)
{
    if (pList)
        m_list.append(pList);
}
