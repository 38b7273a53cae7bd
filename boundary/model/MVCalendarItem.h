#pragma once

#include "MVAbstractItem.h"

/** A calendar event. Columns (ItemColumns::Event): 0 title, 1 location, 2 start, 3 end, 4
 * description, 10 extra text. */
class MODEL_EXPORT MVCalendarItem : public MVAbstractItem
{
public:
    ~MVCalendarItem() override;

    /** A new empty item; never null. */
    static MVCalendarItem *createItem();

    ItemKind kind() const override { return Calendar; }

    /** 1 for an event that lasts whole days, 0 otherwise. */
    void setAllDay(int nAllDay) { m_nAllDay = nAllDay; }
    int allDay() const { return m_nAllDay; }

private:
    MVCalendarItem();

    int m_nAllDay = 0;
};
