// account.json is read before sign-in: any text must give settings that keep the promises
// of AccountSettings, or an error message.
#include "FuzzSupport.h"

#include "AccountSettings.h"
#include "SecretHash.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    cloud::AccountSettings settings;
    QString strError;
    if (!cloud::AccountSettings::fromJson(fuzz::bytes(pData, nSize), &settings, &strError)) {
        FUZZ_CHECK(!strError.isEmpty());
        return 0;
    }
    FUZZ_CHECK(settings.lockAfterFailures >= 0);
    FUZZ_CHECK(settings.passwordHash.isEmpty() || cloud::SecretHash::isHash(settings.passwordHash));
    FUZZ_CHECK(settings.codeHash.isEmpty() || cloud::SecretHash::isHash(settings.codeHash));
    FUZZ_CHECK(settings.trustedDevices.isEmpty() || settings.requiresSecondStep());

    // Devices are handed out as JSON: that text must read back to the same device (Qt writes
    // an unpaired surrogate or a NUL as an escape, so nothing is lost).
    for (const cloud::TrustedDevice &device : settings.trustedDevices) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(device.toJson(), &parseError);
        FUZZ_CHECK(parseError.error == QJsonParseError::NoError && document.isObject());
        const QJsonObject object = document.object();
        FUZZ_CHECK(object.value(QStringLiteral("areaCode")).toString() == device.areaCode);
        FUZZ_CHECK(object.value(QStringLiteral("deviceId")).toString() == device.deviceId);
        FUZZ_CHECK(object.value(QStringLiteral("deviceType")).toString() == device.deviceType);
        FUZZ_CHECK(object.value(QStringLiteral("phoneNumber")).toString() == device.phoneNumber);
    }
    return 0;
}
