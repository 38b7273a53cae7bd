#pragma once

#include "RecordList.h"
#include "cloud_export.h"
#include "contact.h"

/** The contacts fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT ContactService
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<contact *> getContacts() const { return m_records.items(); }
    /** Takes ownership of @p pRecord and appends it. */
    void append(contact *pRecord) { m_records.append(pRecord); }

private:
    RecordList<contact> m_records;
};
