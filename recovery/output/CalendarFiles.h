#pragma once

#include <QStringList>

class MVBackup;
class OutputManifest;

/**
 * Writes the recovered events and reminders as iCalendar files other programs import,
 * written with KCalendarCore: calendars/<calendar>.ics, one per calendar, and
 * reminders/<list>.ics, one per reminder list (to-dos).
 */
class CalendarFiles
{
public:
    /** Writes the event calendars when @p bEvents, the reminder lists when @p bReminders,
     *  placed and listed through @p pManifest (when given), never over a file the tool did
     *  not write. False with a message in @p pError when a file cannot be written. */
    bool write(const QString &strOutput, const MVBackup &backup, bool bEvents, bool bReminders,
               QString *pError, OutputManifest *pManifest = nullptr);

    /** The files written, relative to the output folder, in order. */
    QStringList files() const { return m_listFiles; }

private:
    QStringList m_listFiles;
};
