/*
 * Tests turning photos, videos, raw files and PDFs into small upright JPEG renditions, caching
 * those renditions on disk, and producing them in bulk through a worker pool. Format detection,
 * size fitting and orientation mapping are checked as pure functions from table rows.
 * RenditionMaker::make is then run on media fixtures, generated JPEGs and PDFs, and damaged or cut
 * files, comparing size, sampled colours and failure reasons, with the terminal captured.
 * RenditionCache is checked for store, lookup, key sensitivity and damaged entries, and
 * RenditionPool for one result per job, a bounded queue, stopping from the handler and a blocking
 * handler. All files go into one QTemporaryDir that lives as long as the test object.
 */
#include "PhotoExif.h"
#include "RawRendition.h"
#include "RenditionCache.h"
#include "RenditionMaker.h"
#include "RenditionPool.h"
#include "TestImages.h"
#include "VideoRendition.h"

#include <QDirIterator>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace cloud;

// Needed so that QTest data columns, which carry values through QVariant, can hold these two
// types.
Q_DECLARE_METATYPE(RenditionMaker::Format)
Q_DECLARE_METATYPE(RenditionKey)

namespace
{
// Reference colours for the fixtures' quadrants; each expected bottom-left colour tells which
// source, full image or embedded thumbnail, a rendition was drawn from.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kGrey = qRgb(128, 128, 128);

QString mediaPath(const QString &strName)
{
    // TEST_DATA_DIR is a string literal supplied by the build, joined to "/media/" at compile
    // time.
    return QStringLiteral(TEST_DATA_DIR "/media/") + strName;
}

QByteArray readAll(const QString &strPath)
{
    QFile file(strPath);
    // A file that cannot be opened gives an empty array, the same as an empty file, so callers
    // that need content check for emptiness themselves.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every fixture shows, upright, a red top-left quadrant, a blue right half and a bottom-left
// quadrant of its own colour (scripts/make-media-fixtures.sh). Returns what differs.
QString layoutMismatch(const QImage &image, QRgb bottomLeft)
{
    // Samples the centre of each quadrant, at the quarter and three-quarter points, so a mirror, a
    // turn or a swapped source moves a different colour under at least one sample. For a 384x256
    // image the points are (96, 64), (288, 64), (288, 192) and (96, 192).
    const int nWidth = image.width();
    const int nHeight = image.height();
    const struct {
        const char *pszWhere;
        QPoint point;
        QRgb expected;
    } kChecks[] = {{"top left", {nWidth / 4, nHeight / 4}, kRed},
                   {"top right", {3 * nWidth / 4, nHeight / 4}, kBlue},
                   {"bottom right", {3 * nWidth / 4, 3 * nHeight / 4}, kBlue},
                   {"bottom left", {nWidth / 4, 3 * nHeight / 4}, bottomLeft}};
    for (const auto &check : kChecks) {
        const QRgb actual = image.pixel(check.point);
        // A tolerance of 60 through TestImages::isNear absorbs JPEG and scaling blur while still
        // telling the listed colours apart.
        if (!TestImages::isNear(actual, check.expected, 60))
            return QStringLiteral("%1 is %2, expected %3")
                .arg(QLatin1String(check.pszWhere), QColor(actual).name(),
                     QColor(check.expected).name());
    }
    // An empty string means every sample matched.
    return QString();
}

// A fixed sequence, so that every run damages the files in the same way.
QByteArray noise(int nCount, quint32 nSeed)
{
    // Each byte is the top eight bits of the 32-bit state after one linear congruential step;
    // unsigned arithmetic wraps, so a seed fixes the whole sequence on every platform.
    QByteArray bytes(nCount, Qt::Uninitialized);
    for (char &c : bytes) {
        nSeed = nSeed * 1103515245u + 12345u;
        c = char(nSeed >> 24);
    }
    return bytes;
}

// The files under @p strFolder, relative to it.
QStringList filesUnder(const QString &strFolder)
{
    QStringList listFiles;
    // Hidden and system files are listed too, so a leftover temporary or dot file in a cache
    // folder would show up in the comparisons.
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        listFiles.append(QDir(strFolder).relativeFilePath(it.next()));
    // Sorted so that results can be compared with QCOMPARE against a fixed list.
    listFiles.sort();
    return listFiles;
}

// What reached the terminal: messages no capture took.
QStringList g_listPrinted;
// Guards the list because messages may be logged from pool worker threads as well as the test
// thread.
QMutex g_printedMutex;

// Installed as the Qt message handler: whatever it receives would otherwise have been printed, so
// tests expect nothing here.
void recordPrinted(QtMsgType, const QMessageLogContext &, const QString &strMessage)
{
    QMutexLocker locker(&g_printedMutex);
    g_listPrinted.append(strMessage);
}

// Records what would be printed while it lives.
class PrintedMessages
{
public:
    // Installs the recorder and keeps the previous handler; the list is cleared so each capture
    // starts empty.
    PrintedMessages() : m_pfnPrevious(qInstallMessageHandler(recordPrinted))
    {
        QMutexLocker locker(&g_printedMutex);
        g_listPrinted.clear();
    }
    // Restoring the previous handler on destruction confines the capture to the scope of one test.
    ~PrintedMessages() { qInstallMessageHandler(m_pfnPrevious); }
    QStringList list() const
    {
        QMutexLocker locker(&g_printedMutex);
        return g_listPrinted;
    }

private:
    QtMessageHandler m_pfnPrevious;
};

// The key pairs the path with the file's size and modification time, so a rewritten file gets a
// different key.
RenditionKey keyFor(const QString &strPath)
{
    const QFileInfo info(strPath);
    return RenditionKey{strPath, info.size(), info.lastModified()};
}

// One fixture per kind the tests exercise: HEIF plain and rotated, two video containers, a raw
// file and two JPEGs with EXIF thumbnails.
const QStringList kFixtures = {
    QStringLiteral("plain.heic"),           QStringLiteral("rotated.heic"),
    QStringLiteral("landscape.mov"),        QStringLiteral("portrait.mp4"),
    QStringLiteral("preview.dng"),          QStringLiteral("exif-thumb.jpg"),
    QStringLiteral("exif-thumb-square.jpg")};
} // namespace

// Renditions of photos and videos: upright, small, made by content; their cache; the pool.
class RenditionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A fresh folder under the test's temporary folder.
    QString freshFolder(const QString &strName)
    {
        // m_dir is shared by every test and data row, so leftovers from an earlier row are removed
        // before use.
        const QString strFolder = m_dir.filePath(strName);
        QDir(strFolder).removeRecursively();
        QDir().mkpath(strFolder);
        return strFolder;
    }

    // @p nCount jobs over the fixtures (each used repeatedly, under distinct keys) plus one
    // file that is no picture; the ids are the indexes.
    QList<RenditionJob> jobsOverFixtures(int nCount, const QString &strBadFile)
    {
        // Jobs cycle through the fixtures; with nCount 9 and seven fixtures, job 7 uses plain.heic
        // again under the key "…/plain.heic#7", and job 8 is the bad file.
        QList<RenditionJob> listJobs;
        for (int i = 0; i < nCount; ++i) {
            RenditionJob job;
            job.nId = i;
            job.strFilePath =
                i == nCount - 1 ? strBadFile : mediaPath(kFixtures.at(i % kFixtures.size()));
            job.key = keyFor(job.strFilePath);
            // The "#index" suffix keeps keys distinct, so a repeated fixture gets its own cache
            // entry instead of hitting the previous one.
            job.key.strPath += QStringLiteral("#%1").arg(i);
            listJobs.append(job);
        }
        return listJobs;
    }

private Q_SLOTS:
    // Every later test writes under m_dir, so a failed temporary folder stops the run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void formatByContent_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<RenditionMaker::Format>("format");
        using F = RenditionMaker::Format;
        // Builds a minimal ftyp box: three zero bytes and a one-byte length of 8 plus the brands,
        // then "ftyp" and the brands. The HEIC row's 16 brand bytes give a length byte of 24.
        const auto ftyp = [](const char *pszBrands, int nLength) {
            const QByteArray brands(pszBrands, nLength);
            return QByteArray("\0\0\0", 3) + char(8 + brands.size()) + "ftyp" + brands;
        };
        // Rows name the format the leading bytes are meant to look like; the expected Format is
        // what formatOf must return for them.
        QTest::newRow("JPEG") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10) << F::Image;
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << F::Image;
        QTest::newRow("GIF") << QByteArray("GIF89a\x10\0\x10\0", 10) << F::Image;
        QTest::newRow("bitmap") << QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18)
                                << F::Image;
        // Begins with the same two letters as the bitmap row but continues as text, so those two
        // letters alone must not decide Image.
        QTest::newRow("text starting with BM")
            << QByteArray("BMW service report, May") << F::Unknown;
        QTest::newRow("WebP") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) << F::Image;
        QTest::newRow("HEIC") << ftyp("heic\0\0\0\0mif1heic", 16) << F::Heif;
        QTest::newRow("HEIF by mif1") << ftyp("mif1\0\0\0\0mif1", 12) << F::Heif;
        QTest::newRow("AVIF") << ftyp("avif\0\0\0\0avifmif1", 16) << F::Heif;
        QTest::newRow("QuickTime") << ftyp("qt  \0\0\x02\0qt  ", 12) << F::Video;
        QTest::newRow("MP4") << ftyp("isom\0\0\x02\0isomiso2avc1mp41", 24) << F::Video;
        QTest::newRow("M4V") << ftyp("M4V \0\0\0\x01M4V M4A mp42isom", 24) << F::Video;
        // A QuickTime stream may start with other boxes before any ftyp; this row expects Video
        // from that box layout.
        QTest::newRow("QuickTime without ftyp")
            << QByteArray("\0\0\0\x08wide\0\0\0\0mdat", 16) << F::Video;
        QTest::newRow("Canon CR3") << ftyp("crx \0\0\0\x01"
                                           "crx isom",
                                           16)
                                   << F::Raw;
        QTest::newRow("Fujifilm RAF") << QByteArray("FUJIFILMCCD-RAW 0201") << F::Raw;
        QTest::newRow("Olympus ORF") << QByteArray("IIRO\x08\0\0\0", 8) << F::Raw;
        QTest::newRow("TIFF little-endian") << QByteArray("II*\0\x08\0\0\0", 8) << F::Tiff;
        QTest::newRow("TIFF big-endian") << QByteArray("MM\0*\0\0\0\x08", 8) << F::Tiff;
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") << F::Pdf;
        QTest::newRow("text") << QByteArray("Dear Anna, the photos are attached.") << F::Unknown;
        // An empty head has nothing to match and must give Unknown rather than fail.
        QTest::newRow("nothing") << QByteArray() << F::Unknown;
    }

    void formatByContent()
    {
        QFETCH(QByteArray, head);
        QFETCH(RenditionMaker::Format, format);
        // Only the leading bytes are passed, so detection works from content, not from a file
        // name.
        QCOMPARE(RenditionMaker::formatOf(head), format);
    }

    void fittedSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("shortSide");
        QTest::addColumn<QSize>("fitted");
        // The short side becomes shortSide and the long side keeps the aspect ratio, rounded to
        // nearest: 4032 * 256 / 3024 = 341.3 gives 341, and 5000 * 100 / 300 = 1666.7 gives 1667.
        QTest::newRow("landscape photo") << QSize(4032, 3024) << 256 << QSize(341, 256);
        QTest::newRow("portrait photo") << QSize(3024, 4032) << 256 << QSize(256, 341);
        QTest::newRow("panorama") << QSize(12000, 2000) << 256 << QSize(1536, 256);
        QTest::newRow("square") << QSize(1000, 1000) << 256 << QSize(256, 256);
        // Images whose short side is already at or under the target keep their size: renditions
        // are never enlarged.
        QTest::newRow("smaller stays") << QSize(200, 120) << 256 << QSize(200, 120);
        QTest::newRow("short side exactly") << QSize(640, 256) << 256 << QSize(640, 256);
        QTest::newRow("long thin stays long") << QSize(5000, 300) << 100 << QSize(1667, 100);
    }

    void fittedSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, shortSide);
        QFETCH(QSize, fitted);
        QCOMPARE(RenditionMaker::fittedSize(size, shortSide), fitted);
    }

    // Every fixture comes out upright, at the expected size, from the expected source (the
    // thumbnail rows show a bottom-left colour only the embedded thumbnail has).
    void fixture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("shortSide");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("bottomLeft");
        // plain.heic at 256 gives 384x256, so its full image is 3:2; lime bottom-left marks the
        // full image as the source.
        QTest::newRow("HEIC scaled down") << "plain.heic" << 256 << QSize(384, 256) << kLime;
        QTest::newRow("HEIC turned, from its thumbnail")
            << "rotated.heic" << 256 << QSize(256, 341) << kWhite;
        // The thumbnail is 288 pixels on its short side: within a sixteenth of 300, not of 320.
        QTest::newRow("HEIC turned, thumbnail a little smaller than asked")
            << "rotated.heic" << 300 << QSize(288, 384) << kWhite;
        // A thumbnail counts when it is within a sixteenth of the asked short side: for 320 the
        // least usable is 300, above the thumbnail's 288, so the full image is decoded, shown by
        // the yellow corner.
        QTest::newRow("HEIC turned, thumbnail too small")
            << "rotated.heic" << 320 << QSize(320, 427) << kYellow;
        // Asked for 1000, the rotated HEIC comes out at its own 480x640: the short side stays at
        // 480.
        QTest::newRow("HEIC never scaled up")
            << "rotated.heic" << 1000 << QSize(480, 640) << kYellow;
        // A magenta bottom-left is expected, so the chosen frame must lie after the clip's
        // fade-in.
        QTest::newRow("QuickTime HEVC after its fade-in")
            << "landscape.mov" << 256 << QSize(384, 256) << kMagenta;
        QTest::newRow("MP4 turned by its display matrix")
            << "portrait.mp4" << 256 << QSize(240, 320) << kCyan;
        QTest::newRow("MP4 scaled down") << "portrait.mp4" << 120 << QSize(120, 160) << kCyan;
        // The grey bottom-left belongs to the embedded preview, and the portrait size shows the
        // raw flip applied.
        QTest::newRow("DNG preview turned by its flip")
            << "preview.dng" << 256 << QSize(256, 384) << kGrey;
        QTest::newRow("JPEG orientation 8, from its EXIF thumbnail")
            << "exif-thumb.jpg" << 256 << QSize(341, 256) << kWhite;
        QTest::newRow("JPEG EXIF thumbnail just large enough")
            << "exif-thumb.jpg" << 300 << QSize(400, 300) << kWhite;
        QTest::newRow("JPEG EXIF thumbnail too small")
            << "exif-thumb.jpg" << 320 << QSize(427, 320) << kLime;
        // A square EXIF thumbnail does not match the 4:3 picture, so it is passed over and the
        // full image (lime) is used.
        QTest::newRow("JPEG EXIF thumbnail of another shape")
            << "exif-thumb-square.jpg" << 256 << QSize(341, 256) << kLime;
    }

    void fixture()
    {
        QFETCH(QString, file);
        QFETCH(int, shortSide);
        QFETCH(QSize, size);
        QFETCH(QRgb, bottomLeft);
        // Preset to a non-empty value so the check below proves make clears the reason on success.
        QString strReason = QStringLiteral("unset");
        const QImage image = RenditionMaker::make(mediaPath(file), shortSide, &strReason);
        QVERIFY2(!image.isNull(), qPrintable(strReason));
        // Success must leave the reason empty, not just return a picture.
        QVERIFY(strReason.isEmpty());
        QCOMPARE(image.size(), size);
        const QString strMismatch = layoutMismatch(image, bottomLeft);
        QVERIFY2(strMismatch.isEmpty(), qPrintable(strMismatch));
    }

    // The first page of a PDF, drawn as shown (its own /Rotate applied), on white paper,
    // its short side the rendition's whatever the page's size.
    void pdfPage_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QSize>("size");
        // The rows expect a short side of 256 whatever the page size, so the 60x40 page is
        // enlarged to 384x256, unlike photos.
        QTest::newRow("portrait page") << TestImages::pdf(QSizeF(200, 300)) << QSize(256, 384);
        QTest::newRow("landscape page") << TestImages::pdf(QSizeF(300, 200)) << QSize(384, 256);
        QTest::newRow("page smaller than the rendition")
            << TestImages::pdf(QSizeF(60, 40)) << QSize(384, 256);
        // The landscape result shows the page's /Rotate was applied before drawing.
        QTest::newRow("page turned by its /Rotate") << TestImages::rotatedPdf() << QSize(384, 256);
    }

    void pdfPage()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QSize, size);
        // Each row overwrites the same file, so no earlier page can be read by mistake.
        const QString strPath = m_dir.filePath(QStringLiteral("page.pdf"));
        QVERIFY(TestImages::writeBytes(strPath, pdf));
        QString strReason = QStringLiteral("unset");
        const QImage image = RenditionMaker::make(strPath, RenditionMaker::kShortSide, &strReason);
        QVERIFY2(!image.isNull(), qPrintable(strReason));
        QVERIFY(strReason.isEmpty());
        QCOMPARE(image.size(), size);
        // quadrantsMismatch checks the colour layout TestImages::pdf draws, catching a mirrored or
        // turned page.
        const QString strMismatch = TestImages::quadrantsMismatch(image);
        QVERIFY2(strMismatch.isEmpty(), qPrintable(strMismatch));
    }

    // The eight EXIF orientations, mirrors included, of a JPEG made here.
    void exifOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        // Index 0 is unused so that the orientation number indexes its row name directly.
        const char *const kNames[] = {"",
                                      "1 upright",
                                      "2 mirrored",
                                      "3 upside down",
                                      "4 mirrored upside down",
                                      "5 mirrored along the diagonal",
                                      "6 turned anticlockwise",
                                      "7 mirrored along the other diagonal",
                                      "8 turned clockwise"};
        for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
            QTest::newRow(kNames[nOrientation]) << nOrientation;
    }

    void exifOrientation()
    {
        QFETCH(int, orientation);
        // The upright reference is stored transformed for the row's orientation and tagged with
        // it; reading back must undo the transform.
        const QImage upright = TestImages::quadrants(600, 400);
        const QString strPath =
            m_dir.filePath(QStringLiteral("orientation-%1.jpg").arg(orientation));
        QVERIFY(TestImages::writeBytes(
            strPath,
            TestImages::jpeg(TestImages::storedForOrientation(upright, orientation), orientation)));
        QString strReason;
        const QImage image = RenditionMaker::make(strPath, 256, &strReason);
        QVERIFY2(!image.isNull(), qPrintable(strReason));
        // 600x400 fitted to a short side of 256 is 384x256 for every orientation, since the result
        // is upright.
        QCOMPARE(image.size(), QSize(384, 256));
        // A mean difference under 8 against the scaled reference allows for JPEG loss and
        // resampling, but not for a mirror or turn.
        QVERIFY2(TestImages::meanDifference(image, upright.scaled(image.size())) < 8,
                 qPrintable(QString::number(
                     TestImages::meanDifference(image, upright.scaled(image.size())))));
    }

    void displayMatrix_data()
    {
        QTest::addColumn<QVector<qint32>>("matrix");
        QTest::addColumn<int>("orientation");
        // k1 and kW are the unit entries of the nine-value matrix; rows change only the signs and
        // positions of the first four entries.
        constexpr qint32 k1 = 0x10000;
        constexpr qint32 kW = 0x40000000;
        QTest::newRow("none") << QVector<qint32>{k1, 0, 0, 0, k1, 0, 0, 0, kW} << 1;
        QTest::newRow("quarter turn clockwise")
            << QVector<qint32>{0, k1, 0, -k1, 0, 0, 0, 0, kW} << 6;
        QTest::newRow("half turn") << QVector<qint32>{-k1, 0, 0, 0, -k1, 0, 0, 0, kW} << 3;
        QTest::newRow("quarter turn anticlockwise")
            << QVector<qint32>{0, -k1, 0, k1, 0, 0, 0, 0, kW} << 8;
        QTest::newRow("mirrored") << QVector<qint32>{-k1, 0, 0, 0, k1, 0, 0, 0, kW} << 2;
        QTest::newRow("mirrored upside down")
            << QVector<qint32>{k1, 0, 0, 0, -k1, 0, 0, 0, kW} << 4;
        QTest::newRow("turned clockwise, then mirrored")
            << QVector<qint32>{0, k1, 0, k1, 0, 0, 0, 0, kW} << 5;
        // Small off-axis values of 1000 next to k1 still map to orientation 6, so the mapping
        // picks the nearest orientation rather than demanding exact values.
        QTest::newRow("almost a quarter turn")
            << QVector<qint32>{1000, k1, 0, -k1, 1000, 0, 0, 0, kW} << 6;
        // A degenerate all-zero matrix falls back to 1, upright.
        QTest::newRow("all zero") << QVector<qint32>(9, 0) << 1;
    }

    void displayMatrix()
    {
        QFETCH(QVector<qint32>, matrix);
        QFETCH(int, orientation);
        QCOMPARE(VideoRendition::orientationOf(matrix.constData()), orientation);
    }

    void rawFlip_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("orientation");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("half turn") << 3 << 3;
        QTest::newRow("quarter anticlockwise") << 5 << 8;
        QTest::newRow("quarter clockwise") << 6 << 6;
        QTest::newRow("columns flipped") << 1 << 2;
        QTest::newRow("rows flipped") << 2 << 4;
        QTest::newRow("transposed") << 4 << 5;
        // A flip value outside the mapped ones falls back to orientation 1.
        QTest::newRow("out of range") << 9 << 1;
    }

    void rawFlip()
    {
        QFETCH(int, flip);
        QFETCH(int, orientation);
        QCOMPARE(RawRendition::orientationOf(flip), orientation);
    }

    // Files that are cut, or whose content after the magic number is garbage, or that hold no
    // picture: no picture, a reason, no crash.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The seed is incremented before each use, so every row gets its own noise while the whole
        // table stays the same from run to run.
        quint32 nSeed = 7;
        for (const QString &strFixture : kFixtures) {
            const QByteArray bytes = readAll(mediaPath(strFixture));
            QVERIFY(!bytes.isEmpty());
            // The expected reason prefix follows the fixture's extension: .heic, .dng and .jpg
            // have their own, and the remaining fixtures (.mov, .mp4) are videos.
            const QString strKind = strFixture.endsWith(QLatin1String(".heic"))  ? "damaged HEIF"
                                    : strFixture.endsWith(QLatin1String(".dng")) ? "damaged RAW"
                                    : strFixture.endsWith(QLatin1String(".jpg")) ? "damaged picture"
                                                                                 : "damaged video";
            QTest::newRow(qPrintable(strFixture + " cut after 24 bytes"))
                << bytes.left(24) << strKind;
            // The first 12 bytes are kept so that detection by content still picks the fixture's
            // format and the damage reaches that format's decoder.
            QTest::newRow(qPrintable(strFixture + " garbage after the magic number"))
                << bytes.left(12) + noise(bytes.size() - 12, ++nSeed) << strKind;
        }
        const QByteArray bytePdf = TestImages::pdf(QSizeF(300, 200));
        QTest::newRow("PDF cut after 24 bytes") << bytePdf.left(24) << "damaged PDF";
        // The PDF keeps its first 9 bytes, the start of its header, before the noise.
        QTest::newRow("PDF garbage after its header")
            << bytePdf.left(9) + noise(bytePdf.size() - 9, ++nSeed) << "damaged PDF";
        // A valid container with sound only must be refused for lacking a video stream, not
        // reported as damaged.
        QTest::newRow("audio only")
            << readAll(mediaPath(QStringLiteral("audio-only.m4a"))) << "no video stream";
        // Empty and text files are not recognised at all and give the generic reason.
        QTest::newRow("empty file") << QByteArray() << "not a picture or video";
        QTest::newRow("text") << QByteArray("Shopping: milk, eggs.\n") << "not a picture or video";
    }

    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString strPath = m_dir.filePath(QStringLiteral("damaged.bin"));
        QVERIFY(TestImages::writeBytes(strPath, bytes));
        // Created after the file is written, so only what make logs is captured.
        const PrintedMessages printed;
        QString strReason;
        const QImage image = RenditionMaker::make(strPath, 256, &strReason);
        QVERIFY(image.isNull());
        // Only the prefix is compared; decoder detail may follow it in the reason.
        QVERIFY2(strReason.startsWith(reason), qPrintable(strReason));
        // The decoders' complaints are in the reason, not on the terminal.
        QVERIFY2(printed.list().isEmpty(), qPrintable(printed.list().join(QLatin1Char('\n'))));
    }

    // Cut anywhere, a file gives either a picture of the promised size or a reason.
    void cutAnywhere_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("fraction");
        for (const QString &strFixture : kFixtures) {
            // Four cut points per fixture, from early in the headers to just before the end.
            for (double dFraction : {0.1, 0.5, 0.9, 0.99})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 cut at %2 %").arg(strFixture).arg(dFraction * 100)))
                    << strFixture << dFraction;
        }
    }

    void cutAnywhere()
    {
        QFETCH(QString, file);
        QFETCH(double, fraction);
        const QByteArray bytes = readAll(mediaPath(file));
        const QString strPath = m_dir.filePath(QStringLiteral("cut.bin"));
        // The length truncates toward zero: a 1000-byte file cut at 0.99 keeps 990 bytes.
        QVERIFY(TestImages::writeBytes(strPath, bytes.left(int(bytes.size() * fraction))));
        const PrintedMessages printed;
        QString strReason;
        const QImage image = RenditionMaker::make(strPath, 256, &strReason);
        QVERIFY2(printed.list().isEmpty(), qPrintable(printed.list().join(QLatin1Char('\n'))));
        // Either outcome is accepted, but a picture must carry no reason and must not exceed the
        // asked short side, and a failure must carry one.
        if (image.isNull()) {
            QVERIFY(!strReason.isEmpty());
        } else {
            QVERIFY2(strReason.isEmpty(), qPrintable(strReason));
            QVERIFY(qMin(image.width(), image.height()) <= 256);
        }
    }

    void missingFile()
    {
        QString strReason;
        // absent.heic is never created, so reading fails before any format is detected.
        QVERIFY(RenditionMaker::make(m_dir.filePath(QStringLiteral("absent.heic")), 256, &strReason)
                    .isNull());
        QVERIFY2(strReason.startsWith(QLatin1String("cannot read the file")),
                 qPrintable(strReason));
    }

    // Several threads at once, each through every format: the same pictures as one thread.
    void concurrentCalls()
    {
        QMap<QString, QImage> mapExpected;
        // References come from single-threaded calls; make is called with only a path here, on
        // both sides.
        for (const QString &strFixture : kFixtures)
            mapExpected.insert(strFixture, RenditionMaker::make(mediaPath(strFixture)));
        std::atomic<int> nMismatches{0};
        std::vector<std::thread> vecThreads;
        // Each thread starts at a different fixture (offset t), so different decoders run at the
        // same moment.
        for (int t = 0; t < 4; ++t) {
            vecThreads.emplace_back([&mapExpected, &nMismatches, t] {
                for (int i = 0; i < kFixtures.size(); ++i) {
                    const QString strFixture = kFixtures.at((i + t) % kFixtures.size());
                    // QImage comparison is by pixels, so any drift under concurrency counts as a
                    // mismatch.
                    if (RenditionMaker::make(mediaPath(strFixture)) !=
                        mapExpected.value(strFixture))
                        ++nMismatches;
                }
            });
        }
        for (std::thread &thread : vecThreads)
            thread.join();
        QCOMPARE(nMismatches.load(), 0);
    }

    void writeJpegUpright()
    {
        const QString strPath = m_dir.filePath(QStringLiteral("written.jpg"));
        const QImage upright = TestImages::quadrants(200, 100);
        QString strReason;
        QVERIFY2(RenditionMaker::writeJpeg(upright, strPath, &strReason), qPrintable(strReason));
        const QByteArray bytes = readAll(strPath);
        // The file must start and end with the JPEG start and end markers, so it was written
        // completely.
        QVERIFY(bytes.startsWith("\xff\xd8"));
        QVERIFY(bytes.endsWith("\xff\xd9"));
        // The pixels are already upright, so no EXIF block is written, and any reader sees
        // orientation 1.
        QVERIFY(!bytes.contains(QByteArray("Exif\0\0", 6)));
        PhotoExif exif;
        QVERIFY(exif.loadFromFile(strPath));
        QCOMPARE(exif.orientation(), 1);
        QImage read;
        QVERIFY(read.load(strPath));
        QVERIFY(TestImages::meanDifference(read, upright) < 6);
    }

    void writeJpegTransparentOnWhite()
    {
        // The top half is opaque blue and the bottom half fully transparent.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                image.setPixel(x, y, qRgba(0, 0, 255, 255));
        const QString strPath = m_dir.filePath(QStringLiteral("transparent.jpg"));
        QVERIFY(RenditionMaker::writeJpeg(image, strPath));
        QImage read;
        QVERIFY(read.load(strPath));
        QVERIFY(TestImages::isNear(read.pixel(20, 5), kBlue, 24));
        // JPEG has no alpha, so transparent areas must come out white, not black.
        QVERIFY(TestImages::isNear(read.pixel(20, 35), kWhite, 24));
    }

    // Written beside its name and renamed over it: an entry made again replaces the old one
    // whole, and nothing else is left in the folder.
    void writeJpegReplacesWhole()
    {
        const QString strFolder = freshFolder(QStringLiteral("rewritten"));
        const QString strPath = QDir(strFolder).filePath(QStringLiteral("entry.jpg"));
        QVERIFY(RenditionMaker::writeJpeg(TestImages::quadrants(200, 100), strPath));
        const QImage second = TestImages::quadrants(60, 120);
        // Writing a second, differently sized image to the same path must replace the first
        // completely.
        QVERIFY(RenditionMaker::writeJpeg(second, strPath));
        // Exactly one entry must remain: no temporary file may be left beside the final name.
        QCOMPARE(QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("entry.jpg")});
        QVERIFY(RenditionCache::isCompleteJpeg(strPath));
        QImage read;
        QVERIFY(read.load(strPath));
        QCOMPARE(read.size(), second.size());
        QVERIFY(TestImages::meanDifference(read, second) < 6);
    }

    void writeJpegRefusesNullImage()
    {
        const QString strPath = m_dir.filePath(QStringLiteral("null.jpg"));
        QString strReason;
        QVERIFY(!RenditionMaker::writeJpeg(QImage(), strPath, &strReason));
        QVERIFY(!strReason.isEmpty());
        // A refused write must not leave an empty or partial file behind.
        QVERIFY(!QFile::exists(strPath));
    }

    void cacheMissStoreHit()
    {
        const QString strFolder = freshFolder(QStringLiteral("cache-hit"));
        // The cache is constructed here with only a folder.
        const RenditionCache cache(strFolder);
        const RenditionKey key{QStringLiteral("iCloud Photos/Photos/IMG_0001.HEIC"), 123456,
                               QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
        // A new folder holds no entry, so find gives an empty path.
        QVERIFY(cache.find(key).isEmpty());
        const QImage image = TestImages::quadrants(300, 200);
        QString strReason;
        const QString strStored = cache.store(key, image, &strReason);
        QVERIFY2(!strStored.isEmpty(), qPrintable(strReason));
        QCOMPARE(cache.find(key), strStored);
        QVERIFY(strStored.startsWith(strFolder + QLatin1Char('/')));
        // Exactly one file is created under the cache folder for one store.
        QCOMPARE(filesUnder(strFolder), QStringList{QDir(strFolder).relativeFilePath(strStored)});
        QImage read;
        QVERIFY(read.load(strStored));
        QVERIFY(TestImages::meanDifference(read, image) < 6);
    }

    void cacheKeyChanges_data()
    {
        QTest::addColumn<RenditionKey>("changed");
        const RenditionKey key{QStringLiteral("Photos.zip/IMG_0002.JPG"), 5000,
                               QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
        RenditionKey other = key;
        other.nSize = 5001;
        QTest::newRow("size changed") << other;
        other = key;
        other.modified = key.modified.addSecs(1);
        QTest::newRow("time changed") << other;
        other = key;
        other.strPath = QStringLiteral("Photos.zip/IMG_0003.JPG");
        QTest::newRow("other path") << other;
        other = key;
        // If path and size were joined without a separator, "IMG_0002.JPG" with 5000 and
        // "IMG_0002.JPG5000" with 0 would collide; this row must still miss.
        other.strPath = QStringLiteral("Photos.zip/IMG_0002.JPG5000");
        other.nSize = 0;
        QTest::newRow("path and size run together") << other;
    }

    void cacheKeyChanges()
    {
        QFETCH(RenditionKey, changed);
        const RenditionCache cache(freshFolder(QStringLiteral("cache-key")));
        const RenditionKey key{QStringLiteral("Photos.zip/IMG_0002.JPG"), 5000,
                               QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
        QVERIFY(!cache.store(key, TestImages::quadrants(64, 64)).isEmpty());
        QVERIFY(cache.find(changed).isEmpty());
        // The original key must still hit, so a miss above is due to the change and not to a
        // failed store.
        QVERIFY(!cache.find(key).isEmpty());
    }

    void cacheOtherSizeMisses()
    {
        const QString strFolder = freshFolder(QStringLiteral("cache-size"));
        const RenditionKey key{QStringLiteral("a.jpg"), 1,
                               QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
        // The second constructor argument is part of the lookup: an entry stored for 256 is not
        // found by a cache built with 512.
        QVERIFY(
            !RenditionCache(strFolder, 256).store(key, TestImages::quadrants(64, 64)).isEmpty());
        QVERIFY(RenditionCache(strFolder, 512).find(key).isEmpty());
    }

    // An entry spoilt on disk is reported absent and removed, and the next store replaces it.
    void cacheDamagedEntry_data()
    {
        // keep is the number of leading bytes kept, or when negative, the number dropped from the
        // end; tail is then appended.
        QTest::addColumn<int>("keep");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("empty") << 0 << QByteArray();
        // -100 drops the last 100 bytes, taking the end marker with them.
        QTest::newRow("cut short, no end marker") << -100 << QByteArray();
        QTest::newRow("only the start marker") << 3 << QByteArray();
        // The first two bytes are kept, 300 bytes of noise follow, and a real end marker is
        // appended, so a check of start and end alone would pass.
        QTest::newRow("garbage header") << 2 << noise(300, 3) + QByteArray("\xff\xd9", 2);
    }

    void cacheDamagedEntry()
    {
        QFETCH(int, keep);
        QFETCH(QByteArray, tail);
        const RenditionCache cache(freshFolder(QStringLiteral("cache-damaged")));
        const RenditionKey key{QStringLiteral("IMG_0004.HEIC"), 42,
                               QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC)};
        const QString strPath = cache.store(key, TestImages::quadrants(128, 96));
        QVERIFY(!strPath.isEmpty());
        const QByteArray bytes = readAll(strPath);
        QVERIFY(TestImages::writeBytes(
            strPath, (keep < 0 ? bytes.left(bytes.size() + keep) : bytes.left(keep)) + tail));
        // find must spot the spoilt entry, report a miss and delete the file.
        QVERIFY(cache.find(key).isEmpty());
        QVERIFY(!QFile::exists(strPath));
        // The next store writes a whole entry again at the same path, which find then returns.
        QCOMPARE(cache.store(key, TestImages::quadrants(128, 96)), strPath);
        QCOMPARE(cache.find(key), strPath);
    }

    void cacheStoreFailsCleanly()
    {
        // The cache folder's place is taken by a file: nothing can be stored.
        const QString strBlocked = m_dir.filePath(QStringLiteral("blocked"));
        // A plain file sits where the cache folder would have to be created.
        QVERIFY(TestImages::writeBytes(strBlocked, "not a folder"));
        const RenditionCache cache(strBlocked);
        QString strReason;
        QVERIFY(cache
                    .store(RenditionKey{QStringLiteral("x"), 1, QDateTime()},
                           TestImages::quadrants(32, 32), &strReason)
                    .isEmpty());
        QVERIFY(!strReason.isEmpty());
        // The failed store must leave the blocking file unchanged.
        QCOMPARE(readAll(strBlocked), QByteArray("not a folder"));
    }

    void poolEveryJobOnce_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("jobs");
        QTest::newRow("one worker") << 1 << 9;
        QTest::newRow("three workers, many jobs") << 3 << 40;
        QTest::newRow("more workers than jobs") << 8 << 3;
        // A thread count of 0 asks for one worker per core; threadCount must then still be at
        // least 1.
        QTest::newRow("as many workers as cores") << 0 << 20;
    }

    // One result per job, failures too; never more jobs out than the queue holds; a second
    // run is served from the cache, without the originals.
    void poolEveryJobOnce()
    {
        QFETCH(int, threads);
        QFETCH(int, jobs);
        const QString strWork = freshFolder(QStringLiteral("pool-work"));
        // The bad file exists but holds text, so its job must fail with a reason; as the last job
        // it gets an empty thumbnail.
        const QString strBad = strWork + QStringLiteral("/notes.txt");
        QVERIFY(TestImages::writeBytes(strBad, "not a picture"));
        const RenditionCache cache(strWork + QStringLiteral("/cache"));
        RenditionPool pool(cache, threads);
        QVERIFY(pool.threadCount() >= 1);
        const QList<RenditionJob> listJobs = jobsOverFixtures(jobs, strBad);

        int nHanded = 0;
        int nReported = 0;
        int nMostOut = 0;
        QMap<int, int> mapCounts;
        QMap<int, QString> mapThumbs;
        // The source hands out the next job and returns false once all have been handed; nMostOut
        // tracks the most jobs handed but not yet reported, to compare with queueLimit.
        const auto source = [&](RenditionJob *pJob) {
            if (nHanded >= listJobs.size())
                return false;
            *pJob = listJobs.at(nHanded++);
            nMostOut = qMax(nMostOut, nHanded - nReported);
            return true;
        };
        // The handler's return value decides whether the run goes on; returning false on a result
        // with both or neither fields ends the run, so bDone fails the test.
        const bool bDone =
            pool.run(source, [&](int nId, const QString &strThumb, const QString &strReason) {
                ++nReported;
                ++mapCounts[nId];
                mapThumbs.insert(nId, strThumb);
                // A rendition, or a reason: never both, never neither.
                return strThumb.isEmpty() != strReason.isEmpty();
            });
        QVERIFY(bDone);
        QCOMPARE(nReported, jobs);
        QCOMPARE(mapCounts.keys().size(), jobs);
        // The set of per-id counts must be exactly {1}: no job reported twice or left out.
        QCOMPARE(QSet<int>(mapCounts.begin(), mapCounts.end()), QSet<int>{1});
        // The pool must not pull more jobs from the source than its queue bound allows.
        QVERIFY(nMostOut <= pool.queueLimit());
        QVERIFY(mapThumbs.value(jobs - 1).isEmpty());
        for (int i = 0; i < jobs - 1; ++i)
            QVERIFY2(RenditionCache::isCompleteJpeg(mapThumbs.value(i)),
                     qPrintable(mapThumbs.value(i)));

        // The second run reads the cache only: its sources are gone.
        QList<RenditionJob> listGone = listJobs;
        // Every source path now points at a missing file while keys stay the same, so any
        // thumbnail must come from the cache; the bad file's job still gets no thumbnail.
        for (RenditionJob &job : listGone)
            job.strFilePath = strWork + QStringLiteral("/gone");
        QMap<int, QString> mapSecond;
        // This overload takes the jobs as a list instead of a source callback.
        QVERIFY(pool.run(listGone, [&](int nId, const QString &strThumb, const QString &) {
            mapSecond.insert(nId, strThumb);
            return true;
        }));
        // Both runs must give the same thumbnail path, or empty string, for each id.
        QCOMPARE(mapSecond, mapThumbs);
    }

    // A handler that answers false ends the run: no further result, every cache entry whole.
    void poolStopsFromHandler_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::newRow("at the first result") << 1;
        QTest::newRow("after a few results") << 5;
    }

    void poolStopsFromHandler()
    {
        QFETCH(int, stopAfter);
        const QString strWork = freshFolder(QStringLiteral("pool-stop"));
        const QString strCache = strWork + QStringLiteral("/cache");
        const RenditionCache cache(strCache);
        RenditionPool pool(cache, 2);
        const QList<RenditionJob> listJobs =
            jobsOverFixtures(60, strWork + QStringLiteral("/none"));
        int nCalls = 0;
        int nHanded = 0;
        int nHandedAtStop = -1;
        const bool bDone = pool.run(
            [&](RenditionJob *pJob) {
                if (nHanded >= listJobs.size())
                    return false;
                *pJob = listJobs.at(nHanded++);
                return true;
            },
            [&](int, const QString &, const QString &) {
                // The handler returns true until its stopAfter-th call, then records how many jobs
                // had been handed and returns false.
                if (++nCalls < stopAfter)
                    return true;
                nHandedAtStop = nHanded;
                return false;
            });
        // A run ended by the handler reports false.
        QVERIFY(!bDone);
        QCOMPARE(nCalls, stopAfter);
        // After the stop the source is never asked again, and fewer than all jobs were handed.
        QCOMPARE(nHanded, nHandedAtStop);
        QVERIFY(nHanded < listJobs.size());
        const QStringList listFiles = filesUnder(strCache);
        // Workers may finish jobs already handed, but only into whole JPEG files and never more
        // files than handed jobs.
        QVERIFY(listFiles.size() <= nHanded);
        for (const QString &strFile : listFiles) {
            QVERIFY2(strFile.endsWith(QLatin1String(".jpg")), qPrintable(strFile));
            QVERIFY2(RenditionCache::isCompleteJpeg(strCache + QLatin1Char('/') + strFile),
                     qPrintable(strFile));
        }
    }

    // A handler that blocks (a paused host) does not block the workers: they finish the jobs
    // they hold, and no more than the queue's bound were handed out.
    void poolPausedHandler()
    {
        const QString strWork = freshFolder(QStringLiteral("pool-pause"));
        const QString strCache = strWork + QStringLiteral("/cache");
        const RenditionCache cache(strCache);
        RenditionPool pool(cache, 2);
        const QList<RenditionJob> listJobs =
            jobsOverFixtures(30, strWork + QStringLiteral("/none"));
        int nHanded = 0;
        int nHandedWhenPaused = -1;
        bool bHeldJobsFinished = false;
        int nResults = 0;
        QVERIFY(pool.run(
            [&](RenditionJob *pJob) {
                if (nHanded >= listJobs.size())
                    return false;
                *pJob = listJobs.at(nHanded++);
                return true;
            },
            [&](int, const QString &, const QString &) {
                // Only the first result blocks: the handler waits up to 20 seconds, during which
                // the workers must finish every job already handed.
                if (++nResults == 1) {
                    nHandedWhenPaused = nHanded;
                    bHeldJobsFinished = QTest::qWaitFor(
                        [&] { return filesUnder(strCache).size() == nHandedWhenPaused; }, 20000);
                }
                return true;
            }));
        QVERIFY(bHeldJobsFinished);
        // At the pause the handed count equals the queue bound: the pool filled its queue but
        // pulled nothing more while the handler blocked.
        QCOMPARE(nHandedWhenPaused, pool.queueLimit());
        // After the pause, every one of the 30 jobs still produces exactly one result.
        QCOMPARE(nResults, listJobs.size());
    }
};

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(RenditionsTest)
#include "tst_renditions.moc"
