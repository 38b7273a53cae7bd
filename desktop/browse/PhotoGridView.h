#pragma once

#include <QListView>
#include <QSet>

/**
 * The photo grid: a list view in icon mode with a fixed grid, so that ten thousand photos
 * are laid out without measuring each. After each scroll or resize it tells which source
 * rows it shows now (visibleRowsChanged), so that thumbnails asked for and scrolled away are
 * not decoded before the visible ones.
 */
class PhotoGridView : public QListView
{
    Q_OBJECT
public:
    explicit PhotoGridView(QWidget *pParent = nullptr);

    /** The rows of the source model (behind a proxy, if any) the viewport shows now. */
    QSet<int> visibleSourceRows() const;

Q_SIGNALS:
    void visibleRowsChanged(const QSet<int> &setSourceRows);

protected:
    void resizeEvent(QResizeEvent *pEvent) override;
    void scrollContentsBy(int nDx, int nDy) override;

private:
    void announceVisibleRows();
};
