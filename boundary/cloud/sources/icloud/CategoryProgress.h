#pragma once

#include "DataProgress.h"

namespace cloud
{
/**
 * One category's share of a pass that reads several in turn: the category reports its own
 * total and amounts, which reach the pass's sink as a part of one whole, so that the pass's
 * progress rises once from 0 to the end instead of starting over with each category.
 *
 * The pass's whole is kShare units per category; the category numbered n of the pass holds
 * units n × kShare to (n + 1) × kShare. A stop the pass's sink asks for is passed on.
 */
class CategoryProgress : public DataProgress
{
public:
    static constexpr qint64 kShare = 1000;

    /** @p pPass: the pass's sink (may be null); @p nIndex of @p nCount categories. */
    CategoryProgress(DataProgress *pPass, int nIndex, int nCount);

    /** Sets the pass's whole for @p nCount categories and reports 0 done; false: stop. */
    static bool beginPass(DataProgress *pPass, int nCount);

    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override;
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    DataProgress *m_pPass;
    qint64 m_nBase;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};
} // namespace cloud
