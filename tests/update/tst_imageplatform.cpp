/*
 * Tests the image helpers against files written into a temporary folder. safeloadImage must find a
 * file's format from its bytes rather than its suffix. It must also decode a JPEG at a reduced
 * scale, refuse damaged or oversized files, and report the declared size through its
 * out-parameter. PhotoExif must read orientation and capture time, and FileFilterConfiguration
 * must classify names. initTestCase writes the shared fixtures once, bomb.jpg included, and each
 * _data slot feeds rows to its paired slot through QFETCH.
 */
#include "CCommonUtils.h"
#include "FileFilterConfiguration.h"
#include "PhotoExif.h"
#include "TestImages.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using TestImages::ExifTags;
using TestImages::jpegWithExif;

// Every slot shares one temporary folder, so the fixtures from initTestCase stay readable until
// the whole run ends.
class ImagePlatformTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void safeload_data();
    void safeload();
    void damagedFile_data();
    void damagedFile();
    void reducedDecode_data();
    void reducedDecode();
    void orientation_data();
    void orientation();
    void fileType_data();
    void fileType();
    void dateTaken_data();
    void dateTaken();

private:
    // Each fixture, and each missing-file row, resolves inside the temporary folder so no test
    // reads or writes the working directory.
    QString path(const QString &strName) const { return m_dir.filePath(strName); }
    QTemporaryDir m_dir;
};

void ImagePlatformTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QImage image = TestImages::quadrants(64, 48);
    // These three files hold bytes whose format disagrees with their suffix, or that have no
    // suffix, so only content sniffing can decode them.
    QVERIFY(image.save(path(QStringLiteral("png_named.jpg")), "PNG"));
    QVERIFY(image.save(path(QStringLiteral("jpeg_named.png")), "JPEG"));
    QVERIFY(image.save(path(QStringLiteral("no_suffix")), "PNG"));
    QVERIFY(TestImages::writeBytes(path(QStringLiteral("gif_named.png")), TestImages::gif(image)));
    QVERIFY(TestImages::saveJpeg(path(QStringLiteral("bomb.jpg")), image));
    // The header now declares 30000x30000 while the pixel data stays small; reducedDecode expects
    // this file to be refused at every minSide, with no size reported.
    QVERIFY(TestImages::patchJpegSize(path(QStringLiteral("bomb.jpg")), 30000, 30000));
}

void ImagePlatformTest::safeload_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG named .jpg") << "png_named.jpg" << QSize(64, 48);
    QTest::newRow("JPEG named .png") << "jpeg_named.png" << QSize(64, 48);
    QTest::newRow("no suffix") << "no_suffix" << QSize(64, 48);
    QTest::newRow("GIF named .png") << "gif_named.png" << QSize(64, 48);
    // An invalid QSize marks a row whose load must fail.
    QTest::newRow("missing file") << "absent.png" << QSize();
}

void ImagePlatformTest::safeload()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QImage image = CCommonUtils::safeloadImage(path(file));
    // One comparison covers both kinds of row: a null image exactly when no size is expected.
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid()) {
        QCOMPARE(image.size(), size);
        // The allowance of 8 absorbs JPEG loss in the rows that hold JPEG data.
        QVERIFY(TestImages::meanDifference(image, TestImages::quadrants(64, 48)) < 8.0);
    }
}

void ImagePlatformTest::damagedFile_data()
{
    QTest::addColumn<TestImages::DamagedFile>("file");
    const QList<TestImages::DamagedFile> listFiles = TestImages::damagedFiles();
    // A failing check here keeps an empty fixture list from turning the test into a silent pass.
    QVERIFY(!listFiles.isEmpty());
    for (const TestImages::DamagedFile &file : listFiles)
        QTest::newRow(qPrintable(file.strName)) << file;
}

void ImagePlatformTest::damagedFile()
{
    QFETCH(TestImages::DamagedFile, file);
    const QString strPath = path(file.strFileName);
    QVERIFY(TestImages::writeBytes(strPath, file.bytes));

    const QImage image = CCommonUtils::safeloadImage(strPath);
    // An invalid sizeDecoded in the fixture means the loader must refuse the file outright.
    QCOMPARE(image.isNull(), !file.sizeDecoded.isValid());
    if (!image.isNull())
        QCOMPARE(image.size(), file.sizeDecoded);
    // For files damaged only towards their end, the quarter point lies in the top-left quadrant,
    // which must still decode as red.
    if (file.bTopIntact)
        QVERIFY(TestImages::isNear(image.pixel(image.width() / 4, image.height() / 4),
                                   qRgb(255, 0, 0)));
    // The reduced decode refuses the same files and reports the size the file declares.
    QSize sizeFull;
    const QImage reduced = CCommonUtils::safeloadImage(strPath, 300, &sizeFull);
    QCOMPARE(reduced.isNull(), image.isNull());
    // sizeFull is the declared size when the file is accepted and invalid when it is refused,
    // matching the plain load.
    QCOMPARE(sizeFull, image.isNull() ? QSize() : file.sizeDecoded);
    if (file.bTopIntact)
        QVERIFY(TestImages::isNear(reduced.pixel(reduced.width() / 4, reduced.height() / 4),
                                   qRgb(255, 0, 0)));

    PhotoExif exif;
    // A damaged file may still carry readable EXIF; whichever way the read goes, orientation stays
    // in 1..8 and the angle in the four right angles, with 1 and 0 after a failure.
    if (exif.loadFromFile(strPath)) {
        QVERIFY(exif.orientation() >= 1 && exif.orientation() <= 8);
        QVERIFY(QList<int>({0, 90, 180, 270}).contains(exif.getRotateAngle()));
    } else {
        QCOMPARE(exif.orientation(), 1);
        QCOMPARE(exif.getRotateAngle(), 0);
    }
}

void ImagePlatformTest::reducedDecode_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("minSide");
    QTest::addColumn<QSize>("decoded");
    // The decoder takes the smallest JPEG scale whose shorter side still reaches minSide: 1600/8 =
    // 200 meets 200, giving 300x200.
    QTest::newRow("jpeg to an eighth") << "JPEG" << QSize(2400, 1600) << 200 << QSize(300, 200);
    // With minSide 300, an eighth (200) is too small, so a quarter is used: 1600/4 = 400, giving
    // 600x400.
    QTest::newRow("jpeg to a quarter") << "JPEG" << QSize(2400, 1600) << 300 << QSize(600, 400);
    // Odd sides round up: 2401/4 = 600.25 becomes 601 and 1603/4 = 400.75 becomes 401.
    QTest::newRow("jpeg rounds up") << "JPEG" << QSize(2401, 1603) << 300 << QSize(601, 401);
    // Halving 400 would give 200 < 300, so the image stays whole.
    QTest::newRow("jpeg too small") << "JPEG" << QSize(500, 400) << 300 << QSize(500, 400);
    // A minSide of 0 asks for the full image.
    QTest::newRow("jpeg in full") << "JPEG" << QSize(2400, 1600) << 0 << QSize(2400, 1600);
    // Only JPEG decodes at a reduced scale; a PNG is always read whole whatever minSide says.
    QTest::newRow("png always in full") << "PNG" << QSize(2400, 1600) << 200 << QSize(2400, 1600);
    // A whole decode would take more than the budget: a JPEG is reduced until it fits.
    QTest::newRow("jpeg over the decode budget")
        << "JPEG" << QSize(8200, 8200) << 0 << QSize(4100, 4100);
}

void ImagePlatformTest::reducedDecode()
{
    QFETCH(QString, format);
    QFETCH(QSize, source);
    QFETCH(int, minSide);
    QFETCH(QSize, decoded);
    // The data tag keeps one file per row, and the .img suffix leaves the format to content
    // detection.
    const QString strPath = path(QStringLiteral("reduced_%1.img").arg(QTest::currentDataTag()));
    QVERIFY(
        TestImages::quadrants(source.width(), source.height()).save(strPath, qPrintable(format)));
    QSize sizeFull;
    const QImage image = CCommonUtils::safeloadImage(strPath, minSide, &sizeFull);
    QCOMPARE(image.size(), decoded);
    // sizeFull always reports the source dimensions, even when the decode is reduced.
    QCOMPARE(sizeFull, source);
    // The quarter points sit in the red top-left and white bottom-right quadrants of the fixture,
    // so a scaled or misplaced decode shows up here.
    QVERIFY(TestImages::isNear(image.pixel(decoded.width() / 4, decoded.height() / 4),
                               qRgb(255, 0, 0)));
    QVERIFY(TestImages::isNear(image.pixel(3 * decoded.width() / 4, 3 * decoded.height() / 4),
                               qRgb(255, 255, 255)));

    // Reusing sizeFull from the successful call proves the refusal overwrites it instead of
    // leaving the earlier size behind.
    QVERIFY(
        CCommonUtils::safeloadImage(path(QStringLiteral("bomb.jpg")), minSide, &sizeFull).isNull());
    QVERIFY(!sizeFull.isValid());
}

void ImagePlatformTest::orientation_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("angle");
    // A stored value of -1 writes no EXIF at all; it reads as orientation 1.
    QTest::newRow("no EXIF") << -1 << 1 << 0;
    // Values outside 1..8, such as 0 and 9, fall back to 1.
    QTest::newRow("invalid value 0") << 0 << 1 << 0;
    QTest::newRow("upright") << 1 << 1 << 0;
    QTest::newRow("mirrored") << 2 << 2 << 0;
    // Only 3, 6 and 8 map to a rotation; the mirrored tags 2, 4, 5 and 7 report angle 0.
    QTest::newRow("upside down") << 3 << 3 << 180;
    QTest::newRow("flipped") << 4 << 4 << 0;
    QTest::newRow("transposed") << 5 << 5 << 0;
    QTest::newRow("turned left") << 6 << 6 << 90;
    QTest::newRow("transversed") << 7 << 7 << 0;
    QTest::newRow("turned right") << 8 << 8 << 270;
    QTest::newRow("out of range") << 9 << 1 << 0;
}

void ImagePlatformTest::orientation()
{
    QFETCH(int, stored);
    QFETCH(int, orientation);
    QFETCH(int, angle);
    // The stored value is part of the file name, so each row reads its own file.
    const QString strPath = path(QStringLiteral("orientation_%1.jpg").arg(stored));
    QVERIFY(TestImages::writeBytes(strPath, TestImages::jpeg(TestImages::noise(40, 30), stored)));
    PhotoExif exif;
    QVERIFY(exif.loadFromFile(strPath));
    QCOMPARE(exif.orientation(), orientation);
    QCOMPARE(exif.getRotateAngle(), angle);

    // A failed read forgets what the reader held before.
    QVERIFY(!exif.loadFromFile(path(QStringLiteral("absent.jpg"))));
    // This checks that the reader holds no state left over from the previous successful load.
    QCOMPARE(exif.getRotateAngle(), 0);
}

void ImagePlatformTest::fileType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    // Upper-case suffixes (JPG, MOV) must classify the same as lower-case ones.
    QTest::newRow("jpeg") << "IMG_0001.JPG" << int(FileFilterConfiguration::Image);
    QTest::newRow("heic") << "IMG_0002.heic" << int(FileFilterConfiguration::Image);
    QTest::newRow("png") << "a.png" << int(FileFilterConfiguration::Image);
    QTest::newRow("quicktime") << "IMG_0003.MOV" << int(FileFilterConfiguration::Video);
    QTest::newRow("mp4") << "clip.mp4" << int(FileFilterConfiguration::Video);
    QTest::newRow("mp3") << "song.mp3" << int(FileFilterConfiguration::Audio);
    QTest::newRow("m4a") << "memo.m4a" << int(FileFilterConfiguration::Audio);
    QTest::newRow("pdf") << "scan.pdf" << int(FileFilterConfiguration::Document);
    QTest::newRow("text") << "notes.txt" << int(FileFilterConfiguration::Document);
    QTest::newRow("word") << "letter.docx" << int(FileFilterConfiguration::Document);
    QTest::newRow("zip") << "bundle.zip" << int(FileFilterConfiguration::Archive);
    // A compound suffix still counts as an archive.
    QTest::newRow("tar.gz") << "bundle.tar.gz" << int(FileFilterConfiguration::Archive);
    QTest::newRow("unknown suffix") << "data.qqqzz" << int(FileFilterConfiguration::Other);
    // A name without a suffix is Other, unless the whole name is known, as README is.
    QTest::newRow("no suffix") << "IMG_0004" << int(FileFilterConfiguration::Other);
    QTest::newRow("readme") << "README" << int(FileFilterConfiguration::Document);
    QTest::newRow("spreadsheet") << "sums.xlsx" << int(FileFilterConfiguration::Document);
    QTest::newRow("keynote") << "talk.key" << int(FileFilterConfiguration::Document);
    // An empty name must not fail; it classifies as Other.
    QTest::newRow("empty") << "" << int(FileFilterConfiguration::Other);
}

void ImagePlatformTest::fileType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    // getFileType returns an int, so the enum values in the table are cast to int to compare.
    QCOMPARE(FileFilterConfiguration::instance()->getFileType(name), type);
}

void ImagePlatformTest::dateTaken_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QDateTime>("expected");
    // EXIF stores dates as "YYYY:MM:DD HH:MM:SS", with colons in the date part.
    const QByteArray byteTaken("2021:07:14 09:30:05");
    const QDateTime taken(QDate(2021, 7, 14), QTime(9, 30, 5));
    // The "+02:00" offset tag must yield a QDateTime carrying a fixed offset of two hours.
    QDateTime takenInParis(QDate(2021, 7, 14), QTime(9, 30, 5), Qt::OffsetFromUTC, 2 * 3600);
    QTest::newRow("original time, little endian")
        << jpegWithExif({}, {{0x9003, byteTaken}}, false) << taken;
    // The same tag in a big-endian TIFF header must read the same.
    QTest::newRow("original time, big endian")
        << jpegWithExif({}, {{0x9003, byteTaken}}, true) << taken;
    QTest::newRow("original time with its offset")
        << jpegWithExif({}, {{0x9003, byteTaken}, {0x9011, "+02:00"}}, false) << takenInParis;
    // Priority runs from original (0x9003) to digitised (0x9004) to the IFD0 file time (0x0132);
    // here all three are present and the original wins.
    QTest::newRow("original wins over digitised and file time")
        << jpegWithExif({{0x0132, "2023:01:01 00:00:00"}},
                        {{0x9004, "2022:01:01 00:00:00"}, {0x9003, byteTaken}}, false)
        << taken;
    QTest::newRow("digitised when no original")
        << jpegWithExif({}, {{0x9004, byteTaken}}, true) << taken;
    QTest::newRow("file time of IFD0 last")
        << jpegWithExif({{0x0132, byteTaken}}, {}, false) << taken;
    // A placeholder of blanks and separators must read as no date, not as a zero date.
    QTest::newRow("blank date, as cameras without a clock write it")
        << jpegWithExif({}, {{0x9003, "    :  :     :  :  "}}, false) << QDateTime();
    QTest::newRow("no EXIF") << TestImages::jpeg(TestImages::quadrants(32, 24)) << QDateTime();
    // Cutting the file at 60 bytes leaves the EXIF block incomplete, and the reader must give up
    // without a date.
    QTest::newRow("EXIF cut short")
        << jpegWithExif({}, {{0x9003, byteTaken}}, false).left(60) << QDateTime();
    QTest::newRow("not a JPEG") << QByteArray("GIF89a not really") << QDateTime();
}

void ImagePlatformTest::dateTaken()
{
    QFETCH(QByteArray, file);
    QFETCH(QDateTime, expected);
    const QString strPath = path(QStringLiteral("dated_%1.jpg").arg(QTest::currentDataTag()));
    QVERIFY(TestImages::writeBytes(strPath, file));
    const QDateTime actual = PhotoExif::dateTaken(strPath);
    // Checking validity first keeps rows expected to fail from comparing anything else.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(actual, expected);
        // QDateTime equality compares instants only, so the offset is checked separately to prove
        // it was kept.
        QCOMPARE(actual.offsetFromUtc(), expected.offsetFromUtc());
    }
}

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(ImagePlatformTest)
#include "tst_imageplatform.moc"
