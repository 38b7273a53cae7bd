#pragma once

#include "HostError.h"
#include "HostOptions.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class HtmlReportWriter;
class MVBackup;
class OutputJobs;
class OutputManifest;
class ProgressBar;
class QTimer;
class RecoverySummary;
class WarningDigest;
class iCloudDatasbyTypesManager;

/**
 * One run of icloud-recover: sign-in (with two-step verification when the account asks),
 * the job with its progress bar, a clean stop on an interrupt, and the output files.
 */
class RecoverySession : public QObject
{
    Q_OBJECT

public:
    /** 0 everything recovered; 1 a usage or output error; 2 the sign-in failed; 3 stopped
     *  (Ctrl-C), also at a prompt; 4 finished, but records or files the account held were
     *  not recovered (each named in the summary and the report). */
    enum ExitStatus {
        Done = 0,
        UsageOrOutputError = 1,
        SignInFailed = 2,
        StoppedByUser = 3,
        FinishedWithLosses = 4
    };

    RecoverySession(const HostOptions &options, ProgressBar &progressBar, WarningDigest &warnings,
                    QObject *pParent = nullptr);
    ~RecoverySession() override;

    /** Runs everything; returns the exit status. */
    int run();

    /** Prints the warnings not told yet, each kind once with its count (none with -q). */
    void tellWarnings() const;
    /** The log file of the run (--log-file, else last-run.log in the cookie folder); empty
     *  when it could not be opened. */
    QString logFile() const { return m_strLogFile; }

    /** Installs the interrupt (Ctrl-C) handler, which only sets a flag. */
    static void installInterruptHandler();

private slots:
    void pollInterrupt();
    void onConversionEnded();
    void onDownloadEnded();
    void onJobEnded();

private:
    int signIn(QString &strPassword);
    bool accountChecksPassword() const;
    int endEarly(const HostError &error);
    int fail(const HostError &error);
    HostError makeOutputFolder();
    void removeUnusedOutput() const;
    bool asksAtTerminal() const;
    int interruptedAtPrompt() const;
    QString accountProblem() const;
    int reportDryRun() const;
    void printJson(const RecoverySummary &summary, const QString &strStatus, int nExit,
                   const QString &strError = QString()) const;
    void complain(const QString &strText) const;
    int verifySecondStep();
    QString readPassword(bool *pbOk) const;
    QString nextCode(int nAttempt, bool *pbCanRetry) const;
    int writeOutput(bool bStopped);
    void startSettledOutput();
    QString accountName() const;
    void cleanOutput();
    void say(const QString &strText) const;
    void testInterrupt(const QString &strStage);

    HostOptions m_options;
    ProgressBar &m_progressBar;
    WarningDigest &m_warnings;
    QString m_strLogFile;
    iCloudDatasbyTypesManager *m_pManager = nullptr;
    std::unique_ptr<MVBackup> m_pBackup;
    std::unique_ptr<HtmlReportWriter> m_pReport;
    // The files of the categories the job has done with, written while it goes on; after the
    // backup, since they read it.
    std::unique_ptr<OutputJobs> m_pSettledJobs;
    // What this tool wrote into the output folder, over all runs into it.
    std::unique_ptr<OutputManifest> m_pManifest;
    QStringList m_listMadeFolders;  // the output folder and parents this run made, deepest first
    mutable QString m_strLastError; // the last error told: why a run ended early
    QTimer *m_pPollTimer = nullptr;
    QString m_strCookieDir;
    QMap<QString, int> m_mapHeld;
    QString m_strStage;
    bool m_bStopRequested = false;
    bool m_bCleaned = false;        // --clean has emptied the output of this tool's files
    bool m_bLibraryErrors = false;  // the library reported files it could not read or use
    bool m_bPasswordChecked = true; // the account's sign-in checks a password
};
