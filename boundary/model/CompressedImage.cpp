#include "CompressedImage.h"

#include <QBuffer>

CompressedImage::CompressedImage(const QImage &image)
{
    *this = image;
}

CompressedImage &CompressedImage::operator=(const QImage &image)
{
    m_byteData.clear();
    m_size = QSize();
    m_bPng = false;
    if (image.isNull())
        return *this;
    m_bPng = image.hasAlphaChannel();
    QBuffer buffer(&m_byteData);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, format(), m_bPng ? -1 : 90))
        m_size = image.size();
    else
        m_byteData.clear();
    return *this;
}

QImage CompressedImage::image() const
{
    return m_byteData.isEmpty() ? QImage() : QImage::fromData(m_byteData, format());
}
