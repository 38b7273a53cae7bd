#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "TestImages.h"
#include "UpdateRun.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace cloud;

Q_DECLARE_METATYPE(MemoryAlbum)

namespace
{
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

const MVFileItem *photoItem(const MVBackup &backup, int nIndex)
{
    return dynamic_cast<const MVFileItem *>(backup.getCamareRoll()->at(nIndex, false));
}
} // namespace

class UpdatePhotosTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void albumsInOrder();
    void recentlyDeleted_data();
    void recentlyDeleted();
    void photoInTwoAlbums();
    void accountMarksReachTheItem();
    void thumbnailSource_data();
    void thumbnailSource();
    void brokenPhotoIsKeptWithoutPreview();
    void deletedPhotosAreUpdatedFirst();
    void itemColumns_data();
    void itemColumns();
    void stop();
    void nothingToDo_data();
    void nothingToDo();

private:
    PhotoAsset photo(const QString &strName, const QString &strOriginal = QStringLiteral("red.jpg"),
                     const QString &strThumb = QString()) const;

    QTemporaryDir m_dir;
};

void UpdatePhotosTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(kRed);
    QVERIFY(red.save(m_dir.filePath(QStringLiteral("red.jpg")), "JPEG"));
    QImage blue(200, 150, QImage::Format_RGB32);
    blue.fill(kBlue);
    QVERIFY(blue.save(m_dir.filePath(QStringLiteral("blue.png"))));
    QVERIFY(TestImages::writeBytes(m_dir.filePath(QStringLiteral("broken.jpg")), "no image"));
}

PhotoAsset UpdatePhotosTest::photo(const QString &strName, const QString &strOriginal,
                                   const QString &strThumb) const
{
    PhotoAsset asset;
    asset.setFileName(strName);
    asset.setDtCreat(QDateTime(QDate(2022, 6, 4), QTime(12, 11)));
    if (!strOriginal.isEmpty())
        asset.setOriginalFile(m_dir.filePath(strOriginal));
    if (!strThumb.isEmpty())
        asset.setThumbFile(m_dir.filePath(strThumb));
    return asset;
}

void UpdatePhotosTest::albumsInOrder()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    for (int i = 0; i < 4; ++i)
        pAccount->photos.append(photo(QStringLiteral("IMG_%1.JPG").arg(i)));
    pAccount->albums = {{QStringLiteral("All Photos"), {2, 0, 1}},
                        {QStringLiteral("Favourites"), {3}}};
    MVBackup backup;

    QCOMPARE(UpdateRun::run(pAccount, backup, {21}),
             (QList<int>{0, 5, 50, 61, 72, 83, 95, 95, 100}));
    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 4);
    const QStringList listExpected{"IMG_2.JPG", "IMG_0.JPG", "IMG_1.JPG", "IMG_3.JPG"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(photoItem(backup, i)->value(0), listExpected.at(i));
        QVERIFY(!photoItem(backup, i)->isDeleted());
    }
    // Notes were not asked for: their list stays untouched.
    QCOMPARE(backup.getNoteAttachment()->count(MVData::All), 0);
}

void UpdatePhotosTest::recentlyDeleted_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("exact title") << "Recently Deleted" << true;
    QTest::newRow("other case") << "recently deleted" << false;
    QTest::newRow("trailing space") << "Recently Deleted " << false;
    QTest::newRow("other album") << "Favourites" << false;
}

void UpdatePhotosTest::recentlyDeleted()
{
    QFETCH(QString, title);
    QFETCH(bool, deleted);
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(photo(QStringLiteral("IMG_1.JPG")));
    pAccount->albums = {{title, {0}}};
    MVBackup backup;
    UpdateRun::run(pAccount, backup, {21});

    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 1);
    QCOMPARE(photoItem(backup, 0)->isDeleted(), deleted);
    QCOMPARE(photoItem(backup, 0)->deletedReason(), deleted ? 1 : 0);
}

void UpdatePhotosTest::photoInTwoAlbums()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(photo(QStringLiteral("IMG_1.JPG")));
    pAccount->albums = {{QStringLiteral("All Photos"), {0}},
                        {QStringLiteral("Recently Deleted"), {0}}};
    MVBackup backup;
    QCOMPARE(UpdateRun::run(pAccount, backup, {21}), (QList<int>{0, 5, 50, 72, 95, 95, 100}));

    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 2);
    QCOMPARE(backup.getCamareRoll()->count(MVData::Deleted), 1);
    QVERIFY(!photoItem(backup, 0)->isDeleted());
    QVERIFY(photoItem(backup, 1)->isDeleted());
    QCOMPARE(photoItem(backup, 1)->value(0), QStringLiteral("IMG_1.JPG"));
    // Each item says which album listed it, so that a host can show the file once.
    QCOMPARE(photoItem(backup, 0)->detailInfo().albumTitle, QStringLiteral("All Photos"));
    QCOMPARE(photoItem(backup, 1)->detailInfo().albumTitle, QStringLiteral("Recently Deleted"));
}

void UpdatePhotosTest::accountMarksReachTheItem()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    PhotoAsset video = photo(QStringLiteral("IMG_1.MOV"));
    video.setMediaKind(QStringLiteral("live-photo-video"));
    video.setExpungeDate(QDateTime(QDate(2026, 12, 31), QTime(23, 5), Qt::UTC));
    pAccount->photos.append(video);
    pAccount->photos.append(photo(QStringLiteral("IMG_2.JPG")));
    pAccount->albums = {{QStringLiteral("Recently Deleted"), {0, 1}}};
    MVBackup backup;
    UpdateRun::run(pAccount, backup, {21});

    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 2);
    const MVFileItem::DetailInfo &marked = photoItem(backup, 0)->detailInfo();
    QCOMPARE(marked.mediaKind, QStringLiteral("live-photo-video"));
    QCOMPARE(marked.expungeTime, QStringLiteral("2026-12-31T23:05:00Z"));
    // A plain photo carries neither mark.
    QVERIFY(photoItem(backup, 1)->detailInfo().mediaKind.isEmpty());
    QVERIFY(photoItem(backup, 1)->detailInfo().expungeTime.isEmpty());
}

void UpdatePhotosTest::thumbnailSource_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("thumb file first") << "red.jpg"
                                      << "blue.png" << kBlue;
    QTest::newRow("thumb file missing") << "red.jpg"
                                        << "absent.png" << kRed;
    QTest::newRow("thumb file broken") << "red.jpg"
                                       << "broken.jpg" << kRed;
    QTest::newRow("no thumb file") << "red.jpg"
                                   << "" << kRed;
    QTest::newRow("only a thumb file") << ""
                                       << "blue.png" << kBlue;
}

void UpdatePhotosTest::thumbnailSource()
{
    QFETCH(QString, original);
    QFETCH(QString, thumb);
    QFETCH(QRgb, colour);
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(photo(QStringLiteral("IMG_1.JPG"), original, thumb));
    pAccount->albums = {{QStringLiteral("All Photos"), {0}}};
    MVBackup backup;
    UpdateRun::run(pAccount, backup, {21});

    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 1);
    const MVFileItem *pItem = photoItem(backup, 0);
    QVERIFY(pItem->isThumbnailLoaded());
    QCOMPARE(pItem->thumbnailSize(), QSize(100, 100));
    QVERIFY(TestImages::isNear(pItem->thumbnail().pixel(50, 50), colour, 16));
}

void UpdatePhotosTest::brokenPhotoIsKeptWithoutPreview()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(photo(QStringLiteral("IMG_0.JPG")));
    pAccount->photos.append(photo(QStringLiteral("IMG_1.JPG"), QStringLiteral("broken.jpg"),
                                  QStringLiteral("absent.jpg")));
    pAccount->photos.append(photo(QStringLiteral("IMG_2.JPG")));
    pAccount->albums = {{QStringLiteral("All Photos"), {0, 1, 2}}, {QStringLiteral("Trip"), {1}}};
    MVBackup backup;

    QCOMPARE(UpdateRun::run(pAccount, backup, {21}),
             (QList<int>{0, 5, 50, 61, 72, 83, 95, 95, 100}));
    // Its file is the user's all the same: an item in each album, with the reason it has no
    // thumbnail, and the others keep theirs.
    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 4);
    for (int nItem : {1, 3}) {
        const MVFileItem *pItem = photoItem(backup, nItem);
        QCOMPARE(pItem->value(0), QStringLiteral("IMG_1.JPG"));
        QCOMPARE(pItem->filePath(), m_dir.filePath(QStringLiteral("broken.jpg")));
        QVERIFY(!pItem->hasThumbnail());
        QVERIFY(!pItem->noPreviewReason().isEmpty());
    }
    QVERIFY(photoItem(backup, 2)->hasThumbnail());
    QVERIFY(photoItem(backup, 2)->noPreviewReason().isEmpty());
    // A missing preview is no lost file: nothing is reported through the state callback.
    QCOMPARE(UpdateRun::lastProblems().size(), 0);
}

// What the user deleted is at most risk: its items are made first, so that a stop keeps
// them, while the list keeps the albums' order.
void UpdatePhotosTest::deletedPhotosAreUpdatedFirst()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    for (int i = 0; i < 4; ++i)
        pAccount->photos.append(photo(QStringLiteral("IMG_%1.JPG").arg(i)));
    pAccount->albums = {{QStringLiteral("All Photos"), {0, 1}},
                        {QStringLiteral("Recently Deleted"), {2, 3}}};
    MVBackup stopped;
    QCOMPARE(UpdateRun::run(pAccount, stopped, {21}, 72), (QList<int>{0, 5, 50, 61, 72, 95}));
    QCOMPARE(stopped.getCamareRoll()->count(MVData::All), 2);
    QCOMPARE(stopped.getCamareRoll()->count(MVData::Deleted), 2);
    QCOMPARE(photoItem(stopped, 0)->value(0), QStringLiteral("IMG_2.JPG"));
    QCOMPARE(photoItem(stopped, 1)->value(0), QStringLiteral("IMG_3.JPG"));

    // Stopped before any photo was prepared, the stage keeps the deleted ones all the same,
    // without thumbnails, and says why.
    MVBackup early;
    QCOMPARE(UpdateRun::run(pAccount, early, {21}, 5), (QList<int>{0, 5}));
    QCOMPARE(early.getCamareRoll()->count(MVData::All), 2);
    QCOMPARE(early.getCamareRoll()->count(MVData::Deleted), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!photoItem(early, i)->hasThumbnail());
        QVERIFY2(photoItem(early, i)->noPreviewReason().contains(QLatin1String("stopped")),
                 qPrintable(photoItem(early, i)->noPreviewReason()));
        QCOMPARE(photoItem(early, i)->filePath(), m_dir.filePath(QStringLiteral("red.jpg")));
    }

    MVBackup whole;
    UpdateRun::run(pAccount, whole, {21});
    QStringList listNames;
    for (int i = 0; i < whole.getCamareRoll()->count(MVData::All); ++i)
        listNames << photoItem(whole, i)->value(0);
    QCOMPARE(listNames, (QStringList{"IMG_0.JPG", "IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"}));
}

void UpdatePhotosTest::itemColumns_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("createTime");
    const QDateTime created(QDate(2022, 6, 4), QTime(9, 5, 59));
    QTest::newRow("account name") << "IMG_7.MOV"
                                  << "red.jpg" << created << "IMG_7.MOV" << 2 << "06-04-2022 09:05";
    QTest::newRow("name of the original")
        << ""
        << "red.jpg" << created << "red.jpg" << 1 << "06-04-2022 09:05";
    QTest::newRow("invalid creation time") << "IMG_8.JPG"
                                           << "red.jpg" << QDateTime() << "IMG_8.JPG" << 1 << "";
    QTest::newRow("original missing")
        << "IMG_9.JPG"
        << "absent.jpg" << created << "IMG_9.JPG" << 1 << "06-04-2022 09:05";
}

void UpdatePhotosTest::itemColumns()
{
    QFETCH(QString, fileName);
    QFETCH(QString, original);
    QFETCH(QDateTime, created);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, createTime);
    PhotoAsset asset = photo(fileName, original, QStringLiteral("blue.png"));
    asset.setDtCreat(created);
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(asset);
    pAccount->albums = {{QStringLiteral("All Photos"), {0}}};
    MVBackup backup;
    UpdateRun::run(pAccount, backup, {21});

    const MVFileItem *pItem = photoItem(backup, 0);
    QVERIFY(pItem);
    QCOMPARE(pItem->value(0), name);
    QCOMPARE(pItem->fileType(), type);
    QCOMPARE(pItem->filePath(), m_dir.filePath(original));
    QCOMPARE(pItem->size(), quint64(QFileInfo(m_dir.filePath(original)).size()));
    QCOMPARE(pItem->detailInfo().createTime, createTime);
}

void UpdatePhotosTest::stop()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    for (int i = 0; i < 4; ++i)
        pAccount->photos.append(photo(QStringLiteral("IMG_%1.JPG").arg(i)));
    pAccount->albums = {{QStringLiteral("All Photos"), {0, 1, 2}},
                        {QStringLiteral("Favourites"), {3}}};
    MVBackup backup;

    QCOMPARE(UpdateRun::run(pAccount, backup, {21, 27}, 72), (QList<int>{0, 5, 50, 61, 72, 95}));
    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 2);
}

void UpdatePhotosTest::nothingToDo_data()
{
    QTest::addColumn<QList<MemoryAlbum>>("albums");
    QTest::newRow("no albums") << QList<MemoryAlbum>{};
    QTest::newRow("empty albums") << QList<MemoryAlbum>{{QStringLiteral("All Photos"), {}},
                                                        {QStringLiteral("Recently Deleted"), {}}};
}

void UpdatePhotosTest::nothingToDo()
{
    QFETCH(QList<MemoryAlbum>, albums);
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->photos.append(photo(QStringLiteral("IMG_1.JPG")));
    pAccount->albums = albums;
    MVBackup backup;
    QCOMPARE(UpdateRun::run(pAccount, backup, {21}), (QList<int>{0, 5, 50, 95, 100}));
    QCOMPARE(backup.getCamareRoll()->count(MVData::All), 0);
}

QTEST_MAIN(UpdatePhotosTest)
#include "tst_updatephotos.moc"
