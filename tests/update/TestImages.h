#pragma once

#include <QImage>
#include <QString>

/** Image fixtures made on the fly, so that no binary is committed. */
namespace TestImages
{
/** An opaque image whose every pixel differs from its neighbours (exact comparisons). */
QImage noise(int nWidth, int nHeight);
/** An opaque image with four coloured quadrants: red, green / blue, white. */
QImage quadrants(int nWidth, int nHeight);
/** Saves @p image as JPEG with an EXIF block holding @p nOrientation (0: no EXIF). */
bool saveJpeg(const QString &strPath, const QImage &image, int nOrientation = 0);
/** Rewrites the frame size a JPEG file declares, leaving its pixel data as it is. */
bool patchJpegSize(const QString &strPath, int nWidth, int nHeight);
bool writeBytes(const QString &strPath, const QByteArray &bytes);
/** Mean absolute difference per colour channel, 0 to 255; 255 when the sizes differ. */
double meanDifference(const QImage &first, const QImage &second);

/** A path inside the shared image corpus (it may be absent; tests then skip). */
QString corpusPath(const QString &strRelative);
/** True when @p rgb is within @p nTolerance of @p expected in every channel. */
bool isNear(QRgb rgb, QRgb expected, int nTolerance = 48);
} // namespace TestImages
