#pragma once

class QImage;
class QString;

/** Turns @p image upright by the EXIF orientation of the file at @p strPath, mirroring it
 *  too for the mirrored orientations (2, 4, 5, 7), and returns the clockwise angle applied.
 *  The image is left as it is (and 0 returned) when the file has no usable orientation or
 *  the transformation fails. */
int rotateUpright(QImage &image, const QString &strPath);
