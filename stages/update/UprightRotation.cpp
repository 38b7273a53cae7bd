/*
 * Rotates a decoded image by the angle that the file's EXIF data gives and returns that angle, or
 * returns 0 when no rotation was applied.
 */
#include "UprightRotation.h"

#include "PhotoExif.h"

#include <QImage>
#include <QString>
#include <QTransform>

int rotateUpright(QImage &image, const QString &strPath)
{
    PhotoExif exif;
    if (!exif.loadFromFile(strPath))
        return 0;
    const int nAngle = exif.getRotateAngle();
    if (nAngle == 0)
        return 0;
    // QTransform rather than QMatrix: the same rotation, without Qt 5.15's deprecation.
    QTransform transform;
    transform.rotate(double(nAngle));
    const QImage rotated = image.transformed(transform, Qt::SmoothTransformation);
    // A failed transformation leaves the caller's image as it was.
    if (rotated.isNull())
        return 0;
    image = rotated;
    return nAngle;
}
