#pragma once

#include "AccountLayout.h"
#include "RecordCount.h"

#include <QSet>

namespace cloud
{
/**
 * Counts what an account folder holds from its raw files, without parsing a record: the
 * cards, events and to-dos by their BEGIN lines, the notes and their attachment files, the
 * photo files, and the album entries (every photo file once in "All Photos" or "Recently
 * Deleted", plus one per row of the album CSVs). A record lost while reading therefore
 * shows as a difference.
 */
class RecordCounter
{
public:
    static RecordCount count(const AccountLayout &layout, const QSet<int> &setTypes);
};
} // namespace cloud
