#include "TimeLeftEstimator.h"

#include <QtGlobal>

void TimeLeftEstimator::reset()
{
    m_listWindow.clear();
    m_nStageStartMs = -1;
}

void TimeLeftEstimator::add(qint64 nMs, double dFraction)
{
    dFraction = qBound(0.0, dFraction, 1.0);
    if (!m_listWindow.isEmpty() &&
        (dFraction < m_listWindow.constLast().dFraction || nMs < m_listWindow.constLast().nMs))
        reset();
    if (m_nStageStartMs < 0)
        m_nStageStartMs = nMs;
    // Progress comes in steps: a rate is measured between the moments the steps were made,
    // not between samples that merely repeat a step.
    // A plateau keeps its first and its latest sample only, so that a stage whose percent
    // moves seldom does not pile up samples.
    const int nSize = m_listWindow.size();
    if (nSize >= 2 && m_listWindow.at(nSize - 1).dFraction == dFraction &&
        m_listWindow.at(nSize - 2).dFraction == dFraction) {
        m_listWindow.last().nMs = nMs;
        return;
    }
    qint64 nChangedMs = nMs;
    if (!m_listWindow.isEmpty() && m_listWindow.constLast().dFraction == dFraction)
        nChangedMs = m_listWindow.constLast().nChangedMs;
    m_listWindow.append({nMs, nChangedMs, dFraction});
    // The oldest samples leave the window as long as what stays spans its whole length and
    // enough progress: a slow stage, whose percent moves seldom, keeps a longer window.
    while (m_listWindow.size() > 2 && nMs - m_listWindow.at(1).nMs >= kWindowMs &&
           dFraction - m_listWindow.at(1).dFraction >= kMinAdvance)
        m_listWindow.removeFirst();
}

double TimeLeftEstimator::rate(const Sample &from, const Sample &to)
{
    const qint64 nSpan = to.nChangedMs - from.nChangedMs;
    if (nSpan <= 0 || to.dFraction <= from.dFraction)
        return 0.0;
    return (to.dFraction - from.dFraction) / double(nSpan);
}

qint64 TimeLeftEstimator::secondsLeft() const
{
    if (m_listWindow.size() < kMinSamples)
        return -1;
    const Sample &first = m_listWindow.constFirst();
    const Sample &last = m_listWindow.constLast();
    if (last.dFraction >= 1.0 || last.nMs - m_nStageStartMs < kSettleMs)
        return -1;
    // Steady: the older half of the window and the newer one move at about the same rate.
    // A start-up crawl or a burst is no rate to extrapolate.
    const qint64 nMiddleMs = first.nMs + (last.nMs - first.nMs) / 2;
    int nMiddle = 0;
    while (nMiddle + 1 < m_listWindow.size() && m_listWindow.at(nMiddle + 1).nMs <= nMiddleMs)
        ++nMiddle;
    const double dOlder = rate(first, m_listWindow.at(nMiddle));
    const double dNewer = rate(m_listWindow.at(nMiddle), last);
    if (dOlder <= 0.0 || dNewer <= 0.0 ||
        qMax(dOlder, dNewer) > kSteadyRatio * qMin(dOlder, dNewer))
        return -1;
    // Still moving: no longer since the last step than the steps take, with some slack.
    const double dRate = rate(first, last);
    int nSteps = 0;
    for (int i = 1; i < m_listWindow.size(); ++i)
        nSteps += m_listWindow.at(i).nChangedMs != m_listWindow.at(i - 1).nChangedMs;
    const double dStepMs = double(last.nChangedMs - first.nChangedMs) / qMax(1, nSteps);
    if (last.nMs - last.nChangedMs > 1.5 * dStepMs + 500)
        return -1;
    const double dLeftMs = (1.0 - last.dFraction) / dRate - (last.nMs - last.nChangedMs);
    return qMax<qint64>(1, qRound64(dLeftMs / 1000.0));
}

QString TimeLeftEstimator::text() const
{
    const qint64 nSeconds = secondsLeft();
    return nSeconds < 0 ? QString() : format(nSeconds);
}

QString TimeLeftEstimator::format(qint64 nSeconds)
{
    if (nSeconds < 60)
        return tr("about %1 s left").arg(qMax<qint64>(5, (nSeconds + 4) / 5 * 5));
    if (nSeconds < 3600)
        return tr("about %1 min left").arg((nSeconds + 30) / 60);
    return tr("about %1 h %2 min left").arg(nSeconds / 3600).arg((nSeconds % 3600) / 60);
}
