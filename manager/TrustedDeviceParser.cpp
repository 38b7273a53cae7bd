/*
 * Turns one trusted-device description from the account into a saDevice: the raw bytes are kept
 * whole in rawData, while the readable fields come from a loose text scan rather than a JSON
 * parser.
 */
#include "TrustedDeviceParser.h"

#include <QStringList>

iCloudDatasbyTypesManager::saDevice parseTrustedDevice(const QByteArray &raw)
{
    iCloudDatasbyTypesManager::saDevice device;
    device.rawData = raw;
    // The text ends at the first zero byte, as a C string would.
    const int nZero = raw.indexOf('\0');
    QString strText = QString::fromUtf8(nZero < 0 ? raw : raw.left(nZero));
    strText.remove(QLatin1Char('"'));
    strText.remove(QLatin1Char('{'));
    strText.remove(QLatin1Char('}'));
    // For example {"deviceType":"SMS","areaCode":"1"} becomes the pieces deviceType:SMS and
    // areaCode:1, which fill deviceType with SMS and areaCode with 1.
    const QStringList listPieces = strText.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &strPiece : listPieces) {
        const QStringList listParts = strPiece.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (listParts.size() < 2)
            continue;
        const QString &strKey = listParts.at(0);
        const QString &strValue = listParts.at(1);
        // Unknown keys are skipped, and a key seen twice keeps its last value.
        if (strKey.compare(QLatin1String("areaCode"), Qt::CaseInsensitive) == 0)
            device.areaCode = strValue;
        else if (strKey.compare(QLatin1String("deviceId"), Qt::CaseInsensitive) == 0)
            device.deviceId = strValue;
        else if (strKey.compare(QLatin1String("deviceType"), Qt::CaseInsensitive) == 0)
            device.deviceType = strValue;
        else if (strKey.compare(QLatin1String("phoneNumber"), Qt::CaseInsensitive) == 0)
            device.phoneNumber = strValue;
    }
    return device;
}
