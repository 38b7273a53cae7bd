/*
 * Turns a backup's file items into a list model for the photo grid, with per-row flags, a sorted
 * album list and thumbnails fetched through an owned ThumbnailLoader keyed by row number. reset()
 * clears the loader, then rebuilds items, flags and albums under a model reset. data() returns a
 * cached thumbnail, or starts a request and returns the grey placeholder. The loader's decoded
 * signal reaches thumbnailDecoded, which emits dataChanged for that row's icon. Because the keys
 * are row numbers, the loader must be cleared on every reset.
 */
#include "PhotoListModel.h"

#include "BrowseRoles.h"
#include "ItemColumns.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "ThumbnailLoader.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

PhotoListModel::PhotoListModel(const QSize &sizeIcon, QObject *pParent)
    : QAbstractListModel(pParent), m_pLoader(new ThumbnailLoader(sizeIcon, this)),
      m_imagePlaceholder(sizeIcon, QImage::Format_RGB32)
{
    // A plain mid grey: the same for every photo not decoded yet, so the grid does not flicker.
    m_imagePlaceholder.fill(QColor(0xd0, 0xd0, 0xd0));
    // The loader reports a row number; thumbnailDecoded turns it into a change of that row's icon.
    connect(m_pLoader, &ThumbnailLoader::decoded, this, &PhotoListModel::thumbnailDecoded);
}

PhotoListModel::~PhotoListModel() = default;

void PhotoListModel::reset(const MVData *pData)
{
    beginResetModel();
    // Cached and queued thumbnails are keyed by row, and after a reset the same row may be another
    // photo, so they are all dropped here.
    m_pLoader->clear();
    m_vecItems.clear();
    m_vecFlags.clear();
    m_listAlbums.clear();
    if (pData) {
        const int nCount = pData->count(MVData::All);
        m_vecItems.reserve(nCount);
        m_vecFlags.reserve(nCount);
        QSet<QString> setPaths;
        QSet<QString> setDeletedPaths;
        QSet<QString> setAlbums;
        for (int i = 0; i < nCount; ++i) {
            // Null entries and items that are not MVFileItem are skipped, so a row number need not
            // equal the data index.
            const auto *pItem = dynamic_cast<const MVFileItem *>(pData->at(i, false));
            if (!pItem)
                continue;
            const QString strPath = pItem->filePath();
            quint8 nFlags = 0;
            // An item without a file path cannot be matched with another: it stands alone.
            if (strPath.isEmpty() || !setPaths.contains(strPath)) {
                // For example, with paths a, a and b, rows 0 and 2 get FirstOfFile. An item with
                // an empty path always gets the flag.
                nFlags |= FirstOfFile;
                setPaths.insert(strPath);
            }
            if (pItem->isDeleted() && (strPath.isEmpty() || !setDeletedPaths.contains(strPath))) {
                // This follows the same rule among deleted items only. Given a live a, then a
                // deleted a, then another deleted a, row 1 gets this flag and row 2 gets neither
                // flag.
                nFlags |= FirstDeletedOfFile;
                setDeletedPaths.insert(strPath);
            }
            const QString &strAlbum = pItem->detailInfo().albumTitle;
            if (!strAlbum.isEmpty())
                setAlbums.insert(strAlbum);
            m_vecItems.append(pItem);
            m_vecFlags.append(nFlags);
        }
        // The set's order is unspecified, so the titles are sorted by the user's locale.
        m_listAlbums = setAlbums.values();
        std::sort(m_listAlbums.begin(), m_listAlbums.end(), [](const QString &a, const QString &b) {
            return QString::localeAwareCompare(a, b) < 0;
        });
    }
    endResetModel();
}

const MVFileItem *PhotoListModel::itemAt(int nRow) const
{
    return nRow >= 0 && nRow < m_vecItems.size() ? m_vecItems.at(nRow) : nullptr;
}

void PhotoListModel::retainRequests(const QSet<int> &setRows)
{
    m_pLoader->retainOnly(setRows);
}

int PhotoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_vecItems.size();
}

QVariant PhotoListModel::data(const QModelIndex &index, int nRole) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int nRow = index.row();
    const MVFileItem *pItem = m_vecItems.at(nRow);
    switch (nRole) {
    case Qt::DisplayRole:
    case BrowseRoles::Sort: {
        const QString strName = pItem->value(ItemColumns::File::Name);
        // Display and sort use the item's name; when that name is empty, they use the file-name
        // part of its path.
        return strName.isEmpty() ? QFileInfo(pItem->filePath()).fileName() : strName;
    }
    case Qt::DecorationRole: {
        // Items without a thumbnail always show the placeholder and never reach the loader.
        if (!pItem->hasThumbnail())
            return m_imagePlaceholder;
        if (const QImage *pImage = m_pLoader->cached(nRow))
            return pImage->isNull() ? m_imagePlaceholder : *pImage;
        // The view asks for what it paints: decoding starts here, off this thread.
        m_pLoader->request(nRow, pItem->thumbnailData());
        return m_imagePlaceholder;
    }
    case Qt::ToolTipRole: {
        QStringList listLines;
        listLines << pItem->filePath();
        if (!pItem->detailInfo().albumTitle.isEmpty())
            listLines << tr("Album: %1").arg(pItem->detailInfo().albumTitle);
        if (!pItem->detailInfo().createTime.isEmpty())
            listLines << tr("Taken: %1").arg(pItem->detailInfo().createTime);
        if (pItem->isDeleted())
            listLines << tr("Recently deleted");
        if (!pItem->noPreviewReason().isEmpty())
            listLines << tr("No preview: %1").arg(pItem->noPreviewReason());
        return listLines.join(QLatin1Char('\n'));
    }
    case Qt::AccessibleTextRole:
        // The accessible text is the item's column 0 value, with the deleted state added when the
        // item is deleted.
        return pItem->isDeleted() ? tr("%1, recently deleted").arg(pItem->value(0))
                                  : pItem->value(0);
    case BrowseRoles::Deleted:
        return pItem->isDeleted();
    case BrowseRoles::Album:
        return pItem->detailInfo().albumTitle;
    case BrowseRoles::FirstOfFile:
        // The flags were computed once in reset(), in data order, so they are not recomputed here.
        return bool(m_vecFlags.at(nRow) & FirstOfFile);
    case BrowseRoles::FirstDeletedOfFile:
        return bool(m_vecFlags.at(nRow) & FirstDeletedOfFile);
    case BrowseRoles::FilePath:
        return pItem->filePath();
    default:
        return QVariant();
    }
}

void PhotoListModel::thumbnailDecoded(int nRow)
{
    // Rows outside the current list are ignored, so no invalid index is created.
    if (nRow < 0 || nRow >= m_vecItems.size())
        return;
    const QModelIndex index = createIndex(nRow, 0);
    // Only the decoration role is named, so views repaint the icon without reading the text roles
    // again.
    Q_EMIT dataChanged(index, index, {Qt::DecorationRole});
}
