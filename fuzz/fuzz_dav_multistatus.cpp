// The answers of a CardDAV/CalDAV server: whatever their bytes, the reader ends, keeps nothing
// from a document it refuses, and every status it reports is one it read.
#include "FuzzSupport.h"

#include "DavMultiStatus.h"

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    const QByteArray byteXml = fuzz::bytes(pData, nSize);
    DavMultiStatus answer;
    QString strError;
    const bool bRead = DavMultiStatus::parse(byteXml, &answer, &strError);
    FUZZ_CHECK(bRead || (!strError.isEmpty() && answer.responses().isEmpty() &&
                         answer.syncToken().isEmpty()));
    FUZZ_CHECK(!bRead || byteXml.contains("DAV:"));
    for (const DavResponse &response : answer.responses()) {
        FUZZ_CHECK(response.nStatus == 0 || (response.nStatus >= 100 && response.nStatus <= 999));
        for (auto it = response.hashProperties.cbegin(); it != response.hashProperties.cend();
             ++it) {
            FUZZ_CHECK(it.key().startsWith(QLatin1Char('{')));
            for (const QString &strElement : it->setElements)
                FUZZ_CHECK(strElement.startsWith(QLatin1Char('{')));
        }
    }
    for (const QString &strCondition : DavMultiStatus::errorConditions(byteXml))
        FUZZ_CHECK(strCondition.startsWith(QLatin1Char('{')));
    return 0;
}
