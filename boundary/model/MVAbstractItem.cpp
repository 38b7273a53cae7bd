#include "MVAbstractItem.h"

#include "MVDeletedGeneration.h"

#include <algorithm>

MVAbstractItem::MVAbstractItem() = default;
MVAbstractItem::~MVAbstractItem() = default;

bool MVAbstractItem::setValue(const QString &strValue, int nColumn)
{
    if (nColumn < 0 || nColumn >= kMaxColumns)
        return false;
    if (m_vecValues.size() <= nColumn)
        m_vecValues.resize(nColumn + 1);
    m_vecValues[nColumn] = strValue;
    m_nSetMask |= (1u << nColumn);
    return true;
}

QString MVAbstractItem::value(int nColumn) const
{
    if (!hasValue(nColumn))
        return QString();
    return m_vecValues.at(nColumn);
}

bool MVAbstractItem::hasValue(int nColumn) const
{
    return nColumn >= 0 && nColumn < kMaxColumns && (m_nSetMask & (1u << nColumn)) != 0;
}

int MVAbstractItem::columnCount() const
{
    int nCount = 0;
    for (int i = 0; i < kMaxColumns; ++i) {
        if (m_nSetMask & (1u << i))
            nCount = i + 1;
    }
    return nCount;
}

bool MVAbstractItem::setSortValue(const QVariant &sortValue, int nColumn)
{
    if (nColumn < 0 || nColumn >= kMaxColumns)
        return false;
    for (auto &entry : m_vecSortValues) {
        if (entry.first == nColumn) {
            entry.second = sortValue;
            return true;
        }
    }
    m_vecSortValues.append(qMakePair(nColumn, sortValue));
    return true;
}

QVariant MVAbstractItem::sortValue(int nColumn) const
{
    for (const auto &entry : m_vecSortValues) {
        if (entry.first == nColumn)
            return entry.second;
    }
    return QVariant();
}

QList<int> MVAbstractItem::sortColumns() const
{
    QList<int> listColumns;
    for (const auto &entry : m_vecSortValues)
        listColumns.append(entry.first);
    std::sort(listColumns.begin(), listColumns.end());
    return listColumns;
}

bool MVAbstractItem::setSize(quint64 nSize)
{
    m_nSize = nSize;
    return true;
}

void MVAbstractItem::setDeleted(bool bDeleted, int nReason)
{
    if (m_bDeleted != bDeleted)
        MVDeletedGeneration::bump();
    m_bDeleted = bDeleted;
    m_nDeletedReason = bDeleted ? nReason : 0;
}
