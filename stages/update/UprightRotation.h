#pragma once

class QImage;
class QString;

/** Turns @p image upright by the EXIF orientation of the file at @p strPath. The image is
 *  left as it is when the file has no usable orientation or the rotation fails. */
void rotateUpright(QImage &image, const QString &strPath);
