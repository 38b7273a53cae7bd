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
    QString strError;
    const cloud::ICalendarReader::Result result = cloud::ICalendarReader::read(
        fuzz::bytes(pData, nSize), QStringLiteral("Fallback"), &strError);
    if (result.readable) {
        // The calendar's own name when it has one, else the one given.
        FUZZ_CHECK(!result.calendarName.isEmpty());
    } else {
        FUZZ_CHECK(!strError.isEmpty());
        FUZZ_CHECK(result.listEvents.empty() && result.listReminders.empty());
    }
    for (const std::unique_ptr<eventData> &pEvent : result.listEvents)
        FUZZ_CHECK(pEvent != nullptr);
    for (const std::unique_ptr<reminder> &pReminder : result.listReminders)
        FUZZ_CHECK(pReminder != nullptr);
    return 0;
}
