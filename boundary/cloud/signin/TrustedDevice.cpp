/*
 * Serialises a device to compact JSON with fixed keys; setUsedDevice() compares these exact bytes,
 * so keys and format must stay stable.
 */
#include "TrustedDevice.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cloud
{
QByteArray TrustedDevice::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("areaCode"), areaCode);
    object.insert(QStringLiteral("deviceId"), deviceId);
    object.insert(QStringLiteral("deviceType"), deviceType);
    object.insert(QStringLiteral("phoneNumber"), phoneNumber);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace cloud
