/*
 * Lists a note's attachment pieces as a three-column table of name, type and file. reset() copies
 * what each row needs out of the note, so the model keeps no pointer to it. File paths are copied
 * only when bFilesSettled is true. data() uses the same flag to show a waiting text instead of a
 * path, and filePathAt and the FilePath role return the stored path, which stays empty until the
 * files are settled.
 */
#include "NoteAttachmentModel.h"

#include "BrowseRoles.h"
#include "MVNoteItem.h"

#include <QDir>

NoteAttachmentModel::NoteAttachmentModel(QObject *pParent) : QAbstractTableModel(pParent) {}

void NoteAttachmentModel::reset(const MVNoteItem *pNote, bool bFilesSettled)
{
    beginResetModel();
    m_vecRows.clear();
    m_bFilesSettled = bFilesSettled;
    if (pNote) {
        for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
            // Only pieces whose type is 1 become rows; null pieces and pieces of any other type
            // are skipped.
            if (!pPiece || pPiece->type != 1)
                continue;
            Row row;
            // The display name wins. The file name is used only when the display name is empty,
            // and if both are empty, data() shows "(no name)".
            row.strName = !pPiece->displayName.isEmpty() ? pPiece->displayName : pPiece->fileName;
            row.strType = pPiece->contentType;
            // Unsettled rows keep an empty path, so the row holds no value that another thread may
            // still be writing.
            if (bFilesSettled)
                row.strPath = pPiece->filePath;
            m_vecRows.append(row);
        }
    }
    endResetModel();
}

QString NoteAttachmentModel::filePathAt(int nRow) const
{
    return nRow >= 0 && nRow < m_vecRows.size() ? m_vecRows.at(nRow).strPath : QString();
}

int NoteAttachmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_vecRows.size();
}

int NoteAttachmentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant NoteAttachmentModel::data(const QModelIndex &index, int nRole) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_vecRows.at(index.row());
    if (nRole == BrowseRoles::FilePath)
        return row.strPath;
    // The tooltip and sort roles get the display text, so column 2 sorts by its status text or by
    // the native path.
    if (nRole != Qt::DisplayRole && nRole != Qt::ToolTipRole && nRole != BrowseRoles::Sort)
        return QVariant();
    switch (index.column()) {
    case 0:
        return row.strName.isEmpty() ? tr("(no name)") : row.strName;
    case 1:
        return row.strType;
    default:
        // Because columnCount is 3, only column 2 reaches this branch.
        if (!m_bFilesSettled)
            return tr("Available when the download has ended");
        // Once the files are settled, an empty path means no file was recovered for that
        // attachment.
        return row.strPath.isEmpty() ? tr("No file recovered")
                                     : QDir::toNativeSeparators(row.strPath);
    }
}

QVariant NoteAttachmentModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(nSection, orientation, nRole);
    switch (nSection) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Type");
    case 2:
        return tr("File");
    default:
        return QVariant();
    }
}
