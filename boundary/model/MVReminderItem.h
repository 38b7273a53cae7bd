#pragma once

#include "MVAbstractItem.h"

#include <QDateTime>
#include <QString>

/** A reminder. Columns (ItemColumns::Reminder): 0 title, 1 list, 2 state, 3 date, 4 tags,
 *  5 (empty), 6 notes. */
class MODEL_EXPORT MVReminderItem : public MVAbstractItem
{
public:
    ~MVReminderItem() override;

    /** A new empty item; never null. */
    static MVReminderItem *createItem();

    ItemKind kind() const override { return Reminder; }

    /** Whether the reminder was completed. The state column holds the same fact as a text in
     *  the user's language, for display only. */
    bool isCompleted() const { return m_bCompleted; }
    void setCompleted(bool bCompleted) { m_bCompleted = bCompleted; }

    /** When it was completed; invalid when the source does not say. */
    QDateTime completedDate() const { return m_dtCompleted; }
    void setCompletedDate(const QDateTime &dtCompleted) { m_dtCompleted = dtCompleted; }
    /** 0 none, else 1 (highest) to 9 (lowest), as iCalendar's PRIORITY. */
    int priority() const { return m_nPriority; }
    void setPriority(int nPriority) { m_nPriority = nPriority; }
    /** Whether the account marks it flagged. */
    bool isFlagged() const { return m_bFlagged; }
    void setFlagged(bool bFlagged) { m_bFlagged = bFlagged; }
    /** Its identity in the account (the UID); empty when the source gave none. */
    QString uid() const { return m_strUid; }
    void setUid(const QString &strUid) { m_strUid = strUid; }
    /** The UID of the reminder it is a subtask of; empty for none. */
    QString parentUid() const { return m_strParentUid; }
    void setParentUid(const QString &strParentUid) { m_strParentUid = strParentUid; }

private:
    MVReminderItem();

    bool m_bCompleted = false;
    bool m_bFlagged = false;
    int m_nPriority = 0;
    QDateTime m_dtCompleted;
    QString m_strUid;
    QString m_strParentUid;
};
