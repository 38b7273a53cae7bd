// Apple's topotext documents (note bodies, Reminders documents): whatever the bytes, the reader
// ends with a text or a named reason, and every attachment it gives lies within the text.
#include "FuzzSupport.h"

#include "ICloudTopotext.h"

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace
{
void check(bool bRead, const ICloudTopotext::Text &text, const QString &strWhy)
{
    if (!bRead) {
        FUZZ_CHECK(!strWhy.isEmpty());
        return;
    }
    for (const ICloudTopotext::Attachment &attachment : text.listAttachments)
        FUZZ_CHECK(attachment.nPosition >= 0 && attachment.nPosition <= text.strText.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    const QByteArray byteStored = fuzz::bytes(pData, nSize);
    ICloudTopotext::Text text;
    QString strWhy;
    check(ICloudTopotext::decodeNote(byteStored, &text, &strWhy), text, strWhy);
    ICloudTopotext::Text document;
    QString strDocumentWhy;
    check(ICloudTopotext::decodeDocument(byteStored, &document, &strDocumentWhy), document,
          strDocumentWhy);
    return 0;
}
