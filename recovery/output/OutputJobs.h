#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

class OutputManifest;
class StagedCopies;

/**
 * Writes the files of the output folder on workers of its own while the caller goes on: files
 * made from many items (contacts, calendars) on one worker per core; files whose bytes are
 * ready and copies of originals on a few disk workers, in the order queued, since a disk takes
 * several copies at once much faster than one after another. The first file that cannot be
 * written stops the rest (what is queued after it is dropped unstarted) and its message is the
 * one told. Only the thread that polls queues work.
 */
class OutputJobs
{
public:
    /** How many files the disk workers write at once. */
    static constexpr int kDiskWorkers = 4;

    /** @p fileDone is called once per file written by write() or copy(), on the thread that
     *  calls poll(), so that it may show progress there. @p stopWanted, when given, is asked
     *  on any thread before each piece of work and by poll(); once it says so, what has not
     *  started is dropped (stopped() tells it) and what has ends whole. */
    explicit OutputJobs(std::function<void()> fileDone = {}, std::function<bool()> stopWanted = {});
    /** Drops what has not started and waits for what has. */
    ~OutputJobs();

    /** Lists every file write() and copy() write in @p pManifest; before any is queued. */
    void setManifest(OutputManifest *pManifest) { m_pManifest = pManifest; }
    /** Calls @p idle (on a worker) each time the last piece of work queued so far has ended,
     *  so that the polling thread need not wait for its next turn to see the end; before
     *  any is queued. */
    void setIdleListener(std::function<void()> idle) { m_idle = std::move(idle); }
    /** Takes the copies of originals made early from @p pStaged (which outlives these jobs);
     *  before any is queued. */
    void setStaged(StagedCopies *pStaged) { m_pStaged = pStaged; }

    /** Runs @p work (the making and writing of a file of many items, say) on a computing
     *  worker; it returns false with a message in its argument when it fails. */
    void run(std::function<bool(QString *pError)> work);
    /** Writes a file (OutputFile::write) on a disk worker. */
    void write(const QString &strPath, const QByteArray &byteData,
               const QDateTime &modified = QDateTime());
    /** Copies a file (OutputFile::copy) on a disk worker; @p counted, when given, is told
     *  there whether the file was copied or was already in place. */
    void copy(const QString &strSource, const QString &strTarget, const QDateTime &modified,
              std::function<void(bool bCopied)> counted = {});

    /** Tells fileDone the files written since the last call and asks stopWanted; true once
     *  everything queued has ended. Never waits. */
    bool poll();
    /** Once poll() is true: false with the first failure's message in @p pError. */
    bool result(QString *pError);
    /** Holds the work that has not started (true) or lets it go on (false); a stop still
     *  drops it. */
    void setPaused(bool bPaused) { m_bPaused = bPaused; }
    /** Whether work was dropped because stopWanted said so. */
    bool stopped() const { return m_bStopped; }

private:
    void perform(const std::function<bool(QString *pError)> &work, bool bFile);
    void queue(QThreadPool &pool, std::function<void()> work);
    bool stopping();
    void reportWritten();

    std::function<void()> m_fileDone;
    std::function<bool()> m_stopWanted;
    std::function<void()> m_idle; // set before the workers start, then only read
    std::atomic<int> m_nPending{0};
    OutputManifest *m_pManifest = nullptr; // set before the workers start, then only read
    StagedCopies *m_pStaged = nullptr;     // likewise
    int m_nReported = 0;                   // files told to fileDone, on the waiting thread
    std::atomic<int> m_nWritten{0};
    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bStopping{false}; // also set when the jobs are gone
    std::atomic<bool> m_bStopped{false};  // stopWanted said so
    std::atomic<bool> m_bPaused{false};
    QMutex m_mutex;
    QString m_strError; // the first failure's message; guarded by m_mutex
    // Last, so that they are gone before the state their workers use.
    QThreadPool m_compute;
    QThreadPool m_disk;
};
