#pragma once

#include "MVNoteItem.h"

#include <QHash>
#include <QString>

class MVBackup;
class MVFileItem;
class OutputJobs;
class OutputManifest;

/**
 * Writes the thumbnails of the file items (their compressed bytes as the data model holds
 * them, JPEG or PNG, not decoded again) and the preview images of the note pieces (PNG) under
 * the output folder, with safe, unique names, and remembers where each went (paths relative
 * to the output folder).
 */
class ImageExport
{
public:
    /** Places each image through @p pManifest (when given), never over a file the tool did
     *  not write. */
    explicit ImageExport(const QString &strOutput, OutputManifest *pManifest = nullptr);

    /** Chooses every image's name (the getters answer from here on) without writing. The
     *  backup must outlive the object. */
    void plan(const MVBackup &backup);
    /** Queues the writing of what plan() chose on @p jobs. */
    void write(OutputJobs &jobs) const;
    /** How many files write() writes. */
    int fileCount() const { return m_hashThumbnails.size() + m_hashPreviews.size(); }

    QString thumbnailOf(const MVFileItem *pItem) const { return m_hashThumbnails.value(pItem); }
    QString previewOf(const MVNoteItem::NotePiece *pPiece) const
    {
        return m_hashPreviews.value(pPiece);
    }

private:
    QString place(const QString &strRelative) const;

    QString m_strOutput;
    OutputManifest *m_pManifest;
    QHash<const MVFileItem *, QString> m_hashThumbnails;
    QHash<const MVNoteItem::NotePiece *, QString> m_hashPreviews;
};
