#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "PreparationPool.h"
#include "TestImages.h"
#include "UpdateRun.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace cloud;

namespace
{
const int kManyWorkers = 4;

// Compressed image bytes, short enough for a failure message; empty for none.
QString digest(const QByteArray &byteData)
{
    if (byteData.isEmpty())
        return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(byteData, QCryptographicHash::Sha1).toHex());
}

// Everything the update stage puts into a list of file items, one line per item.
QStringList fileItemLines(const MVData &data)
{
    QStringList listLines;
    for (int i = 0; i < data.count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(data.at(i, false));
        if (!pItem) {
            listLines << QStringLiteral("not a file item");
            continue;
        }
        QStringList listValues;
        for (int nColumn = 0; nColumn < pItem->columnCount(); ++nColumn)
            listValues << pItem->value(nColumn);
        listLines << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 %7 | %8 | %9")
                         .arg(listValues.join(QLatin1Char(',')), pItem->filePath())
                         .arg(pItem->size())
                         .arg(pItem->fileType())
                         .arg(digest(pItem->thumbnailData()))
                         .arg(int(pItem->isDeleted()))
                         .arg(pItem->deletedReason())
                         .arg(pItem->noPreviewReason(), pItem->detailInfo().albumTitle);
    }
    return listLines;
}

// The notes' pieces as the update stage completes them.
QStringList pieceLines(const MVData &notes)
{
    QStringList listLines;
    for (int i = 0; i < notes.count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVNoteItem *>(notes.at(i, false));
        for (const MVNoteItem::NotePiece *pPiece :
             pItem ? pItem->notePieces() : QList<MVNoteItem::NotePiece *>()) {
            const QImage preview = pPiece->thumbnail;
            listLines << QStringLiteral("%1 | %2 | %3 | %4 | %5x%6 | %7")
                             .arg(i)
                             .arg(pPiece->attachmentId, pPiece->filePath, pPiece->thumbnailPath)
                             .arg(preview.width())
                             .arg(preview.height())
                             .arg(digest(pPiece->thumbnail.data()));
        }
    }
    return listLines;
}

// The note items as the converter leaves them for the account below; the second is deleted.
void addNoteItems(MVBackup &backup, int nNotes)
{
    for (int n = 0; n < nNotes; ++n) {
        MVNoteItem *pItem = UpdateRun::noteItem(
            {QStringLiteral("n%1a0").arg(n), QString(), QStringLiteral("n%1a1").arg(n)});
        if (n == 1)
            pItem->setDeleted(true, 1);
        backup.getNote()->append(pItem);
    }
}
} // namespace

// The update stage with several workers: the same items in the same order, the same reports,
// and a stop that leaves every item whole, as with one worker.
class UpdateWorkersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsOneWorker_data();
    void sameAsOneWorker();
    void stopWithManyWorkers();

private:
    QString picture(int nIndex) const;
    std::shared_ptr<MemoryAccount> account(int nPhotos, int nNotes) const;

    QTemporaryDir m_dir;
    static const int kPictures = 5;
};

void UpdateWorkersTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Pictures that differ, so that a thumbnail given to the wrong item shows.
    for (int i = 0; i < kPictures; ++i) {
        QImage image = TestImages::noise(900 + 40 * i, 700 - 30 * i);
        QVERIFY(TestImages::saveJpeg(picture(i), image, i % 2 == 0 ? 0 : 6));
    }
    QVERIFY(TestImages::writeBytes(m_dir.filePath(QStringLiteral("broken.jpg")), "no image"));
    QVERIFY(TestImages::writeBytes(m_dir.filePath(QStringLiteral("IMG_1.AAE")), "<plist/>"));
    QVERIFY(TestImages::writeBytes(m_dir.filePath(QStringLiteral("text.txt")), "some text"));
}

QString UpdateWorkersTest::picture(int nIndex) const
{
    return m_dir.filePath(QStringLiteral("picture-%1.jpg").arg(nIndex));
}

// @p nPhotos photos over three albums (one listed twice, a deleted album, a broken file, an
// edit file, one with a thumbnail file only) and @p nNotes notes with two attachments each
// (a picture, and every third a text file), the second note deleted.
std::shared_ptr<MemoryAccount> UpdateWorkersTest::account(int nPhotos, int nNotes) const
{
    auto pAccount = std::make_shared<MemoryAccount>();
    MemoryAlbum all{QStringLiteral("All Photos"), {}};
    MemoryAlbum favourites{QStringLiteral("Favourites"), {}};
    MemoryAlbum deleted{QStringLiteral("Recently Deleted"), {}};
    for (int i = 0; i < nPhotos; ++i) {
        PhotoAsset photo;
        photo.setFileName(QStringLiteral("IMG_%1.JPG").arg(i));
        photo.setDtCreat(QDateTime(QDate(2023, 1, 1 + i % 28), QTime(10, i % 60)));
        if (i == 2) {
            photo.setOriginalFile(m_dir.filePath(QStringLiteral("broken.jpg")));
        } else if (i == 3) {
            photo.setFileName(QStringLiteral("IMG_1.AAE"));
            photo.setOriginalFile(m_dir.filePath(QStringLiteral("IMG_1.AAE")));
        } else if (i == 4) {
            photo.setThumbFile(picture(1));
        } else {
            photo.setOriginalFile(picture(i % kPictures));
        }
        pAccount->photos.append(photo);
        if (i % 5 == 1)
            deleted.photoIndexes.append(i);
        else
            all.photoIndexes.append(i);
        if (i % 4 == 0)
            favourites.photoIndexes.append(i);
    }
    pAccount->albums = {all, favourites, deleted};

    for (int n = 0; n < nNotes; ++n) {
        note record;
        record.id = QStringLiteral("note%1").arg(n);
        record.deleted = n == 1;
        for (int a = 0; a < 2; ++a) {
            const QString strId = QStringLiteral("n%1a%2").arg(n).arg(a);
            auto *pAttachment = new NoteAttachment;
            pAttachment->id = strId;
            pAttachment->fileGroupId = strId + QStringLiteral("-group");
            record.attachments.append(pAttachment);
            record.attachmentIds.append(strId);
            NoteFile file;
            file.fileName =
                strId + (a == 1 && n % 3 == 0 ? QStringLiteral(".txt") : QStringLiteral(".jpg"));
            file.filePath = a == 1 && n % 3 == 0 ? m_dir.filePath(QStringLiteral("text.txt"))
                                                 : picture((n + a) % kPictures);
            file.size = QFileInfo(file.filePath).size();
            auto *pGroup = new NoteFileGroup;
            pGroup->files = {file};
            record.fileGroups.insert(pAttachment->fileGroupId, pGroup);
        }
        pAccount->notes.append(record);
    }
    return pAccount;
}

void UpdateWorkersTest::sameAsOneWorker_data()
{
    QTest::addColumn<QSet<int>>("categories");
    QTest::addColumn<int>("stopAfter"); // reports before the stop; -1: none
    QTest::newRow("photos and notes") << QSet<int>{21, 27} << -1;
    QTest::newRow("photos") << QSet<int>{21} << -1;
    QTest::newRow("notes") << QSet<int>{27} << -1;
    QTest::newRow("stopped among the attachments") << QSet<int>{21, 27} << 5;
    QTest::newRow("stopped among the note pieces") << QSet<int>{21, 27} << 18;
    QTest::newRow("stopped among the photos") << QSet<int>{21, 27} << 26;
}

void UpdateWorkersTest::sameAsOneWorker()
{
    QFETCH(QSet<int>, categories);
    QFETCH(int, stopAfter);
    const int nPhotos = 14;
    const int nNotes = 5;

    // The stop comes at the value of the report it follows in an unstopped run (the first
    // value from there on that was not reported before).
    int nStopAt = -1;
    if (stopAfter >= 0) {
        MVBackup backup;
        addNoteItems(backup, nNotes);
        const QList<int> listReports =
            UpdateRun::run(account(nPhotos, nNotes), backup, categories, -1, 1);
        int nAt = stopAfter;
        while (nAt < listReports.size() && listReports.indexOf(listReports.at(nAt)) != nAt)
            ++nAt;
        QVERIFY(nAt < listReports.size() - 2);
        nStopAt = listReports.at(nAt);
    }

    MVBackup one;
    addNoteItems(one, nNotes);
    const QList<int> listOne =
        UpdateRun::run(account(nPhotos, nNotes), one, categories, nStopAt, 1);
    MVBackup many;
    addNoteItems(many, nNotes);
    const QList<int> listMany =
        UpdateRun::run(account(nPhotos, nNotes), many, categories, nStopAt, kManyWorkers);

    QCOMPARE(listMany, listOne);
    QCOMPARE(fileItemLines(*many.getCamareRoll()), fileItemLines(*one.getCamareRoll()));
    QCOMPARE(fileItemLines(*many.getNoteAttachment()), fileItemLines(*one.getNoteAttachment()));
    QCOMPARE(pieceLines(*many.getNote()), pieceLines(*one.getNote()));
    // The comparison compared something.
    if (categories.contains(21))
        QVERIFY(one.getCamareRoll()->count(MVData::All) > 0);
    if (categories.contains(27)) {
        QVERIFY(one.getNoteAttachment()->count(MVData::All) > 0);
        QVERIFY(pieceLines(*one.getNote()).join(QString()).contains(picture(1)));
    }
    QCOMPARE(listOne.contains(100), stopAfter < 0);
}

// A stop from the progress sink a few photos in: the stage ends with the items before the stop
// whole and the deleted photos kept without a thumbnail, and the workers began no more than
// the items the stage had asked for ahead.
void UpdateWorkersTest::stopWithManyWorkers()
{
    const int nPhotos = 60;
    const auto pAccount = account(nPhotos, 0);
    MVBackup unstopped;
    const QList<int> listAll = UpdateRun::run(pAccount, unstopped, {21}, -1, kManyWorkers);
    // Reports 0, 5, 50, then one per photo item: the stop comes after the fourth.
    const int nStopAt = listAll.at(6);
    QCOMPARE(listAll.indexOf(nStopAt), 6);

    MVBackup backup;
    const QList<int> listReports = UpdateRun::run(pAccount, backup, {21}, nStopAt, kManyWorkers);
    QCOMPARE(listReports, listAll.mid(0, 7) + QList<int>{95});

    // The deleted album comes first: the items made before the stop, then the deleted photos
    // not prepared yet, without a thumbnail but with their files.
    const MVData &roll = *backup.getCamareRoll();
    int nDeleted = 0;
    for (const MemoryAlbum &album : pAccount->albums) {
        if (album.title == QLatin1String("Recently Deleted"))
            nDeleted = album.photoIndexes.size();
    }
    QVERIFY(nDeleted > 4);
    QCOMPARE(roll.count(MVData::All), nDeleted);
    int nWithThumbnail = 0;
    for (int i = 0; i < roll.count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(roll.at(i, false));
        QVERIFY(pItem);
        QVERIFY(pItem->isDeleted());
        QVERIFY(QFileInfo(pItem->filePath()).isFile());
        QCOMPARE(pItem->detailInfo().albumTitle, QStringLiteral("Recently Deleted"));
        if (pItem->hasThumbnail()) {
            ++nWithThumbnail;
            QVERIFY(pItem->noPreviewReason().isEmpty());
        } else {
            QVERIFY(pItem->noPreviewReason().contains(QLatin1String("stopped")));
        }
    }
    QCOMPARE(nWithThumbnail, 4);
    // Four taken, and no more than the pool may start ahead of the last one.
    QVERIFY(UpdateRun::lastPreparedCount() >= 4);
    QVERIFY2(UpdateRun::lastPreparedCount() <=
                 4 + PreparationPool<int>::kAheadPerWorker * kManyWorkers,
             qPrintable(QString::number(UpdateRun::lastPreparedCount())));
}

QTEST_MAIN(UpdateWorkersTest)
#include "tst_update_workers.moc"
