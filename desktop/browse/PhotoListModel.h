#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QVector>

class MVData;
class MVFileItem;
class ThumbnailLoader;

/**
 * The photos of a backup as a list for the photo grid. Holds pointers to the items; their
 * thumbnails are decoded by a ThumbnailLoader when a view first asks for them (never in
 * data() itself), with a neutral placeholder meanwhile, and each decoded one is announced by
 * dataChanged for its row.
 */
class PhotoListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PhotoListModel(const QSize &sizeIcon, QObject *pParent = nullptr);
    ~PhotoListModel() override;

    /** Shows every photo of @p pData (deleted ones too); null shows none. Drops the
     *  thumbnails decoded and asked for before. */
    void reset(const MVData *pData);
    const MVFileItem *itemAt(int nRow) const;
    /** The album titles, sorted, each once. */
    QStringList albums() const { return m_listAlbums; }
    ThumbnailLoader *loader() const { return m_pLoader; }
    /** Keeps queued thumbnail requests only for these rows (those a view shows now). */
    void retainRequests(const QSet<int> &setRows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int nRole = Qt::DisplayRole) const override;

private:
    void thumbnailDecoded(int nRow);

    enum Flag : quint8 { FirstOfFile = 1, FirstDeletedOfFile = 2 };

    QVector<const MVFileItem *> m_vecItems;
    QVector<quint8> m_vecFlags;
    QStringList m_listAlbums;
    ThumbnailLoader *m_pLoader = nullptr;
    QImage m_imagePlaceholder;
};
