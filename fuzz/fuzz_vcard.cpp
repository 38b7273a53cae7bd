// vCard files of the account, read through KContacts after the reader's own rewriting of
// Apple's grouped labels.
#include "FuzzSupport.h"

#include "VCardReader.h"

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    QString strError;
    const std::vector<std::unique_ptr<contact>> listContacts =
        cloud::VCardReader::read(fuzz::bytes(pData, nSize), &strError);
    FUZZ_CHECK(!listContacts.empty() || !strError.isEmpty());
    for (const std::unique_ptr<contact> &pContact : listContacts)
        FUZZ_CHECK(pContact != nullptr);
    return 0;
}
