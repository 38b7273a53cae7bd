#pragma once

/**
 * The columns of the recovery items by name: the conversion stage fills them and the host's
 * writers read them, both through these names, so that the two sides cannot drift apart.
 * Column numbers are part of the items' public layout (the JSON lists write them by number).
 */
namespace ItemColumns
{
/** A contact (MVContactItem). */
namespace Contact
{
constexpr int Name = 0;
constexpr int Organisation = 1;
constexpr int Phones = 2;
constexpr int Emails = 3;
constexpr int Urls = 4;
} // namespace Contact

/** A note (MVNoteItem). */
namespace Note
{
constexpr int Title = 0;
constexpr int Summary = 1;
constexpr int Folder = 2;
constexpr int Date = 3;
} // namespace Note

/** A reminder (MVReminderItem). Column 5 is kept empty, with a sort value of 0. */
namespace Reminder
{
constexpr int Title = 0;
constexpr int List = 1;
constexpr int State = 2;
constexpr int Date = 3;
constexpr int Tags = 4;
constexpr int Reserved = 5;
constexpr int Notes = 6;
} // namespace Reminder

/** A calendar event (MVCalendarItem). Columns 5 to 9 stay unset. */
namespace Event
{
constexpr int Title = 0;
constexpr int Location = 1;
constexpr int Start = 2;
constexpr int End = 3;
constexpr int Description = 4;
constexpr int Calendar = 10;
} // namespace Event

/** A file: a photo or a note attachment (MVFileItem). */
namespace File
{
constexpr int Name = 0;
} // namespace File
} // namespace ItemColumns
