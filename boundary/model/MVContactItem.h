#pragma once

#include "MVAbstractItem.h"

class MVContactPrivate;

/** A contact. Columns (ItemColumns::Contact): 0 name, 1 organisation, 2 phones, 3 e-mails, 4 URLs.
 */
class MODEL_EXPORT MVContactItem : public MVAbstractItem
{
public:
    ~MVContactItem() override;

    /** A new empty item; never null. */
    static MVContactItem *createItem();

    ItemKind kind() const override { return Contact; }

    /** Takes ownership of @p pDetail (replacing and freeing an earlier one). */
    void setDetailContent(MVContactPrivate *pDetail);
    /** The details, borrowed; null until set. */
    const MVContactPrivate *detailContent() const { return m_pDetail; }

private:
    MVContactItem();

    MVContactPrivate *m_pDetail = nullptr;
};
