#include "ReminderList.h"

ReminderList::ReminderList() = default;

ReminderList::ReminderList(const ReminderList &other) : title(other.title), id(other.id)
{
    for (const reminder *pItem : other.items)
        items.append(pItem ? new reminder(*pItem) : nullptr);
}

ReminderList &ReminderList::operator=(const ReminderList &other)
{
    if (this != &other) {
        ReminderList copy(other);
        std::swap(title, copy.title);
        std::swap(items, copy.items);
        std::swap(id, copy.id);
    }
    return *this;
}

ReminderList::~ReminderList()
{
    qDeleteAll(items);
}
