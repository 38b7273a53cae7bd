#pragma once

#include <Qt>

/** The item data roles the browse models give beyond Qt's own, read by the filters, the
 *  sorting and the views. */
namespace BrowseRoles
{
/** The value a column sorts by: the item's sort value where it has one, else its text. */
constexpr int Sort = Qt::UserRole + 1;
/** bool: the item carries the deleted mark. */
constexpr int Deleted = Qt::UserRole + 2;
/** QString: the album a photo was listed in. */
constexpr int Album = Qt::UserRole + 3;
/** bool: the first row of its file among all rows (a photo in several albums has a row
 *  per album). */
constexpr int FirstOfFile = Qt::UserRole + 4;
/** bool: the first row of its file among the deleted rows. */
constexpr int FirstDeletedOfFile = Qt::UserRole + 5;
/** QString: the path of the item's file; empty while it is not known. */
constexpr int FilePath = Qt::UserRole + 6;
} // namespace BrowseRoles
