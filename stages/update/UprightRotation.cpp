#include "UprightRotation.h"

#include "PhotoExif.h"

#include <QImage>
#include <QString>
#include <QTransform>

void rotateUpright(QImage &image, const QString &strPath)
{
    PhotoExif exif;
    if (!exif.loadFromFile(strPath))
        return;
    const int nAngle = exif.getRotateAngle();
    if (nAngle == 0)
        return;
    // QTransform rather than QMatrix: the same rotation, without Qt 5.15's deprecation.
    QTransform transform;
    transform.rotate(double(nAngle));
    const QImage rotated = image.transformed(transform, Qt::SmoothTransformation);
    if (!rotated.isNull())
        image = rotated;
}
