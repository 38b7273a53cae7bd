/*
 * Shows a running recovery: stage, percent bar, detail, estimated time left, outcome and a log of
 * messages. showProgress() feeds each update to m_timeLeft with m_clock's elapsed time and the
 * fraction done, and the estimate restarts at each new stage and at each pause. reset() returns
 * the page to its start state for a new run. The buttons only emit pauseToggled, stopRequested and
 * browseRequested; the owner answers with showPaused(), showStopping(), enableBrowse() and
 * showOutcome().
 */
#include "ProgressPage.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

ProgressPage::ProgressPage(QWidget *pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("progressPage"));
    auto *pTitle = new QLabel(tr("<h2>Recovering</h2>"), this);
    m_pStageLabel = new QLabel(this);
    m_pStageLabel->setObjectName(QStringLiteral("stageLabel"));
    m_pStageLabel->setAccessibleName(tr("Stage"));
    m_pProgressBar = new QProgressBar(this);
    m_pProgressBar->setObjectName(QStringLiteral("progressBar"));
    m_pProgressBar->setAccessibleName(tr("Progress"));
    m_pProgressBar->setRange(0, 100);
    m_pDetailLabel = new QLabel(this);
    m_pDetailLabel->setObjectName(QStringLiteral("detailLabel"));
    m_pDetailLabel->setAccessibleName(tr("Items done"));
    m_pTimeLeftLabel = new QLabel(this);
    m_pTimeLeftLabel->setObjectName(QStringLiteral("timeLeftLabel"));
    m_pTimeLeftLabel->setAccessibleName(tr("Time left"));

    // Its text, icon and accessible name come from showPaused(false), which reset() calls.
    m_pPauseButton = new QPushButton(this);
    m_pPauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_pStopButton = new QPushButton(QIcon::fromTheme(QStringLiteral("process-stop"),
                                                     style()->standardIcon(QStyle::SP_MediaStop)),
                                    tr("S&top"), this);
    m_pStopButton->setObjectName(QStringLiteral("stopButton"));
    m_pStopButton->setAccessibleName(tr("Stop the recovery"));
    m_pBrowseButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("system-search"),
                                         style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                        tr("&Browse"), this);
    m_pBrowseButton->setObjectName(QStringLiteral("browseButton"));
    m_pBrowseButton->setAccessibleName(tr("Browse what was recovered"));

    m_pOutcomeLabel = new QLabel(this);
    m_pOutcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
    m_pOutcomeLabel->setAccessibleName(tr("Outcome"));
    m_pLogView = new QPlainTextEdit(this);
    m_pLogView->setObjectName(QStringLiteral("logView"));
    // The summary at the end is a table of columns made with spaces.
    m_pLogView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pLogView->setAccessibleName(tr("Messages of the recovery"));
    m_pLogView->setReadOnly(true);
    // The log is read-only, so Tab moves focus on instead of being typed into it.
    m_pLogView->setTabChangesFocus(true);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTitle);
    pLayout->addWidget(m_pStageLabel);
    pLayout->addWidget(m_pProgressBar);
    auto *pInfoRow = new QHBoxLayout;
    pInfoRow->addWidget(m_pDetailLabel, 1);
    pInfoRow->addWidget(m_pTimeLeftLabel);
    pLayout->addLayout(pInfoRow);
    pLayout->addWidget(m_pOutcomeLabel);
    pLayout->addWidget(m_pLogView, 1);
    auto *pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pBrowseButton);
    pButtons->addStretch();
    pButtons->addWidget(m_pPauseButton);
    pButtons->addWidget(m_pStopButton);
    pLayout->addLayout(pButtons);
    // Tab goes Pause, Stop, Browse, then the log, although Browse is shown first in its row.
    setTabOrder(m_pPauseButton, m_pStopButton);
    setTabOrder(m_pStopButton, m_pBrowseButton);
    setTabOrder(m_pBrowseButton, m_pLogView);

    // The opposite of the state shown is emitted without changing it; the page shows the new state
    // only when the owner calls showPaused().
    connect(m_pPauseButton, &QPushButton::clicked, this, [this] { emit pauseToggled(!m_bPaused); });
    connect(m_pStopButton, &QPushButton::clicked, this, &ProgressPage::stopRequested);
    connect(m_pBrowseButton, &QPushButton::clicked, this, &ProgressPage::browseRequested);
    // reset() sets the initial texts and enabled states and starts the clock the estimate reads.
    reset();
}

void ProgressPage::reset()
{
    m_strStage.clear();
    m_timeLeft.reset();
    // The elapsed times given to the estimate are counted from this start.
    m_clock.start();
    m_pStageLabel->setText(tr("Starting…"));
    m_pProgressBar->setValue(0);
    m_pDetailLabel->clear();
    m_pTimeLeftLabel->clear();
    m_pOutcomeLabel->clear();
    m_pLogView->clear();
    m_pBrowseButton->setEnabled(false);
    m_pPauseButton->setEnabled(true);
    m_pStopButton->setEnabled(true);
    showPaused(false);
}

void ProgressPage::showProgress(const QString &strStage, int nPercent, const QString &strDetail)
{
    // The estimate is per stage: a new stage runs at a rate of its own.
    if (strStage != m_strStage) {
        m_strStage = strStage;
        m_timeLeft.reset();
    }
    // The percent becomes a fraction: 42 gives 0.42, and -5 is clamped to 0.
    m_timeLeft.add(m_clock.elapsed(), qBound(0, nPercent, 100) / 100.0);
    m_pStageLabel->setText(strStage);
    m_pProgressBar->setValue(qBound(0, nPercent, 100));
    m_pDetailLabel->setText(strDetail);
    m_pTimeLeftLabel->setText(m_bPaused ? QString() : m_timeLeft.text());
}

void ProgressPage::showPaused(bool bPaused)
{
    m_bPaused = bPaused;
    if (bPaused) {
        m_pPauseButton->setText(tr("&Resume"));
        m_pPauseButton->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start"),
                                                 style()->standardIcon(QStyle::SP_MediaPlay)));
        m_pPauseButton->setAccessibleName(tr("Resume the recovery"));
        m_pTimeLeftLabel->setText(tr("Paused"));
        // A pause stops the clock of the estimate: the stage starts its rate afresh.
        m_timeLeft.reset();
    } else {
        m_pPauseButton->setText(tr("&Pause"));
        m_pPauseButton->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-pause"),
                                                 style()->standardIcon(QStyle::SP_MediaPause)));
        m_pPauseButton->setAccessibleName(tr("Pause the recovery"));
        m_pTimeLeftLabel->clear();
    }
}

void ProgressPage::addLog(const QString &strText, bool bProblem)
{
    // Problems are marked with a prefix, so they stand out among the ordinary messages.
    m_pLogView->appendPlainText(bProblem ? tr("Problem: %1").arg(strText) : strText);
}

void ProgressPage::enableBrowse()
{
    m_pBrowseButton->setEnabled(true);
}

void ProgressPage::showStopping()
{
    // Pause and Stop are disabled, so only one stop can be asked; "Stopping…" stays until
    // showOutcome() replaces it.
    m_pPauseButton->setEnabled(false);
    m_pStopButton->setEnabled(false);
    m_pOutcomeLabel->setText(tr("Stopping…"));
}

QString ProgressPage::outcomeText(RecoveryOutcome eOutcome)
{
    switch (eOutcome) {
    case RecoveryOutcome::Done:
        return tr("Done");
    case RecoveryOutcome::FinishedWithLosses:
        return tr("Finished: some items could not be read (see the messages)");
    case RecoveryOutcome::StoppedByUser:
        return tr("Stopped");
    case RecoveryOutcome::SignInFailed:
        return tr("The sign-in failed");
    case RecoveryOutcome::UsageOrOutputError:
        // UsageOrOutputError, like any value not listed, gets the general failure text below.
        break;
    }
    return tr("Failed (see the messages)");
}

void ProgressPage::showOutcome(RecoveryOutcome eOutcome)
{
    m_pOutcomeLabel->setText(outcomeText(eOutcome));
    m_pPauseButton->setEnabled(false);
    m_pStopButton->setEnabled(false);
    m_pTimeLeftLabel->clear();
    // Only Done and FinishedWithLosses fill the bar and make Browse enabled, default and focused,
    // so Return opens it. Other outcomes leave Browse as enableBrowse() left it.
    if (eOutcome == RecoveryOutcome::Done || eOutcome == RecoveryOutcome::FinishedWithLosses) {
        m_pProgressBar->setValue(100);
        m_pBrowseButton->setEnabled(true);
        m_pBrowseButton->setDefault(true);
        m_pBrowseButton->setFocus();
    }
}
