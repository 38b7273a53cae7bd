#include "CCommonUtils.h"

#include <QImageReader>

namespace {
QString formatDateTime(const QDateTime &dateTime, bool bShowTime, bool bWithYear)
{
    if (!dateTime.isValid())
        return QString();
    QString strFormat = bWithYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd");
    if (bShowTime)
        strFormat += QStringLiteral(" hh:mm");
    return dateTime.toString(strFormat);
}
} // namespace

QString CCommonUtils::datetimeToMinute(const QDateTime &dateTime, bool bShowTime)
{
    return formatDateTime(dateTime, bShowTime, true);
}

QString CCommonUtils::datetimeToMinuteCheckNoYear(const QDateTime &dateTime, bool bShowTime)
{
    return formatDateTime(dateTime, bShowTime, dateTime.date().year() != kNoYear);
}

QImage CCommonUtils::safeloadImage(const QString &strPath)
{
    QImageReader reader(strPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    // The declared size is read from the header, so a decompression bomb is refused
    // before any pixel memory is allocated.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxImagePixels)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    if (qint64(image.width()) * image.height() > kMaxImagePixels)
        return QImage();
    return image;
}
