// Calendar files of the account, read through KCalendarCore.
#include "FuzzSupport.h"

#include "ICalendarReader.h"

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    cloud::ICalendarReader::Result result;
    QString strError;
    const bool bRead = cloud::ICalendarReader::read(fuzz::bytes(pData, nSize),
                                                    QStringLiteral("Fallback"), &result, &strError);
    if (bRead) {
        // The calendar's own name when it has one, else the one given.
        FUZZ_CHECK(!result.calendarName.isEmpty());
    } else {
        FUZZ_CHECK(!strError.isEmpty());
        FUZZ_CHECK(result.listEvents.isEmpty() && result.listReminders.isEmpty());
    }
    for (const eventData *pEvent : result.listEvents)
        FUZZ_CHECK(pEvent != nullptr);
    for (const reminder *pReminder : result.listReminders)
        FUZZ_CHECK(pReminder != nullptr);
    qDeleteAll(result.listEvents);
    qDeleteAll(result.listReminders);
    return 0;
}
