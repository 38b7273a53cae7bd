#pragma once

#include "CalendarService.h"
#include "ContactService.h"
#include "NoteService.h"
#include "PhotoService.h"
#include "ReminderService.h"

#include <memory>

/** The services a fetch fills. A fetch replaces the services of the data types it was
 *  asked for and leaves the others null. */
struct AccountData {
    std::unique_ptr<ContactService> contacts;
    std::unique_ptr<NoteService> notes;
    std::unique_ptr<ReminderService> reminders;
    std::unique_ptr<CalendarService> calendar;
    std::unique_ptr<PhotoService> photos;
};
