#pragma once

#include <QSortFilterProxyModel>

/**
 * The filter and sort in front of a browse model: a search text matched case-insensitively
 * against every column's text, the deleted mark (all, not deleted, only deleted) and, for
 * photos, an album. Sorts by BrowseRoles::Sort.
 */
class BrowseFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum DeletedFilter { AnyItem, NotDeletedOnly, DeletedOnly };

    explicit BrowseFilterProxy(QObject *pParent = nullptr);

    void setSearchText(const QString &strText);
    void setDeletedFilter(DeletedFilter filter);
    DeletedFilter deletedFilter() const { return m_deletedFilter; }
    /**
     * Photos: with @p bAll every photo once (a photo listed in several albums has a row
     * per album); otherwise the rows of album @p strAlbum.
     */
    void setAlbum(bool bAll, const QString &strAlbum);

protected:
    bool filterAcceptsRow(int nSourceRow, const QModelIndex &sourceParent) const override;

private:
    DeletedFilter m_deletedFilter = AnyItem;
    bool m_bAlbumFilter = false;
    bool m_bAllAlbums = true;
    QString m_strAlbum;
};
