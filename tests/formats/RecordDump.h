#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * Plain-text dumps of what the account readers make of a file, for comparing with a
 * reference. One block per record, headed "[contact 1]", "[event 2]", ...; one
 * "field: value" line per non-empty member in the order the record declares them. Maps are
 * written "phones[home]: value", one line per entry and entries under one label in the order
 * they were added; an entry of several fields is numbered within its label
 * ("addresses[home][1].city: Lyon"); dates in ISO 8601; date-times with their
 * zone ("Z", "+01:00 Europe/Berlin", "+05:00" for a fixed offset, " local" for floating
 * times); booleans and numbers always. Line breaks, tabs and other control characters in a
 * value are escaped as \n, \r, \t, \uXXXX and a backslash as \\, so every value stays on one
 * line; a value with blanks at either end is quoted so that no editor trims it. A contact id
 * that is nowhere in the file (KContacts makes one up for a card without UID) is written as
 * "(made up by the reader)".
 */
namespace RecordDump
{
/** The contacts cloud::VCardReader reads from @p byteText, with its warnings or its error. */
QStringList vcard(const QByteArray &byteText);

/** The calendar name, events and reminders cloud::ICalendarReader reads, with its warnings
 *  or its error;
 *  @p strFallbackName is the name the reader is given for a calendar without one. */
QStringList icalendar(const QByteArray &byteText, const QString &strFallbackName);

/** Whether cloud::CsvReader takes @p byteText for text, the header and the columns the account
 *  readers look for in it, and every further row by its header's names. */
QStringList csv(const QByteArray &byteText);

/** The text cloud::NotesReader makes of a note file, and whether it was UTF-8. */
QStringList noteText(const QByteArray &byteText);

/** The dump for a fixture file by its suffix (vcf, ics or vcs, csv, txt); empty for other
 *  suffixes. */
QStringList forFile(const QString &strFileName, const QByteArray &byteText);
} // namespace RecordDump
