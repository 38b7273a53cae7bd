// Hash strings come from account.json. Input: "<secret>\n<hash string>"; without a line
// break all of it is the hash string.
#include "FuzzSupport.h"

#include "SecretHash.h"

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    // Hash strings are short; longer inputs only repeat what these cover.
    if (nSize > 256)
        return 0;
    const QString strText = QString::fromUtf8(fuzz::bytes(pData, nSize));
    const int nBreak = strText.indexOf(QLatin1Char('\n'));
    const QString strSecret = nBreak < 0 ? QString() : strText.left(nBreak);
    const QString strHash = strText.mid(nBreak + 1);

    const bool bHash = cloud::SecretHash::isHash(strHash);
    const bool bMatch = cloud::SecretHash::verify(strSecret, strHash);
    FUZZ_CHECK(bHash || !bMatch);

    // A hash made of the secret (cheaply: one iteration) takes that secret and no other.
    const QString strMade = cloud::SecretHash::make(strSecret, 1);
    FUZZ_CHECK(cloud::SecretHash::isHash(strMade));
    FUZZ_CHECK(cloud::SecretHash::verify(strSecret, strMade));
    FUZZ_CHECK(!cloud::SecretHash::verify(strSecret + QLatin1Char('x'), strMade));
    return 0;
}
