/*
 * Sets up an icon-mode list with a fixed grid for photos. After every resize or scroll it emits
 * the set of source-model rows now in the viewport. visibleSourceRows() probes points across the
 * viewport with indexAt and maps each hit through the proxy model when one is set, so listeners
 * get rows of the underlying model rather than view rows.
 */
#include "PhotoGridView.h"

#include <QAbstractProxyModel>
#include <QScrollBar>

PhotoGridView::PhotoGridView(QWidget *pParent) : QListView(pParent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setIconSize(QSize(128, 128));
    setGridSize(QSize(148, 164));
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(40);
}

QSet<int> PhotoGridView::visibleSourceRows() const
{
    QSet<int> setRows;
    if (!model())
        return setRows;
    const auto *pProxy = qobject_cast<const QAbstractProxyModel *>(model());
    // The constructor sets a 148 x 164 grid; 64 x 64 is used only if the grid size has been made
    // invalid.
    const QSize sizeGrid = gridSize().isValid() ? gridSize() : QSize(64, 64);
    const QRect rect = viewport()->rect();
    // The grid is regular: probing it at half-cell steps finds every cell in sight.
    for (int y = rect.top(); y <= rect.bottom() + sizeGrid.height() / 2;
         y += sizeGrid.height() / 2) {
        for (int x = rect.left(); x <= rect.right(); x += sizeGrid.width() / 2) {
            const QModelIndex index = indexAt(QPoint(x, std::min(y, rect.bottom())));
            if (!index.isValid())
                continue;
            // One cell probed at several points gives the same row each time; the set keeps it
            // once.
            setRows.insert(pProxy ? pProxy->mapToSource(index).row() : index.row());
        }
    }
    return setRows;
}

void PhotoGridView::resizeEvent(QResizeEvent *pEvent)
{
    // The base handler runs first so the layout matches the new size before the rows are computed.
    QListView::resizeEvent(pEvent);
    announceVisibleRows();
}

void PhotoGridView::scrollContentsBy(int nDx, int nDy)
{
    QListView::scrollContentsBy(nDx, nDy);
    announceVisibleRows();
}

void PhotoGridView::announceVisibleRows()
{
    Q_EMIT visibleRowsChanged(visibleSourceRows());
}
