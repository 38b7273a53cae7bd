#pragma once

#include "ContactRecords.h"
#include "cloud_export.h"

#include <QList>

/** The contacts fetched from the account. Owns them; a new fetch makes a new service. */
class CLOUD_EXPORT ContactService
{
public:
    ContactService();
    ~ContactService();

    /** The records, borrowed: they live as long as the service. */
    QList<contact *> getContacts() const { return m_list; }

    /** Takes ownership of @p pRecord and appends it. */
    void append(contact *pRecord);

private:
    ContactService(const ContactService &) = delete;
    ContactService &operator=(const ContactService &) = delete;

    QList<contact *> m_list;
};
