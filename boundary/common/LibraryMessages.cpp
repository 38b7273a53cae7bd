/*
 * Turns a library's short reason into the wording the user sees by checking it against a fixed
 * table of message beginnings. The first matching entry wins, so table order matters. A reason
 * that matches nothing is returned unchanged.
 */
#include "LibraryMessages.h"

namespace common
{
namespace
{
struct Wording {
    const char *pszStart; // how the library's message starts
    const char *pszOurs;
};
// KCalendarCore's messages that reading an export may bring up.
const Wording kWordings[] = {
    {"Invalid dtStart", "an event has an invalid start"},
    {"The incidence didn't have any UID", "an item has no UID; one is made"},
    {"Skipping invalid VEVENT", "an event that cannot be read is left out"},
    {"Skipping invalid VTODO", "a reminder that cannot be read is left out"},
    {"found a VEvent with no DTSTART and no DTEND", "an event without start and end is left out"},
    {"Invalid dateTime", "a date cannot be read"},
    {"Ignoring invalid priority", "an invalid priority is ignored"},
    {"Ignoring invalid status", "an invalid status is ignored"},
    {"Ignoring invalid  latitude", "an invalid latitude is ignored"},
    {"Ignoring invalid  longitude", "an invalid longitude is ignored"},
    {"No transition information available", "a time zone has no transitions; its times may "
                                            "be off"},
    {"DTSTART/TZOFFSETFROM/TZOFFSETTO missing", "a time zone definition is incomplete"},
};
} // namespace

QString LibraryMessages::wording(const QString &strReason)
{
    for (const Wording &wording : kWordings) {
        // Case is ignored, but otherwise the prefix is compared literally, spacing included. For
        // example, "invalid dtstart in event" yields "an event has an invalid start".
        if (strReason.startsWith(QLatin1String(wording.pszStart), Qt::CaseInsensitive))
            return QLatin1String(wording.pszOurs);
    }
    return strReason;
}
} // namespace common
