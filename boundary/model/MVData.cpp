#include "MVData.h"

#include "MVAbstractItem.h"
#include "MVDeletedGeneration.h"

MVData::MVData() = default;

MVData::~MVData()
{
    clear();
}

void MVData::append(MVAbstractItem *pItem)
{
    if (pItem)
        m_vecItems.append(pItem);
}

int MVData::count(int nWhich) const
{
    if (nWhich == All)
        return m_vecItems.size();
    refreshLiveIndex();
    if (nWhich == NotDeleted)
        return m_vecLiveIndex.size();
    if (nWhich == Deleted)
        return m_vecItems.size() - m_vecLiveIndex.size();
    return 0;
}

MVAbstractItem *MVData::at(int nIndex, bool bNotDeletedOnly) const
{
    if (!bNotDeletedOnly)
        return (nIndex >= 0 && nIndex < m_vecItems.size()) ? m_vecItems.at(nIndex) : nullptr;
    refreshLiveIndex();
    if (nIndex < 0 || nIndex >= m_vecLiveIndex.size())
        return nullptr;
    return m_vecItems.at(m_vecLiveIndex.at(nIndex));
}

void MVData::clear()
{
    qDeleteAll(m_vecItems);
    m_vecItems.clear();
    m_vecLiveIndex.clear();
    m_nLiveItemCount = -1;
}

void MVData::refreshLiveIndex() const
{
    const unsigned long long nGeneration = MVDeletedGeneration::current();
    if (m_nLiveItemCount == m_vecItems.size() && m_nLiveGeneration == nGeneration)
        return;
    m_vecLiveIndex.clear();
    for (int i = 0; i < m_vecItems.size(); ++i) {
        if (!m_vecItems.at(i)->isDeleted())
            m_vecLiveIndex.append(i);
    }
    m_nLiveGeneration = nGeneration;
    m_nLiveItemCount = m_vecItems.size();
}
