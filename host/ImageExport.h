#pragma once

#include "MVNoteItem.h"

#include <QHash>
#include <QString>

class MVBackup;
class MVFileItem;

/**
 * Writes the thumbnails of the file items and the preview images of the note pieces as PNG
 * files under the output folder, with safe, unique names, and remembers where each went
 * (paths relative to the output folder).
 */
class ImageExport
{
public:
    explicit ImageExport(const QString &strOutput);

    /** False with a message in @p pError when a file cannot be written. */
    bool write(const MVBackup &backup, QString *pError);

    QString thumbnailOf(const MVFileItem *pItem) const { return m_hashThumbnails.value(pItem); }
    QString previewOf(const MVNoteItem::NotePiece *pPiece) const
    {
        return m_hashPreviews.value(pPiece);
    }

private:
    bool writeImage(const QImage &image, const QString &strRelative, QString *pError);

    QString m_strOutput;
    QHash<const MVFileItem *, QString> m_hashThumbnails;
    QHash<const MVNoteItem::NotePiece *, QString> m_hashPreviews;
};
