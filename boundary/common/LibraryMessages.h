#pragma once

#include "common_export.h"

#include <QString>

namespace common
{
/**
 * The parsing libraries' own messages (KCalendarCore, KContacts) in this system's words.
 *
 * The libraries print them through Qt's logging while they read a file, in their
 * developers' terms ("Invalid dtStart", "The incidence didn't have any UID! Report a bug
 * ..."); the user is told what it means for their data. A message this class does not know
 * is kept as it is.
 */
class COMMON_EXPORT LibraryMessages
{
public:
    /** @p strReason (a short reason, MessageCapture::shortReason()) as the user is told it. */
    static QString wording(const QString &strReason);
};
} // namespace common
