#include "ImagePreparation.h"

#include "CCommonUtils.h"
#include "UprightRotation.h"

namespace
{
const int kDisplayWidth = 250;
}

bool loadDisplayImage(QImage &image, const QString &strPath)
{
    image = CCommonUtils::safeloadImage(strPath);
    if (image.isNull())
        return false;
    rotateUpright(image, strPath);
    if (image.width() > kDisplayWidth)
        image = image.scaledToWidth(kDisplayWidth, Qt::SmoothTransformation);
    return true;
}
