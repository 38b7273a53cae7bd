#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class MVAbstractItem;
class MVData;

/**
 * The items of one backup list as a table: chosen item columns and, last, the deleted mark.
 * Holds pointers to the items, which the backup owns; reset() replaces them all at once.
 */
class ItemTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column {
        QString strHeader;
        int nItemColumn; // the item's column (ItemColumns)
    };

    ItemTableModel(const QVector<Column> &vecColumns, const QString &strDeletedHeader,
                   QObject *pParent = nullptr);

    /** Shows every item of @p pData (all of them, deleted ones too); null shows none. */
    void reset(const MVData *pData);
    /** The item of a row; null out of range. */
    const MVAbstractItem *itemAt(int nRow) const;
    /** The model column that shows the deleted mark. */
    int deletedColumn() const { return m_vecColumns.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation,
                        int nRole = Qt::DisplayRole) const override;

private:
    QVector<Column> m_vecColumns;
    QString m_strDeletedHeader;
    QVector<const MVAbstractItem *> m_vecItems;
};
