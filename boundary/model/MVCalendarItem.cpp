#include "MVCalendarItem.h"

MVCalendarItem::MVCalendarItem() = default;
MVCalendarItem::~MVCalendarItem() = default;

MVCalendarItem *MVCalendarItem::createItem()
{
    return new MVCalendarItem;
}
