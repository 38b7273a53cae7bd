#pragma once

#include <QList>

/**
 * A list of records that owns them: what every service holds. Records are appended once
 * and live as long as the list; a null record is not taken. Not copyable.
 */
template <typename Record> class RecordList
{
public:
    RecordList() = default;
    ~RecordList() { qDeleteAll(m_list); }

    /** The records, borrowed, in the order they were appended. */
    QList<Record *> items() const { return m_list; }
    /** Takes ownership of @p pRecord and appends it. */
    void append(Record *pRecord)
    {
        if (pRecord)
            m_list.append(pRecord);
    }

private:
    RecordList(const RecordList &) = delete;
    RecordList &operator=(const RecordList &) = delete;

    QList<Record *> m_list;
};
