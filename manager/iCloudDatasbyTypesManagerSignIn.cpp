// Sign-in and two-step verification of the manager.
#include "iCloudDatasbyTypesManager.h"

#include "CloudData.h"
#include "Log.h"
#include "iCloudDataProgress.h"

namespace {
const char *const kLogCategory = "ICLOUD";
constexpr int kLogLevel = 2;
// Stands in for the password in the sign-in log line, whatever its length.
const char *const kPasswordMask = "********";
} // namespace

int iCloudDatasbyTypesManager::auth(const QString &strAppleID, const QString &strPassword)
{
    Log(kLogCategory, kLogLevel, "strAppleID : %s, strPassword : %s", strAppleID.toUtf8().constData(),
        kPasswordMask);
    m_bNetworkError = false;
    m_bReturnError = false;
    m_bCancled = false;
    m_strAppleID = strAppleID;

    const int nResult = m_pCloudData->auth(strAppleID, strPassword, m_pProgress);
    if (nResult == 0) {
        if (m_pCloudData->requires2sa())
            return 1;
        m_bAuthed = true;
        return 0;
    }
    if (nResult < 100) {
        Log(kLogCategory, kLogLevel, "curl error code %d", nResult);
        return 3;
    }
    const int nCode = m_pCloudData->authFailedCode();
    const QString strInfo = m_pCloudData->authFailedInfo();
    if (nCode == -20209)
        return 5;
    if (nCode == -20101 || nCode == -20283)
        return 4;
    if (strInfo.contains(QLatin1String("password was incorrect.")))
        return 4;
    Log(kLogCategory, kLogLevel, "Auth failed %d, %s", nCode, strInfo.toUtf8().constData());
    return 2;
}

QString iCloudDatasbyTypesManager::appleID()
{
    if (m_bAuthed)
        return m_strAppleID;
    return QLatin1String("");
}

QList<iCloudDatasbyTypesManager::saDevice> iCloudDatasbyTypesManager::saDeviceList()
{
    QList<saDevice> listDevices;
    const QList<QByteArray> listRaw = m_pCloudData->trustDevices();
    for (const QByteArray &raw : listRaw) {
        saDevice device;
        device.rawData = raw;
        // The text ends at the first zero byte, as a C string would.
        const int nZero = raw.indexOf('\0');
        QString strText = QString::fromUtf8(nZero < 0 ? raw : raw.left(nZero));
        strText.remove(QLatin1Char('"'));
        strText.remove(QLatin1Char('{'));
        strText.remove(QLatin1Char('}'));
        const QStringList listPieces = strText.split(QLatin1Char(','), Qt::KeepEmptyParts);
        for (const QString &strPiece : listPieces) {
            const QStringList listParts = strPiece.split(QLatin1Char(':'), Qt::KeepEmptyParts);
            // A key without a colon has no value; it leaves the field as it was.
            if (listParts.size() < 2)
                continue;
            const QString &strKey = listParts.at(0);
            const QString &strValue = listParts.at(1);
            if (strKey.compare(QLatin1String("areaCode"), Qt::CaseInsensitive) == 0)
                device.areaCode = strValue;
            else if (strKey.compare(QLatin1String("deviceId"), Qt::CaseInsensitive) == 0)
                device.deviceId = strValue;
            else if (strKey.compare(QLatin1String("deviceType"), Qt::CaseInsensitive) == 0)
                device.deviceType = strValue;
            else if (strKey.compare(QLatin1String("phoneNumber"), Qt::CaseInsensitive) == 0)
                device.phoneNumber = strValue;
        }
        listDevices.append(device);
    }
    return listDevices;
}

int iCloudDatasbyTypesManager::setUseDevice(const QByteArray &device)
{
    return m_pCloudData->setUsedDevice(device);
}

int iCloudDatasbyTypesManager::setDeviceSaCode(const QString &code)
{
    const int nResult = m_pCloudData->post2saCode(code);
    m_bAuthed = (nResult == 0);
    return nResult;
}
