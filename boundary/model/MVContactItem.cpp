#include "MVContactItem.h"

#include "MVContactPrivate.h"

MVContactItem::MVContactItem() = default;

MVContactItem::~MVContactItem()
{
    delete m_pDetail;
}

MVContactItem *MVContactItem::createItem()
{
    return new MVContactItem;
}

void MVContactItem::setDetailContent(MVContactPrivate *pDetail)
{
    if (pDetail == m_pDetail)
        return;
    delete m_pDetail;
    m_pDetail = pDetail;
}
