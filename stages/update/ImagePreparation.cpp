#include "ImagePreparation.h"

#include "MVFileItem.h"

QImage *makeThumbnail(const QString &)
{
    return nullptr;
}

bool loadDisplayImage(QImage &image, const QString &)
{
    image = QImage();
    return false;
}

MVFileItem *makeFileItem(const QString &, const QString &, QImage *pThumbnail)
{
    MVFileItem *pItem = MVFileItem::createItem(0);
    pItem->setThumbnail(pThumbnail);
    return pItem;
}
