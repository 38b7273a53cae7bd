#pragma once

#include <QImage>
#include <QString>

class MVFileItem;

/**
 * A square thumbnail (100 pixels a side for an ordinary image) cut from the middle of the
 * image file, made upright by the file's EXIF orientation and scaled so that its shorter
 * side fills the square; a smaller picture sits in the middle of a zero border. When the
 * file cannot be read, an "original_<name>" file is stood in for by its "thumb_<name>"
 * sibling (the orientation is still read from the path given). Null when no image could
 * be loaded. The caller owns the image.
 */
QImage *makeThumbnail(const QString &strPath);

/** Loads a preview at most 250 pixels wide into @p image; false (image null) when the
 *  file cannot be loaded. */
bool loadDisplayImage(QImage &image, const QString &strPath);

/** A new file item for the file at @p strPath, named @p strName (or the file's own name),
 *  with the given thumbnail (may be null; the item takes it over). */
MVFileItem *makeFileItem(const QString &strPath, const QString &strName, QImage *pThumbnail);

/** True for Apple's edit files (".AAE", XML property lists beside the photo they adjust):
 *  they hold no picture, so having no preview is no fault of theirs. */
bool isEditSidecar(const QString &strName);

/** Names a file that is recovered without a preview, and why, as a warning (category
 *  "icloud.preview"), not as a file left out. */
void warnNoPreview(const QString &strFile, const QString &strReason);

/** Why an item kept at a stop has no thumbnail. */
QString stoppedBeforePreview();
