#pragma once

/**
 * The category ids of the recovery manager's interface, by name. The manager and its host
 * exchange them as plain ints; every other place names them through these constants.
 */
namespace CategoryIds
{
constexpr int Contacts = 2;
constexpr int Photos = 21;
constexpr int Notes = 27;
/** Accepted by the loading stage as another id for notes. */
constexpr int NotesAlias = 28;
constexpr int Calendar = 29;
constexpr int Reminders = 30;
/** Accepted by the loading stage as another id for reminders. */
constexpr int RemindersAlias = 31;
} // namespace CategoryIds
