#pragma once

#include "MVAbstractItem.h"

/** A reminder. Columns: 0 title, 1 list, 2 state, 3 date, 4 tags, 5 (empty), 6 notes. */
class MODEL_EXPORT MVReminderItem : public MVAbstractItem
{
public:
    ~MVReminderItem() override;

    /** A new empty item; never null. */
    static MVReminderItem *createItem();

    ItemKind kind() const override { return Reminder; }

private:
    MVReminderItem();
};
