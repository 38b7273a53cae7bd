/*
 * Keeps non-null contact records and deletes every kept one with the service.
 */
#include "ContactService.h"

ContactService::ContactService() = default;

ContactService::~ContactService()
{
    qDeleteAll(m_list);
}

void ContactService::append(contact *pRecord)
{
    if (pRecord)
        m_list.append(pRecord);
}
