#include "MVReminderItem.h"

MVReminderItem::MVReminderItem() = default;
MVReminderItem::~MVReminderItem() = default;

MVReminderItem *MVReminderItem::createItem()
{
    return new MVReminderItem;
}
