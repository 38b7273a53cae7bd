// The answers of Apple's sign-in: whatever their status and bytes, an answer means exactly one
// thing the sign-in can act on, a refusal or a transfer error always comes with a text, and
// the devices read from a sign-in page are records the manager can parse.
#include "FuzzSupport.h"

#include "AppleReply.h"
#include "ICloudAnswer.h"
#include "ICloudBootPage.h"
#include "SignIn.h"

#include <QJsonDocument>

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace
{
void checkSignInAnswer(int nStatus, const QByteArray &byteBody)
{
    AppleReply reply;
    reply.nStatus = nStatus;
    reply.byteBody = byteBody;
    const ICloudAnswer answer = ICloudAnswer::ofSignIn(reply);
    switch (answer.eOutcome) {
    case ICloudAnswer::SignedIn:
    case ICloudAnswer::TwoFactor:
    case ICloudAnswer::Repair:
        FUZZ_CHECK(answer.nResult == 0 && answer.strText.isEmpty());
        break;
    case ICloudAnswer::Refused:
        FUZZ_CHECK(answer.nResult >= 100 && !answer.strText.isEmpty());
        break;
    case ICloudAnswer::Transfer:
        FUZZ_CHECK(answer.nResult < 0 && !answer.strText.isEmpty());
        break;
    }
    // Only a 200 signs in: a body never does.
    FUZZ_CHECK(answer.eOutcome != ICloudAnswer::SignedIn || nStatus == 200);
}

void checkBootPage(const QByteArray &byteHtml)
{
    QJsonObject args;
    QString strWhy;
    if (!ICloudBootPage::parse(byteHtml, &args, &strWhy)) {
        FUZZ_CHECK(!strWhy.isEmpty());
        return;
    }
    const QList<QByteArray> listRecords =
        ICloudBootPage::deviceRecords(ICloudBootPage::trustedPhoneNumbers(args));
    // The account's own devices are always offered, after the numbers.
    FUZZ_CHECK(!listRecords.isEmpty());
    for (const QByteArray &byteRecord : listRecords) {
        const QJsonObject record = QJsonDocument::fromJson(byteRecord).object();
        for (const char *pszKey : {"areaCode", "deviceId", "deviceType", "phoneNumber"})
            FUZZ_CHECK(record.value(QLatin1String(pszKey)).isString());
        FUZZ_CHECK(!record.value(QLatin1String("deviceId")).toString().isEmpty());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 3)
        return 0;
    // The first byte chooses the reader, the next two a status for the sign-in's answer.
    const QByteArray byteBody = fuzz::bytes(pData + 3, nSize - 3);
    if (pData[0] % 2 == 0)
        checkSignInAnswer(100 + (pData[1] << 8 | pData[2]) % 500, byteBody);
    else
        checkBootPage(byteBody);
    return 0;
}
