#pragma once

#include "model_export.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

/**
 * One recovered item: text columns numbered from 0, optional sort values per column,
 * a size and a deleted mark. Typed items (contacts, notes, files, ...) derive from it.
 *
 * An item is filled by one thread and read by others only after it has been handed to a
 * list and the filling stage has ended; it takes no lock.
 */
class MODEL_EXPORT MVAbstractItem
{
public:
    enum ItemKind { Contact, Note, Reminder, Calendar, File };

    /** The highest column number + 1 that an item can hold. */
    static constexpr int kMaxColumns = 32;

    virtual ~MVAbstractItem();

    virtual ItemKind kind() const = 0;

    /** Sets the text of a column. Returns false (and changes nothing) for a column outside
     *  0 .. kMaxColumns-1. A column that was never set reads as unset, not as empty. */
    bool setValue(const QString &strValue, int nColumn);
    QString value(int nColumn) const;
    bool hasValue(int nColumn) const;
    /** One more than the highest column set; 0 when none is. */
    int columnCount() const;

    /** Sets the value a column sorts by (a text, number or date-time). Same column range. */
    bool setSortValue(const QVariant &sortValue, int nColumn);
    /** The sort value of a column; an invalid QVariant when none was set. */
    QVariant sortValue(int nColumn) const;
    /** The columns that carry a sort value, ascending. */
    QList<int> sortColumns() const;

    bool setSize(quint64 nSize);
    quint64 size() const { return m_nSize; }

    /**
     * Marks the item deleted or not. @p nReason tells how it was deleted:
     * 1 = deleted in the account (in its "Recently Deleted" state); other values are kept
     * as given. With @p bDeleted false the reason is reset to 0.
     */
    virtual void setDeleted(bool bDeleted, int nReason);
    bool isDeleted() const { return m_bDeleted; }
    int deletedReason() const { return m_nDeletedReason; }

    /**
     * The record's own text as the account held it (a vCard; an iCalendar component with its
     * overrides and the time zones it uses), which exports are written from so that nothing
     * the columns leave out is lost. Empty when the source gave none. The bytes are shared
     * with the record, not copied.
     */
    void setOriginalText(const QByteArray &byteText) { m_byteOriginalText = byteText; }
    const QByteArray &originalText() const { return m_byteOriginalText; }

protected:
    MVAbstractItem();

private:
    Q_DISABLE_COPY(MVAbstractItem)

    QVector<QString> m_vecValues;
    quint32 m_nSetMask = 0;
    QVector<QPair<int, QVariant>> m_vecSortValues;
    quint64 m_nSize = 0;
    bool m_bDeleted = false;
    int m_nDeletedReason = 0;
    QByteArray m_byteOriginalText;
};
