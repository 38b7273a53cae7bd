#pragma once

#include <QString>

#include <functional>

/**
 * How the stages report progress: each call forwards to the manager singleton's setter
 * (which may block while paused) and returns its answer; false means stop at once.
 *
 * A recorder, when set, sees every report before it is forwarded. It exists so that tests
 * can check the exact sequence of values; set it only while no stage runs.
 */
namespace StageProgress
{
enum Kind { Download, Parser, Update };
using Recorder = std::function<void(Kind eKind, int nPercent)>;

bool download(int nPercent);
bool parser(int nPercent);
bool update(int nPercent);

/** For a stage's helper threads, before each piece of work: blocks while the job is paused,
 *  as a report does, and answers false once a stop has been requested. Reports nothing. */
bool hold();

/** Tells the host what the stage is counting: "<what> <done> / <total>", in the locale's
 *  digits. Passed on at most every half percent (and at the end), so that a loop may call it
 *  for every record. An empty @p strWhat clears it. */
void count(const QString &strWhat, int nDone, int nTotal);

void setRecorder(Recorder recorder);
} // namespace StageProgress
