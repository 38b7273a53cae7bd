#include "CategoryProgress.h"

#include <QtGlobal>

namespace cloud
{
CategoryProgress::CategoryProgress(DataProgress *pPass, int nIndex, int nCount)
    : m_pPass(pPass), m_nBase(qBound(0, nIndex, qMax(0, nCount - 1)) * kShare)
{
}

bool CategoryProgress::beginPass(DataProgress *pPass, int nCount)
{
    if (!pPass)
        return true;
    pPass->setTotal(qMax(1, nCount) * kShare);
    return pPass->setCurrent(0);
}

bool CategoryProgress::setCurrent(qint64 nCurrent)
{
    m_nCurrent = nCurrent;
    if (!m_pPass)
        return true;
    // A category that does not know its total yet, or overshoots it, stays within its share.
    const qint64 nDone =
        m_nTotal > 0 ? qBound<qint64>(0, m_nCurrent * kShare / m_nTotal, kShare) : 0;
    return m_pPass->setCurrent(m_nBase + nDone);
}
} // namespace cloud
