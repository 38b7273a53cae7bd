#pragma once

#include "RecoveryError.h"
#include "RecoveryOptions.h"
#include "RecoverySummary.h"
#include "SignInPrompter.h"

#include "RecordCount.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class ManagerWorker;
class MVBackup;
class OutputWriter;
class QTimer;
class SignInFlow;
class iCloudDatasbyTypesManager;

/**
 * One recovery, from its options to a finished output folder: the account checked, the
 * output folder made, the sign-in (through a prompter), the job of the manager with its
 * stages, and the output written. Everything a host shows comes out as a signal; every
 * question goes to the prompter. Lives on one thread and never blocks it: the job and the
 * writing run on workers, and pause(), resume() and stop() are taken at any time.
 *
 * The manager is a process-wide singleton: one run at a time. While a run lives, the cloud
 * library's warnings about the files it could not read (category "icloud.cloud") are
 * collected for the summary and then passed on to the message handler installed before.
 */
class RecoveryRun : public QObject
{
    Q_OBJECT

public:
    enum Stage { NotStarted, SigningIn, Fetching, Downloading, Updating, Writing, Finished };
    Q_ENUM(Stage)

    RecoveryRun(const RecoveryOptions &options, SignInPrompter *pPrompter,
                QObject *pParent = nullptr);
    ~RecoveryRun() override;

    /** Starts the run; returns at once. */
    void start();
    /** Holds the running stage (or the writing) at its next step. */
    void pause();
    void resume();
    /** Stops: at a question the run ends with nothing recovered; in the job the stage ends
     *  at its next step and what was recovered is written; while writing, what has not
     *  started is dropped. */
    void stop();
    /** After countsKnown(): recovers these categories (manager ids). */
    void chooseCategories(const QSet<int> &setCategories);

    /** The items recovered so far. Contacts, notes, reminders and calendar may be read from
     *  itemsConverted() on, the photos and the notes' attachments from jobEnded() on; lives as
     *  long as the run. */
    const MVBackup *backup() const { return m_pBackup.get(); }
    /** The categories the run recovers (those chosen, with bChooseCategories). */
    QSet<int> categories() const { return m_options.setCategories; }
    Stage stage() const { return m_eStage; }
    bool isPaused() const { return m_bPaused; }
    /** After finished(): how the run ended, and the summary of what it recovered. */
    RecoveryOutcome outcome() const { return m_eOutcome; }
    const RecoverySummary &summary() const { return m_summary; }
    /** After finished(): the summary with "status", "exitCode", "error" (when the run ended
     *  early), "account" and "output", as a machine reads it. */
    QJsonObject result() const { return m_result; }
    /** The log file of the run; empty when it could not be opened. */
    QString logFile() const { return m_strLogFile; }

signals:
    /** Something worth telling (left out when a host is asked to be quiet). */
    void notice(const QString &strText);
    /** Something that went wrong, always told. */
    void problem(const QString &strText);
    void stageChanged(RecoveryRun::Stage eStage);
    /** What the user must know at once, perhaps to act on it (approve the sign-in on a
     *  device while it waits), as the account's source says it. */
    void userMessage(const QString &strText);
    /** With bChooseCategories: what the account holds (category name as RecoverySummary
     *  names it → records, or RecoverySummary::kNotServed; a category not counted is left
     *  out). The run waits for chooseCategories(). */
    void countsKnown(const QMap<QString, int> &mapHeld);
    /** Contacts, notes, reminders and calendar are in backup() and no stage writes those lists
     *  any more; the notes' attachments and the photos follow until jobEnded(). */
    void itemsConverted();
    /** Two-step verification needs one of these devices for its code. */
    void verificationNeeded(const QList<SignInPrompter::Device> &listDevices);
    /** The running stage as the user knows it ("Fetching", "Writing"), the run's percent and
     *  what it is counting ("1,204 / 2,000 files"), several times a second. */
    void progress(const QString &strStage, int nPercent, const QString &strDetail);
    /** The progress of the job, or of the writing, has ended: other text may follow. */
    void progressEnded();
    /** A point where a host tells the warnings it gathered meanwhile. */
    void warningsDue();
    /** The job has ended; @p bRanToEnd: it updated everything without a stop. */
    void jobEnded(bool bRanToEnd);
    /** The lists are written; the files and copies follow. */
    void listsWritten();
    /** The files of the account that could not be read or used, each with its reason. */
    void fileProblems(const QStringList &listProblems);
    void pausedChanged(bool bPaused);
    /** The run has ended; outcome(), summary() and result() tell how. Emitted once. */
    void finished(RecoveryOutcome eOutcome);

private:
    void begin();
    void onSignedIn(const RecoveryError &error);
    void startJob();
    void pollJob();
    void onConversionEnded();
    void onDownloadEnded();
    void onJobEnded();
    void finishJob();
    void onWritten();
    void endHeld();
    void reportDryRun();
    void countAccount();
    void onCounted();
    void fail(const RecoveryError &error);
    void endEarly(const RecoveryError &error);
    void end(RecoveryOutcome eOutcome, const QString &strStatus,
             const QString &strError = QString());
    void setStage(Stage eStage);
    void say(const QString &strText);
    void complain(const QString &strText);
    bool accountChecksPassword() const;
    void releaseManager();
    /** Lets a paused run go on, for a stop. */
    void releasePause();

    RecoveryOptions m_options;
    SignInPrompter *m_pPrompter;
    iCloudDatasbyTypesManager *m_pManager = nullptr;
    std::unique_ptr<MVBackup> m_pBackup;
    std::unique_ptr<OutputWriter> m_pWriter;
    std::unique_ptr<SignInFlow> m_pSignIn;
    QTimer *m_pJobTimer;
    std::unique_ptr<ManagerWorker> m_pCountWorker; // a dry run's count
    RecoverySummary m_summary;
    QMap<QString, int> m_mapHeld;
    QJsonObject m_result;
    QString m_strLogFile;
    QString m_strLastError; // the last problem told: why a run ended early
    QString m_strStage;     // the stage the job is known to be in, as the user reads it
    Stage m_eStage = NotStarted;
    RecoveryOutcome m_eOutcome = RecoveryOutcome::Done;
    bool m_bPaused = false;
    bool m_bStopRequested = false;
    bool m_bJobEnded = false;
    bool m_bAwaitingCategories = false;
    bool m_bLibraryErrors = false; // the library reported files it could not read or use
};
