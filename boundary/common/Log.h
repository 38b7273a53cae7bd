#pragma once

#include "common_export.h"

class QString;

/**
 * The process-wide log.
 *
 * Lines go to Qt's logging under the category "icloud" and, once a host has chosen one,
 * to a log file (appended, one line per call, with a time stamp, the category and the level).
 * Safe to call from any thread; a line is never interleaved with another.
 * Callers must never pass a secret: the log is meant to be read by people.
 */
COMMON_EXPORT void Log(const char *category, int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/** Appends one line to the log file only (not to Qt's logging), with a time stamp and the
 *  category; for hosts that log what reaches their Qt message handler, where a Qt message
 *  of their own would not be handled. Nothing happens without a log file. */
COMMON_EXPORT void LogToFile(const char *category, const QString &strText);

/** Chooses the log file; an empty path writes to Qt's logging only. Returns false when the
 *  file cannot be opened (the log then goes to Qt's logging only). */
COMMON_EXPORT bool setLogFile(const QString &strPath);
