#pragma once

#include "DataProgress.h"

#include <QList>

/**
 * A progress sink for tests that drive CloudData directly: keeps the amounts, records the
 * events the library announces and, when given a limit, asks the library to stop once
 * that many amounts have been added.
 */
class RecordingProgress : public DataProgress
{
public:
    explicit RecordingProgress(int nAllowedSteps = -1) : m_nAllowedSteps(nAllowedSteps) {}

    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        return true;
    }
    bool addCurrent(qint64 nAmount) override
    {
        m_nCurrent += nAmount;
        ++m_nReports;
        return m_nAllowedSteps < 0 || m_nReports < m_nAllowedSteps;
    }
    void progressEvent(int nEvent) override { m_listEvents.append(nEvent); }

    int m_nReports = 0;
    QList<int> m_listEvents;

private:
    int m_nAllowedSteps;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};
