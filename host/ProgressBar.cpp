#include "ProgressBar.h"

#include <QMutexLocker>
#include <QStringList>

#include <cstdio>

ProgressBar::ProgressBar(bool bTerminal, bool bEnabled)
    : m_bTerminal(bTerminal), m_bEnabled(bEnabled)
{
}

QString ProgressBar::timeLeft(qint64 nElapsedMs, int nPercent)
{
    // Too early, the rate says nothing yet; at the end there is nothing left to estimate.
    if (nPercent < 2 || nPercent >= 100 || nElapsedMs < 2000)
        return QString();
    const qint64 nLeftSeconds = nElapsedMs * (100 - nPercent) / nPercent / 1000;
    if (nLeftSeconds < 60)
        return QStringLiteral("about %1 s left").arg(qMax<qint64>(5, (nLeftSeconds + 4) / 5 * 5));
    if (nLeftSeconds < 3600)
        return QStringLiteral("about %1 min left").arg((nLeftSeconds + 30) / 60);
    return QStringLiteral("about %1 h %2 min left")
        .arg(nLeftSeconds / 3600)
        .arg((nLeftSeconds % 3600) / 60);
}

void ProgressBar::show(const QString &strStage, int nPercent, const QString &strDetail)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bEnabled)
        return;
    if (!m_started.isValid())
        m_started.start();
    nPercent = qBound(0, nPercent, 100);
    if (strStage == m_strLastStage && nPercent == m_nLastPercent && strDetail == m_strLastDetail)
        return;
    QStringList listExtras;
    if (!strDetail.isEmpty())
        listExtras.append(strDetail);
    const QString strLeft = timeLeft(m_started.elapsed(), nPercent);
    if (!strLeft.isEmpty())
        listExtras.append(strLeft);
    const QString strExtras = listExtras.join(QStringLiteral(", "));
    if (m_bTerminal) {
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
