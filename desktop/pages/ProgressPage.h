#pragma once

#include "RecoveryError.h"
#include "TimeLeftEstimator.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/** The running recovery: its stage and counts, time left, pause, stop, and what it tells. */
class ProgressPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressPage(QWidget *pParent = nullptr);

    /** A new run begins. */
    void reset();
    void showProgress(const QString &strStage, int nPercent, const QString &strDetail);
    void showPaused(bool bPaused);
    void addLog(const QString &strText, bool bProblem);
    /** The items may be browsed (the photos may still come). */
    void enableBrowse();
    /** How the run ended, in the user's words. */
    void showOutcome(RecoveryOutcome eOutcome);
    /** A stop was asked for: the buttons wait for the end. */
    void showStopping();

    static QString outcomeText(RecoveryOutcome eOutcome);

signals:
    void pauseToggled(bool bPause);
    void stopRequested();
    void browseRequested();

private:
    QLabel *m_pStageLabel;
    QProgressBar *m_pProgressBar;
    QLabel *m_pDetailLabel;
    QLabel *m_pTimeLeftLabel;
    QPushButton *m_pPauseButton;
    QPushButton *m_pStopButton;
    QPushButton *m_pBrowseButton;
    QLabel *m_pOutcomeLabel;
    QPlainTextEdit *m_pLogView;
    TimeLeftEstimator m_timeLeft;
    QElapsedTimer m_clock;
    QString m_strStage;
    bool m_bPaused = false;
};
