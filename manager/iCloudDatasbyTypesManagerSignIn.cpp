// Sign-in and two-step verification of the manager.
#include "iCloudDatasbyTypesManager.h"

#include "CloudData.h"
#include "Log.h"
#include "TrustedDeviceParser.h"
#include "iCloudDataProgress.h"

namespace
{
const char *const kLogCategory = "ICLOUD";
constexpr int kLogLevel = 2;
// Stands in for the password in the sign-in log line, whatever its length.
const char *const kPasswordMask = "********";
} // namespace

int iCloudDatasbyTypesManager::auth(const QString &strAppleID, const QString &strPassword)
{
    // A new sign-in would replace the account state the running stages read.
    if (refusedWhileLoading("auth"))
        return 2;
    Log(kLogCategory, kLogLevel, "strAppleID : %s, strPassword : %s",
        strAppleID.toUtf8().constData(), kPasswordMask);
    // The error flags, the cancel flag and the Apple ID are reset before the attempt, so the flags
    // read afterwards describe this sign-in only; m_strAppleID is set even when the sign-in fails,
    // but appleID() hides it while m_bAuthed is false.
    m_bNetworkError = false;
    m_bReturnError = false;
    m_bCancled = false;
    m_strAppleID = strAppleID;
    // Another sign-in may be another account: the last job's counts are not its.
    setHeldCounts(cloud::RecordCount());

    const int nResult = m_pCloudData->auth(strAppleID, strPassword, m_pProgress);
    if (nResult == 0) {
        // A zero answer with two-step verification pending leaves m_bAuthed false;
        // setDeviceSaCode() sets it once the code is accepted.
        if (m_pCloudData->requires2sa())
            return 1;
        m_bAuthed = true;
        return 0;
    }
    // Answers below 100 are treated as transfer errors and logged as curl codes; at 100 or more,
    // the account's own failure code and text decide the result.
    if (nResult < 100) {
        Log(kLogCategory, kLogLevel, "curl error code %d", nResult);
        return 3;
    }
    const int nCode = m_pCloudData->authFailedCode();
    const QString strInfo = m_pCloudData->authFailedInfo();
    // -20209 is checked first, so a locked account answers 5 even if its text also mentions a
    // wrong password.
    if (nCode == -20209)
        return 5;
    if (nCode == -20101 || nCode == -20283)
        return 4;
    // Other codes still count as a wrong password when the failure text says so; anything else is
    // logged and refused.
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
    for (const QByteArray &raw : listRaw)
        listDevices.append(parseTrustedDevice(raw));
    return listDevices;
}

int iCloudDatasbyTypesManager::setUseDevice(const QByteArray &device)
{
    if (refusedWhileLoading("setUseDevice"))
        return CloudData::kBusy;
    return m_pCloudData->setUsedDevice(device);
}

int iCloudDatasbyTypesManager::setDeviceSaCode(const QString &code)
{
    if (refusedWhileLoading("setDeviceSaCode"))
        return CloudData::kBusy;
    const int nResult = m_pCloudData->post2saCode(code);
    // Any non-zero answer, not only a wrong code, clears the sign-in.
    m_bAuthed = (nResult == 0);
    return nResult;
}
