#pragma once

#include "PhotoRecords.h"
#include "cloud_export.h"

#include <QList>

/** The photos and albums fetched from the account. Owns both; albums borrow the photos. */
class CLOUD_EXPORT PhotoService
{
public:
    PhotoService();
    ~PhotoService();

    /** The albums, borrowed, in the account's order ("All Photos" first where present). */
    QList<PhotoAlbum *> albums() const { return m_listAlbums; }
    /** Every photo once, borrowed. */
    QList<PhotoAsset *> assets() const { return m_listAssets; }

    /** Take ownership and append. */
    void appendAsset(PhotoAsset *pAsset);
    void appendAlbum(PhotoAlbum *pAlbum);

private:
    PhotoService(const PhotoService &) = delete;
    PhotoService &operator=(const PhotoService &) = delete;

    QList<PhotoAsset *> m_listAssets;
    QList<PhotoAlbum *> m_listAlbums;
};
