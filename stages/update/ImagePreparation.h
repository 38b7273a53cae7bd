#pragma once

#include <QImage>
#include <QString>

class MVFileItem;

/** A square thumbnail of the image file, made upright by its EXIF orientation; null when
 *  no image could be loaded. The caller owns the image. */
QImage *makeThumbnail(const QString &strPath);

/** Loads a preview at most 250 pixels wide into @p image; false (image null) when the
 *  file cannot be loaded. */
bool loadDisplayImage(QImage &image, const QString &strPath);

/** A new file item for the file at @p strPath, named @p strName (or the file's own name),
 *  with the given thumbnail (may be null; the item takes it over). */
MVFileItem *makeFileItem(const QString &strPath, const QString &strName, QImage *pThumbnail);
