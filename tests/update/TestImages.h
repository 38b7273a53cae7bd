#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSize>
#include <QString>

/** Image fixtures made on the fly, so that no binary is committed. */
namespace TestImages
{
/** An opaque image whose every pixel differs from its neighbours (exact comparisons). */
QImage noise(int nWidth, int nHeight);
/** An opaque image with four coloured quadrants: red, green / blue, white. */
QImage quadrants(int nWidth, int nHeight);
/** The pixels a camera stores for @p upright when it tags them with EXIF orientation
 *  @p nOrientation (1 to 8; any other value stores them as they are). */
QImage storedForOrientation(const QImage &upright, int nOrientation);

/** @p image as JPEG bytes; with an EXIF block whose Orientation tag holds @p nTag
 *  (any value, also an invalid one) when @p nTag is 0 or more. */
QByteArray jpeg(const QImage &image, int nTag = -1);
using ExifTags = QList<QPair<quint16, QByteArray>>; // tag, ASCII value
/** A small JPEG whose EXIF block holds the given ASCII tags in IFD0 and in the Exif IFD
 *  (the dates cameras write), in either byte order. */
QByteArray jpegWithExif(const ExifTags &listIfd0, const ExifTags &listExif, bool bBigEndian);
/** Saves @p image as JPEG with an EXIF block holding @p nOrientation (0: no EXIF). */
bool saveJpeg(const QString &strPath, const QImage &image, int nOrientation = 0);
/** @p image as a GIF of the quadrants' four colours (each pixel takes the nearest). */
QByteArray gif(const QImage &image);
/** Rewrites the frame size a JPEG file declares, leaving its pixel data as it is. */
bool patchJpegSize(const QString &strPath, int nWidth, int nHeight);
bool writeBytes(const QString &strPath, const QByteArray &bytes);
/** Mean absolute difference per colour channel, 0 to 255; 255 when the sizes differ. */
double meanDifference(const QImage &first, const QImage &second);

/** A damaged image file: its bytes and what loading it must give. */
struct DamagedFile {
    QString strName; // a readable description, also the row name of the tests
    QString strFileName;
    QByteArray bytes;
    QSize sizeDecoded;       // invalid: the loader must refuse the file (null image)
    bool bTopIntact = false; // the top-left quadrant decodes red although the rest may not
};
/** JPEG, PNG and GIF files truncated, corrupted or lying about their size, and files
 *  that only start like an image. Each is made from an intact quadrants picture; empty
 *  when an intact file lacks a segment or chunk the damage needs. */
QList<DamagedFile> damagedFiles();

/** True when @p rgb is within @p nTolerance of @p expected in every channel. */
bool isNear(QRgb rgb, QRgb expected, int nTolerance = 48);
/** What differs, at the middle of each quadrant, from the layout of quadrants() (red, green
 *  / blue, white); empty when nothing does. */
QString quadrantsMismatch(const QImage &image);

/** A one-page PDF of @p pagePoints (in points; wider than high makes a landscape page) that
 *  shows the layout of quadrants() with its white quadrant left unpainted (the paper). */
QByteArray pdf(const QSizeF &pagePoints);
/** A one-page PDF stored portrait (200x300 points) and turned a quarter clockwise by the
 *  page's own /Rotate, so that it shows the layout of quadrants() on a 300x200 page. */
QByteArray rotatedPdf();
} // namespace TestImages

Q_DECLARE_METATYPE(TestImages::DamagedFile)
