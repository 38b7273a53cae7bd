#pragma once

#include <QStringList>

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
};
