// The date and flag fields of "Notes Details.csv" and "Photo Details.csv", taken from the
// input as the readers take them: through the CSV reader.
#include "FuzzSupport.h"

#include "CsvReader.h"
#include "ExportDates.h"

#include <QStringList>

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    for (const QStringList &listRow : cloud::CsvReader::parse(fuzz::bytes(pData, nSize))) {
        for (const QString &strField : listRow) {
            // Export dates are UTC or carry their offset: never the machine's local time.
            const QDateTime noteDate = cloud::ExportDates::noteDate(strField);
            FUZZ_CHECK(!noteDate.isValid() || noteDate.timeSpec() != Qt::LocalTime);
            const QDateTime photoDate = cloud::ExportDates::photoDate(strField);
            FUZZ_CHECK(!photoDate.isValid() || photoDate.timeSpec() != Qt::LocalTime);
            cloud::ExportDates::flag(strField);
        }
    }
    return 0;
}
