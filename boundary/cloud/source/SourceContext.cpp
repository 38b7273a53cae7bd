#include "SourceContext.h"

#include "DataProgress.h"

namespace cloud
{
SourceContext::SourceContext(DataProgress *pProgress, Reporter reporter, FileListener fileListener)
    : m_pProgress(pProgress), m_reporter(std::move(reporter)),
      m_fileListener(std::move(fileListener))
{
}

bool SourceContext::begin(qint64 nTotal)
{
    if (m_bStopped)
        return false;
    if (!m_pProgress)
        return true;
    m_pProgress->setTotal(nTotal);
    if (!m_pProgress->setCurrent(0))
        m_bStopped = true;
    return !m_bStopped;
}

bool SourceContext::step(qint64 nAmount)
{
    if (m_bStopped)
        return false;
    if (m_pProgress && !m_pProgress->addCurrent(nAmount))
        m_bStopped = true;
    return !m_bStopped;
}

void SourceContext::report(int nState, const QString &strDetail) const
{
    if (m_reporter)
        m_reporter(nState, strDetail);
}

void SourceContext::finish()
{
    if (m_bStopped || !m_pProgress)
        return;
    if (m_pProgress->total() <= 0)
        m_pProgress->setTotal(1);
    if (m_pProgress->current() != m_pProgress->total() &&
        !m_pProgress->setCurrent(m_pProgress->total()))
        m_bStopped = true;
}

void SourceContext::fileAvailable(const QString &strFile, const QString &strRendition)
{
    ++m_nFilesAvailable;
    if (m_fileListener)
        m_fileListener(strFile, strRendition);
}
} // namespace cloud
