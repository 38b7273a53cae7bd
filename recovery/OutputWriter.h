#pragma once

#include "RecoveryError.h"
#include "RecoveryOptions.h"
#include "RecoverySummary.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class HtmlReportWriter;
class ImageExport;
class MVBackup;
class NoteFiles;
class OutputJobs;
class OutputManifest;
class PhotoFiles;
class QTimer;
class StagedCopies;
struct ReportLinks;

/**
 * The output folder of a run: made (or found) before the sign-in, the lists, contacts and
 * calendars of the categories the job has done with written while it goes on, then every
 * other list, file and copy, and the report last. The writing runs on workers; this object
 * only queues and polls, so its thread never waits. What the tool wrote is listed in the
 * folder's manifest, so that a rerun updates and --clean removes only its own files.
 */
class OutputWriter : public QObject
{
    Q_OBJECT

public:
    OutputWriter(const RecoveryOptions &options, const MVBackup &backup,
                 QObject *pParent = nullptr);
    ~OutputWriter() override;

    /** Makes the output folder (and its parents) and reads its manifest. */
    RecoveryError prepare();
    /** What the download pass tells of each file it makes available, so that its copy is
     *  made while the pass goes on; empty when this run copies nothing early (a rerun into
     *  a folder an earlier run wrote, where most copies are in place already). */
    std::function<void(const QString &strFile)> fileListener() const;
    /** Removes the folders prepare() made, while still empty (a run that ended early); done
     *  by the destructor too. */
    void removeUnused() const;

    /** Starts writing what the categories final after conversion have: their items no
     *  longer change. Once per run; later calls do nothing. */
    void startSettled();
    /** Writes everything else and the report, for @p summary; @p bStopped: the job was
     *  stopped (the report says so). finished() tells the end. */
    void start(const RecoverySummary &summary, bool bStopped);
    /** Pauses or resumes the files not yet started, also those queued later. */
    void setPaused(bool bPaused);
    /** Stops the writing: what has not started is dropped, what has ends whole. */
    void stop();

    /** After finished(): whether everything was written; else errorText() says why. */
    bool isWritten() const { return m_bWritten; }
    QString errorText() const { return m_strError; }
    /** After finished(): whether stop() dropped files. */
    bool isStopped() const { return m_bWritingStopped; }
    /** After finished(): photo files copied, and those already in the folder. */
    int photosCopied() const;
    int photosUnchanged() const;

signals:
    void notice(const QString &strText);
    void progress(const QString &strStage, int nPercent, const QString &strDetail);
    void progressEnded();
    /** The lists are written; the files and copies follow. */
    void listsWritten();
    void finished();

private:
    void cleanOutput();
    bool writeLists();
    void onListsWritten();
    void pollFiles();
    std::function<void()> pollSoon();
    void onReportWritten();
    void showWritten(const QString &strStage);
    ReportLinks linksWritten(const ReportLinks &links) const;

    RecoveryOptions m_options;
    const MVBackup &m_backup;
    std::unique_ptr<OutputManifest> m_pManifest;
    // Shared with the download pass's listener, which may outlive the writing a little.
    std::shared_ptr<StagedCopies> m_pStaged;
    std::unique_ptr<HtmlReportWriter> m_pReport;
    std::unique_ptr<OutputJobs> m_pSettledJobs;
    std::unique_ptr<PhotoFiles> m_pPhotos;
    std::unique_ptr<NoteFiles> m_pNotes;
    std::unique_ptr<ImageExport> m_pImages;
    std::unique_ptr<OutputJobs> m_pJobs;
    std::unique_ptr<ReportLinks> m_pLinks;
    QFutureWatcher<bool> m_listsWatcher;
    QFutureWatcher<bool> m_reportWatcher;
    QTimer *m_pPollTimer;
    RecoverySummary m_summary;
    QStringList m_listMadeFolders; // the output folder and parents this run made, deepest first
    QString m_strError;
    QString m_strReportError; // set on the report's worker, read once it has ended
    std::atomic<bool> m_bStopWanted{false};
    int m_nFiles = 0; // set by the lists' worker, then read on this thread only
    int m_nWritten = 0;
    bool m_bJobStopped = false;
    bool m_bPaused = false;
    bool m_bCleaned = false;
    bool m_bWritten = false;
    bool m_bWritingStopped = false;
};
