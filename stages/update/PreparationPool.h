#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <map>
#include <utility>

/**
 * Prepares the items of a sequence (thumbnails, previews) on a bounded pool of threads while
 * the stage's own thread takes the results one after another, in the sequence's order: the
 * data model is filled from that thread only, and in the same order as with one worker.
 *
 * Work is started at most kAheadPerWorker items per worker ahead of the item taken next, so
 * that the results waiting to be taken stay few however long the sequence is. Before each item a
 * worker asks
 * @p mayStart, which blocks while the job is paused and answers false once it is stopped: a
 * pause or a stop holds the workers within the item each is on. An item not prepared for a
 * stop is taken as such (take() answers false).
 *
 * With a single worker nothing runs ahead: take() prepares the item on the calling thread, as
 * the stage did before it had workers. @p prepare must read nothing another thread writes.
 */
template <typename Result> class PreparationPool
{
public:
    /** How many items per worker may be started ahead of the one taken next: enough that a
     *  slow item (a large picture) does not leave the other workers idle until it is taken. */
    static constexpr int kAheadPerWorker = 8;

    using Prepare = std::function<Result(int nIndex)>;
    using MayStart = std::function<bool()>;

    PreparationPool(int nWorkers, int nCount, Prepare prepare, MayStart mayStart)
        : m_nWorkers(qMax(1, nWorkers)), m_nCount(nCount), m_prepare(std::move(prepare)),
          m_mayStart(std::move(mayStart))
    {
        m_pool.setMaxThreadCount(m_nWorkers);
    }

    ~PreparationPool() { cancel(); }

    /** The result of item @p nIndex; items are taken in increasing order, each once. False
     *  when the item was not prepared because the job was stopped. */
    bool take(int nIndex, Result &result)
    {
        if (m_nWorkers == 1) {
            ++m_nPrepared;
            result = m_prepare(nIndex);
            return true;
        }
        // The window moves on with the items taken.
        const int nEnd = qMin(m_nCount, nIndex + kAheadPerWorker * m_nWorkers);
        for (; m_nStarted < nEnd; ++m_nStarted) {
            const int nItem = m_nStarted;
            m_pool.start([this, nItem] { prepareOne(nItem); });
        }
        QMutexLocker locker(&m_mutex);
        auto it = m_mapDone.find(nIndex);
        while (it == m_mapDone.end()) {
            m_nAwaited = nIndex;
            m_condition.wait(&m_mutex);
            it = m_mapDone.find(nIndex);
        }
        m_nAwaited = -1;
        const bool bPrepared = it->second.first;
        if (bPrepared)
            result = std::move(it->second.second);
        m_mapDone.erase(it);
        return bPrepared;
    }

    /** Starts nothing more and waits for the items being prepared. take() must not be called
     *  after it. */
    void cancel()
    {
        m_bCancelled = true;
        m_pool.clear();
        m_pool.waitForDone();
    }

    /** How many items the workers began to prepare (with one worker: how many were taken). */
    int preparedCount() const { return m_nPrepared; }

private:
    void prepareOne(int nItem)
    {
        const bool bGoOn = !m_bCancelled && (!m_mayStart || m_mayStart());
        std::pair<bool, Result> done(false, Result());
        if (bGoOn) {
            ++m_nPrepared;
            done.second = m_prepare(nItem);
            done.first = true;
        } else {
            // The items after it are not wanted either.
            m_bCancelled = true;
        }
        const QMutexLocker locker(&m_mutex);
        m_mapDone.emplace(nItem, std::move(done));
        // Only the item the taking thread waits for wakes it: every wake is a switch of
        // threads, and most items are done before they are asked for.
        if (nItem == m_nAwaited)
            m_condition.wakeOne();
    }

    const int m_nWorkers;
    const int m_nCount;
    const Prepare m_prepare;
    const MayStart m_mayStart;
    // Only the taking thread starts items.
    int m_nStarted = 0;
    std::atomic<bool> m_bCancelled{false};
    std::atomic<int> m_nPrepared{0};
    QMutex m_mutex;
    QWaitCondition m_condition;
    // Item → (prepared, result), until taken; guarded by m_mutex.
    std::map<int, std::pair<bool, Result>> m_mapDone;
    int m_nAwaited = -1; // the item the taking thread waits for; guarded by m_mutex
    QThreadPool m_pool;
};
