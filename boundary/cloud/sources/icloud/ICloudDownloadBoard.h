#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>

namespace cloud
{
/**
 * What the download pass's worker threads share with the thread that drives the pass: the
 * next task to take, the outcomes handed back, the bytes written so far, and whether to
 * hold (the host paused) or stop.
 *
 * The driving thread alone talks to the host (SourceContext is not thread-safe): the workers
 * only put outcomes and byte counts here. While the board is held, no worker takes a task
 * and every worker's stop check blocks, so no new request starts.
 *
 * Any thread may call any function, also at once.
 */
class ICloudDownloadBoard
{
public:
    /** One task's result, as a worker hands it back. */
    struct Outcome {
        int nTask = -1;
        bool bDone = false;
        bool bStopped = false;
        bool bBusy = false;
        QString strWhy;
        qint64 nSize = -1;  // the resource's size as last known
        qint64 nBytes = 0;  // bytes written for it
        int nTransfers = 0; // downloads sent for it
    };

    /** A board for @p nTasks tasks, handed out in their order. */
    explicit ICloudDownloadBoard(int nTasks);

    /** The next task for a worker; blocks while held; -1 when there are none or once
     *  stopped. */
    int takeTask();
    /** Hands @p nTask back to be taken again after the others (a busy answer outlasted
     *  one request's patience), at most @p nMaxRounds times per task; false beyond. */
    bool putBack(int nTask, int nMaxRounds);
    /** The task takeTask() would give next (the number of tasks when none is left). */
    int peekNext();
    /** The workers' stop check: blocks while held; false once stopped. */
    bool goOn();
    /** Hands a task's outcome back. */
    void putOutcome(Outcome outcome);
    /** Adds to the bytes written. */
    void addBytes(qint64 nBytes) { m_nBytes.fetch_add(nBytes); }

    /** The next outcome, waiting up to @p nMs for one; false when none came. */
    bool nextOutcome(int nMs, Outcome *pOutcome);
    /** The bytes written since the last call. */
    qint64 takeBytes() { return m_nBytes.exchange(0); }
    /** Holds (true) or lets go (false) the workers. */
    void hold(bool bHold);
    /** Stops the workers; it is not undone. */
    void stop();
    bool isStopped() const { return m_bStopped.load(); }

private:
    QMutex m_mutex;
    QWaitCondition m_released; // the hold ended, or stopped
    QWaitCondition m_arrived;  // an outcome came
    int m_nTasks;
    int m_nNext = 0;
    bool m_bHeld = false;
    std::deque<Outcome> m_listOutcomes;
    std::deque<int> m_listPutBack;
    QHash<int, int> m_hashRounds; // task -> times put back
    std::atomic<bool> m_bStopped{false};
    std::atomic<qint64> m_nBytes{0};
};
} // namespace cloud
