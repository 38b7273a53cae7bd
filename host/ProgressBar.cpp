/*
 * Draws a job's progress on standard error under one mutex: show builds the stage, percent,
 * detail, warning count and time-left text, redraws it in place after a carriage return on a
 * terminal, and otherwise prints one line per stage or ten-percent step. clearLine and message
 * wipe a drawn bar before other text, and finish ends its line.
 */
#include "ProgressBar.h"

#include <QMutexLocker>
#include <QStringList>

#include <cstdio>

ProgressBar::ProgressBar(bool bTerminal, bool bEnabled)
    : m_bTerminal(bTerminal), m_bEnabled(bEnabled)
{
}

void ProgressBar::show(const QString &strStage, int nPercent, const QString &strDetail)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bEnabled)
        return;
    if (!m_clock.isValid())
        m_clock.start();
    nPercent = qBound(0, nPercent, 100);
    // Each stage's estimate comes from its own rate.
    if (strStage != m_strLastStage)
        m_estimator.reset();
    // The estimator is fed on every call, even a repeat that draws nothing, so its rate keeps the
    // latest timing.
    m_estimator.add(m_clock.elapsed(), nPercent / 100.0);
    if (strStage == m_strLastStage && nPercent == m_nLastPercent && strDetail == m_strLastDetail)
        return;
    QStringList listExtras;
    if (!strDetail.isEmpty())
        listExtras.append(strDetail);
    const int nWarnings = m_nWarnings;
    if (nWarnings > 0)
        listExtras.append(nWarnings == 1 ? tr("1 warning") : tr("%1 warnings").arg(nWarnings));
    const QString strLeft = m_estimator.text();
    if (!strLeft.isEmpty())
        listExtras.append(strLeft);
    const QString strExtras = listExtras.join(QStringLiteral(", "));
    if (m_bTerminal) {
        // For example, 45 percent of the 30-column bar fills 13 columns, by integer division.
        const int nFilled = nPercent * kWidth / 100;
        const QString strBar =
            QString(nFilled, QLatin1Char('#')) + QString(kWidth - nFilled, QLatin1Char('-'));
        // Padded to the full width, so a shorter text leaves nothing of a longer one.
        const QString strLine = QStringLiteral("%1 [%2] %3% %4")
                                    .arg(strStage, -12)
                                    .arg(strBar)
                                    .arg(nPercent, 3)
                                    .arg(strExtras);
        std::fprintf(stderr, "\r%-*s", kLineWidth, qUtf8Printable(strLine));
        m_bDrawn = true;
    } else if (strStage != m_strLastStage || nPercent / 10 != m_nLastPercent / 10) {
        std::fprintf(stderr, "%s %d%%%s%s\n", qUtf8Printable(strStage), nPercent,
                     strExtras.isEmpty() ? "" : " ", qUtf8Printable(strExtras));
    }
    std::fflush(stderr);
    m_strLastStage = strStage;
    m_strLastDetail = strDetail;
    m_nLastPercent = nPercent;
}

void ProgressBar::clearLine()
{
    QMutexLocker locker(&m_mutex);
    if (m_bDrawn) {
        std::fprintf(stderr, "\r%*s\r", kLineWidth, "");
        std::fflush(stderr);
        m_bDrawn = false;
        // After a clear, the next show redraws even when nothing changed, since -1 never matches a
        // bounded percent.
        m_nLastPercent = -1;
    }
}

void ProgressBar::message(const QString &strText)
{
    // clearLine takes the mutex itself, so it has to run before the lock here is taken.
    clearLine();
    QMutexLocker locker(&m_mutex);
    std::fprintf(stderr, "%s\n", qUtf8Printable(strText));
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    QMutexLocker locker(&m_mutex);
    if (m_bDrawn) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
        m_bDrawn = false;
    }
}
