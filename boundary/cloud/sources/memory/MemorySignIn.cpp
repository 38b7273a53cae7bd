#include "MemorySignIn.h"

namespace cloud
{
MemorySignIn::MemorySignIn(std::shared_ptr<MemoryAccount> pAccount)
    : m_pAccount(pAccount), m_local([pAccount](AccountSettings *pSettings, QString *pError) {
          if (pAccount->bUnreachable) {
              *pError = QStringLiteral("The account cannot be reached.");
              return -1;
          }
          *pSettings = pAccount->settings;
          return 0;
      })
{
}

MemorySignIn::~MemorySignIn() = default;

int MemorySignIn::auth(const QString &strAppleId, const QString &strPassword)
{
    logOut();
    m_bScripted = bool(m_pAccount->scriptedSignIn);
    if (!m_bScripted)
        return m_local.auth(strAppleId, strPassword);
    m_answer = *m_pAccount->scriptedSignIn;
    m_strCode = m_pAccount->scriptedCode;
    m_bWaitingForCode = m_answer.nResult == 0 && m_answer.bRequires2sa;
    m_bSignedIn = m_answer.nResult == 0 && !m_answer.bRequires2sa;
    return m_answer.nResult;
}

bool MemorySignIn::requires2sa() const
{
    return m_bScripted ? m_bWaitingForCode : m_local.requires2sa();
}

int MemorySignIn::failedCode() const
{
    return m_bScripted ? m_answer.nFailedCode : m_local.failedCode();
}

QString MemorySignIn::failedInfo() const
{
    return m_bScripted ? m_answer.strFailedInfo : m_local.failedInfo();
}

QList<QByteArray> MemorySignIn::trustDevices() const
{
    return m_bScripted ? m_answer.listTrustedDevices : m_local.trustDevices();
}

int MemorySignIn::setUsedDevice(const QByteArray &device)
{
    if (!m_bScripted)
        return m_local.setUsedDevice(device);
    if (!m_bWaitingForCode)
        return NotWaitingForCode;
    if (!m_answer.listTrustedDevices.contains(device))
        return UnknownDevice;
    m_bDeviceChosen = true;
    return 0;
}

int MemorySignIn::post2saCode(const QString &strCode)
{
    if (!m_bScripted)
        return m_local.post2saCode(strCode);
    if (!m_bWaitingForCode)
        return NotWaitingForCode;
    if (!m_bDeviceChosen && !m_answer.listTrustedDevices.isEmpty())
        return NoDeviceChosen;
    if (strCode != m_strCode)
        return WrongCode;
    m_bWaitingForCode = false;
    m_bSignedIn = true;
    return 0;
}

bool MemorySignIn::isSignedIn() const
{
    return m_bScripted ? m_bSignedIn : m_local.isSignedIn();
}

void MemorySignIn::logOut()
{
    m_local.logOut();
    m_bWaitingForCode = false;
    m_bDeviceChosen = false;
    m_bSignedIn = false;
}
} // namespace cloud
