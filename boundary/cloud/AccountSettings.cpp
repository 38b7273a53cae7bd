#include "AccountSettings.h"

#include "SecretHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray TrustedDevice::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("areaCode"), areaCode);
    object.insert(QStringLiteral("deviceId"), deviceId);
    object.insert(QStringLiteral("deviceType"), deviceType);
    object.insert(QStringLiteral("phoneNumber"), phoneNumber);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace
{
bool fail(QString *pError, const QString &strMessage)
{
    if (pError)
        *pError = strMessage;
    return false;
}
} // namespace

bool AccountSettings::fromJson(const QByteArray &byteJson, AccountSettings *pSettings,
                               QString *pError)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(byteJson, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(pError, QStringLiteral("account.json: %1 at offset %2")
                                .arg(parseError.errorString())
                                .arg(parseError.offset));
    if (!document.isObject())
        return fail(pError, QStringLiteral("account.json: not a JSON object"));
    const QJsonObject root = document.object();
    AccountSettings settings;
    if (!root.value(QStringLiteral("appleId")).isString())
        return fail(pError, QStringLiteral("account.json: \"appleId\" is missing"));
    settings.appleId = root.value(QStringLiteral("appleId")).toString();

    const QJsonValue password = root.value(QStringLiteral("password"));
    if (!password.isUndefined()) {
        if (!password.isString() || !SecretHash::isHash(password.toString()))
            return fail(pError, QStringLiteral("account.json: \"password\" is not a hash string"));
        settings.passwordHash = password.toString();
    }

    const QJsonValue lock = root.value(QStringLiteral("lockAfterFailures"));
    if (!lock.isUndefined()) {
        if (!lock.isDouble() || lock.toInt(-1) < 0)
            return fail(pError, QStringLiteral("account.json: \"lockAfterFailures\" is not a "
                                               "number of 0 or more"));
        settings.lockAfterFailures = lock.toInt();
    }

    const QJsonValue twoStep = root.value(QStringLiteral("twoStep"));
    if (!twoStep.isUndefined()) {
        if (!twoStep.isObject())
            return fail(pError, QStringLiteral("account.json: \"twoStep\" is not an object"));
        const QJsonObject twoStepObject = twoStep.toObject();
        const QJsonValue code = twoStepObject.value(QStringLiteral("code"));
        if (!code.isString() || !SecretHash::isHash(code.toString()))
            return fail(pError, QStringLiteral("account.json: \"twoStep.code\" is not a hash "
                                               "string"));
        settings.codeHash = code.toString();
        for (const QJsonValue &value :
             twoStepObject.value(QStringLiteral("trustedDevices")).toArray()) {
            const QJsonObject deviceObject = value.toObject();
            TrustedDevice device;
            device.areaCode = deviceObject.value(QStringLiteral("areaCode")).toString();
            device.deviceId = deviceObject.value(QStringLiteral("deviceId")).toString();
            device.deviceType = deviceObject.value(QStringLiteral("deviceType")).toString();
            device.phoneNumber = deviceObject.value(QStringLiteral("phoneNumber")).toString();
            settings.trustedDevices.append(device);
        }
    }
    *pSettings = settings;
    return true;
}
