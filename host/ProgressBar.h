#pragma once

#include "TimeLeftEstimator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <atomic>

/**
 * The progress of a job on standard error: a bar redrawn in place on a terminal, plain
 * lines (one per stage and per 10 percent) otherwise, so that logs stay readable.
 * Thread-safe: messages from other threads clear the bar before they are printed.
 */
class ProgressBar
{
    Q_DECLARE_TR_FUNCTIONS(ProgressBar)

public:
    explicit ProgressBar(bool bTerminal, bool bEnabled = true);

    /** Shows the stage and the job's percent, with @p strDetail (a count such as
     *  "1,204 / 2,000 files") when given, and an estimate of the time left once the stage's
     *  rate has settled (TimeLeftEstimator). */
    void show(const QString &strStage, int nPercent, const QString &strDetail = QString());
    /** Ends the bar's line so that other text can follow. */
    void finish();
    /** Clears the bar before another message is printed, so the two do not mix. */
    void clearLine();
    /** How many warnings the run has had so far, shown beside the bar (they are told when
     *  the job has ended). */
    void setWarningCount(int nWarnings) { m_nWarnings = nWarnings; }
    /** Prints one message line on standard error, clearing the bar first. */
    void message(const QString &strText);

    static constexpr int kWidth = 30;
    static constexpr int kLineWidth = 100;

private:
    mutable QMutex m_mutex;
    bool m_bTerminal;
    bool m_bEnabled;
    bool m_bDrawn = false;
    std::atomic<int> m_nWarnings{0};
    QString m_strLastStage;
    QString m_strLastDetail;
    int m_nLastPercent = -1;
    QElapsedTimer m_clock;
    TimeLeftEstimator m_estimator;
};
