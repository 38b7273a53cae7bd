#pragma once

#include "RecordList.h"
#include "cloud_export.h"
#include "contact.h"

/** The contacts fetched from the account. Owns them (append() takes ownership); a new fetch makes a
 * new service. */
class CLOUD_EXPORT ContactService : public RecordList<contact>
{
public:
    /** The records, borrowed: they live as long as the service. */
    QList<contact *> getContacts() const { return items(); }
};
