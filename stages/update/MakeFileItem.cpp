#include "ImagePreparation.h"

#include "FileFilterConfiguration.h"
#include "ItemColumns.h"
#include "MVFileItem.h"

#include <QFileInfo>

MVFileItem *makeFileItem(const QString &strPath, const QString &strName, QImage *pThumbnail)
{
    const QFileInfo info(strPath);
    const QString strItemName = strName.isEmpty() ? info.fileName() : strName;
    MVFileItem *pItem =
        MVFileItem::createItem(FileFilterConfiguration::instance()->getFileType(strItemName));
    pItem->setThumbnail(pThumbnail);
    pItem->setThumbnailLoaded(true);
    pItem->setFilePath(strPath);
    pItem->setSize(quint64(info.exists() ? info.size() : 0));
    pItem->setValue(strItemName, ItemColumns::File::Name);
    return pItem;
}
