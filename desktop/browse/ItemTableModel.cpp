/*
 * Presents a flat list of item pointers as a table whose columns are the configured item columns
 * plus one last column for the deleted mark. reset() rebuilds the pointer list under a model
 * reset. data() maps each model column through m_vecColumns to an item column and answers the
 * display, tooltip, sort and deleted roles. The deleted column's index equals the number of
 * configured columns, so data() and headerData() both check for that index before indexing
 * m_vecColumns.
 */
#include "ItemTableModel.h"

#include "BrowseRoles.h"
#include "MVAbstractItem.h"
#include "MVData.h"

ItemTableModel::ItemTableModel(const QVector<Column> &vecColumns, const QString &strDeletedHeader,
                               QObject *pParent)
    : QAbstractTableModel(pParent), m_vecColumns(vecColumns), m_strDeletedHeader(strDeletedHeader)
{
}

void ItemTableModel::reset(const MVData *pData)
{
    // The reset starts before the list is cleared, so views drop their indexes to the old pointers
    // before those pointers go away.
    beginResetModel();
    m_vecItems.clear();
    if (pData) {
        const int nCount = pData->count(MVData::All);
        m_vecItems.reserve(nCount);
        for (int i = 0; i < nCount; ++i) {
            // Null entries are skipped, so there may be fewer rows than nCount, and a row number
            // need not equal the data index.
            if (const MVAbstractItem *pItem = pData->at(i, false))
                m_vecItems.append(pItem);
        }
    }
    endResetModel();
}

const MVAbstractItem *ItemTableModel::itemAt(int nRow) const
{
    return nRow >= 0 && nRow < m_vecItems.size() ? m_vecItems.at(nRow) : nullptr;
}

int ItemTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_vecItems.size();
}

int ItemTableModel::columnCount(const QModelIndex &parent) const
{
    // The +1 is the deleted column: with three configured columns, columns 0 to 2 show item values
    // and column 3 shows the mark.
    return parent.isValid() ? 0 : m_vecColumns.size() + 1;
}

QVariant ItemTableModel::data(const QModelIndex &index, int nRole) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const MVAbstractItem *pItem = m_vecItems.at(index.row());
    // This role is answered for every column, before the deleted-column check, so any cell of a
    // row can tell whether its item is deleted.
    if (nRole == BrowseRoles::Deleted)
        return pItem->isDeleted();
    if (index.column() == deletedColumn()) {
        if (nRole == Qt::DisplayRole)
            return pItem->isDeleted() ? tr("Deleted") : QString();
        // The deleted column sorts by the bool rather than by the translated text.
        if (nRole == BrowseRoles::Sort)
            return pItem->isDeleted();
        return QVariant();
    }
    const int nItemColumn = m_vecColumns.at(index.column()).nItemColumn;
    switch (nRole) {
    case Qt::DisplayRole:
        return pItem->value(nItemColumn);
    case Qt::ToolTipRole: {
        const QString strValue = pItem->value(nItemColumn);
        // Long texts (a note's summary, an event's description) read in full on hover.
        return strValue.size() > 40 ? strValue : QVariant();
    }
    case BrowseRoles::Sort: {
        const QVariant sortValue = pItem->sortValue(nItemColumn);
        // When the item gives no typed sort value, the display string is used instead, so that
        // column then sorts as text.
        return sortValue.isValid() ? sortValue : QVariant(pItem->value(nItemColumn));
    }
    default:
        return QVariant();
    }
}

QVariant ItemTableModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    // A section equal to the column count is let through because it is the deleted column; only
    // sections past it fall back to the base class.
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole || nSection < 0 ||
        nSection > m_vecColumns.size())
        return QAbstractTableModel::headerData(nSection, orientation, nRole);
    return nSection == m_vecColumns.size() ? m_strDeletedHeader
                                           : m_vecColumns.at(nSection).strHeader;
}
