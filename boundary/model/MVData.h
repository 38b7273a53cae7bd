#pragma once

#include "model_export.h"

#include <QVector>

class MVAbstractItem;

/**
 * One category list of a backup. Owns its items, in the order they were appended.
 *
 * Filled by one thread at a time; read by the host once the filling stage has ended.
 * The read functions are not safe against a concurrent append.
 */
class MODEL_EXPORT MVData
{
public:
    /** What count() counts. */
    enum CountWhich { NotDeleted = 0, All = 1, Deleted = 2 };

    MVData();
    virtual ~MVData();

    /** Takes ownership of @p pItem and appends it. A null item is ignored. */
    void append(MVAbstractItem *pItem);

    /** Number of items: 0 the not-deleted ones, 1 all, 2 the deleted ones. */
    int count(int nWhich) const;

    /**
     * The item at @p nIndex, borrowed (the list keeps it). With @p bNotDeletedOnly false the
     * index runs over all items in order; with true over the not-deleted items only.
     * Null for an index out of range.
     */
    MVAbstractItem *at(int nIndex, bool bNotDeletedOnly) const;

    /** Deletes every item. */
    virtual void clear();

private:
    Q_DISABLE_COPY(MVData)
    void refreshLiveIndex() const;

    QVector<MVAbstractItem *> m_vecItems;
    mutable QVector<int> m_vecLiveIndex;
    mutable unsigned long long m_nLiveGeneration = ~0ULL;
    mutable int m_nLiveItemCount = -1;
};
