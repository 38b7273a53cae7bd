#pragma once

#include <QStringList>

#include <functional>

/**
 * The warnings the library gave during a run (files that could not be read or used, each
 * named), kept for the summary and the report. Safe to record from any thread.
 */
class ProblemLog
{
public:
    static void record(const QString &strProblem);
    /** Every problem recorded since the last take(), in order, each once. */
    static QStringList take();
    /** Records the cloud library's warnings (category "icloud.cloud") from now on, passing
     *  every message on to the handler installed before. Calls nest; the last endCapture()
     *  puts that handler back. */
    static void startCapture();
    static void endCapture();
    /** While capturing: @p listener gets the source's messages for the user (category
     *  "icloud.prompt"), on the thread that logs them; an empty function ends that. */
    static void setUserMessageListener(const std::function<void(const QString &)> &listener);
};
