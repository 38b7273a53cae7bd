#pragma once

#include "RenditionJob.h"

#include <QList>
#include <QString>

#include <functional>

namespace cloud
{
class RenditionCache;

/**
 * Makes the renditions of many files on a bounded pool of worker threads, through a
 * RenditionCache: an entry already there is served without decoding, a new one is stored.
 *
 * run() blocks the calling thread and calls the result handler on it, once per job, in the
 * order the jobs finish (not the order they were given). At most queueLimit() jobs are
 * handed out and not yet reported at any time, however many jobs there are, so memory stays
 * flat; a handler that blocks (a paused host) therefore holds every worker soon after.
 */
class RenditionPool
{
public:
    /** Gives the next job in @p pJob; false when there are no more. Called on run()'s thread. */
    using JobSource = std::function<bool(RenditionJob *pJob)>;
    /**
     * Receives one job's result: the rendition's path in the cache, or an empty path and the
     * reason there is none. Returns false to stop the run.
     */
    using ResultHandler =
        std::function<bool(int nId, const QString &strThumbPath, const QString &strReason)>;

    /** A pool making renditions through @p cache (not owned; it must outlive every run) on
     *  @p nThreads workers, or as many as QThread::idealThreadCount() when 0 (at least 1). */
    explicit RenditionPool(const RenditionCache &cache, int nThreads = 0);

    int threadCount() const { return m_nThreads; }
    /** The most jobs handed out and not yet reported: twice the workers. */
    int queueLimit() const { return 2 * m_nThreads; }

    /**
     * Makes the rendition of every job @p nextJob gives and hands each result to @p onResult,
     * exactly once per job, failures included. When @p onResult returns false, no further
     * job is started and no further result is reported; run() waits for the jobs the workers
     * are on (at most one file each; what they write to the cache is complete or nothing) and
     * returns false. Returns true once every job has been reported.
     */
    bool run(const JobSource &nextJob, const ResultHandler &onResult);

    /** As run(nextJob, onResult), over @p listJobs in their order. */
    bool run(const QList<RenditionJob> &listJobs, const ResultHandler &onResult);

private:
    const RenditionCache &m_cache;
    int m_nThreads;
};
} // namespace cloud
