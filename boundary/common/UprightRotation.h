#pragma once

#include "common_export.h"

class QImage;
class QString;

/** Turns @p image upright by the EXIF orientation of the file at @p strPath, mirroring it
 *  too for the mirrored orientations (2, 4, 5, 7), and returns the clockwise angle applied.
 *  The image is left as it is (and 0 returned) when the file has no usable orientation or
 *  the transformation fails. */
COMMON_EXPORT int rotateUpright(QImage &image, const QString &strPath);

/** As rotateUpright(image, strPath), for an orientation already known (1 to 8, as EXIF
 *  numbers them; any other value leaves the image as it is). */
COMMON_EXPORT int rotateUpright(QImage &image, int nOrientation);

/** The EXIF orientation (1 to 8) of a picture that becomes upright when turned clockwise by
 *  @p nClockwise degrees (rounded to a quarter turn) and then, if @p bMirror, mirrored
 *  across the vertical axis. */
COMMON_EXPORT int orientationFor(int nClockwise, bool bMirror);
