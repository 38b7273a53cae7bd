#pragma once

#include "HostOptions.h"
#include "RecoveryRun.h"
#include "TerminalPrompter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class ProgressBar;
class QTimer;
class WarningDigest;

/**
 * One run of icloud-recover on the terminal: the engine's run with the terminal's prompts,
 * its progress bar and messages on standard error, Ctrl-C as a stop, the --json summary on
 * standard output and the exit status.
 */
class RecoverySession : public QObject
{
    Q_OBJECT

public:
    RecoverySession(const HostOptions &options, ProgressBar &progressBar, WarningDigest &warnings,
                    QObject *pParent = nullptr);
    ~RecoverySession() override;

    /** Runs everything in the application's event loop; returns the exit status
     *  (RecoveryOutcome). */
    int run();

    /** Prints the warnings not told yet, each kind once with its count (none with -q). */
    void tellWarnings() const;
    /** The log file of the run (--log-file, else last-run.log in the cookie folder); empty
     *  when it could not be opened. */
    QString logFile() const { return m_run.logFile(); }

    /** Installs the interrupt (Ctrl-C) handler, which only sets a flag. */
    static void installInterruptHandler();

private:
    void pollInterrupt();
    void interruptAfter(const QString &strStage);
    void onStage(RecoveryRun::Stage eStage);
    void onFinished(RecoveryOutcome eOutcome);
    void say(const QString &strText) const;
    void tellTiming(RecoveryRun::Stage eStage, const char *pszPart = nullptr);

    HostOptions m_options;
    ProgressBar &m_progressBar;
    WarningDigest &m_warnings;
    TerminalPrompter m_prompter;
    RecoveryRun m_run;
    QTimer *m_pPollTimer;
    bool m_bStopAsked = false;
    // ICLOUD_RECOVER_TIMINGS=1: each stage's wall time on standard error, for the benchmarks.
    bool m_bTimings = false;
    QElapsedTimer m_stageTimer;
    qint64 m_nStageStartMs = 0;
    RecoveryRun::Stage m_eTimedStage = RecoveryRun::NotStarted;
    const char *m_pszTimedPart = nullptr; // a part of a stage timed apart ("Ending"), or none
};
