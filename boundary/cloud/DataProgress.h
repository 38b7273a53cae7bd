#pragma once

#include "cloud_export.h"

#include <QtGlobal>

/**
 * The sink through which the cloud library reports the progress of its long work
 * (sign-in, fetch, download). Amounts are in the library's own unit: records during a
 * fetch, bytes during a download.
 *
 * The library calls it on the thread it is working on. setCurrent() and addCurrent()
 * answer false to ask the library to stop; the library then stops at its next step.
 */
class CLOUD_EXPORT DataProgress
{
public:
    virtual ~DataProgress();

    virtual qint64 total() = 0;
    virtual void setTotal(qint64 nTotal) = 0;
    virtual qint64 current() = 0;
    virtual bool setCurrent(qint64 nCurrent) = 0;
    virtual bool addCurrent(qint64 nAmount) = 0;

    /** Events the library announces: 1 a fetch begins, 2 a download begins,
     *  3 the work ended. The default ignores them. */
    virtual void progressEvent(int nEvent);
    /** Asked before the library starts a piece of work (same numbers); false skips it.
     *  The default answers true. */
    virtual bool progressQuery(int nQuery);
};
