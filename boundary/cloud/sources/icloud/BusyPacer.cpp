#include "BusyPacer.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace cloud
{
BusyPacer::BusyPacer() = default;

qint64 BusyPacer::now()
{
    // Wall-clock changes must not stretch or cut a wait.
    static const QElapsedTimer s_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    return s_clock.elapsed();
}

void BusyPacer::holdFor(qint64 nSecs)
{
    const qint64 nUntil = now() + qMax<qint64>(0, nSecs) * 1000;
    QMutexLocker lock(&m_mutex);
    m_nNotBeforeMs = qMax(m_nNotBeforeMs, nUntil);
}

qint64 BusyPacer::msToWait() const
{
    const qint64 nNow = now();
    QMutexLocker lock(&m_mutex);
    return qMax<qint64>(0, m_nNotBeforeMs - nNow);
}
} // namespace cloud
