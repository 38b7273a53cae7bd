/*
 * Runs rendition jobs on a QThreadPool made for each run and hands the results back to the calling
 * thread through a mutex-guarded queue. run() tops up the jobs in flight to queueLimit() from the
 * job source, then blocks on ResultQueue::take() for one result and passes it to the handler,
 * repeating until the source is spent and nothing is outstanding. Each worker asks the cache first
 * and decodes and stores only on a miss. A false from the handler sets the queue's stop flag and
 * clears the tasks not yet started, and run() then waits for the running ones.
 */
#include "RenditionPool.h"

#include "RenditionCache.h"
#include "RenditionMaker.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace cloud
{
namespace
{
struct RenditionResult {
    int nId = 0;
    QString strThumbPath;
    QString strReason;
};

// What the workers hand back to run()'s thread.
class ResultQueue
{
public:
    void push(RenditionResult result)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_listResults.push_back(std::move(result));
        }
        m_ready.notify_one();
    }

    // Blocks until a result is there; run() calls this only while a job is outstanding, so it
    // never waits for a result that no worker will push.
    RenditionResult take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_listResults.empty(); });
        RenditionResult result = std::move(m_listResults.front());
        m_listResults.pop_front();
        return result;
    }

    // Atomic because workers read it while run()'s thread writes it; it is set only after run()
    // stops taking, so a dropped push never leaves take() waiting.
    std::atomic<bool> m_bStopping{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<RenditionResult> m_listResults;
};

// On a cache hit the stored path comes back without decoding; on a miss the path stays empty
// unless the decode and the store both succeed, and the reason comes from whichever failed.
RenditionResult makeRendition(const RenditionCache &cache, const RenditionJob &job)
{
    RenditionResult result;
    result.nId = job.nId;
    result.strThumbPath = cache.find(job.key);
    if (!result.strThumbPath.isEmpty())
        return result;
    const QImage image =
        RenditionMaker::make(job.strFilePath, cache.shortSide(), &result.strReason);
    if (!image.isNull())
        result.strThumbPath = cache.store(job.key, image, &result.strReason);
    return result;
}
} // namespace

// With nThreads 0 and idealThreadCount() giving 8, the pool uses 8 workers; a count of 0 or -1
// from Qt still gives 1.
RenditionPool::RenditionPool(const RenditionCache &cache, int nThreads)
    : m_cache(cache), m_nThreads(nThreads > 0 ? nThreads : qMax(1, QThread::idealThreadCount()))
{
}

bool RenditionPool::run(const JobSource &nextJob, const ResultHandler &onResult)
{
    // A pool of this run's own: the host's global pool may be busy with other work, and this
    // one's threads end with the run.
    ResultQueue results; // outlives the workers, which push into it
    QThreadPool workers;
    workers.setMaxThreadCount(m_nThreads);
    int nOutstanding = 0;
    bool bMoreJobs = true;
    bool bStopped = false;
    while (true) {
        // With 4 threads the limit is 8: the first pass starts up to 8 jobs, and each result taken
        // frees one slot that the next pass refills; once the source says no, it is never asked
        // again.
        while (bMoreJobs && nOutstanding < queueLimit()) {
            RenditionJob job;
            bMoreJobs = nextJob(&job);
            if (!bMoreJobs)
                break;
            // The task holds references to the cache and the queue, which waitForDone() keeps
            // alive for it, and its own copy of the job.
            const RenditionCache &cache = m_cache;
            workers.start(QRunnable::create([&cache, &results, job] {
                // Queued before a stop: dropped unstarted.
                if (!results.m_bStopping)
                    results.push(makeRendition(cache, job));
            }));
            ++nOutstanding;
        }
        // An empty source ends the run here with no handler call and a true result.
        if (nOutstanding == 0)
            break;
        const RenditionResult result = results.take();
        --nOutstanding;
        if (!onResult(result.nId, result.strThumbPath, result.strReason)) {
            bStopped = true;
            break;
        }
    }
    if (bStopped) {
        results.m_bStopping = true;
        workers.clear();
    }
    // Needed on both paths: the workers still point at the local queue and pool, which must
    // outlive them.
    workers.waitForDone();
    return !bStopped;
}

bool RenditionPool::run(const QList<RenditionJob> &listJobs, const ResultHandler &onResult)
{
    // Advanced by each call of the source lambda, which copies the next job into *pJob.
    int nNext = 0;
    return run(
        [&listJobs, &nNext](RenditionJob *pJob) {
            if (nNext >= listJobs.size())
                return false;
            *pJob = listJobs.at(nNext++);
            return true;
        },
        onResult);
}
} // namespace cloud
