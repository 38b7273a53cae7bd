#include "CloudData.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "TestImages.h"
#include "UpdateRun.h"

#include <QDirIterator>
#include <QtTest>

namespace
{
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kGrey = qRgb(128, 128, 128);

// An edit file as a phone leaves it beside a photo: an XML property list.
const QByteArray kEditFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
    "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
    "version=\"1.0\">\n<dict>\n\t<key>adjustmentFormatIdentifier</key>\n\t<string>com.apple."
    "photo</string>\n</dict>\n</plist>\n";

QStringList g_listWarnings;
QtMessageHandler g_previous = nullptr;

void keepWarnings(QtMsgType eType, const QMessageLogContext &context, const QString &strText)
{
    if (eType == QtWarningMsg)
        g_listWarnings.append(strText);
    else if (g_previous)
        g_previous(eType, context, strText);
}

QMap<QString, QDateTime> filesIn(const QString &strFolder)
{
    QMap<QString, QDateTime> mapFiles;
    QDirIterator it(strFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        mapFiles.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return mapFiles;
}
} // namespace

// A photo library of every kind a phone or camera leaves, from the account folder through the
// download pass (renditions) to the update stage's items and thumbnails.
class PhotoPipelineTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strAccount;
    QString m_strCache;
    QMap<QString, QImage> m_mapThumbnails; // file name → the item's thumbnail
    QMap<QString, int> m_mapItems;         // file name → items
    QMap<QString, QString> m_mapNoPreview; // file name → why the item has no thumbnail
    QMap<QString, QString> m_mapFiles;     // file name → the item's file

    /** Runs the whole pass on the account; the warnings it gave. */
    QStringList recoverPhotos()
    {
        g_listWarnings.clear();
        g_previous = qInstallMessageHandler(keepWarnings);
        CloudData cloud;
        cloud.setCachePath(m_strCache);
        cloud.setPrarm(m_strAccount, UpdateRun::recordState, nullptr);
        cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr);
        cloud.loadDatas({CloudData::Photos});
        cloud.downloadAll();
        MVBackup backup;
        UpdateRun::runOn(cloud, backup, {21});
        qInstallMessageHandler(g_previous);
        m_mapThumbnails.clear();
        m_mapItems.clear();
        m_mapNoPreview.clear();
        m_mapFiles.clear();
        const MVData *pItems = backup.getCamareRoll();
        for (int i = 0; i < pItems->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(pItems->at(i, false));
            m_mapThumbnails.insert(pItem->value(0), pItem->thumbnail());
            ++m_mapItems[pItem->value(0)];
            m_mapNoPreview.insert(pItem->value(0), pItem->noPreviewReason());
            m_mapFiles.insert(pItem->value(0), pItem->filePath());
        }
        return g_listWarnings;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strAccount = m_dir.filePath(QStringLiteral("account"));
        m_strCache = m_dir.filePath(QStringLiteral("cache"));
        const QString strPhotos = m_strAccount + QStringLiteral("/iCloud Photos/Photos/");
        QVERIFY(QDir().mkpath(strPhotos));
        const QImage upright = TestImages::quadrants(600, 400);
        for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
            QVERIFY(TestImages::writeBytes(
                strPhotos + QStringLiteral("IMG_000%1.JPG").arg(nOrientation),
                TestImages::jpeg(TestImages::storedForOrientation(upright, nOrientation),
                                 nOrientation)));
        for (const char *pszFixture :
             {"plain.heic", "rotated.heic", "landscape.mov", "portrait.mp4", "preview.dng"})
            QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/media/") + pszFixture,
                                strPhotos + QString::fromLatin1(pszFixture).toUpper()));
        // Damaged files a library may hold: cut off, or only starting like a picture.
        QFile heic(QStringLiteral(TEST_DATA_DIR "/media/plain.heic"));
        QVERIFY(heic.open(QIODevice::ReadOnly));
        QVERIFY(TestImages::writeBytes(strPhotos + "CUT.HEIC", heic.readAll().left(600)));
        QVERIFY(TestImages::writeBytes(strPhotos + "NOISE.MOV", QByteArray("\0\0\0\x18"
                                                                           "ftypqt  ",
                                                                           12) +
                                                                    QByteArray(4000, '\x5a')));
        QFile mov(QStringLiteral(TEST_DATA_DIR "/media/landscape.mov"));
        QVERIFY(mov.open(QIODevice::ReadOnly));
        QVERIFY(TestImages::writeBytes(strPhotos + "CUT.MOV", mov.readAll().left(2000)));
        // Bytes of no format under a picture's name, and Apple's edit file beside its photo.
        QByteArray byteNoise;
        for (int i = 0; i < 3000; ++i)
            byteNoise.append(char((i * 7919 + 13) % 251));
        QVERIFY(TestImages::writeBytes(strPhotos + "RANDOM.JPG", byteNoise));
        QVERIFY(TestImages::writeBytes(strPhotos + "IMG_0001.AAE", kEditFile));
        // Formats Qt reads through its image-format plugins.
        QVERIFY(upright.save(strPhotos + "PICTURE.WEBP", "WEBP", 100));
        QVERIFY(upright.save(strPhotos + "PICTURE.TIFF", "TIFF"));
    }

    void everyPhotoComesThroughUpright_data()
    {
        QTest::addColumn<QString>("file");
        // The colours at the quarter points of the thumbnail: top left, top right, bottom
        // left, bottom right.
        QTest::addColumn<QList<QRgb>>("colours");
        const QList<QRgb> quadrants{kRed, kGreen, kBlue, kWhite};
        const char *const kOrientations[] = {
            "upright",    "mirrored", "upside down", "mirrored upside down",
            "transposed", "turned",   "transversed", "turned back"};
        for (int nOrientation = 1; nOrientation <= 8; ++nOrientation)
            QTest::addRow("JPEG, orientation %d (%s)", nOrientation,
                          kOrientations[nOrientation - 1])
                << QStringLiteral("IMG_000%1.JPG").arg(nOrientation) << quadrants;
        QTest::newRow("HEIC") << "PLAIN.HEIC" << QList<QRgb>{kRed, kBlue, kGreen, kBlue};
        QTest::newRow("HEIC turned (orientation 6)")
            << "ROTATED.HEIC" << QList<QRgb>{kRed, kBlue, kWhite, kBlue};
        QTest::newRow("QuickTime video")
            << "LANDSCAPE.MOV" << QList<QRgb>{kRed, kBlue, kMagenta, kBlue};
        QTest::newRow("MP4 video turned by its display matrix")
            << "PORTRAIT.MP4" << QList<QRgb>{kRed, kBlue, kCyan, kBlue};
        QTest::newRow("DNG") << "PREVIEW.DNG" << QList<QRgb>{kRed, kBlue, kGrey, kBlue};
        QTest::newRow("WEBP") << "PICTURE.WEBP" << quadrants;
        QTest::newRow("TIFF") << "PICTURE.TIFF" << quadrants;
    }

    void everyPhotoComesThroughUpright()
    {
        QFETCH(QString, file);
        QFETCH(QList<QRgb>, colours);
        if (m_mapThumbnails.isEmpty())
            recoverPhotos();
        QVERIFY2(m_mapThumbnails.contains(file), qPrintable(m_mapThumbnails.keys().join(", ")));
        const QImage thumbnail = m_mapThumbnails.value(file);
        QCOMPARE(thumbnail.size(), QSize(100, 100));
        const QPoint kPoints[] = {{25, 25}, {75, 25}, {25, 75}, {75, 75}};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(TestImages::isNear(thumbnail.pixel(kPoints[i]), colours.at(i), 70),
                     qPrintable(QStringLiteral("point %1 is %2")
                                    .arg(i)
                                    .arg(QColor(thumbnail.pixel(kPoints[i])).name())));
    }

    // A file no picture can be drawn from is an item all the same, with its own file and the
    // reason it has no thumbnail; a damaged picture is named in a warning, not as a loss, and
    // an edit file, which holds no picture, not at all.
    void filesWithoutPreviewAreKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("warned");
        QTest::newRow("HEIC cut short") << "CUT.HEIC"
                                        << "HEIF" << true;
        QTest::newRow("QuickTime cut short") << "CUT.MOV"
                                             << "video" << true;
        QTest::newRow("QuickTime of noise") << "NOISE.MOV"
                                            << "video" << true;
        QTest::newRow("random bytes named .JPG") << "RANDOM.JPG"
                                                 << "not a picture" << true;
        QTest::newRow("edit file") << "IMG_0001.AAE"
                                   << "edit file" << false;
    }

    void filesWithoutPreviewAreKept()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(bool, warned);
        UpdateRun::clearProblems();
        const QStringList listWarnings = recoverPhotos();
        QCOMPARE(m_mapItems.size(), 20);
        QCOMPARE(m_mapItems.value(file), 1);
        QVERIFY(m_mapThumbnails.value(file).isNull());
        QVERIFY2(m_mapNoPreview.value(file).contains(reason, Qt::CaseInsensitive),
                 qPrintable(m_mapNoPreview.value(file)));
        QVERIFY(QFileInfo(m_mapFiles.value(file)).isFile());
        const QStringList listNaming = listWarnings.filter(file);
        QCOMPARE(listNaming.size(), warned ? 1 : 0);
        if (warned)
            QVERIFY2(listNaming.first().contains(QLatin1String("no preview")) &&
                         listNaming.first().contains(m_mapNoPreview.value(file)),
                     qPrintable(listNaming.first()));
        // Nothing is reported as not recovered.
        QCOMPARE(UpdateRun::lastProblems().size(), 0);
        // The pictures that were read have no reason.
        QVERIFY(m_mapNoPreview.value(QStringLiteral("PICTURE.WEBP")).isEmpty());
    }

    // The renditions stay in the cache folder, outside the account, and a second run uses
    // them as they are.
    void renditionsAreCachedOutsideTheAccount()
    {
        recoverPhotos();
        const QMap<QString, QDateTime> mapCached = filesIn(m_strCache + "/thumbnails");
        QCOMPARE(mapCached.size(), 15);
        const int nAccountFiles = filesIn(m_strAccount).size();
        recoverPhotos();
        QCOMPARE(filesIn(m_strCache + "/thumbnails"), mapCached);
        QCOMPARE(filesIn(m_strAccount).size(), nAccountFiles);
        QCOMPARE(m_mapItems.size(), 20);
    }
};

QTEST_MAIN(PhotoPipelineTest)
#include "tst_photo_pipeline.moc"
