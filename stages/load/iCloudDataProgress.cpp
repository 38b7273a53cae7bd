#include "iCloudDataProgress.h"

#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"

iCloudDataProgress::iCloudDataProgress() : m_nTotal(0), m_nCurrent(0) {}

iCloudDataProgress::~iCloudDataProgress() = default;

qint64 iCloudDataProgress::total()
{
    return m_nTotal;
}

void iCloudDataProgress::setTotal(qint64 nTotal)
{
    m_nTotal = nTotal;
}

qint64 iCloudDataProgress::current()
{
    return m_nCurrent;
}

bool iCloudDataProgress::setCurrent(qint64 nCurrent)
{
    m_nCurrent = nCurrent;
    return report();
}

bool iCloudDataProgress::addCurrent(qint64 nAmount)
{
    m_nCurrent += nAmount;
    return report();
}

bool iCloudDataProgress::report()
{
    const qint64 nTotal = m_nTotal;
    // With no total there is no percentage; 0 is still reported so that a pause holds
    // the library and a stop reaches it.
    const qint64 nPercent = nTotal == 0 ? 0 : m_nCurrent * 100 / nTotal;
    return StageProgress::download(int(nPercent));
}
