#pragma once

#include "CompressedImage.h"
#include "MVAbstractItem.h"

#include <QImage>
#include <QList>

/** A note. Columns (ItemColumns::Note): 0 title, 1 summary, 2 folder, 3 date. Its body is a list of
 * pieces. */
class MODEL_EXPORT MVNoteItem : public MVAbstractItem
{
public:
    /** One piece of a note's body: a text part (type 0) or an attachment (type 1). */
    struct NotePiece {
        int type = 0;
        QString content;
        QString fileName;
        QString attachmentId;
        CompressedImage thumbnail; // the preview, kept compressed; reads and writes as a QImage
        QString contentType;
        QString text;
        QString displayName;
        QString filePath;
        QString thumbnailPath;
    };

    ~MVNoteItem() override;

    /** A new empty item; never null. */
    static MVNoteItem *createItem();

    ItemKind kind() const override { return Note; }

    /** Takes ownership of the pieces (freeing those set before). */
    void setNotePieces(const QList<NotePiece *> &listPieces);
    /** The pieces, borrowed: the list is a copy, the pieces are the item's own. */
    QList<NotePiece *> notePieces() const { return m_listPieces; }

private:
    MVNoteItem();

    QList<NotePiece *> m_listPieces;
};
