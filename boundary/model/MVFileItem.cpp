#include "MVFileItem.h"

#include <QBuffer>

MVFileItem::MVFileItem(int nFileType) : m_nFileType(nFileType) {}
MVFileItem::~MVFileItem() = default;

MVFileItem *MVFileItem::createItem(int nFileType)
{
    return new MVFileItem(nFileType);
}

void MVFileItem::setThumbnail(QImage *pThumbnail)
{
    m_byteThumbnail.clear();
    m_sizeThumbnail = QSize();
    m_bThumbnailPng = false;
    if (pThumbnail && !pThumbnail->isNull()) {
        // JPEG keeps a photo thumbnail at a tenth of its raw size; images with
        // transparency go lossless so the clear border of small pictures survives.
        m_bThumbnailPng = pThumbnail->hasAlphaChannel();
        QBuffer buffer(&m_byteThumbnail);
        buffer.open(QIODevice::WriteOnly);
        if (pThumbnail->save(&buffer, m_bThumbnailPng ? "PNG" : "JPEG", m_bThumbnailPng ? -1 : 90))
            m_sizeThumbnail = pThumbnail->size();
        else
            m_byteThumbnail.clear();
    }
    delete pThumbnail;
}

QImage MVFileItem::thumbnail() const
{
    if (m_byteThumbnail.isEmpty())
        return QImage();
    return QImage::fromData(m_byteThumbnail, thumbnailFormat());
}
