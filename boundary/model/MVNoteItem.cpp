#include "MVNoteItem.h"

MVNoteItem::MVNoteItem() = default;

MVNoteItem::~MVNoteItem()
{
    qDeleteAll(m_listPieces);
}

MVNoteItem *MVNoteItem::createItem()
{
    return new MVNoteItem;
}

void MVNoteItem::setNotePieces(const QList<NotePiece *> &listPieces)
{
    for (NotePiece *pPiece : qAsConst(m_listPieces)) {
        if (!listPieces.contains(pPiece))
            delete pPiece;
    }
    m_listPieces = listPieces;
}
