/*
 * Chooses the file names of the thumbnails of the camera roll and note attachments and of the note
 * pieces' preview images, then queues their bytes for writing. plan() stores each chosen relative
 * path in a hash keyed by the item or piece pointer. The getters answer from those hashes, and
 * write() walks the same hashes, so plan() must run first. An item without an image gets no entry,
 * so its getter returns an empty string.
 */
#include "ImageExport.h"

#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "OutputJobs.h"
#include "OutputManifest.h"
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

ImageExport::ImageExport(const QString &strOutput, OutputManifest *pManifest)
    : m_strOutput(strOutput), m_pManifest(pManifest)
{
}

// Without a manifest the chosen path is used as it is; with one, the manifest's answer is stored
// instead.
QString ImageExport::place(const QString &strRelative) const
{
    return m_pManifest ? m_pManifest->place(strRelative) : strRelative;
}

void ImageExport::plan(const MVBackup &backup)
{
    const struct {
        MVData *pList;
        const char *pszFolder;
    } fileLists[] = {{backup.getCamareRoll(), "thumbnails/photos"},
                     {backup.getNoteAttachment(), "thumbnails/note-attachments"}};
    for (const auto &fileList : fileLists) {
        // Each folder has its own name set, so names need only be unique within that folder.
        common::SafeFileName names;
        for (int i = 0; i < fileList.pList->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(fileList.pList->at(i, false));
            if (!pItem || !pItem->hasThumbnail())
                continue;
            const char *pszExtension =
                qstrcmp(pItem->thumbnailFormat(), "PNG") == 0 ? "png" : "jpg";
            // The item's 1-based index, padded to four digits, leads the name: item 7, "IMG.HEIC",
            // PNG gives "0007-IMG.HEIC.png".
            const QString strName = names.unique(
                QStringLiteral("%1-%2.%3")
                    .arg(i + 1, 4, 10, QLatin1Char('0'))
                    .arg(pItem->value(ItemColumns::File::Name), QLatin1String(pszExtension)));
            m_hashThumbnails.insert(
                pItem, place(QLatin1String(fileList.pszFolder) + QLatin1Char('/') + strName));
        }
    }
    MVData *pNotes = backup.getNote();
    // A single name set serves all notes, because every preview shares one folder.
    common::SafeFileName names;
    for (int i = 0; i < pNotes->count(MVData::All); ++i) {
        const auto *pNote = dynamic_cast<const MVNoteItem *>(pNotes->at(i, false));
        if (!pNote)
            continue;
        const QList<MVNoteItem::NotePiece *> listPieces = pNote->notePieces();
        for (int k = 0; k < listPieces.size(); ++k) {
            const MVNoteItem::NotePiece *pPiece = listPieces.at(k);
            if (!pPiece || pPiece->thumbnail.isNull())
                continue;
            // Note 3, piece 2 gives "0003-2-" followed by the piece's file name and the
            // thumbnail's extension.
            const QString strName = names.unique(
                QStringLiteral("%1-%2-%3.%4")
                    .arg(i + 1, 4, 10, QLatin1Char('0'))
                    .arg(k + 1)
                    .arg(pPiece->fileName, QLatin1String(pPiece->thumbnail.extension())));
            m_hashPreviews.insert(pPiece, place(QStringLiteral("previews/notes/") + strName));
        }
    }
}

void ImageExport::write(OutputJobs &jobs) const
{
    // Only queues the writing; the hashes' order decides the queue order.
    const QDir output(m_strOutput);
    for (auto it = m_hashThumbnails.cbegin(); it != m_hashThumbnails.cend(); ++it)
        jobs.write(output.filePath(it.value()), it.key()->thumbnailData());
    for (auto it = m_hashPreviews.cbegin(); it != m_hashPreviews.cend(); ++it)
        jobs.write(output.filePath(it.value()), it.key()->thumbnail.data());
}
