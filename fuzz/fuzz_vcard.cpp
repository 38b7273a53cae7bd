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
    const QList<contact *> listContacts =
        cloud::VCardReader::read(fuzz::bytes(pData, nSize), &strError);
    FUZZ_CHECK(!listContacts.isEmpty() || !strError.isEmpty());
    for (const contact *pContact : listContacts)
        FUZZ_CHECK(pContact != nullptr);
    qDeleteAll(listContacts);
    return 0;
}
