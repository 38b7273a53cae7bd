#include "PhotoService.h"

PhotoService::PhotoService() = default;

PhotoService::~PhotoService()
{
    qDeleteAll(m_listAlbums);
    qDeleteAll(m_listAssets);
}

void PhotoService::appendAsset(PhotoAsset *pAsset)
{
    if (pAsset)
        m_listAssets.append(pAsset);
}

void PhotoService::appendAlbum(PhotoAlbum *pAlbum)
{
    if (pAlbum)
        m_listAlbums.append(pAlbum);
}
