// The CSV files of notes and photos exports; the reader promises never to fail.
#include "FuzzSupport.h"

#include "CsvReader.h"

#include <QStringList>

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    const QByteArray byteText = fuzz::bytes(pData, nSize);
    FUZZ_CHECK(!cloud::CsvReader::isText(byteText) || !byteText.contains('\0'));

    const QList<QStringList> listRows = cloud::CsvReader::parse(byteText);
    // Only a quoted field can hold a line break.
    const bool bQuoted = byteText.contains('"');
    for (const QStringList &listRow : listRows) {
        bool bBlank = true;
        for (const QString &strField : listRow) {
            bBlank = bBlank && strField.trimmed().isEmpty();
            FUZZ_CHECK(bQuoted || (!strField.contains(QLatin1Char('\n')) &&
                                   !strField.contains(QLatin1Char('\r'))));
        }
        FUZZ_CHECK(!bBlank);
    }

    // Every header field finds itself, or an equal one before it.
    const QStringList listHeader = listRows.value(0);
    for (int i = 0; i < listHeader.size() && i < 32; ++i) {
        const int nColumn = cloud::CsvReader::column(listHeader, {listHeader.at(i)});
        FUZZ_CHECK(nColumn >= 0 && nColumn <= i);
    }
    return 0;
}
