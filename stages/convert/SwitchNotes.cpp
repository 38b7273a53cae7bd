#include "icloudTypeDataSwitchThread.h"

#include "CloudData.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVNoteItem.h"
#include "NoteService.h"
#include "StageProgress.h"

#include <QMap>

namespace
{
// Each object replacement character in a note's text marks the place of one attachment.
constexpr QChar kAttachmentMark(0xFFFC);

MVNoteItem::NotePiece *makeTextPiece(const QString &strPart)
{
    auto *pPiece = new MVNoteItem::NotePiece;
    pPiece->type = 0;
    pPiece->content = strPart;
    pPiece->text = strPart;
    pPiece->contentType = QStringLiteral("plain.text");
    return pPiece;
}

// The attachment id goes into the piece only together with a file name: the update stage
// finds an attachment's files by that id, so a piece without files must not carry it.
MVNoteItem::NotePiece *makeAttachmentPiece(const note &record, const NoteAttachment &attachment,
                                           const QString &strAttachmentId)
{
    auto *pPiece = new MVNoteItem::NotePiece;
    pPiece->type = 1;
    pPiece->contentType = attachment.contentType;
    const NoteFileGroup *pGroup = record.fileGroups.value(attachment.fileGroupId, nullptr);
    if (pGroup && !pGroup->files.isEmpty()) {
        pPiece->fileName = pGroup->files.first().fileName;
        pPiece->displayName = pPiece->fileName;
        pPiece->attachmentId = strAttachmentId;
    }
    return pPiece;
}

// The body in order: the text before the first mark, the first mark's attachment, the text
// up to the second mark, its attachment, and so on. Blank text parts are left out; an
// attachment id the note does not know gives no piece.
QList<MVNoteItem::NotePiece *> cutBody(const note &record)
{
    QMap<QString, const NoteAttachment *> mapAttachments;
    for (const NoteAttachment *pAttachment : record.attachments) {
        if (pAttachment)
            mapAttachments.insert(pAttachment->id, pAttachment);
    }

    QList<MVNoteItem::NotePiece *> listPieces;
    const QStringList listParts = record.text.split(kAttachmentMark, Qt::KeepEmptyParts);
    for (int i = 0; i < listParts.size(); ++i) {
        const QString &strPart = listParts.at(i);
        if (!strPart.trimmed().isEmpty())
            listPieces.append(makeTextPiece(strPart));
        if (i < record.attachmentIds.size()) {
            const QString &strId = record.attachmentIds.at(i);
            const NoteAttachment *pAttachment = mapAttachments.value(strId, nullptr);
            if (pAttachment)
                listPieces.append(makeAttachmentPiece(record, *pAttachment, strId));
        }
    }
    return listPieces;
}
} // namespace

void icloudTypeDataSwitchThread::switchNotes()
{
    NoteService *pService = m_pCloudData->getNote();
    if (!pService)
        return;
    MVData *pNotes = m_pBackup->getNote();
    const QList<note *> listNotes = pService->notes();
    const QList<note *> listFolders = pService->folder();

    QMap<QString, const note *> mapFolders;
    for (const note *pFolder : listFolders) {
        if (pFolder)
            mapFolders.insert(pFolder->id, pFolder);
    }

    const int nTotal = listNotes.size();
    int nDone = 0;
    for (const note *pRecord : listNotes) {
        if (pRecord) {
            MVNoteItem *pItem = MVNoteItem::createItem();
            pItem->setValue(pRecord->title, ItemColumns::Note::Title);
            pItem->setValue(pRecord->summary, ItemColumns::Note::Summary);
            const note *pFolder = mapFolders.value(pRecord->folderId, nullptr);
            if (pFolder)
                pItem->setValue(pFolder->title, ItemColumns::Note::Folder);
            if (pRecord->date.isValid()) {
                pItem->setValue(pRecord->date.toString(QStringLiteral("MM-dd-yyyy hh:mm")),
                                ItemColumns::Note::Date);
                pItem->setSortValue(QVariant(pRecord->date), ItemColumns::Note::Date);
            }
            if (pRecord->deleted)
                pItem->setDeleted(true, 1);
            pItem->setNotePieces(cutBody(*pRecord));
            pItem->setSize(0);
            pNotes->append(pItem);
        }
        ++nDone;
        StageProgress::count(QStringLiteral("Notes"), nDone, nTotal);
        if (!StageProgress::parser(30 + (nDone * 30) / nTotal))
            return;
    }
}
