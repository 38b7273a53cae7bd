/*
 * Filters the rows of a browse model in three checks: the deleted mark, then for photos the album
 * or the one-row-per-file rule, then the base class's fixed-string search. Each setter refilters
 * only when the state really changes. Sorting reads BrowseRoles::Sort and runs only when asked.
 */
#include "BrowseFilterProxy.h"

#include "BrowseRoles.h"

BrowseFilterProxy::BrowseFilterProxy(QObject *pParent) : QSortFilterProxyModel(pParent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Key column -1 makes the base class match the search text against every column, not just the
    // first.
    setFilterKeyColumn(-1);
    setSortRole(BrowseRoles::Sort);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    // Sorting 100,000 rows anew on every change of a source would stall the window: the
    // sources reset as a whole and are sorted only when the user asks.
    setDynamicSortFilter(false);
}

void BrowseFilterProxy::setSearchText(const QString &strText)
{
    setFilterFixedString(strText);
}

void BrowseFilterProxy::setDeletedFilter(DeletedFilter filter)
{
    // An unchanged filter returns early, so no row is tested again.
    if (filter == m_deletedFilter)
        return;
    m_deletedFilter = filter;
    invalidateFilter();
}

void BrowseFilterProxy::setAlbum(bool bAll, const QString &strAlbum)
{
    if (m_bAlbumFilter && bAll == m_bAllAlbums && strAlbum == m_strAlbum)
        return;
    // The album filter stays off until the first call, so proxies that never call this never read
    // the album roles.
    m_bAlbumFilter = true;
    m_bAllAlbums = bAll;
    m_strAlbum = strAlbum;
    invalidateFilter();
}

bool BrowseFilterProxy::filterAcceptsRow(int nSourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(nSourceRow, 0, sourceParent);
    // With NotDeletedOnly a deleted row fails (true != false); with DeletedOnly a row without the
    // mark fails.
    if (m_deletedFilter != AnyItem) {
        const bool bDeleted = index.data(BrowseRoles::Deleted).toBool();
        if (bDeleted != (m_deletedFilter == DeletedOnly))
            return false;
    }
    if (m_bAlbumFilter) {
        if (m_bAllAlbums) {
            // A photo in three albums has three rows, and only the first of its file passes. Under
            // DeletedOnly the first among the deleted rows is used instead, so a file whose first
            // row is not deleted still shows once.
            const int nRole = m_deletedFilter == DeletedOnly ? BrowseRoles::FirstDeletedOfFile
                                                             : BrowseRoles::FirstOfFile;
            if (!index.data(nRole).toBool())
                return false;
        } else if (index.data(BrowseRoles::Album).toString() != m_strAlbum) {
            return false;
        }
    }
    // Only rows past the deleted and album checks reach the text search.
    return QSortFilterProxyModel::filterAcceptsRow(nSourceRow, sourceParent);
}
