#pragma once

#include "ReminderList.h"
#include "eventData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace cloud
{
/**
 * Reads iCalendar (2.0) and vCalendar (1.0) text through KCalendarCore: VEVENT components
 * become events, VTODO components reminders. The calendar's name is its X-WR-CALNAME, else
 * the name the caller gives (the file's base name).
 *
 * The reader mends what real exports get wrong:
 * - a file that does not parse whole is read component by component, each VEVENT or VTODO
 *   with the file's VTIMEZONEs; every component that parses is kept, each lost one is named
 *   (by UID, else SUMMARY) in a warning;
 * - Windows time-zone names ("W. Europe Standard Time") and Outlook's display names
 *   ("(UTC-03:00) Brasília") become the IANA zone they stand for;
 * - a time-zone name that is neither known nor defined in the file leaves its times floating,
 *   with a warning.
 */
class ICalendarReader
{
public:
    /** What one text gave; the caller owns its records. */
    struct Result {
        bool readable = false; // false: no readable calendar, and no records
        QString calendarName;
        std::vector<std::unique_ptr<eventData>> listEvents;
        std::vector<std::unique_ptr<reminder>> listReminders;
        // The to-dos iCloud leaves in a list whose reminders were upgraded, not kept as
        // reminders (see isUpgradePlaceholder()).
        int nPlaceholders = 0;
    };

    /** The calendar in @p byteText; not readable, with a message in @p pError, when the
     *  text is no readable calendar. What was read only in part is named in @p pWarnings (a
     *  short reason each, never the text). */
    [[nodiscard]] static Result read(const QByteArray &byteText, const QString &strFallbackName,
                                     QString *pError, QStringList *pWarnings = nullptr);

    /** The IANA id a Windows zone id or an Outlook display name stands for; empty when none.
     *  Answers are kept for the life of the process; thread-safe. */
    static QByteArray ianaZoneFor(const QString &strName);

    /**
     * Whether a to-do is the placeholder iCloud leaves in a reminder list once the list's
     * reminders were upgraded (they then live in iCloud's own Reminders service): the title
     * "Where are my reminders?" and a description beginning "The creator of this list has
     * upgraded these reminders.". It holds nothing of the user's and is no reminder; the
     * sources name such lists once instead.
     */
    static bool isUpgradePlaceholder(const QString &strSummary, const QString &strDescription);
    /** The placeholder to-dos in @p byteText, read from its lines without a parser (for
     *  counts). */
    static int placeholderCount(const QByteArray &byteText);
    /** What a source says, once per fetch, of the @p nCount placeholders it found in the
     *  lists @p listLists. */
    static QString placeholderNotice(int nCount, const QStringList &listLists);
    static const QString &placeholderTitle();
    static const QString &placeholderDescription();

private:
    static QByteArray lookUpIanaZone(const QString &strName);
};
} // namespace cloud
