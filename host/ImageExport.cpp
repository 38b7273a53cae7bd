/*
 * Writes PNG renditions of the backup's images under the output folder, remembering each one's
 * relative path by item or note piece so the report can link them. Photos and note attachments
 * that have a thumbnail go under thumbnails/, and note pieces with a thumbnail go under
 * previews/notes. Each name starts with the entry's list position. The first failed write stops
 * the work and returns false.
 */
#include "ImageExport.h"

#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

ImageExport::ImageExport(const QString &strOutput) : m_strOutput(strOutput) {}

bool ImageExport::writeImage(const QImage &image, const QString &strRelative, QString *pError)
{
    const QString strPath = QDir(m_strOutput).filePath(strRelative);
    // Missing parent folders are made first. PNG is forced whatever the name's suffix.
    if (!QDir().mkpath(QFileInfo(strPath).absolutePath()) || !image.save(strPath, "PNG")) {
        *pError = QStringLiteral("Cannot write %1").arg(strPath);
        return false;
    }
    return true;
}

bool ImageExport::write(const MVBackup &backup, QString *pError)
{
    const struct {
        MVData *pList;
        const char *pszFolder;
    } fileLists[] = {{backup.getCamareRoll(), "thumbnails/photos"},
                     {backup.getNoteAttachment(), "thumbnails/note-attachments"}};
    for (const auto &fileList : fileLists) {
        // A fresh names object for each folder, whereas the note previews below share one across
        // all notes.
        common::SafeFileName names;
        for (int i = 0; i < fileList.pList->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(fileList.pList->at(i, false));
            if (!pItem || !pItem->hasThumbnail())
                continue;
            // Numbered by list position i + 1, padded to four digits: index 11 with value 0
            // "a.jpg" gives "0012-a.jpg.png" before names.unique. Skipped entries still use up
            // their number, and from 10000 the number simply grows wider.
            const QString strName = names.unique(QStringLiteral("%1-%2.png")
                                                     .arg(i + 1, 4, 10, QLatin1Char('0'))
                                                     .arg(pItem->value(0)));
            const QString strRelative =
                QLatin1String(fileList.pszFolder) + QLatin1Char('/') + strName;
            if (!writeImage(pItem->thumbnail(), strRelative, pError))
                return false;
            m_hashThumbnails.insert(pItem, strRelative);
        }
    }
    MVData *pNotes = backup.getNote();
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
            // The note number and the 1-based piece number keep previews of different notes apart:
            // piece 2 of note index 2 with file name a.jpg gives "0003-2-a.jpg.png".
            const QString strName = names.unique(QStringLiteral("%1-%2-%3.png")
                                                     .arg(i + 1, 4, 10, QLatin1Char('0'))
                                                     .arg(k + 1)
                                                     .arg(pPiece->fileName));
            const QString strRelative = QStringLiteral("previews/notes/") + strName;
            // On a failure the paths already recorded stay in the hashes, and no later image is
            // written.
            if (!writeImage(pPiece->thumbnail, strRelative, pError))
                return false;
            m_hashPreviews.insert(pPiece, strRelative);
        }
    }
    return true;
}
