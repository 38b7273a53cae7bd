/*
 * Tests makeThumbnail, loadDisplayImage and makeFileItem on files written into a temporary folder.
 * A thumbnail is 100x100: the upright picture is scaled until it covers the square, then cropped
 * around the centre. When an "original_" file is unreadable, the "thumb_" file beside it supplies
 * the pixels, while the EXIF orientation still comes from the path given. The display image is
 * uprighted and scaled down to at most 250 wide. The fixture colours are compared at the quarter
 * points of each result.
 */
#include "CCommonUtils.h"
#include "ImagePreparation.h"
#include "MVFileItem.h"
#include "PhotoExif.h"
#include "TestImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

#include <memory>

using TestImages::isNear;

namespace
{
// These follow the quadrants fixture in the order TL, TR, BL, BR, which is the order
// quadrantColours returns.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// The colours at the middle of the thumbnail's four quadrants: TL, TR, BL, BR.
QList<QRgb> quadrantColours(const QImage &image)
{
    // Sampling at the quarter points keeps each probe well inside its quadrant, so the smoothing
    // at quadrant borders after scaling does not affect it.
    const int nW = image.width();
    const int nH = image.height();
    return {image.pixel(nW / 4, nH / 4), image.pixel(3 * nW / 4, nH / 4),
            image.pixel(nW / 4, 3 * nH / 4), image.pixel(3 * nW / 4, 3 * nH / 4)};
}
} // namespace

// Each slot writes its own files into the shared temporary folder; the names carry the row
// parameters so rows never overwrite each other.
class ImagePreparationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void thumbnailGeometry_data();
    void thumbnailGeometry();
    void upright_data();
    void upright();
    void thumbnailOfExtremePanorama();
    void thumbnailOfLargeJpeg_data();
    void thumbnailOfLargeJpeg();
    void siblingFile_data();
    void siblingFile();
    void orientationComesFromPathGiven();
    void displayImage_data();
    void displayImage();
    void displayImageOfMissingFile();
    void fileItem_data();
    void fileItem();
    void damagedFile_data();
    void damagedFile();

private:
    QString path(const QString &strName) const { return m_dir.filePath(strName); }
    QTemporaryDir m_dir;
};

void ImagePreparationTest::thumbnailGeometry_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QPoint>("cropOrigin");
    // 400x300 is scaled so its shorter side is 100: 400*100/300 = 133.3, giving 133, and the crop
    // starts at (133-100)/2 = 16.5, giving 17.
    QTest::newRow("landscape 400x300") << QSize(400, 300) << QSize(133, 100) << QPoint(17, 0);
    QTest::newRow("portrait 300x400") << QSize(300, 400) << QSize(100, 133) << QPoint(0, 17);
    // Only the width exceeds 100, yet the image is still scaled: 150*100/80 = 187.5 becomes 187,
    // and the crop starts at 44.
    QTest::newRow("only width beyond edge") << QSize(150, 80) << QSize(187, 100) << QPoint(44, 0);
    // A smaller image is not enlarged; it is centred with origin ((60-100)/2, (40-100)/2) = (-20,
    // -30), and QImage::copy fills the area outside it with zeros.
    QTest::newRow("smaller than edge") << QSize(60, 40) << QSize(60, 40) << QPoint(-20, -30);
}

void ImagePreparationTest::thumbnailGeometry()
{
    QFETCH(QSize, source);
    QFETCH(QSize, scaled);
    QFETCH(QPoint, cropOrigin);
    const QString strPath =
        path(QStringLiteral("geometry_%1x%2.png").arg(source.width()).arg(source.height()));
    QVERIFY(TestImages::noise(source.width(), source.height()).save(strPath));

    // makeThumbnail hands back a heap image or null; the unique_ptr owns it from here on.
    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strPath));
    QVERIFY(pThumbnail);
    QCOMPARE(pThumbnail->size(), QSize(100, 100));

    QImage reference(strPath);
    // An exact QCOMPARE follows, so the reference must be scaled with the same smooth
    // transformation the thumbnail uses.
    if (scaled != source)
        reference = reference.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(*pThumbnail, reference.copy(QRect(cropOrigin, QSize(100, 100))));
    if (cropOrigin.x() < 0) {
        // RGB_MASK drops the alpha byte, so the zero padding reads as black whatever the alpha.
        QCOMPARE(pThumbnail->pixel(0, 0) & RGB_MASK, 0u);
        // Source pixel (0,0) lands at (20,30) inside the padded thumbnail.
        QCOMPARE(pThumbnail->pixel(-cropOrigin.x(), -cropOrigin.y()), QImage(strPath).pixel(0, 0));
    }
}

void ImagePreparationTest::upright_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("compared");
    QTest::addColumn<QSize>("preview");
    // Each file holds the same scene as a camera stores it for its tag; every orientation,
    // the mirrored ones included, must show the scene.
    const QSize sizeScene(250, 167);
    // sizeScene is 1536x1024 scaled to 250 wide: 1024*250/1536 = 166.7, giving 167.
    QTest::newRow("no EXIF") << -1 << true << sizeScene;
    QTest::newRow("invalid value 0") << 0 << true << sizeScene;
    QTest::newRow("1: upright") << 1 << true << sizeScene;
    QTest::newRow("2: mirrored") << 2 << true << sizeScene;
    QTest::newRow("3: turned 180") << 3 << true << sizeScene;
    QTest::newRow("4: flipped") << 4 << true << sizeScene;
    QTest::newRow("5: transposed") << 5 << true << sizeScene;
    QTest::newRow("6: turned 90 clockwise") << 6 << true << sizeScene;
    QTest::newRow("7: transversed") << 7 << true << sizeScene;
    QTest::newRow("8: turned 270 clockwise") << 8 << true << sizeScene;
}

void ImagePreparationTest::upright()
{
    QFETCH(int, tag);
    QFETCH(bool, compared);
    QFETCH(QSize, preview);
    // Large enough for the thumbnail's reduced decode, as a camera's photo would be.
    const QImage scene = TestImages::quadrants(1536, 1024);
    const QString strReference = path(QStringLiteral("upright_reference.jpg"));
    const QString strPath = path(QStringLiteral("upright_%1.jpg").arg(tag));
    // The reference is saved upright with tag 1, the scene both outputs are measured against.
    QVERIFY(TestImages::saveJpeg(strReference, scene, 1));
    // storedForOrientation lays the scene out as a camera would store it for the tag, so only
    // correct EXIF handling restores it.
    QVERIFY(TestImages::writeBytes(
        strPath, TestImages::jpeg(TestImages::storedForOrientation(scene, tag), tag)));
    // The fixture is what its tag claims: Qt's own EXIF handling turns it into the scene.
    QImageReader reader(strPath);
    reader.setAutoTransform(true);
    QVERIFY(TestImages::meanDifference(reader.read(), scene) < 3.0);

    // Both thumbnails take the same route through makeThumbnail, so comparing them isolates the
    // orientation handling.
    const std::unique_ptr<QImage> pReference(makeThumbnail(strReference));
    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strPath));
    QVERIFY(pReference && pThumbnail);
    QCOMPARE(pThumbnail->size(), QSize(100, 100));
    QImage referencePreview;
    QImage image;
    QVERIFY(loadDisplayImage(referencePreview, strReference));
    QVERIFY(loadDisplayImage(image, strPath));
    // The display image must never exceed 250 in width, whatever the tag.
    QVERIFY(image.width() <= 250);
    if (preview.isValid())
        QCOMPARE(image.size(), preview);
    if (!compared)
        return;

    const QList<QRgb> listScene{kRed, kGreen, kBlue, kWhite};
    // The thumbnail and the display image must both show the scene upright.
    for (const QImage *pImage : {pThumbnail.get(), &image}) {
        const QList<QRgb> listFound = quadrantColours(*pImage);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(isNear(listFound.at(i), listScene.at(i)), qPrintable(QString::number(i)));
    }
    // A mean difference below 6 allows for JPEG loss, yet still catches a mirror or rotation the
    // quadrant probes might miss.
    QVERIFY2(TestImages::meanDifference(*pReference, *pThumbnail) < 6.0,
             qPrintable(QString::number(TestImages::meanDifference(*pReference, *pThumbnail))));
    QVERIFY2(TestImages::meanDifference(referencePreview, image) < 6.0,
             qPrintable(QString::number(TestImages::meanDifference(referencePreview, image))));
}

void ImagePreparationTest::thumbnailOfExtremePanorama()
{
    // Green in the middle, red towards both ends: the thumbnail keeps the middle.
    QImage image(40000, 4, QImage::Format_RGB32);
    image.fill(kRed);
    for (int y = 0; y < 4; ++y) {
        for (int x = 19900; x < 20100; ++x)
            image.setPixel(x, y, kGreen);
    }
    const QString strPath = path(QStringLiteral("panorama.png"));
    QVERIFY(image.save(strPath));

    // An extreme aspect ratio must still give a 100x100 thumbnail.
    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strPath));
    QVERIFY(pThumbnail);
    QCOMPARE(pThumbnail->size(), QSize(100, 100));
    for (const QRgb rgb : quadrantColours(*pThumbnail))
        QVERIFY(isNear(rgb, kGreen));
}

void ImagePreparationTest::thumbnailOfLargeJpeg_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("orientation");
    QTest::newRow("3200x2400") << QSize(3200, 2400) << 0;
    QTest::newRow("odd sides") << QSize(3205, 2401) << 0;
    QTest::newRow("turned upright") << QSize(3200, 2400) << 6;
}

void ImagePreparationTest::thumbnailOfLargeJpeg()
{
    QFETCH(QSize, source);
    QFETCH(int, orientation);
    const QString strPath = path(QStringLiteral("large_%1x%2_%3.jpg")
                                     .arg(source.width())
                                     .arg(source.height())
                                     .arg(orientation));
    QImage picture(source, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The gradient under two solid blocks gives the picture structure everywhere, so a crop that
    // is shifted or scaled wrongly raises the mean difference.
    painter.fillRect(picture.rect(), QLinearGradient(0, 0, source.width(), source.height()));
    painter.fillRect(QRect(QPoint(0, 0), source / 2), Qt::red);
    painter.fillRect(QRect(QPoint(source.width() / 2, source.height() / 2), source / 3), Qt::blue);
    painter.end();
    QVERIFY(TestImages::saveJpeg(strPath, picture, orientation));

    // The reference: the whole picture decoded, turned, scaled and cropped in full.
    QImage full(strPath);
    // Orientation 6 stands for a 90-degree turn, which the reference applies by hand.
    if (orientation == 6)
        full = full.transformed(QTransform().rotate(90));
    // KeepAspectRatioByExpanding makes the shorter side 100: 3200x2400 becomes 133x100.
    const QSize sizeScaled = full.size().scaled(100, 100, Qt::KeepAspectRatioByExpanding);
    full = full.scaled(sizeScaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRect rectCrop(0, 0, 100, 100);
    // Centring the 100x100 rect reproduces the centre crop expected of makeThumbnail.
    rectCrop.moveCenter(full.rect().center());

    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strPath));
    QVERIFY(pThumbnail);
    QCOMPARE(pThumbnail->size(), QSize(100, 100));
    const double dDifference = TestImages::meanDifference(*pThumbnail, full.copy(rectCrop));
    // The small tolerance lets the thumbnail differ slightly from this full-resolution reference;
    // any larger gap fails the test.
    QVERIFY2(dDifference < 3.0, qPrintable(QString::number(dDifference)));
}

void ImagePreparationTest::siblingFile_data()
{
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<QString>("readable");
    QTest::addColumn<bool>("found");
    // The "original_" prefix is swapped for "thumb_" to find the sibling file.
    QTest::newRow("original with its thumb") << "original_1.jpg"
                                             << "thumb_1.jpg" << true;
    // The sibling is used even when the original file does not exist at all.
    QTest::newRow("original file missing") << "original_2.jpg"
                                           << "thumb_2.jpg" << true;
    // Only the leading prefix is swapped, once.
    QTest::newRow("prefix swapped once") << "original_original_3.jpg"
                                         << "thumb_original_3.jpg" << true;
    // The prefix match is case-sensitive, so "Original_" finds no sibling.
    QTest::newRow("prefix in capitals") << "Original_4.jpg"
                                        << "thumb_4.jpg" << false;
    QTest::newRow("no prefix") << "photo_5.jpg"
                               << "thumb_photo_5.jpg" << false;
}

void ImagePreparationTest::siblingFile()
{
    QFETCH(QString, unreadable);
    QFETCH(QString, readable);
    QFETCH(bool, found);
    // The original_2 row leaves its original unwritten, to test a missing file.
    if (!unreadable.startsWith(QLatin1String("original_2")))
        QVERIFY(TestImages::writeBytes(path(unreadable), "not an image at all"));
    QVERIFY(TestImages::noise(300, 200).save(path(readable), "JPEG"));

    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(path(unreadable)));
    QCOMPARE(bool(pThumbnail), found);
    if (found) {
        const std::unique_ptr<QImage> pDirect(makeThumbnail(path(readable)));
        // The fallback thumbnail must equal one made directly from the sibling.
        QCOMPARE(*pThumbnail, *pDirect);
    }
}

void ImagePreparationTest::orientationComesFromPathGiven()
{
    // The original declares an absurd size, so its pixels are refused while its EXIF
    // orientation (90 clockwise) can still be read; the thumb carries no EXIF.
    const QString strOriginal = path(QStringLiteral("original_exif.jpg"));
    const QString strThumb = path(QStringLiteral("thumb_exif.jpg"));
    QVERIFY(TestImages::saveJpeg(strOriginal, TestImages::quadrants(400, 300), 6));
    QVERIFY(TestImages::patchJpegSize(strOriginal, 20000, 20000));
    QVERIFY(TestImages::saveJpeg(strThumb, TestImages::quadrants(400, 300)));
    // This confirms the original's pixels are refused, so the thumbnail's pixels can only come
    // from the sibling.
    QVERIFY(CCommonUtils::safeloadImage(strOriginal).isNull());

    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strOriginal));
    QVERIFY(pThumbnail);
    const QList<QRgb> listFound = quadrantColours(*pThumbnail);
    // Turning the quadrants 90 degrees clockwise moves the old BL (blue) to TL, TL (red) to TR, BR
    // (white) to BL and TR (green) to BR, proving the original's EXIF was applied.
    const QList<QRgb> listRotated{kBlue, kRed, kWhite, kGreen};
    for (int i = 0; i < 4; ++i)
        QVERIFY(isNear(listFound.at(i), listRotated.at(i)));
}

void ImagePreparationTest::displayImage_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("preview");
    // Wide images scale to 250 wide keeping aspect: 1000x500 becomes 250x125.
    QTest::newRow("wide 1000x500") << QSize(1000, 500) << 0 << QSize(250, 125);
    // A narrow image is not enlarged, and height is not limited: 200x900 stays as it is.
    QTest::newRow("tall 200x900") << QSize(200, 900) << 0 << QSize(200, 900);
    QTest::newRow("exactly 250 wide") << QSize(250, 100) << 0 << QSize(250, 100);
    // The image is uprighted before scaling: 1000x500 becomes 500x1000 and then 250x500.
    QTest::newRow("turned upright first") << QSize(1000, 500) << 6 << QSize(250, 500);
    // Once uprighted, 200x900 is narrower than 250 and is kept at full size.
    QTest::newRow("narrow once upright") << QSize(900, 200) << 8 << QSize(200, 900);
}

void ImagePreparationTest::displayImage()
{
    QFETCH(QSize, source);
    QFETCH(int, orientation);
    QFETCH(QSize, preview);
    const QString strPath = path(QStringLiteral("display_%1x%2_%3.jpg")
                                     .arg(source.width())
                                     .arg(source.height())
                                     .arg(orientation));
    QVERIFY(TestImages::saveJpeg(strPath, TestImages::quadrants(source.width(), source.height()),
                                 orientation));
    QImage image;
    QVERIFY(loadDisplayImage(image, strPath));
    QCOMPARE(image.size(), preview);
}

void ImagePreparationTest::displayImageOfMissingFile()
{
    // The image starts non-null, so the test shows that a failed load leaves it null.
    QImage image(10, 10, QImage::Format_RGB32);
    QVERIFY(!loadDisplayImage(image, path(QStringLiteral("absent.jpg"))));
    QVERIFY(image.isNull());
    // An empty path must fail too.
    QVERIFY(!loadDisplayImage(image, QString()));
}

void ImagePreparationTest::fileItem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<bool>("withThumbnail");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("named after the file") << "a.png" << true << "" << true << "a.png" << 1;
    // A non-empty display name supplies both the item's name and its type, whatever the file's own
    // suffix.
    QTest::newRow("display name decides") << "a.png" << true << "b.mp3" << false << "b.mp3" << 3;
    // A missing file still yields an item, with size 0.
    QTest::newRow("missing file") << "gone.pdf" << false << "" << false << "gone.pdf" << 4;
}

void ImagePreparationTest::fileItem()
{
    QFETCH(QString, file);
    QFETCH(bool, exists);
    QFETCH(QString, displayName);
    QFETCH(bool, withThumbnail);
    QFETCH(QString, name);
    QFETCH(int, type);
    const QString strPath = path(file);
    if (exists)
        QVERIFY(TestImages::noise(30, 20).save(strPath));
    QImage *pThumbnail = withThumbnail ? new QImage(TestImages::noise(100, 100)) : nullptr;

    const std::unique_ptr<MVFileItem> pItem(makeFileItem(strPath, displayName, pThumbnail));
    QVERIFY(pItem);
    QCOMPARE(pItem->value(0), name);
    QCOMPARE(pItem->fileType(), type);
    QCOMPARE(pItem->filePath(), strPath);
    // The item's size is the file's byte count on disk, or 0 when there is no file.
    QCOMPARE(pItem->size(), quint64(exists ? QFileInfo(strPath).size() : 0));
    QVERIFY(!exists || pItem->size() > 0);
    // Even without a thumbnail, the item counts as having its thumbnail loaded, so nothing tries
    // to load it later.
    QVERIFY(pItem->isThumbnailLoaded());
    QCOMPARE(pItem->hasThumbnail(), withThumbnail);
    if (withThumbnail)
        QCOMPARE(pItem->thumbnailSize(), QSize(100, 100));
}

void ImagePreparationTest::damagedFile_data()
{
    QTest::addColumn<TestImages::DamagedFile>("file");
    const QList<TestImages::DamagedFile> listFiles = TestImages::damagedFiles();
    // A failing check here keeps an empty fixture list from turning the test into a silent pass.
    QVERIFY(!listFiles.isEmpty());
    for (const TestImages::DamagedFile &file : listFiles)
        QTest::newRow(qPrintable(file.strName)) << file;
}

void ImagePreparationTest::damagedFile()
{
    QFETCH(TestImages::DamagedFile, file);
    const QString strPath = path(file.strFileName);
    QVERIFY(TestImages::writeBytes(strPath, file.bytes));
    // A valid sizeDecoded marks a damaged file that still decodes; an invalid one must be refused
    // by both functions.
    const bool bDecodes = file.sizeDecoded.isValid();

    const std::unique_ptr<QImage> pThumbnail(makeThumbnail(strPath));
    QCOMPARE(bool(pThumbnail), bDecodes);
    if (pThumbnail)
        QCOMPARE(pThumbnail->size(), QSize(100, 100));
    // The preview starts non-null, so a refusal must actively clear it.
    QImage preview(10, 10, QImage::Format_RGB32);
    QCOMPARE(loadDisplayImage(preview, strPath), bDecodes);
    QCOMPARE(preview.isNull(), !bDecodes);
    // This holds both for a refused file, whose null preview has width 0, and for one that
    // decoded.
    QVERIFY(preview.width() <= 250);
}

// QTEST_MAIN supplies main(), and the .moc include is needed for the Q_OBJECT class declared here.
QTEST_MAIN(ImagePreparationTest)
#include "tst_imagepreparation.moc"
