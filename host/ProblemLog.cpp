/*
 * Keeps one process-wide, mutex-guarded list of distinct problem texts; take swaps it out, so each
 * call returns only what was recorded since the last.
 */
#include "ProblemLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex g_mutex;
QStringList g_listProblems;
} // namespace

void ProblemLog::record(const QString &strProblem)
{
    QMutexLocker locker(&g_mutex);
    if (!g_listProblems.contains(strProblem))
        g_listProblems.append(strProblem);
}

QStringList ProblemLog::take()
{
    QMutexLocker locker(&g_mutex);
    QStringList listProblems;
    listProblems.swap(g_listProblems);
    return listProblems;
}
