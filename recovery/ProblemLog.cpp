/*
 * Collects the cloud library's warnings into a list that keeps each text once, by installing a Qt
 * message handler, and passes messages of the prompt category to one listener. startCapture() and
 * endCapture() keep a nesting count: the first call installs the handler and the last puts the
 * earlier one back. take() empties the list under the same mutex that record() uses.
 */
#include "ProblemLog.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex g_mutex;
QStringList g_listProblems;
// Set and read under g_mutex, except by the handler, which runs only while it is installed.
QtMessageHandler g_previousHandler = nullptr;
int g_nCaptures = 0;
std::function<void(const QString &)> g_userMessageListener; // guarded by g_mutex

void captureMessage(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
{
    // Debug and info messages of the cloud category are not recorded; only warnings and anything
    // more severe are.
    if (eType != QtDebugMsg && eType != QtInfoMsg && context.category &&
        qstrcmp(context.category, "icloud.cloud") == 0)
        ProblemLog::record(strMessage);
    if (context.category && qstrcmp(context.category, "icloud.prompt") == 0) {
        QMutexLocker locker(&g_mutex);
        if (g_userMessageListener)
            g_userMessageListener(strMessage);
    }
    // Every message, whether or not it was captured, is still passed to the earlier handler, so
    // the existing logging keeps working.
    if (g_previousHandler)
        g_previousHandler(eType, context, strMessage);
}
} // namespace

void ProblemLog::record(const QString &strProblem)
{
    QMutexLocker locker(&g_mutex);
    // A repeated warning is kept once, at the place where it first appeared.
    if (!g_listProblems.contains(strProblem))
        g_listProblems.append(strProblem);
}

QStringList ProblemLog::take()
{
    QMutexLocker locker(&g_mutex);
    QStringList listProblems;
    // The swap leaves the shared list empty, so each problem is returned by one take() only.
    listProblems.swap(g_listProblems);
    return listProblems;
}

void ProblemLog::startCapture()
{
    QMutexLocker locker(&g_mutex);
    if (g_nCaptures++ == 0)
        g_previousHandler = qInstallMessageHandler(captureMessage);
}

void ProblemLog::endCapture()
{
    QMutexLocker locker(&g_mutex);
    // The check for a count above zero makes an unmatched endCapture() do nothing, so the count
    // never goes negative.
    if (g_nCaptures > 0 && --g_nCaptures == 0) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
}

void ProblemLog::setUserMessageListener(const std::function<void(const QString &)> &listener)
{
    QMutexLocker locker(&g_mutex);
    g_userMessageListener = listener;
}
