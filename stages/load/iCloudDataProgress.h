#pragma once

#include "DataProgress.h"

#include <atomic>

/**
 * The progress sink handed to the cloud library at every sign-in. Turns the library's
 * amounts into a percentage for the manager and passes the manager's answer back: false
 * once a stop has been requested. May block the calling thread while the job is paused.
 */
class iCloudDataProgress : public DataProgress
{
public:
    iCloudDataProgress();
    ~iCloudDataProgress() override;

    qint64 total() override;
    void setTotal(qint64 nTotal) override;
    qint64 current() override;
    bool setCurrent(qint64 nCurrent) override;
    bool addCurrent(qint64 nAmount) override;

private:
    bool report();

    std::atomic<qint64> m_nTotal;
    std::atomic<qint64> m_nCurrent;
};
