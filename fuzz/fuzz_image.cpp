// Image files come from the account as they are: the loader must decode or refuse any bytes,
// keep to its pixel limit, and agree with the EXIF reader about what is an image.
#include "FuzzSupport.h"

#include "CCommonUtils.h"
#include "PhotoExif.h"

#include <QTemporaryFile>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    // The loader reads a path, so every input is written to one scratch file.
    static QTemporaryFile s_file;
    if (!s_file.isOpen() && !s_file.open())
        std::abort();
    s_file.resize(0);
    s_file.seek(0);
    if (s_file.write(reinterpret_cast<const char *>(pData), qint64(nSize)) != qint64(nSize) ||
        !s_file.flush())
        std::abort();
    const QString strPath = s_file.fileName();

    // Odd lengths decode in full, even ones let a JPEG decode at a reduced scale; a control
    // byte in front would spoil every seed.
    const int nMinSide = (nSize % 2) ? 0 : 8;
    QSize fullSize;
    const QImage image = CCommonUtils::safeloadImage(strPath, nMinSide, &fullSize);
    if (!image.isNull()) {
        FUZZ_CHECK(qint64(image.width()) * image.height() <= CCommonUtils::kMaxImagePixels);
        FUZZ_CHECK(fullSize.isValid());
        FUZZ_CHECK(image.width() <= fullSize.width() && image.height() <= fullSize.height());
    }

    PhotoExif exif;
    const bool bReadable = exif.loadFromFile(strPath);
    FUZZ_CHECK(bReadable || image.isNull());
    FUZZ_CHECK(exif.orientation() >= 1 && exif.orientation() <= 8);
    const int nAngle = exif.getRotateAngle();
    FUZZ_CHECK(nAngle == 0 || nAngle == 90 || nAngle == 180 || nAngle == 270);
    // The EXIF date reader walks offsets the file gives; a date it finds is a real one.
    const QDateTime taken = PhotoExif::dateTaken(strPath);
    FUZZ_CHECK(!taken.isValid() || (taken.date().year() >= 0 && taken.date().year() <= 9999));
    // So does the EXIF thumbnail reader; what it returns is a JPEG from inside the file.
    const QByteArray byteThumb = PhotoExif::thumbnail(strPath);
    FUZZ_CHECK(byteThumb.isEmpty() ||
               (byteThumb.startsWith("\xff\xd8") && byteThumb.size() < int(nSize)));
    return 0;
}
