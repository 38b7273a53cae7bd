#include "UprightRotation.h"

#include "PhotoExif.h"

#include <QImage>
#include <QString>
#include <QTransform>

namespace
{
// What makes each EXIF orientation (1 to 8) upright: a clockwise turn, then a mirror
// across the vertical axis. Mirrored pictures (2, 4, 5, 7) come from front cameras and
// scanners; turning them alone would leave them mirrored.
struct UprightStep {
    int nAngle;
    bool bMirror;
};
constexpr UprightStep kSteps[] = {{0, false}, {0, false},  {0, true},   {180, false}, {180, true},
                                  {90, true}, {90, false}, {270, true}, {270, false}};
} // namespace

int rotateUpright(QImage &image, const QString &strPath)
{
    PhotoExif exif;
    if (!exif.loadFromFile(strPath))
        return 0;
    return rotateUpright(image, exif.orientation());
}

int rotateUpright(QImage &image, int nOrientation)
{
    if (nOrientation < 1 || nOrientation > 8)
        return 0;
    const UprightStep step = kSteps[nOrientation];
    QImage upright = image;
    if (step.nAngle != 0) {
        // QTransform rather than QMatrix: the same rotation, without Qt 5.15's deprecation.
        QTransform transform;
        transform.rotate(double(step.nAngle));
        upright = upright.transformed(transform, Qt::SmoothTransformation);
    }
    if (step.bMirror)
        upright = upright.mirrored(true, false);
    if (upright.isNull())
        return 0;
    image = upright;
    return step.nAngle;
}

int orientationFor(int nClockwise, bool bMirror)
{
    // Rounded to the nearest quarter turn, in 0..3, whatever the sign.
    const int nQuarter = (((nClockwise + (nClockwise >= 0 ? 45 : -45)) / 90) % 4 + 4) % 4;
    for (int nOrientation = 1; nOrientation <= 8; ++nOrientation) {
        if (kSteps[nOrientation].nAngle == nQuarter * 90 && kSteps[nOrientation].bMirror == bMirror)
            return nOrientation;
    }
    return 1;
}
