#pragma once

#include "MVAbstractItem.h"

/** A reminder. Columns (ItemColumns::Reminder): 0 title, 1 list, 2 state, 3 date, 4 tags,
 *  5 (empty), 6 notes. */
class MODEL_EXPORT MVReminderItem : public MVAbstractItem
{
public:
    ~MVReminderItem() override;

    /** A new empty item; never null. */
    static MVReminderItem *createItem();

    ItemKind kind() const override { return Reminder; }

    /** Whether the reminder was completed. The state column holds the same fact as a text in
     *  the user's language, for display only. */
    bool isCompleted() const { return m_bCompleted; }
    void setCompleted(bool bCompleted) { m_bCompleted = bCompleted; }

private:
    MVReminderItem();

    bool m_bCompleted = false;
};
