#pragma once

#include "PhotoAlbum.h"
#include "RecordList.h"
#include "cloud_export.h"

/** The photos and albums fetched from the account. Owns both; albums borrow the photos,
 *  so the albums go first. */
class CLOUD_EXPORT PhotoService
{
public:
    /** The albums, borrowed, in the account's order ("All Photos" first where present). */
    QList<PhotoAlbum *> albums() const { return m_albums.items(); }
    /** Every photo once, borrowed. */
    QList<PhotoAsset *> assets() const { return m_assets.items(); }

    /** Take ownership and append. */
    void appendAsset(PhotoAsset *pAsset) { m_assets.append(pAsset); }
    void appendAlbum(PhotoAlbum *pAlbum) { m_albums.append(pAlbum); }

private:
    // Declared in this order so that the albums are destroyed before the photos they list.
    RecordList<PhotoAsset> m_assets;
    RecordList<PhotoAlbum> m_albums;
};
