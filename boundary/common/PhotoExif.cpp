#include "PhotoExif.h"

#include <QImageIOHandler>
#include <QImageReader>

PhotoExif::PhotoExif() = default;
PhotoExif::~PhotoExif() = default;

bool PhotoExif::loadFromFile(const QString &strPath)
{
    m_nOrientation = 1;
    if (strPath.isEmpty())
        return false;
    QImageReader reader(strPath);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    // Qt's image plugins parse the EXIF block (JPEG, and PNG/HEIF where the plugin
    // supports it) and expose the orientation as a transformation.
    switch (int(reader.transformation())) {
    case QImageIOHandler::TransformationMirror:
        m_nOrientation = 2;
        break;
    case QImageIOHandler::TransformationRotate180:
        m_nOrientation = 3;
        break;
    case QImageIOHandler::TransformationFlip:
        m_nOrientation = 4;
        break;
    case QImageIOHandler::TransformationFlipAndRotate90:
        m_nOrientation = 5;
        break;
    case QImageIOHandler::TransformationRotate90:
        m_nOrientation = 6;
        break;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        m_nOrientation = 7;
        break;
    case QImageIOHandler::TransformationRotate270:
        m_nOrientation = 8;
        break;
    default:
        m_nOrientation = 1;
        break;
    }
    return true;
}

int PhotoExif::getRotateAngle() const
{
    switch (m_nOrientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}
