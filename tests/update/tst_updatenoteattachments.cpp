/*
 * Tests how the update stage turns note attachments into items, driven through UpdateRun::run with
 * a MemoryAccount built here and a backup whose note list holds items from UpdateRun::noteItem.
 * Each account note gets attachments whose ids match those handed to noteItem, so the stage can
 * pair a backup piece with its file group. A run fills the backup's note-attachment list with file
 * items and completes the matching note pieces. The tests check the progress reports, which file
 * of a group is chosen, stops part way, the deleted-first order, attachments without a preview,
 * and previews taken from a rendition file.
 */
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "TestImages.h"
#include "UpdateRun.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace cloud;

namespace
{
// A note with one attachment per entry, each with a file group of the given files.
note noteWith(const QList<QList<NoteFile>> &listAttachments, int nNote)
{
    // Ids follow "n<note>a<index>" and groups "<id>-group", so noteWith({x, y}, 1) gives
    // attachments n1a0 and n1a1 with groups n1a0-group and n1a1-group; the backup side must use
    // the same ids, such as "n0a0".
    note record;
    record.id = QStringLiteral("note%1").arg(nNote);
    for (int i = 0; i < listAttachments.size(); ++i) {
        const QString strId = QStringLiteral("n%1a%2").arg(nNote).arg(i);
        auto *pAttachment = new NoteAttachment;
        pAttachment->id = strId;
        pAttachment->fileGroupId = strId + QStringLiteral("-group");
        record.attachments.append(pAttachment);
        record.attachmentIds.append(strId);
        auto *pGroup = new NoteFileGroup;
        // The list may be empty (fileChoice's "no files" row), which gives a group with no files.
        pGroup->files = listAttachments.at(i);
        record.fileGroups.insert(pAttachment->fileGroupId, pGroup);
    }
    return record;
}

// Counts pieces that the stage gave a file path, over every note item; entries that are not note
// items add nothing, since the cast yields null and the loop runs over an empty list.
int attachmentPieceCount(const MVData &notes)
{
    int nCompleted = 0;
    for (int j = 0; j < notes.count(MVData::All); ++j) {
        const auto *pItem = dynamic_cast<const MVNoteItem *>(notes.at(j, false));
        for (const MVNoteItem::NotePiece *pPiece :
             pItem ? pItem->notePieces() : QList<MVNoteItem::NotePiece *>()) {
            if (!pPiece->filePath.isEmpty())
                ++nCompleted;
        }
    }
    return nCompleted;
}
} // namespace

// Uses 27 as the category of notes, as the other test's data rows name it; the only fixture is one
// picture on disk shared by most notes.
class UpdateNoteAttachmentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void progress_data();
    void progress();
    void fileChoice_data();
    void fileChoice();
    void pieceCompleted();
    void fileWithoutName();
    void stop_data();
    void stop();
    void deletedNotesAreUpdatedFirst();
    void attachmentWithoutPreview_data();
    void attachmentWithoutPreview();
    void previewFromRendition_data();
    void previewFromRendition();

private:
    // Only the name differs between calls: the path is always the a.jpg written in initTestCase,
    // and the size is that file's real size, so the file can be chosen.
    NoteFile existingFile(const QString &strName) const;
    // For example, account(2, 1) gives note0 with file n0a0.jpg and note1 with file n1a0.jpg, both
    // pointing at a.jpg.
    std::shared_ptr<MemoryAccount> account(int nNotes, int nAttachmentsEach) const;

    QTemporaryDir m_dir;
};

void UpdateNoteAttachmentsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A 1000x500 picture, so previews keep a 2:1 ratio; pieceCompleted expects a 250x125 piece
    // thumbnail from it.
    QVERIFY(TestImages::quadrants(1000, 500).save(m_dir.filePath(QStringLiteral("a.jpg")), "JPEG"));
}

NoteFile UpdateNoteAttachmentsTest::existingFile(const QString &strName) const
{
    NoteFile file;
    file.fileName = strName;
    file.filePath = m_dir.filePath(QStringLiteral("a.jpg"));
    file.size = QFileInfo(file.filePath).size();
    return file;
}

std::shared_ptr<MemoryAccount> UpdateNoteAttachmentsTest::account(int nNotes,
                                                                  int nAttachmentsEach) const
{
    auto pAccount = std::make_shared<MemoryAccount>();
    for (int n = 0; n < nNotes; ++n) {
        QList<QList<NoteFile>> listAttachments;
        for (int i = 0; i < nAttachmentsEach; ++i)
            listAttachments.append({existingFile(QStringLiteral("n%1a%2.jpg").arg(n).arg(i))});
        pAccount->notes.append(noteWith(listAttachments, n));
    }
    return pAccount;
}

// Every row begins with reports 0 and 5 and ends with 50, 95, 100; the values in between depend on
// the notes, attachments and note-list entries.
void UpdateNoteAttachmentsTest::progress_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("attachmentsEach");
    QTest::addColumn<int>("noteItems");
    QTest::addColumn<int>("otherItems");
    QTest::addColumn<QList<int>>("reports");
    QTest::newRow("two notes, one attachment each")
        << 2 << 1 << 0 << 0 << QList<int>{0, 5, 17, 17, 29, 30, 50, 95, 100};
    QTest::newRow("four notes, two attachments each")
        << 4 << 2 << 0 << 0
        << QList<int>{0, 5, 8, 11, 11, 14, 17, 17, 20, 23, 23, 26, 29, 30, 50, 95, 100};
    QTest::newRow("notes without attachments")
        << 3 << 0 << 0 << 0 << QList<int>{0, 5, 13, 21, 30, 50, 95, 100};
    // Gives the same reports as the next row, where one of the three entries is a file item, so
    // the reports between 5 and 50 follow the note list's length.
    QTest::newRow("three note items, no notes")
        << 0 << 0 << 3 << 0 << QList<int>{0, 5, 36, 43, 50, 50, 95, 100};
    QTest::newRow("a file item among the note items")
        << 0 << 0 << 2 << 1 << QList<int>{0, 5, 36, 43, 50, 50, 95, 100};
    // An empty account and an empty note list still report the fixed steps.
    QTest::newRow("nothing at all") << 0 << 0 << 0 << 0 << QList<int>{0, 5, 50, 95, 100};
}

void UpdateNoteAttachmentsTest::progress()
{
    QFETCH(int, notes);
    QFETCH(int, attachmentsEach);
    QFETCH(int, noteItems);
    QFETCH(int, otherItems);
    QFETCH(QList<int>, reports);
    MVBackup backup;
    // With noteItems 2 and otherItems 1, the list becomes note item, file item, note item, because
    // other items are added only after the first note item.
    for (int j = 0; j < noteItems; ++j) {
        backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n%1a0").arg(j)}));
        for (int i = 0; j == 0 && i < otherItems; ++i)
            backup.getNote()->append(MVFileItem::createItem(0));
    }

    QCOMPARE(UpdateRun::run(account(notes, attachmentsEach), backup, {27}), reports);
    // One file item per account attachment; note items with no matching account note add none.
    QCOMPARE(backup.getNoteAttachment()->count(MVData::All), notes * attachmentsEach);
}

// A chosen value of -1 means no file is taken.
void UpdateNoteAttachmentsTest::fileChoice_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<bool>>("exist");
    QTest::addColumn<int>("chosen");
    // 2000 is largest but missing from disk, so 1500 beats 500 and index 2 wins.
    QTest::newRow("largest existing wins")
        << QList<qint64>{500, 2000, 1500} << QList<bool>{true, false, true} << 2;
    QTest::newRow("first of equal sizes")
        << QList<qint64>{800, 800} << QList<bool>{true, true} << 0;
    // Files of size 0 or less are never chosen, even when they exist.
    QTest::newRow("only size 0") << QList<qint64>{0} << QList<bool>{true} << -1;
    QTest::newRow("negative size") << QList<qint64>{-4} << QList<bool>{true} << -1;
    QTest::newRow("none on disk") << QList<qint64>{100, 200} << QList<bool>{false, false} << -1;
    QTest::newRow("no files") << QList<qint64>{} << QList<bool>{} << -1;
}

void UpdateNoteAttachmentsTest::fileChoice()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<bool>, exist);
    QFETCH(int, chosen);
    QList<NoteFile> listFiles;
    for (int i = 0; i < sizes.size(); ++i) {
        NoteFile file;
        file.size = sizes.at(i);
        file.fileName = QStringLiteral("file%1.jpg").arg(i);
        // The data tag keeps rows apart, because m_dir lasts for the whole test and a file written
        // by one row would otherwise exist for another.
        file.filePath =
            m_dir.filePath(QStringLiteral("choice_%1_%2.jpg").arg(QTest::currentDataTag()).arg(i));
        // The file's size field comes from the row, not from the small file written here, so the
        // choice follows the declared sizes.
        if (exist.at(i))
            QVERIFY(TestImages::quadrants(40, 30).save(file.filePath, "JPEG"));
        listFiles.append(file);
    }
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->notes.append(noteWith({listFiles}, 0));
    MVBackup backup;
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
    UpdateRun::run(pAccount, backup, {27});

    const MVData *pAttachments = backup.getNoteAttachment();
    const auto *pItem = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(0, false));
    // The attachment's piece sits at index 1 of the item's pieces, as in the other tests.
    const MVNoteItem::NotePiece *pPiece = pItem->notePieces().at(1);
    // With nothing chosen, no item is made and the piece keeps every field empty.
    if (chosen < 0) {
        QCOMPARE(pAttachments->count(MVData::All), 0);
        QVERIFY(pPiece->attachmentId.isEmpty());
        QVERIFY(pPiece->filePath.isEmpty());
        QVERIFY(pPiece->thumbnailPath.isEmpty());
        QVERIFY(pPiece->thumbnail.isNull());
        return;
    }
    QCOMPARE(pAttachments->count(MVData::All), 1);
    const auto *pFileItem = dynamic_cast<const MVFileItem *>(pAttachments->at(0, false));
    QVERIFY(pFileItem);
    // The chosen file decides the item's path, its first column and the piece's attachment id.
    QCOMPARE(pFileItem->filePath(), listFiles.at(chosen).filePath);
    QCOMPARE(pFileItem->value(0), listFiles.at(chosen).fileName);
    QCOMPARE(pPiece->attachmentId, listFiles.at(chosen).fileName);
}

void UpdateNoteAttachmentsTest::pieceCompleted()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->notes.append(noteWith({{existingFile(QStringLiteral("a.jpg"))}}, 0));
    MVBackup backup;
    // An attachment piece without files, and a text piece, are left as they are.
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0"), QString()}));
    // The second piece has an empty id, so it has no attachment to complete.
    UpdateRun::run(pAccount, backup, {27});

    const QString strPath = m_dir.filePath(QStringLiteral("a.jpg"));
    const auto *pFileItem =
        dynamic_cast<const MVFileItem *>(backup.getNoteAttachment()->at(0, false));
    QVERIFY(pFileItem);
    QCOMPARE(pFileItem->value(0), QStringLiteral("a.jpg"));
    // The item's first column is the file name and its size is the real file size, while its
    // thumbnail is the square 100x100 form.
    QCOMPARE(pFileItem->fileType(), 1);
    QCOMPARE(pFileItem->size(), quint64(QFileInfo(strPath).size()));
    QCOMPARE(pFileItem->thumbnailSize(), QSize(100, 100));
    QVERIFY(pFileItem->isThumbnailLoaded());

    const auto *pItem = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(0, false));
    const QList<MVNoteItem::NotePiece *> listPieces = pItem->notePieces();
    QCOMPARE(listPieces.size(), 3);
    const MVNoteItem::NotePiece *pPiece = listPieces.at(1);
    QCOMPARE(pPiece->attachmentId, QStringLiteral("a.jpg"));
    QCOMPARE(pPiece->filePath, strPath);
    // With no rendition file, the piece's thumbnail path is the attachment file itself.
    QCOMPARE(pPiece->thumbnailPath, strPath);
    QCOMPARE(pPiece->thumbnail.size(), QSize(250, 125));
    // The piece keeps the name noteItem gave it; the account's file is named a.jpg, so the stage
    // does not overwrite this field.
    QCOMPARE(pPiece->fileName, QStringLiteral("n0a0.name"));
    // Pieces 0 and 2 have no attachment to pair with and stay untouched.
    for (int i : {0, 2}) {
        QVERIFY(listPieces.at(i)->filePath.isEmpty());
        QVERIFY(listPieces.at(i)->thumbnail.isNull());
        QVERIFY(listPieces.at(i)->attachmentId.isEmpty());
    }
}

void UpdateNoteAttachmentsTest::fileWithoutName()
{
    auto pAccount = std::make_shared<MemoryAccount>();
    // The file has an empty name but a real path.
    pAccount->notes.append(noteWith({{existingFile(QString())}}, 0));
    MVBackup backup;
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
    UpdateRun::run(pAccount, backup, {27});

    const auto *pFileItem =
        dynamic_cast<const MVFileItem *>(backup.getNoteAttachment()->at(0, false));
    QVERIFY(pFileItem);
    // The item's first column falls back to the name of the file on disk, while the piece's
    // attachment id stays empty.
    QCOMPARE(pFileItem->value(0), QStringLiteral("a.jpg"));
    const auto *pItem = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(0, false));
    const MVNoteItem::NotePiece *pPiece = pItem->notePieces().at(1);
    QVERIFY(pPiece->attachmentId.isEmpty());
    QCOMPARE(pPiece->filePath, m_dir.filePath(QStringLiteral("a.jpg")));
    QVERIFY(!pPiece->thumbnail.isNull());
}

// stopAt is the report value at which the progress sink answers false; items and completedPieces
// count what the run left behind.
void UpdateNoteAttachmentsTest::stop_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("completedPieces");
    // The stage's own report of 50 answers false as well and ends the stage.
    QTest::newRow("inside the first note") << 17 << QList<int>{0, 5, 17, 50} << 1 << 0;
    QTest::newRow("inside the second note") << 29 << QList<int>{0, 5, 17, 17, 29, 50} << 2 << 0;
    // A stop at 40 falls after one note item is done, so both attachment items exist but only one
    // piece has its path.
    QTest::newRow("after the first note item")
        << 40 << QList<int>{0, 5, 17, 17, 29, 30, 40, 50} << 2 << 1;
}

void UpdateNoteAttachmentsTest::stop()
{
    QFETCH(int, stopAt);
    QFETCH(QList<int>, reports);
    QFETCH(int, items);
    QFETCH(int, completedPieces);
    MVBackup backup;
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n1a0")}));

    // Photos are asked for as well, but the account has none and every stop falls before the photo
    // step.
    QCOMPARE(UpdateRun::run(account(2, 1), backup, {27, 21}, stopAt), reports);
    QCOMPARE(backup.getNoteAttachment()->count(MVData::All), items);
    QCOMPARE(attachmentPieceCount(*backup.getNote()), completedPieces);
}

// The deleted note's attachments come first, so that a stop keeps them; the list keeps the
// notes' order.
void UpdateNoteAttachmentsTest::deletedNotesAreUpdatedFirst()
{
    const auto makeBackup = [](MVBackup &backup) {
        backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
        MVNoteItem *pDeleted = UpdateRun::noteItem({QStringLiteral("n1a0")});
        pDeleted->setDeleted(true, 1);
        backup.getNote()->append(pDeleted);
    };
    std::shared_ptr<MemoryAccount> pAccount = account(2, 1);
    pAccount->notes[1].deleted = true;

    MVBackup stopped;
    makeBackup(stopped);
    // A stop at 17 leaves only one item, and it is n1a0.jpg from the deleted second note, so that
    // note's attachment was prepared first.
    QCOMPARE(UpdateRun::run(pAccount, stopped, {27}, 17), (QList<int>{0, 5, 17, 50}));
    QCOMPARE(stopped.getNoteAttachment()->count(MVData::All), 1);
    QCOMPARE(stopped.getNoteAttachment()->at(0, false)->value(0), QStringLiteral("n1a0.jpg"));

    MVBackup pieces;
    makeBackup(pieces);
    // With the stop at 40, only the deleted note's piece has its path.
    UpdateRun::run(pAccount, pieces, {27}, 40);
    const auto *pDeletedNote = dynamic_cast<const MVNoteItem *>(pieces.getNote()->at(1, false));
    const auto *pOtherNote = dynamic_cast<const MVNoteItem *>(pieces.getNote()->at(0, false));
    QVERIFY(!pDeletedNote->notePieces().at(1)->filePath.isEmpty());
    QVERIFY(pOtherNote->notePieces().at(1)->filePath.isEmpty());

    // Stopped before any attachment was prepared, the stage keeps the deleted note's, without
    // a thumbnail, and the note names its file.
    MVBackup early;
    makeBackup(early);
    // This stop ends the reports at 5, with no closing 50, unlike the stops after attachments were
    // prepared.
    QCOMPARE(UpdateRun::run(pAccount, early, {27}, 5), (QList<int>{0, 5}));
    QCOMPARE(early.getNoteAttachment()->count(MVData::All), 1);
    const auto *pKept = dynamic_cast<const MVFileItem *>(early.getNoteAttachment()->at(0, false));
    QCOMPARE(pKept->value(0), QStringLiteral("n1a0.jpg"));
    // The kept item gives a reason containing "stopped" in place of a thumbnail.
    QVERIFY(!pKept->hasThumbnail());
    QVERIFY(pKept->noPreviewReason().contains(QLatin1String("stopped")));
    const auto *pKeptNote = dynamic_cast<const MVNoteItem *>(early.getNote()->at(1, false));
    QCOMPARE(pKeptNote->notePieces().at(1)->filePath, m_dir.filePath(QStringLiteral("a.jpg")));
    QVERIFY(dynamic_cast<const MVNoteItem *>(early.getNote()->at(0, false))
                ->notePieces()
                .at(1)
                ->filePath.isEmpty());

    MVBackup whole;
    makeBackup(whole);
    // An unstopped run makes both items, in the account notes' order.
    UpdateRun::run(pAccount, whole, {27});
    QCOMPARE(whole.getNoteAttachment()->count(MVData::All), 2);
    QCOMPARE(whole.getNoteAttachment()->at(0, false)->value(0), QStringLiteral("n0a0.jpg"));
    QCOMPARE(whole.getNoteAttachment()->at(1, false)->value(0), QStringLiteral("n1a0.jpg"));
}

void UpdateNoteAttachmentsTest::attachmentWithoutPreview_data()
{
    // reason need only be contained in the item's no-preview text.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged picture")
        << "broken.jpg" << QByteArray("not a picture at all") << "no picture could be read";
    QTest::newRow("a document") << "minutes.txt" << QByteArray("Minutes of the meeting\n")
                                << "not a picture or video";
}

// An attachment no picture can be drawn from is an item all the same, its file named and the
// reason it has no thumbnail given.
void UpdateNoteAttachmentsTest::attachmentWithoutPreview()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    NoteFile file;
    file.fileName = name;
    file.filePath = m_dir.filePath(name);
    // The file is really written, so it exists and can be chosen; only its content cannot give a
    // picture.
    QVERIFY(TestImages::writeBytes(file.filePath, content));
    file.size = content.size();
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->notes.append(noteWith({{file}}, 0));
    MVBackup backup;
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
    UpdateRun::run(pAccount, backup, {27});

    QCOMPARE(backup.getNoteAttachment()->count(MVData::All), 1);
    const auto *pItem = dynamic_cast<const MVFileItem *>(backup.getNoteAttachment()->at(0, false));
    QCOMPARE(pItem->filePath(), file.filePath);
    QVERIFY(!pItem->hasThumbnail());
    QVERIFY2(pItem->noPreviewReason().contains(reason), qPrintable(pItem->noPreviewReason()));
    // An attachment without a preview adds nothing to the run's problem list.
    QCOMPARE(UpdateRun::lastProblems().size(), 0);
    const auto *pNote = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(0, false));
    // The piece still gets the file's path, with no preview.
    QCOMPARE(pNote->notePieces().at(1)->filePath, file.filePath);
}

void UpdateNoteAttachmentsTest::previewFromRendition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("renditionThere");
    QTest::addColumn<bool>("pictureExpected");
    // A PDF Qt cannot read: only its rendition gives a picture.
    QTest::newRow("PDF with its rendition") << QByteArray("%PDF-1.4 stand-in") << true << true;
    QTest::newRow("PDF whose rendition is gone")
        << QByteArray("%PDF-1.4 stand-in") << false << false;
    // A picture Qt reads itself still gives one when its rendition is gone.
    QTest::newRow("JPEG whose rendition is gone")
        << TestImages::jpeg(TestImages::quadrants(600, 400)) << false << true;
}

// The thumbnail and the note's preview come from the download pass's rendition when there is
// one, else from the file itself.
void UpdateNoteAttachmentsTest::previewFromRendition()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, renditionThere);
    QFETCH(bool, pictureExpected);
    NoteFile file;
    file.fileName = QStringLiteral("scan.pdf");
    // Every row names the file scan.pdf, so in the JPEG row the picture must come from the file's
    // content, not from its extension.
    file.filePath = m_dir.filePath(QStringLiteral("scan-%1.pdf").arg(QTest::currentDataTag()));
    QVERIFY(TestImages::writeBytes(file.filePath, content));
    file.size = content.size();
    // The rendition path is always set, even when no file is written there, so the stage has to
    // cope with a rendition that is gone.
    file.thumbFile =
        m_dir.filePath(QStringLiteral("rendition-%1.jpg").arg(QTest::currentDataTag()));
    if (renditionThere)
        QVERIFY(TestImages::quadrants(384, 256).save(file.thumbFile, "JPEG"));
    auto pAccount = std::make_shared<MemoryAccount>();
    pAccount->notes.append(noteWith({{file}}, 0));
    MVBackup backup;
    backup.getNote()->append(UpdateRun::noteItem({QStringLiteral("n0a0")}));
    UpdateRun::run(pAccount, backup, {27});

    const auto *pItem = dynamic_cast<const MVFileItem *>(backup.getNoteAttachment()->at(0, false));
    QVERIFY(pItem);
    // The item is the user's file, whatever the picture came from.
    QCOMPARE(pItem->filePath(), file.filePath);
    // The item keeps the user's file path even when the picture came from the rendition.
    QCOMPARE(pItem->hasThumbnail(), pictureExpected);
    const auto *pNote = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(0, false));
    const MVNoteItem::NotePiece *pPiece = pNote->notePieces().at(1);
    QCOMPARE(pPiece->filePath, file.filePath);
    QCOMPARE(pPiece->thumbnail.isNull(), !pictureExpected);
    if (!pictureExpected)
        return;
    QVERIFY(pItem->noPreviewReason().isEmpty());
    // The item's thumbnail is 100x100 whatever the source's shape.
    QCOMPARE(pItem->thumbnailSize(), QSize(100, 100));
    // Both sources are 3:2 (384x256 and 600x400), so a 250-wide preview is 250*256/384 = 166.7
    // high; the check allows 167 plus or minus 1 for rounding.
    QCOMPARE(pPiece->thumbnail.size().width(), 250);
    QVERIFY(qAbs(pPiece->thumbnail.size().height() - 167) <= 1);
    // Compares the preview with the quadrants pattern both sources carry, and prints the mismatch
    // on failure.
    const QString strMismatch = TestImages::quadrantsMismatch(pPiece->thumbnail.image());
    QVERIFY2(strMismatch.isEmpty(), qPrintable(strMismatch));
}

QTEST_MAIN(UpdateNoteAttachmentsTest)
#include "tst_updatenoteattachments.moc"
