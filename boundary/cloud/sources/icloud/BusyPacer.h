#pragma once

#include <QMutex>
#include <QtGlobal>

namespace cloud
{
/**
 * A "not before" time shared by the HTTP clients of several threads: when one of them meets
 * a busy answer (429 or 503 with Retry-After), every one holds its next request until then,
 * so that parallel downloads do not answer Apple's request to wait with a storm of retries.
 *
 * Any thread may call any function, also at once.
 */
class BusyPacer
{
public:
    BusyPacer();

    /** Holds every request for @p nSecs from now (a later hold already set stays). */
    void holdFor(qint64 nSecs);
    /** Milliseconds left until requests may go out again; 0 when they may now. */
    qint64 msToWait() const;

private:
    /** Milliseconds on a monotonic clock. */
    static qint64 now();

    mutable QMutex m_mutex;
    qint64 m_nNotBeforeMs = 0; // on now()'s clock
};
} // namespace cloud
