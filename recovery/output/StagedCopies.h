#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>

/**
 * Copies of originals made while the download pass still runs, before their names in the
 * output folder are known: each file the pass makes available is copied (and put on disk)
 * into a folder of this run's own inside the output folder, and the writing later renames it
 * into place instead of copying it then. What is not taken is removed at the end, and so is
 * the folder; a run that is killed leaves only files under a temporary name there.
 *
 * offer() may be called from any thread; take() from the writing's workers.
 */
class StagedCopies
{
public:
    /** How many copies run at once: enough to keep the disk busy beside a pass that keeps
     *  every core busy. */
    static constexpr int kWorkers = 2;

    /** Copies into a folder it makes inside @p strOutput with the first copy. */
    explicit StagedCopies(const QString &strOutput);
    /** Drops the copies not started, waits for those under way and removes every copy not
     *  taken, then the folder. */
    ~StagedCopies();

    /** The folder the copies go to (inside the output folder); "" before the first. */
    QString folder() const;

    /** Queues a copy of @p strSource, unless one is queued or made already. */
    void offer(const QString &strSource);
    /**
     * The path of the whole copy of @p strSource, waiting for one under way; "" when there is
     * none (never offered, failed, or the source changed since). A copy not yet started is
     * dropped: the caller copies sooner itself. The copy is the caller's from here on, once.
     */
    QString take(const QString &strSource);
    /** Holds the copies not yet started (true) or lets them go on. */
    void setPaused(bool bPaused) { m_bPaused = bPaused; }
    /** Drops the copies not yet started, and every later offer. */
    void stop();

private:
    enum class State { Queued, Copying, Made, Dropped };
    struct Copy {
        State eState = State::Queued;
        QString strPath;   // once made
        qint64 nSize = -1; // the source's, when it was copied
        qint64 nModified = -1;
    };

    void make(const QString &strKey);
    bool makeFolder();

    const QString m_strOutput;
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bPaused{false};
    mutable QMutex m_mutex;            // guards the three below
    QString m_strFolder;               // made with the first copy
    bool m_bNoFolder = false;          // it could not be made
    QHash<QString, Copy> m_hashCopies; // by the source's absolute path
    QWaitCondition m_madeOne;          // a copy under way ended
    QThreadPool m_pool;                // last: its workers end before the state they use
};
