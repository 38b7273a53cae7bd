// Notes through the conversion stage: notes and folders of a memory account in, note items
// with their columns and body pieces out.

#include "ConvertFixture.h"

#include "MVNoteItem.h"

using namespace cloud;

using namespace ConvertFixture;

namespace
{
// Single-character string used in note bodies as the mark where an attachment sits; the rows split
// body text at each occurrence.
const QString kMark = QString(QChar(0xFFFC));

// A note built in a test row: body text, attachment ids, attachments and file groups.
class NoteBuilder
{
public:
    NoteBuilder(const QString &strText, const QStringList &listIds = {})
    {
        m_note.title = QStringLiteral("Title");
        m_note.text = strText;
        m_note.attachmentIds = listIds;
    }
    NoteBuilder &attachment(const QString &strId, const QString &strContentType,
                            const QString &strGroupId)
    {
        m_note.attachments.append(new NoteAttachment{strId, strContentType, strGroupId});
        return *this;
    }
    NoteBuilder &nullAttachment()
    {
        m_note.attachments.append(nullptr);
        return *this;
    }
    /** A file group whose files have these names (none: a group without files). */
    NoteBuilder &group(const QString &strGroupId, const QStringList &listFileNames)
    {
        // Each file gets size 7, the path "/files/<name>" and three empty strings, so only the
        // name differs from file to file.
        auto *pGroup = new NoteFileGroup;
        for (const QString &strName : listFileNames)
            pGroup->files.append(NoteFile{7, strName, QStringLiteral("/files/") + strName,
                                          QString(), QString(), QString()});
        m_note.fileGroups.insert(strGroupId, pGroup);
        return *this;
    }
    NoteBuilder &nullGroup(const QString &strGroupId)
    {
        m_note.fileGroups.insert(strGroupId, nullptr);
        return *this;
    }
    /** An attachment "<id>" of type public.jpeg whose group "g-<id>" holds "<id>.jpg". */
    NoteBuilder &picture(const QString &strId)
    {
        return attachment(strId, QStringLiteral("public.jpeg"), QStringLiteral("g-") + strId)
            .group(QStringLiteral("g-") + strId, {strId + QStringLiteral(".jpg")});
    }
    operator note() const { return m_note; }

private:
    note m_note;
};

// A text piece reads "T[<text>]", an attachment piece "A[<content type>|<file name>|<id>]";
// a piece whose other members are not what its kind promises is spelled out in full.
QString dumpPiece(const MVNoteItem::NotePiece *pPiece)
{
    // The short forms below apply only while the piece has no file path, thumbnail path or
    // thumbnail image.
    const bool bFilesUntouched =
        pPiece->filePath.isEmpty() && pPiece->thumbnailPath.isEmpty() && pPiece->thumbnail.isNull();
    // A text piece (type 0) gets the short form only if content equals text, content type is
    // "plain.text" and the file name, attachment id and display name are all empty.
    if (pPiece->type == 0 && bFilesUntouched && pPiece->content == pPiece->text &&
        pPiece->contentType == QLatin1String("plain.text") && pPiece->fileName.isEmpty() &&
        pPiece->attachmentId.isEmpty() && pPiece->displayName.isEmpty())
        return QStringLiteral("T[") + pPiece->text + QLatin1Char(']');
    // An attachment piece (type 1) gets the short form only with empty content and text and a
    // display name equal to its file name.
    if (pPiece->type == 1 && bFilesUntouched && pPiece->content.isEmpty() &&
        pPiece->text.isEmpty() && pPiece->displayName == pPiece->fileName)
        return QStringLiteral("A[") + pPiece->contentType + QLatin1Char('|') + pPiece->fileName +
               QLatin1Char('|') + pPiece->attachmentId + QLatin1Char(']');
    // Any other piece is dumped member by member, so a mismatch shows every field in the failed
    // comparison.
    return QStringLiteral("?[type=%1|content=%2|fileName=%3|attachmentId=%4|contentType=%5|"
                          "text=%6|displayName=%7|filePath=%8|thumbnailPath=%9]")
        .arg(QString::number(pPiece->type), pPiece->content, pPiece->fileName, pPiece->attachmentId,
             pPiece->contentType, pPiece->text, pPiece->displayName, pPiece->filePath,
             pPiece->thumbnailPath);
}

QStringList dumpPieces(const MVNoteItem *pItem)
{
    // A null item becomes a single "(no item)" entry, so the comparison fails with readable output
    // instead of dereferencing null.
    if (!pItem)
        return {QStringLiteral("(no item)")};
    QStringList listOut;
    for (const MVNoteItem::NotePiece *pPiece : pItem->notePieces())
        listOut << dumpPiece(pPiece);
    return listOut;
}

// A folder is a note record carrying only an id and a title.
note folder(const QString &strId, const QString &strTitle)
{
    note record;
    record.id = strId;
    record.title = strTitle;
    return record;
}

MVData *noteList(ConversionRun &run)
{
    return run.backup().getNote();
}

MVNoteItem *noteAt(ConversionRun &run, int nIndex)
{
    return ConversionRun::item<MVNoteItem>(noteList(run), nIndex);
}
} // namespace

class TestConvertNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pieces_data();
    void pieces();
    void columns_data();
    void columns();
    void progress_data();
    void progress();
    void withoutNoteService();
    void stopInTheMiddle();
};

void TestConvertNotes::pieces_data()
{
    QTest::addColumn<note>("record");
    QTest::addColumn<QStringList>("pieces");

    const QString strPicture1 = QStringLiteral("A[public.jpeg|a1.jpg|a1]");
    const QString strPicture2 = QStringLiteral("A[public.jpeg|a2.jpg|a2]");

    // Each row is one note and the pieces its converted item must hold, in order.
    QTest::newRow("no text, no ids") << note(NoteBuilder(QString())) << QStringList();
    QTest::newRow("text without marks")
        << note(NoteBuilder(QStringLiteral("Hello"))) << QStringList{"T[Hello]"};
    // With no marks, the first attachment id still yields a piece placed after the text.
    QTest::newRow("no marks, first attachment follows the text")
        << note(NoteBuilder(QStringLiteral("Hello"), {"a1"}).picture("a1"))
        << QStringList{"T[Hello]", strPicture1};
    // Text around each mark is kept as written, spaces included: "one " and " two " keep their
    // blanks.
    QTest::newRow("text between marks")
        << note(NoteBuilder("one " + kMark + " two " + kMark + " three", {"a1", "a2"})
                    .picture("a1")
                    .picture("a2"))
        << QStringList{"T[one ]", strPicture1, "T[ two ]", strPicture2, "T[ three]"};
    QTest::newRow("marks at both ends")
        << note(NoteBuilder(kMark + "middle" + kMark, {"a1", "a2"}).picture("a1").picture("a2"))
        << QStringList{strPicture1, "T[middle]", strPicture2};
    // A part between marks that is only blanks yields no text piece, while the two attachments
    // still appear.
    QTest::newRow("blank part between marks")
        << note(NoteBuilder("one" + kMark + " \n\t " + kMark + "three", {"a1", "a2"})
                    .picture("a1")
                    .picture("a2"))
        << QStringList{"T[one]", strPicture1, strPicture2, "T[three]"};
    QTest::newRow("adjacent marks")
        << note(NoteBuilder(kMark + kMark, {"a1", "a2"}).picture("a1").picture("a2"))
        << QStringList{strPicture1, strPicture2};
    QTest::newRow("empty text with an attachment")
        << note(NoteBuilder(QString(), {"a1"}).picture("a1")) << QStringList{strPicture1};
    QTest::newRow("blank text with an attachment")
        << note(NoteBuilder(QStringLiteral("  \n \t"), {"a1"}).picture("a1"))
        << QStringList{strPicture1};
    QTest::newRow("text keeps its blanks and line breaks")
        << note(NoteBuilder(QStringLiteral("  line one\n\nline two \n")))
        << QStringList{"T[  line one\n\nline two \n]"};
    // Id "zz" has no attachment record, so its mark yields no piece, yet the text on either side
    // still splits into "b" and "c".
    QTest::newRow("unknown attachment id")
        << note(NoteBuilder("a" + kMark + "b" + kMark + "c", {"a1", "zz"}).picture("a1"))
        << QStringList{"T[a]", strPicture1, "T[b]", "T[c]"};
    // Ids match case-sensitively: "A1" finds no "a1" record, and the empty text gives no text
    // piece either.
    QTest::newRow("attachment id compared exactly")
        << note(NoteBuilder(kMark, {"A1"}).picture("a1")) << QStringList();
    // Ids are taken in mark order, with one more after the last mark: here a1 sits at the mark, a2
    // follows the text, and a3 is dropped.
    QTest::newRow("more ids than marks") << note(NoteBuilder("x" + kMark + "y", {"a1", "a2", "a3"})
                                                     .picture("a1")
                                                     .picture("a2")
                                                     .picture("a3"))
                                         << QStringList{"T[x]", strPicture1, "T[y]", strPicture2};
    // The second mark has no id left, so it yields no piece, but "z" still becomes its own text
    // piece.
    QTest::newRow("fewer ids than marks")
        << note(NoteBuilder("x" + kMark + "y" + kMark + "z", {"a1"}).picture("a1"))
        << QStringList{"T[x]", strPicture1, "T[y]", "T[z]"};
    // The same id at two marks produces two identical pieces from one attachment record.
    QTest::newRow("one attachment at two marks")
        << note(NoteBuilder(kMark + kMark, {"a1", "a1"}).picture("a1"))
        << QStringList{strPicture1, strPicture1};
    // When the attachment's group is not found, the piece keeps its content type but has an empty
    // file name and an empty attachment id.
    QTest::newRow("file group missing")
        << note(NoteBuilder(kMark, {"a1"}).attachment("a1", "public.png", "nowhere"))
        << QStringList{"A[public.png||]"};
    QTest::newRow("file group without files")
        << note(NoteBuilder(kMark, {"a1"}).attachment("a1", "public.png", "g").group("g", {}))
        << QStringList{"A[public.png||]"};
    QTest::newRow("null file group")
        << note(NoteBuilder(kMark, {"a1"}).attachment("a1", "public.png", "g").nullGroup("g"))
        << QStringList{"A[public.png||]"};
    QTest::newRow("first file of the group names the piece")
        << note(NoteBuilder(kMark, {"a1"})
                    .attachment("a1", "public.heic", "g")
                    .group("g", {"original.heic", "small.jpg"}))
        << QStringList{"A[public.heic|original.heic|a1]"};
    // A null attachment entry is skipped without affecting the real one.
    QTest::newRow("null attachment record beside a real one")
        << note(NoteBuilder(kMark, {"a1"}).nullAttachment().picture("a1"))
        << QStringList{strPicture1};
    // When two attachments share an id, the later one decides the content type and the group.
    QTest::newRow("later attachment with an equal id replaces the earlier")
        << note(NoteBuilder(kMark, {"a1"})
                    .attachment("a1", "public.jpeg", "g1")
                    .attachment("a1", "public.png", "g2")
                    .group("g1", {"first.jpg"})
                    .group("g2", {"second.png"}))
        << QStringList{"A[public.png|second.png|a1]"};
}

void TestConvertNotes::pieces()
{
    QFETCH(note, record);
    QFETCH(QStringList, pieces);

    MemoryAccount account;
    account.notes << record;
    ConversionRun run(account);
    // Only the notes stage runs, and exactly one converted item is expected for the one source
    // note.
    QVERIFY(run.exec({Notes}));

    QCOMPARE(noteList(run)->count(MVData::All), 1);
    QCOMPARE(dumpPieces(noteAt(run, 0)), pieces);
}

void TestConvertNotes::columns_data()
{
    QTest::addColumn<note>("record");
    QTest::addColumn<QList<note>>("folders");
    QTest::addColumn<QStringList>("item");

    // The record is changed between rows; each newRow takes the values it has at that moment, so
    // later rows inherit the earlier edits.
    note record;
    record.title = QStringLiteral("Shopping");
    record.summary = QStringLiteral("milk, eggs");
    record.folderId = QStringLiteral("f1");
    record.date = dateTime(2001, 2, 3, 16, 7);
    const QList<note> listFolders{folder("f0", "Private"), folder("f1", "Work")};
    // The expected item lists "column=value" entries: title, summary, the folder title found by
    // folderId, and the date as month-day-year with hour and minute, plus a sort value that keeps
    // the seconds.
    QTest::newRow("folder found") << record << listFolders
                                  << QStringList{"0=Shopping", "1=milk, eggs", "2=Work",
                                                 "3=02-03-2001 16:07",
                                                 "sort 3=QDateTime:2001-02-03T16:07:00"};

    QTest::newRow("later folder with an equal id replaces the earlier")
        << record << QList<note>{folder("f1", "Old"), folder("f1", "New")}
        << QStringList{"0=Shopping", "1=milk, eggs", "2=New", "3=02-03-2001 16:07",
                       "sort 3=QDateTime:2001-02-03T16:07:00"};

    record.folderId = QStringLiteral("F1");
    // With no exact folder match, column 2 is left out instead of being shown empty.
    QTest::newRow("folder id compared exactly")
        << record << listFolders
        << QStringList{"0=Shopping", "1=milk, eggs", "3=02-03-2001 16:07",
                       "sort 3=QDateTime:2001-02-03T16:07:00"};

    record.folderId = QStringLiteral("gone");
    record.date = dateTime(1999, 12, 31, 8, 5);
    QTest::newRow("missing folder")
        << record << listFolders
        << QStringList{"0=Shopping", "1=milk, eggs", "3=12-31-1999 08:05",
                       "sort 3=QDateTime:1999-12-31T08:05:00"};

    record.folderId = QStringLiteral("f0");
    record.date = QDateTime();
    // An invalid date drops both column 3 and its sort value.
    QTest::newRow("invalid date") << record << listFolders
                                  << QStringList{"0=Shopping", "1=milk, eggs", "2=Private"};

    // Still folder f0 with an invalid date from the row above; the deleted flag adds "deleted 1"
    // to the dump.
    record.deleted = true;
    QTest::newRow("deleted note") << record << listFolders
                                  << QStringList{"0=Shopping", "1=milk, eggs", "2=Private",
                                                 "deleted 1"};

    // A default note still shows empty title and summary columns.
    QTest::newRow("empty note") << note() << QList<note>() << QStringList{"0=", "1="};

    note utc;
    utc.title = QStringLiteral("t");
    utc.date = QDateTime(QDate(2010, 6, 7), QTime(23, 59, 58), Qt::UTC);
    // The UTC time is shown unconverted and cut to minutes, 23:59, while the sort value keeps
    // 23:59:58 with its Z suffix.
    QTest::newRow("date shown in its own time zone")
        << utc << QList<note>()
        << QStringList{"0=t", "1=", "3=06-07-2010 23:59", "sort 3=QDateTime:2010-06-07T23:59:58Z"};
}

void TestConvertNotes::columns()
{
    QFETCH(note, record);
    QFETCH(QList<note>, folders);
    QFETCH(QStringList, item);

    MemoryAccount account;
    account.notes << record;
    account.folders = folders;
    ConversionRun run(account);
    QVERIFY(run.exec({Notes}));

    // dumpList gives one string per item, so the expected entries are joined with " | " into a
    // single line.
    QCOMPARE(dumpList(noteList(run)), QStringList{item.join(QStringLiteral(" | "))});
}

void TestConvertNotes::progress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("reports");

    // Progress climbs from 30 to 60 in one step per note, matching 30 + 30*i/n rounded down; for
    // seven notes i=1 gives 34.28, read as 34. One more 60 follows before 80 and 100.
    QTest::newRow("no notes") << 0 << QList<int>{0, 30, 60, 80, 100};
    QTest::newRow("one note") << 1 << QList<int>{0, 30, 60, 60, 80, 100};
    QTest::newRow("seven notes") << 7 << QList<int>{0, 30, 34, 38, 42, 47, 51, 55, 60, 60, 80, 100};
}

void TestConvertNotes::progress()
{
    QFETCH(int, count);
    QFETCH(QList<int>, reports);

    MemoryAccount account;
    for (int i = 0; i < count; ++i)
        account.notes << NoteBuilder(QStringLiteral("body %1").arg(i));
    ConversionRun run(account);
    QVERIFY(run.exec({Notes}));

    QCOMPARE(run.reports(), reports);
    QCOMPARE(noteList(run)->count(MVData::All), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(dumpPieces(noteAt(run, i)), QStringList{QStringLiteral("T[body %1]").arg(i)});
}

void TestConvertNotes::withoutNoteService()
{
    MemoryAccount account;
    account.notes << NoteBuilder(QStringLiteral("body"));
    ConversionRun run(account);
    // Fetching only contacts leaves the notes stage with nothing to read, so it reports without
    // per-note steps and converts no item.
    QVERIFY(run.fetchOnly({Contacts}).exec({Notes}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 80, 100}));
    QCOMPARE(noteList(run)->count(MVData::All), 0);
}

void TestConvertNotes::stopInTheMiddle()
{
    MemoryAccount account;
    for (int i = 0; i < 7; ++i)
        account.notes << NoteBuilder(QStringLiteral("body %1").arg(i));
    ReminderList list;
    // The reminder list holds one reminder, so the zero reminder count checked below comes from
    // the stop and not from an empty source.
    list.items << new reminder;
    account.reminderLists << list;
    ConversionRun run(account);
    // Stopping at 42 halts after the third note (34, 38, 42); a 60 is still reported, but nothing
    // after it, and the reminders stage yields no item.
    QVERIFY(run.stopAt(42).exec({Notes, Reminders}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 34, 38, 42, 60}));
    QCOMPARE(noteList(run)->count(MVData::All), 3);
    QCOMPARE(dumpPieces(noteAt(run, 2)), QStringList{"T[body 2]"});
    QCOMPARE(run.backup().getReminder()->count(MVData::All), 0);
}

QTEST_GUILESS_MAIN(TestConvertNotes)
#include "tst_convert_notes.moc"
