#include "ProgressBar.h"

#include <QMutexLocker>

#include <cstdio>

ProgressBar::ProgressBar(bool bTerminal, bool bEnabled)
    : m_bTerminal(bTerminal), m_bEnabled(bEnabled)
{
}

void ProgressBar::show(const QString &strStage, int nPercent)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bEnabled)
        return;
    nPercent = qBound(0, nPercent, 100);
    if (strStage == m_strLastStage && nPercent == m_nLastPercent)
        return;
    if (m_bTerminal) {
        const int nFilled = nPercent * kWidth / 100;
        const QString strBar =
            QString(nFilled, QLatin1Char('#')) + QString(kWidth - nFilled, QLatin1Char('-'));
        std::fprintf(stderr, "\r%-12s [%s] %3d%%", qUtf8Printable(strStage), qUtf8Printable(strBar),
                     nPercent);
        m_bDrawn = true;
    } else if (strStage != m_strLastStage || nPercent / 10 != m_nLastPercent / 10) {
        std::fprintf(stderr, "%s %d%%\n", qUtf8Printable(strStage), nPercent);
    }
    std::fflush(stderr);
    m_strLastStage = strStage;
    m_nLastPercent = nPercent;
}

void ProgressBar::clearLine()
{
    QMutexLocker locker(&m_mutex);
    if (m_bDrawn) {
        std::fprintf(stderr, "\r%*s\r", kWidth + 22, "");
        std::fflush(stderr);
        m_bDrawn = false;
        m_nLastPercent = -1;
    }
}

void ProgressBar::message(const QString &strText)
{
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
