#include "MVFileItem.h"

MVFileItem::MVFileItem(int nFileType) : m_nFileType(nFileType) {}
MVFileItem::~MVFileItem() = default;

MVFileItem *MVFileItem::createItem(int nFileType)
{
    return new MVFileItem(nFileType);
}

void MVFileItem::setThumbnail(QImage *pThumbnail)
{
    m_thumbnail = pThumbnail ? *pThumbnail : QImage();
    delete pThumbnail;
}

QImage MVFileItem::thumbnail() const
{
    return m_thumbnail.image();
}
