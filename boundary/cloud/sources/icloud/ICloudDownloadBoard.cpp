#include "ICloudDownloadBoard.h"

#include <QMutexLocker>

namespace cloud
{
ICloudDownloadBoard::ICloudDownloadBoard(int nTasks) : m_nTasks(nTasks) {}

int ICloudDownloadBoard::takeTask()
{
    QMutexLocker lock(&m_mutex);
    while (m_bHeld && !m_bStopped.load())
        m_released.wait(&m_mutex);
    if (m_bStopped.load())
        return -1;
    if (m_nNext < m_nTasks)
        return m_nNext++;
    if (m_listPutBack.empty())
        return -1;
    const int nTask = m_listPutBack.front();
    m_listPutBack.pop_front();
    return nTask;
}

bool ICloudDownloadBoard::putBack(int nTask, int nMaxRounds)
{
    QMutexLocker lock(&m_mutex);
    int &nRounds = m_hashRounds[nTask];
    if (nRounds >= nMaxRounds)
        return false;
    ++nRounds;
    m_listPutBack.push_back(nTask);
    return true;
}

int ICloudDownloadBoard::peekNext()
{
    QMutexLocker lock(&m_mutex);
    return m_nNext;
}

bool ICloudDownloadBoard::goOn()
{
    QMutexLocker lock(&m_mutex);
    while (m_bHeld && !m_bStopped.load())
        m_released.wait(&m_mutex);
    return !m_bStopped.load();
}

void ICloudDownloadBoard::putOutcome(Outcome outcome)
{
    QMutexLocker lock(&m_mutex);
    m_listOutcomes.push_back(std::move(outcome));
    m_arrived.wakeAll();
}

bool ICloudDownloadBoard::nextOutcome(int nMs, Outcome *pOutcome)
{
    QMutexLocker lock(&m_mutex);
    if (m_listOutcomes.empty())
        m_arrived.wait(&m_mutex, static_cast<unsigned long>(nMs));
    if (m_listOutcomes.empty())
        return false;
    *pOutcome = std::move(m_listOutcomes.front());
    m_listOutcomes.pop_front();
    return true;
}

void ICloudDownloadBoard::hold(bool bHold)
{
    QMutexLocker lock(&m_mutex);
    m_bHeld = bHold;
    if (!bHold)
        m_released.wakeAll();
}

void ICloudDownloadBoard::stop()
{
    QMutexLocker lock(&m_mutex);
    m_bStopped.store(true);
    m_released.wakeAll();
    m_arrived.wakeAll();
}
} // namespace cloud
