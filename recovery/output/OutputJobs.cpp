/*
 * Runs work on two pools, one sized to the core count and one to kDiskWorkers, and sends every
 * piece through perform(), which waits while paused, skips when failed or stopping, counts
 * finished files and keeps the first error. queue() counts pending work and tells the idle
 * listener when it drains. The polling thread queues work, calls poll() until it is true, and then
 * reads result().
 */
#include "OutputJobs.h"

#include "OutputFile.h"
#include "StagedCopies.h"

#include <QMutexLocker>
#include <QRunnable>
#include <QThread>

namespace
{
// How often a paused worker looks whether it may go on.
constexpr int kPauseSliceMs = 50;
} // namespace

OutputJobs::OutputJobs(std::function<void()> fileDone, std::function<bool()> stopWanted)
    : m_fileDone(std::move(fileDone)), m_stopWanted(std::move(stopWanted))
{
    // Keeps at least one computing worker whatever the core count reports.
    m_compute.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    m_disk.setMaxThreadCount(kDiskWorkers);
}

OutputJobs::~OutputJobs()
{
    // Set before waiting, so that work starting from now on returns at once from perform() and
    // only running work is waited for.
    m_bStopping = true;
    m_compute.waitForDone();
    m_disk.waitForDone();
}

bool OutputJobs::stopping()
{
    // Once stopWanted says yes, both flags stay set and stopWanted is not asked again; only
    // m_bStopped tells a requested stop from the destructor's.
    if (!m_bStopping && m_stopWanted && m_stopWanted()) {
        m_bStopped = true;
        m_bStopping = true;
    }
    return m_bStopping;
}

void OutputJobs::perform(const std::function<bool(QString *pError)> &work, bool bFile)
{
    // The failure and stop checks end the wait, so held work is dropped rather than left waiting.
    while (m_bPaused && !m_bFailed && !stopping())
        QThread::msleep(kPauseSliceMs);
    if (m_bFailed || stopping())
        return;
    QString strError;
    if (work(&strError)) {
        if (bFile)
            ++m_nWritten;
        return;
    }
    // The lock and the check inside it make the first failing worker's message win; a later
    // failure leaves m_strError as it is.
    const QMutexLocker locker(&m_mutex);
    if (!m_bFailed) {
        m_strError = strError;
        m_bFailed = true;
    }
}

void OutputJobs::queue(QThreadPool &pool, std::function<void()> work)
{
    // Counted before the pool may start it, so pending cannot read zero while this work is still
    // to come.
    ++m_nPending;
    pool.start(QRunnable::create([this, work = std::move(work)] {
        work();
        // Only the worker that brings the count to zero calls the listener, and it does so again
        // each time the queue drains.
        if (--m_nPending == 0 && m_idle)
            m_idle();
    }));
}

void OutputJobs::run(std::function<bool(QString *pError)> work)
{
    queue(m_compute, [this, work = std::move(work)] { perform(work, false); });
}

void OutputJobs::write(const QString &strPath, const QByteArray &byteData,
                       const QDateTime &modified)
{
    // The inner lambda may capture by reference because perform() runs it before this lambda
    // returns.
    queue(m_disk, [this, strPath, byteData, modified] {
        perform(
            [&](QString *pError) {
                return OutputFile::write(strPath, byteData, pError, modified, m_pManifest);
            },
            true);
    });
}

void OutputJobs::copy(const QString &strSource, const QString &strTarget, const QDateTime &modified,
                      std::function<void(bool bCopied)> counted)
{
    queue(m_disk, [this, strSource, strTarget, modified, counted] {
        perform(
            [&](QString *pError) {
                bool bCopied = false;
                // Takes the staged copy for this source, if any, so that OutputFile::copy renames
                // it into place or removes it.
                const QString strStaged = m_pStaged ? m_pStaged->take(strSource) : QString();
                if (!OutputFile::copy(strSource, strTarget, modified, &bCopied, pError, m_pManifest,
                                      strStaged))
                    return false;
                if (counted)
                    counted(bCopied);
                return true;
            },
            true);
    });
}

void OutputJobs::reportWritten()
{
    // Reads m_nWritten once, so files finished during the loop are told on the next call. For
    // example, with 5 written and 3 reported, fileDone is called twice.
    for (const int nWritten = m_nWritten; m_nReported < nWritten; ++m_nReported) {
        if (m_fileDone)
            m_fileDone();
    }
}

bool OutputJobs::poll()
{
    // Only the polling thread queues work, so neither pool gets more meanwhile.
    stopping();
    // Ended once every piece of work has: a worker may still be on its way out, telling
    // the idle listener.
    const bool bDone = m_nPending == 0;
    reportWritten();
    return bDone;
}

bool OutputJobs::result(QString *pError)
{
    const QMutexLocker locker(&m_mutex);
    if (m_bFailed && pError)
        *pError = m_strError;
    return !m_bFailed;
}
