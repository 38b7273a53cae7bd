#pragma once

#include "RecordCount.h"

#include <QMap>
#include <QString>

/**
 * Turns what the account's source counted of an account (cloud::RecordCount, from its raw
 * data: see iCloudDatasbyTypesManager::heldCounts() and countHeld()) into what the summary
 * sets the recovered items against, so that every loss shows.
 */
class AccountCounter
{
public:
    /** Category name (as RecoverySummary names them) → records held, or
     *  RecoverySummary::kNotServed for a category the account's source does not serve; a
     *  category that was not counted (-1) is left out. */
    static QMap<QString, int> toHeld(const cloud::RecordCount &count);
};
