// iCloud Notes listed against the stand-in: every note of every folder with its text (the
// topotext body, gzip as Apple stores it), nested folder titles, Recently Deleted and the
// Deleted mark, a locked note kept and named, a very large note read from its text asset, a
// damaged body named, attachments of each kind (image, scan, PDF, audio, other; a table named)
// downloaded byte for byte with deleted notes' files first, the notes shared with the user
// (bodies looked up) beside a revoked share that is named, and the catalog kept between runs:
// a second run asks only for the changes, a refused token lists the zone whole again.
#include "AppleHttp.h"
#include "DataProgress.h"
#include "ICloudNotes.h"
#include "ICloudSession.h"
#include "ICloudStandIn.h"
#include "NoteService.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "StandInSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <memory>

using namespace cloud;

namespace
{
// Account name and password given both to the account in m_standIn's config and to signIn, so the
// sign-in matches the one account configured.
const QString kUser = QStringLiteral("notes@example.com");
const QString kPassword = QStringLiteral("pen and paper");
// U+FFFC, the character noteBody turns into an attachment run; tests count it in note texts to see
// that each attachment keeps its place.
const QChar kMark(0xFFFC);
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units

// The protocol-buffer wire format, written here from the field numbers of Apple's documents.
QByteArray varint(quint64 nValue)
{
    // Base-128 varint: seven bits per byte, lowest first, with the high bit set while more bytes
    // follow. 300 gives 0xAC then 0x02. Zero still gives the single byte 0x00, because the loop
    // body runs before the test.
    QByteArray byteOut;
    do {
        uchar c = uchar(nValue & 0x7f);
        nValue >>= 7;
        if (nValue)
            c |= 0x80;
        byteOut.append(char(c));
    } while (nValue);
    return byteOut;
}

QByteArray varintField(int nField, quint64 nValue)
{
    // Key of wire type 0: the field number shifted left by three with the low bits zero, then the
    // value. Field 1 with value 0 is the two bytes 0x08 0x00.
    return varint(quint64(nField) << 3) + varint(nValue);
}

QByteArray bytesField(int nField, const QByteArray &byteValue)
{
    // Length-delimited field, wire type 2: the key, the byte count as a varint, then the bytes.
    // Field 2 holding "ab" is 0x12 0x02 'a' 'b'. Nesting these calls builds embedded messages.
    return varint((quint64(nField) << 3) | 2) + varint(quint64(byteValue.size())) + byteValue;
}

QByteArray gzip(const QByteArray &byteIn)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of a zlib
    // wrapper. Memory level 9 is the largest zlib allows.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for the whole output once deflateInit2 has run. That is why
    // the single Z_FINISH call below can finish the stream without a loop.
    QByteArray byteOut(int(deflateBound(&stream, uLong(byteIn.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(byteIn.constData()));
    stream.avail_in = uInt(byteIn.size());
    stream.next_out = reinterpret_cast<Bytef *>(byteOut.data());
    stream.avail_out = uInt(byteOut.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually written, dropping the unused tail of the bound.
    byteOut.resize(int(stream.total_out));
    deflateEnd(&stream);
    return byteOut;
}

/** A note body as Apple stores it: gzip around NoteStoreProto{document{note{text, runs}}};
 *  each U+FFFC of @p strText takes the next of @p listAttachments ({name, uti}). */
QByteArray noteBody(const QString &strText, const QList<QPair<QString, QString>> &listAttachments)
{
    // The note message: field 1 = 0 and field 2 = the text as UTF-8. Attribute runs are appended
    // after it.
    QByteArray byteNote = varintField(1, 0) + bytesField(2, strText.toUtf8());
    // nStart is where the current stretch of plain text began; nNext is the next attachment to
    // place.
    int nStart = 0;
    int nNext = 0;
    for (int i = 0; i < strText.size(); ++i) {
        // A mark with no attachment left is treated as plain text and stays inside the surrounding
        // run.
        if (strText.at(i) != kMark || nNext >= listAttachments.size())
            continue;
        // Run lengths count QString UTF-16 units, not UTF-8 bytes. For "Old plans " + mark, the
        // run before the mark is 10, the mark's run is 1, and nStart becomes 11, so no tail run
        // follows. An emoji adds 2 to its run.
        if (i > nStart)
            byteNote += bytesField(5, varintField(1, quint64(i - nStart)));
        const auto &attachment = listAttachments.at(nNext++);
        // The mark's own run: length 1, and field 12 holding {1: name, 2: type}. An empty type is
        // still written, as a zero-length field.
        byteNote += bytesField(
            5, varintField(1, 1) + bytesField(12, bytesField(1, attachment.first.toUtf8()) +
                                                      bytesField(2, attachment.second.toUtf8())));
        nStart = i + 1;
    }
    // Tail run for the text after the last placed mark; it is skipped when the text ends on a
    // mark.
    if (strText.size() > nStart)
        byteNote += bytesField(5, varintField(1, quint64(strText.size() - nStart)));
    // Puts the note in field 3 beside field 2 = 0, inside top-level field 2, then gzips the whole.
    // A reader must inflate before it can parse anything.
    return gzip(bytesField(2, varintField(2, 0) + bytesField(3, byteNote)));
}

QJsonObject field(const QString &strType, const QJsonValue &value)
{
    // A typed record value written as {type, value}; every field builder below goes through it.
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}

QJsonObject encrypted(const QByteArray &byteValue)
{
    // The bytes go in base64 exactly as given, with nothing else done to them. Decoding the base64
    // is all it takes to get back titles and bodies.
    return field(QStringLiteral("ENCRYPTED_BYTES"), QString::fromLatin1(byteValue.toBase64()));
}

QJsonObject reference(const QString &strName)
{
    // Reference with action NONE, naming its target by record name only.
    return field(QStringLiteral("REFERENCE"),
                 QJsonObject{{QStringLiteral("recordName"), strName},
                             {QStringLiteral("action"), QStringLiteral("NONE")}});
}

QJsonObject references(const QStringList &listNames)
{
    // Same entries as reference, collected in an array under REFERENCE_LIST. An empty list gives
    // an empty array.
    QJsonArray array;
    for (const QString &strName : listNames)
        array.append(QJsonObject{{QStringLiteral("recordName"), strName},
                                 {QStringLiteral("action"), QStringLiteral("NONE")}});
    return field(QStringLiteral("REFERENCE_LIST"), array);
}

QJsonObject asset(const QString &strFile, bool bNoLink = false)
{
    // Names a file that writeFile has put in the folder m_standIn is started on.
    QJsonObject value{{QStringLiteral("file"), strFile}};
    // noLink is added only when asked for, here for the large note's text and the shared
    // attachment.
    if (bNoLink)
        value.insert(QStringLiteral("noLink"), true);
    return field(QStringLiteral("ASSETID"), value);
}

QJsonObject record(const QString &strName, const QString &strType, const QJsonObject &fields)
{
    // Every record gets the same created and modified stamps. The notes' own dates come from
    // CreationDate and ModificationDate instead, which everyNoteWithFolderAndText checks.
    return QJsonObject{
        {QStringLiteral("recordName"), strName},
        {QStringLiteral("recordType"), strType},
        {QStringLiteral("created"), QJsonObject{{QStringLiteral("timestamp"), 1700000000000.0}}},
        {QStringLiteral("modified"), QJsonObject{{QStringLiteral("timestamp"), 1700000500000.0}}},
        {QStringLiteral("fields"), fields}};
}

QJsonObject folder(const QString &strName, const QString &strTitle, const QString &strParent = {})
{
    // The folder title is carried as TitleEncrypted bytes. A parent, when given, becomes
    // ParentFolder, which is how Projects nests inside Work.
    QJsonObject fields{{QStringLiteral("TitleEncrypted"), encrypted(strTitle.toUtf8())}};
    if (!strParent.isEmpty())
        fields.insert(QStringLiteral("ParentFolder"), reference(strParent));
    return record(strName, QStringLiteral("Folder"), fields);
}

QJsonObject noteRecord(const QString &strName, const QString &strTitle, const QString &strFolder,
                       const QByteArray &byteBody, const QStringList &listAttachments = {})
{
    // Every note built here is live (Deleted 0) with fixed dates in milliseconds: 1690000000000
    // created and 1695000000000 modified.
    QJsonObject fields{
        {QStringLiteral("TitleEncrypted"), encrypted(strTitle.toUtf8())},
        {QStringLiteral("TextDataEncrypted"), encrypted(byteBody)},
        {QStringLiteral("Folder"), reference(strFolder)},
        {QStringLiteral("Deleted"), field(QStringLiteral("INT64"), 0)},
        {QStringLiteral("CreationDate"), field(QStringLiteral("TIMESTAMP"), 1690000000000.0)},
        {QStringLiteral("ModificationDate"), field(QStringLiteral("TIMESTAMP"), 1695000000000.0)}};
    // Attachments is left out when there are none, rather than written as an empty list.
    if (!listAttachments.isEmpty())
        fields.insert(QStringLiteral("Attachments"), references(listAttachments));
    return record(strName, QStringLiteral("Note"), fields);
}

/** Stops nothing; counts nothing. */
class Progress : public DataProgress
{
public:
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    // Always answers true, so a run using this progress is never asked to stop.
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        return true;
    }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

/** Answers "stop" from its @p nCalls-th report on. */
class StopAt : public DataProgress
{
public:
    // m_nCalls counts reports: each call to setCurrent, including those that come through
    // addCurrent.
    explicit StopAt(int nCalls) : m_nCalls(nCalls) {}
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        // Pre-increment: with nCalls 2, the first report gives 1 < 2 and goes on, the second gives
        // 2 < 2 and stops. Every later report also answers stop.
        return ++m_nSeen < m_nCalls;
    }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    int m_nCalls;
    int m_nSeen = 0;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

// Everything one fetch produced. The pointers that byTitle returns point into service and stay
// valid only as long as this object lives.
struct Fetched {
    NoteService service;
    QList<ICloudNoteFile> listFiles;
    QStringList listReports;
    QStringList listAvailable;
    bool bOk = false;
    // Stays -1 until count succeeds, and is set back to -1 when count fails.
    qint64 nCount = -1;

    // First note whose title matches exactly, or null when no note has it.
    note *byTitle(const QString &strTitle) const
    {
        for (note *pNote : service.notes()) {
            if (pNote->title == strTitle)
                return pNote;
        }
        return nullptr;
    }
    // Title of the folder whose id equals the note's folderId, or an empty string when no folder
    // matches. A nested folder comes back as a joined path, such as Work/Projects.
    QString folderTitle(const note *pNote) const
    {
        for (const note *pFolder : service.folder()) {
            if (pFolder->id == pNote->folderId)
                return pFolder->title;
        }
        return QString();
    }
    // Sorted, so comparisons do not depend on the order in which notes were listed.
    QStringList titles() const
    {
        QStringList list;
        for (const note *pNote : service.notes())
            list.append(pNote->title);
        list.sort();
        return list;
    }
    // Substring match against each report's detail, so a test need name only the part it cares
    // about.
    bool reported(const QString &strPart) const
    {
        for (const QString &strReport : listReports) {
            if (strReport.contains(strPart))
                return true;
        }
        return false;
    }
};
} // namespace

// Each slot fetches again from m_standIn, which initTestCase starts once for all slots. A slot
// that turns on one of its switches turns it off again, so later slots see the plain zones.
class TestICloudNotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyNoteWithFolderAndText();
    void deletedNotes();
    void lockedNoteIsKeptAndNamed();
    void largeNoteFromItsAsset();
    void damagedBodyIsNamed();
    void attachmentsOfEachKind_data();
    void attachmentsOfEachKind();
    void attachmentsDownloadedByteForByte();
    void sharedNotesAndRevokedShare();
    void stopWhileListing();
    void stopWhileDownloading();
    void secondRunAsksOnlyForChanges();
    void refusedTokenListsWhole();

private:
    // Runs one listing with its own ICloudNotes and Progress and returns what it produced. Tests
    // pass an empty strStateFolder when they keep no catalog.
    std::unique_ptr<Fetched> fetch(const QString &strStateFolder);
    void writeFile(const QString &strName, const QByteArray &byteData);
    // Counts the /changes/zone requests to one database that were logged at or after index nFrom.
    int changesRequestsSince(int nFrom, const QString &strDatabase);

    // Holds the account folder, cookies, caches and catalogs, all removed together with it.
    QTemporaryDir m_dir;
    QString m_strFolder;
    ICloudStandIn m_standIn;
    // Signed in once in initTestCase; its pHttp and session serve every ICloudNotes the tests
    // create.
    StandInSession m_signedIn;
    // The large note's text, kept to compare with what comes back from its asset.
    QString m_strLargeText;
    QMap<QString, QByteArray> m_mapFiles; // the assets' bytes by file name
};

// Writes the bytes into the account folder and keeps them in m_mapFiles. Downloaded copies and
// reported sizes are later compared with these original bytes. A failing QVERIFY returns early and
// leaves the map without that entry.
void TestICloudNotes::writeFile(const QString &strName, const QByteArray &byteData)
{
    QFile file(QDir(m_strFolder).filePath(strName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(byteData), qint64(byteData.size()));
    m_mapFiles.insert(strName, byteData);
}

void TestICloudNotes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The folder the asset files go in, which is also the folder m_standIn is started on.
    m_strFolder = m_dir.filePath(QStringLiteral("account"));
    QVERIFY(QDir().mkpath(m_strFolder));

    // The attachments' bytes, each different, a few of them larger than one read.
    QByteArray byteImage("\xFF\xD8\xFF\xE0JFIF-stand-in", 18);
    // The 70000 added bytes make this file larger than a single read.
    byteImage += QByteArray(70000, 'i');
    writeFile(QStringLiteral("beach.bin"), byteImage);
    writeFile(QStringLiteral("scan.bin"), QByteArray("%PDF-1.4 scan ") + QByteArray(5000, 's'));
    writeFile(QStringLiteral("manual.bin"), QByteArray("%PDF-1.7 manual ") + QByteArray(9000, 'm'));
    writeFile(QStringLiteral("recording.bin"), QByteArray("\0\0\0\x20"
                                                          "ftypM4A ",
                                                          12) +
                                                   QByteArray(4000, 'a'));
    writeFile(QStringLiteral("data.bin"), QByteArray("a,b,c\n1,2,3\n"));
    writeFile(QStringLiteral("old.bin"), QByteArray("\x89PNG\r\n\x1a\n old picture", 20));
    writeFile(QStringLiteral("shared.bin"), QByteArray("shared attachment bytes"));
    // A note far too long for a record field: its text is an asset of its own.
    m_strLargeText = QStringLiteral("Novel\n");
    // Grows line by line until the text reaches at least 400000 UTF-16 units. Each line carries an
    // emoji, so multi-unit characters are spread through the whole large body.
    for (int i = 0; m_strLargeText.size() < 400000; ++i)
        m_strLargeText += QStringLiteral("Line %1 of a very long note %2\n").arg(i).arg(kEmoji);
    // With no attachments the body has one run covering the whole text; its gzip bytes become the
    // note's text asset.
    writeFile(QStringLiteral("large.bin"), noteBody(m_strLargeText, {}));

    // Six marks: one after the picture line, one after " scan ", four together, and one after
    // "table ". noteBody pairs them in order with the six attachments below.
    const QString strTrip = QStringLiteral("Trip ") + kEmoji + QStringLiteral(" pictures\n") +
                            kMark + QStringLiteral(" scan ") + kMark + kMark + kMark + kMark +
                            QStringLiteral("\ntable ") + kMark;
    // The user's own zone. Trip's attachments reach their bytes by different routes: a Media
    // record with Asset for the image, PDF and audio, FallbackPDF for the scan, and PrimaryAsset
    // for the CSV, while the table has only MergeableDataEncrypted and no file. The locked note
    // has no body, the large note has TextDataAsset in place of TextDataEncrypted, and the damaged
    // note keeps only the first 15 bytes of its gzip body.
    QJsonArray arrayOwn{
        folder(QStringLiteral("DefaultFolder-CloudKit"), QStringLiteral("Notes")),
        folder(QStringLiteral("folder-work"), QStringLiteral("Work")),
        folder(QStringLiteral("folder-projects"), QStringLiteral("Projects"),
               QStringLiteral("folder-work")),
        folder(QStringLiteral("TrashFolder-CloudKit"), QStringLiteral("Recently Deleted")),
        noteRecord(QStringLiteral("note-groceries"), QStringLiteral("Groceries"),
                   QStringLiteral("DefaultFolder-CloudKit"),
                   noteBody(QStringLiteral("Groceries\nmilk ") + kEmoji, {})),
        noteRecord(
            QStringLiteral("note-trip"), QStringLiteral("Trip"), QStringLiteral("folder-projects"),
            noteBody(strTrip,
                     {{QStringLiteral("att-image"), QStringLiteral("public.jpeg")},
                      {QStringLiteral("att-scan"), QString()},
                      {QStringLiteral("att-pdf"), QStringLiteral("com.adobe.pdf")},
                      {QStringLiteral("att-audio"), QStringLiteral("public.mpeg-4-audio")},
                      {QStringLiteral("att-other"), QString()},
                      {QStringLiteral("att-table"), QStringLiteral("com.apple.notes.table")}}),
            {QStringLiteral("att-image"), QStringLiteral("att-scan"), QStringLiteral("att-pdf"),
             QStringLiteral("att-audio"), QStringLiteral("att-other"),
             QStringLiteral("att-table")}),
        record(QStringLiteral("att-image"), QStringLiteral("Attachment"),
               {{QStringLiteral("Media"), reference(QStringLiteral("media-image"))},
                {QStringLiteral("UTI"),
                 field(QStringLiteral("STRING"), QStringLiteral("public.jpeg"))}}),
        record(QStringLiteral("media-image"), QStringLiteral("Media"),
               {{QStringLiteral("Asset"), asset(QStringLiteral("beach.bin"))},
                {QStringLiteral("FilenameEncrypted"), encrypted("Beach.jpeg")}}),
        record(QStringLiteral("att-scan"), QStringLiteral("Attachment"),
               {{QStringLiteral("UTI"),
                 field(QStringLiteral("STRING"), QStringLiteral("com.apple.notes.gallery"))},
                {QStringLiteral("TitleEncrypted"), encrypted("Receipt")},
                {QStringLiteral("FallbackPDF"), asset(QStringLiteral("scan.bin"))}}),
        record(QStringLiteral("att-pdf"), QStringLiteral("Attachment"),
               {{QStringLiteral("Media"), reference(QStringLiteral("media-pdf"))}}),
        record(QStringLiteral("media-pdf"), QStringLiteral("Media"),
               {{QStringLiteral("Asset"), asset(QStringLiteral("manual.bin"))},
                {QStringLiteral("FilenameEncrypted"), encrypted("Manual.pdf")}}),
        record(QStringLiteral("att-audio"), QStringLiteral("Attachment"),
               {{QStringLiteral("Media"), reference(QStringLiteral("media-audio"))}}),
        record(QStringLiteral("media-audio"), QStringLiteral("Media"),
               {{QStringLiteral("Asset"), asset(QStringLiteral("recording.bin"))},
                {QStringLiteral("FilenameEncrypted"), encrypted("Recording.m4a")}}),
        record(
            QStringLiteral("att-other"), QStringLiteral("Attachment"),
            {{QStringLiteral("UTI"), field(QStringLiteral("STRING"),
                                           QStringLiteral("public.comma-separated-values-text"))},
             {QStringLiteral("FilenameEncrypted"), encrypted("Budget.csv")},
             {QStringLiteral("PrimaryAsset"), asset(QStringLiteral("data.bin"))}}),
        record(QStringLiteral("att-table"), QStringLiteral("Attachment"),
               {{QStringLiteral("UTI"),
                 field(QStringLiteral("STRING"), QStringLiteral("com.apple.notes.table"))},
                {QStringLiteral("MergeableDataEncrypted"), encrypted(gzip("table"))}}),
        noteRecord(QStringLiteral("note-trashed"), QStringLiteral("Old plans"),
                   QStringLiteral("TrashFolder-CloudKit"),
                   noteBody(QStringLiteral("Old plans ") + kMark,
                            {{QStringLiteral("att-old"), QStringLiteral("public.png")}}),
                   {QStringLiteral("att-old")}),
        record(QStringLiteral("att-old"), QStringLiteral("Attachment"),
               {{QStringLiteral("Media"), reference(QStringLiteral("media-old"))}}),
        record(QStringLiteral("media-old"), QStringLiteral("Media"),
               {{QStringLiteral("Asset"), asset(QStringLiteral("old.bin"))},
                {QStringLiteral("FilenameEncrypted"), encrypted("Old.png")}}),
        record(QStringLiteral("note-locked"), QStringLiteral("PasswordProtectedNote"),
               {{QStringLiteral("TitleEncrypted"), encrypted("Diary")},
                {QStringLiteral("Folder"), reference(QStringLiteral("DefaultFolder-CloudKit"))}}),
        record(QStringLiteral("note-large"), QStringLiteral("Note"),
               {{QStringLiteral("TitleEncrypted"), encrypted("Novel")},
                {QStringLiteral("TextDataAsset"), asset(QStringLiteral("large.bin"), true)},
                {QStringLiteral("Folder"), reference(QStringLiteral("folder-work"))}}),
        noteRecord(QStringLiteral("note-damaged"), QStringLiteral("Damaged"),
                   QStringLiteral("DefaultFolder-CloudKit"),
                   noteBody(QStringLiteral("whatever"), {}).left(15)),
    };
    // Marked deleted while in an ordinary folder. This is the second way a note counts as deleted,
    // beside sitting in TrashFolder-CloudKit.
    QJsonObject flagged =
        noteRecord(QStringLiteral("note-flagged"), QStringLiteral("Flagged"),
                   QStringLiteral("folder-work"), noteBody(QStringLiteral("Flagged"), {}));
    // value() hands back a copy, so the changed fields must be inserted back for Deleted 1 to
    // reach the record.
    QJsonObject fields = flagged.value(QStringLiteral("fields")).toObject();
    fields.insert(QStringLiteral("Deleted"), field(QStringLiteral("INT64"), 1));
    flagged.insert(QStringLiteral("fields"), fields);
    arrayOwn.append(flagged);

    // The shared zone's contents: one note with a single attachment whose asset is marked noLink.
    const QJsonArray arrayShared{
        noteRecord(QStringLiteral("shared-note"), QStringLiteral("Shared plan"),
                   QStringLiteral("DefaultFolder-CloudKit"),
                   noteBody(QStringLiteral("Shared plan ") + kMark,
                            {{QStringLiteral("att-shared"), QStringLiteral("public.plain-text")}}),
                   {QStringLiteral("att-shared")}),
        record(QStringLiteral("att-shared"), QStringLiteral("Attachment"),
               {{QStringLiteral("Media"), reference(QStringLiteral("media-shared"))}}),
        record(QStringLiteral("media-shared"), QStringLiteral("Media"),
               {{QStringLiteral("Asset"), asset(QStringLiteral("shared.bin"), true)},
                {QStringLiteral("FilenameEncrypted"), encrypted("Shared.txt")}}),
    };
    // One account and three zones. The first is the private Notes zone. The second is the Notes
    // zone shared by _sharer, whose change listing omits TextDataEncrypted, so bodies must be
    // looked up. The third is a revoked share from _former, whose note must not appear.
    const QJsonObject config{
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("accountName"), kUser},
                                {QStringLiteral("password"), kPassword},
                                {QStringLiteral("iterations"), 1000},
                                {QStringLiteral("protocol"), QStringLiteral("s2k")},
                                {QStringLiteral("hsa2"), false}}}},
        {QStringLiteral("zones"),
         QJsonArray{
             QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes")},
                         {QStringLiteral("records"), arrayOwn}},
             QJsonObject{
                 {QStringLiteral("zoneName"), QStringLiteral("Notes")},
                 {QStringLiteral("database"), QStringLiteral("shared")},
                 {QStringLiteral("ownerRecordName"), QStringLiteral("_sharer")},
                 {QStringLiteral("omitInChanges"), QJsonArray{QStringLiteral("TextDataEncrypted")}},
                 {QStringLiteral("records"), arrayShared}},
             QJsonObject{{QStringLiteral("zoneName"), QStringLiteral("Notes-ended")},
                         {QStringLiteral("database"), QStringLiteral("shared")},
                         {QStringLiteral("ownerRecordName"), QStringLiteral("_former")},
                         {QStringLiteral("revoked"), true},
                         {QStringLiteral("records"),
                          QJsonArray{noteRecord(QStringLiteral("gone"), QStringLiteral("Gone"),
                                                QStringLiteral("DefaultFolder-CloudKit"),
                                                noteBody(QStringLiteral("Gone"), {}))}}}}}};

    QString strWhy;
    // start and signIn give a reason through strWhy, printed when they fail; every later slot
    // depends on both.
    QVERIFY2(m_standIn.start(m_strFolder, config, &strWhy), qPrintable(strWhy));
    QVERIFY2(m_signedIn.signIn(m_standIn, m_dir.filePath(QStringLiteral("cookies")), kUser,
                               kPassword, &strWhy),
             qPrintable(strWhy));
}

std::unique_ptr<Fetched> TestICloudNotes::fetch(const QString &strStateFolder)
{
    // Allocated on the heap so the reports lambda can keep a raw pointer to it. Moving the
    // unique_ptr out of the function leaves the object where it is.
    auto pFetched = std::make_unique<Fetched>();
    Progress progress;
    Fetched *pOut = pFetched.get();
    // Reports go into this fetch's listReports; only the detail text is kept.
    SourceContext context(
        &progress, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudNotes notes(*m_signedIn.pHttp, m_signedIn.session, strStateFolder, {});
    // The file list is filled alongside the service; download works from it later.
    pFetched->bOk = notes.fetch(pFetched->service, &pFetched->listFiles, context);
    QString strWhy;
    // count is asked after fetch, on the same ICloudNotes. A failure stores -1 rather than leaving
    // a value half set.
    if (!notes.count(&pFetched->nCount, &strWhy))
        pFetched->nCount = -1;
    return pFetched;
}

int TestICloudNotes::changesRequestsSince(int nFrom, const QString &strDatabase)
{
    // The request log keeps growing across slots, so callers take its size first and count only
    // from there.
    const QJsonArray array = m_standIn.requests();
    int nCount = 0;
    for (int n = nFrom; n < array.size(); ++n) {
        const QString strPath = array.at(n).toObject().value(QStringLiteral("path")).toString();
        // Matches on the end of the path, so /shared/changes/zone is not counted when private is
        // asked for.
        if (strPath.endsWith(QStringLiteral("/") + strDatabase + QStringLiteral("/changes/zone")))
            ++nCount;
    }
    return nCount;
}

void TestICloudNotes::everyNoteWithFolderAndText()
{
    // Full listing with no state folder given.
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    // Eight titles. Gone belongs to the revoked share and is left out, while Shared plan from the
    // live share is in. The locked and the damaged notes are kept.
    QCOMPARE(pFetched->titles(),
             QStringList({QStringLiteral("Damaged"), QStringLiteral("Diary"),
                          QStringLiteral("Flagged"), QStringLiteral("Groceries"),
                          QStringLiteral("Novel"), QStringLiteral("Old plans"),
                          QStringLiteral("Shared plan"), QStringLiteral("Trip")}));
    // Every note the listing holds is counted, the unreadable ones too.
    QCOMPARE(pFetched->nCount, qint64(8));
    const note *pGroceries = pFetched->byTitle(QStringLiteral("Groceries"));
    QVERIFY(pGroceries);
    // The emoji must survive decoding, with runs that count it as two units.
    QCOMPARE(pGroceries->text, QStringLiteral("Groceries\nmilk ") + kEmoji);
    QCOMPARE(pFetched->folderTitle(pGroceries), QStringLiteral("Notes"));
    // Dates come from CreationDate and ModificationDate, not from the record's created and
    // modified stamps of 1700000000000 and 1700000500000.
    QCOMPARE(pGroceries->created, QDateTime::fromMSecsSinceEpoch(1690000000000, Qt::UTC));
    QCOMPARE(pGroceries->date, QDateTime::fromMSecsSinceEpoch(1695000000000, Qt::UTC));
    QVERIFY(!pGroceries->deleted);
    const note *pTrip = pFetched->byTitle(QStringLiteral("Trip"));
    QVERIFY(pTrip);
    // Projects has ParentFolder folder-work, so its title is given as a path from the top folder.
    QCOMPARE(pFetched->folderTitle(pTrip), QStringLiteral("Work/Projects"));
    // All six marks remain in the text, the table's included.
    QCOMPARE(pTrip->text.count(kMark), 6);
    QVERIFY(pTrip->text.startsWith(QStringLiteral("Trip ") + kEmoji));
}

void TestICloudNotes::deletedNotes()
{
    const auto pFetched = fetch(QString());
    const note *pTrashed = pFetched->byTitle(QStringLiteral("Old plans"));
    const note *pFlagged = pFetched->byTitle(QStringLiteral("Flagged"));
    QVERIFY(pTrashed && pFlagged);
    // Old plans is deleted by being in TrashFolder-CloudKit; Flagged is deleted by its Deleted
    // field of 1.
    QVERIFY(pTrashed->deleted);
    QVERIFY(pFlagged->deleted);
    // A deleted note keeps both its text and its mark.
    QCOMPARE(pTrashed->text, QStringLiteral("Old plans ") + kMark);
    QVERIFY(!pFetched->byTitle(QStringLiteral("Groceries"))->deleted);
    // Recently Deleted is no folder of the user's: the output puts deleted notes apart.
    for (const note *pFolder : pFetched->service.folder())
        QVERIFY(pFolder->title != QStringLiteral("Recently Deleted"));
    // The deleted note's attachment goes first in the download pass.
    bool bFound = false;
    // Only Old.png, the one file of a deleted note, may carry bDeleted; Trip's files and the
    // shared file must not.
    for (const ICloudNoteFile &file : pFetched->listFiles) {
        if (file.pFile->fileName == QStringLiteral("Old.png")) {
            bFound = true;
            QVERIFY(file.bDeleted);
        } else {
            QVERIFY2(!file.bDeleted, qPrintable(file.pFile->fileName));
        }
    }
    QVERIFY(bFound);
}

void TestICloudNotes::lockedNoteIsKeptAndNamed()
{
    const auto pFetched = fetch(QString());
    const note *pLocked = pFetched->byTitle(QStringLiteral("Diary"));
    QVERIFY(pLocked);
    // The locked note still appears, its text saying it is locked, and the report names it by its
    // title.
    QVERIFY(pLocked->text.contains(QStringLiteral("locked")));
    QVERIFY(pFetched->reported(QStringLiteral("Diary: locked with a password")));
}

void TestICloudNotes::largeNoteFromItsAsset()
{
    const auto pFetched = fetch(QString());
    const note *pLarge = pFetched->byTitle(QStringLiteral("Novel"));
    QVERIFY(pLarge);
    // Sizes are compared first, so a mismatch shows as two numbers rather than two strings of
    // 400000 units.
    QCOMPARE(pLarge->text.size(), m_strLargeText.size());
    QCOMPARE(pLarge->text, m_strLargeText);
    QCOMPARE(pFetched->folderTitle(pLarge), QStringLiteral("Work"));
}

void TestICloudNotes::damagedBodyIsNamed()
{
    const auto pFetched = fetch(QString());
    const note *pDamaged = pFetched->byTitle(QStringLiteral("Damaged"));
    QVERIFY(pDamaged);
    // An unreadable body leaves the text empty, but the note is still listed and the report names
    // it.
    QVERIFY(pDamaged->text.isEmpty());
    QVERIFY(pFetched->reported(QStringLiteral("Damaged: the note's body is not readable")));
}

void TestICloudNotes::attachmentsOfEachKind_data()
{
    // nIndex is the position in Trip's body and in its attachment list. strSource is the key in
    // m_mapFiles whose bytes the downloaded file must match.
    QTest::addColumn<int>("nIndex");
    QTest::addColumn<QString>("strId");
    QTest::addColumn<QString>("strUti");
    QTest::addColumn<QString>("strFileName");
    QTest::addColumn<QString>("strSource");
    QTest::newRow("image") << 0 << "att-image"
                           << "public.jpeg"
                           << "Beach.jpeg"
                           << "beach.bin";
    // The scan's file name is its TitleEncrypted value Receipt with .pdf added, since its bytes
    // come from FallbackPDF. Its type comes from its record, because the body gives it an empty
    // one.
    QTest::newRow("scan") << 1 << "att-scan"
                          << "com.apple.notes.gallery"
                          << "Receipt.pdf"
                          << "scan.bin";
    // This record has no UTI, so com.adobe.pdf can only come from the body's run.
    QTest::newRow("pdf") << 2 << "att-pdf"
                         << "com.adobe.pdf"
                         << "Manual.pdf"
                         << "manual.bin";
    QTest::newRow("audio") << 3 << "att-audio"
                           << "public.mpeg-4-audio"
                           << "Recording.m4a"
                           << "recording.bin";
    // The body gives this one an empty type too, so the type comes from the record's UTI field.
    QTest::newRow("other") << 4 << "att-other"
                           << "public.comma-separated-values-text"
                           << "Budget.csv"
                           << "data.bin";
    // An empty file name and source mark the one kind that has no file.
    QTest::newRow("table") << 5 << "att-table"
                           << "com.apple.notes.table" << QString() << QString();
}

void TestICloudNotes::attachmentsOfEachKind()
{
    QFETCH(int, nIndex);
    QFETCH(QString, strId);
    QFETCH(QString, strUti);
    QFETCH(QString, strFileName);
    QFETCH(QString, strSource);
    const auto pFetched = fetch(QString());
    const note *pTrip = pFetched->byTitle(QStringLiteral("Trip"));
    QVERIFY(pTrip);
    // The ids must follow the order of the marks in the body.
    QCOMPARE(pTrip->attachmentIds.size(), 6);
    QCOMPARE(pTrip->attachmentIds.at(nIndex), strId);
    const NoteAttachment *pAttachment = pTrip->attachments.at(nIndex);
    QCOMPARE(pAttachment->id, strId);
    QCOMPARE(pAttachment->contentType, strUti);
    // value() gives null for a group id that is not in the map, which is what the table row
    // expects.
    const NoteFileGroup *pGroup = pTrip->fileGroups.value(pAttachment->fileGroupId);
    if (strFileName.isEmpty()) {
        // A table has no file: it stays marked in the text and is named.
        QVERIFY(!pGroup);
        QVERIFY(pFetched->reported(QStringLiteral("a table (att-table) is not read")));
        return;
    }
    QVERIFY(pGroup);
    QCOMPARE(pGroup->files.size(), 1);
    const NoteFile &file = pGroup->files.first();
    QCOMPARE(file.fileName, strFileName);
    // The size is known before any download and must equal the source file's byte count.
    QCOMPARE(file.size, qint64(m_mapFiles.value(strSource).size()));
    // Before download, files are referred to through the private Notes zone and have no local path
    // yet.
    QVERIFY(file.contentRef.startsWith(QStringLiteral("icloud-note:private/Notes/")));
    QVERIFY(file.filePath.isEmpty());
    // Each file must be in the download list exactly once, matched by address rather than by name.
    int nFiles = 0;
    for (const ICloudNoteFile &noteFile : pFetched->listFiles)
        nFiles += noteFile.pFile == &file ? 1 : 0;
    QCOMPARE(nFiles, 1);
}

void TestICloudNotes::attachmentsDownloadedByteForByte()
{
    const auto pFetched = fetch(QString());
    QCOMPARE(pFetched->listFiles.size(), 7); // five of Trip's, the deleted note's, the shared one
    const QString strCache = m_dir.filePath(QStringLiteral("cache"));
    Progress progress;
    QStringList listAvailable;
    QStringList listReports;
    // This context also takes the second callback, which is told once for each file made
    // available.
    SourceContext context(
        &progress, [&](int, const QString &strDetail) { listReports.append(strDetail); },
        [&](const QString &strFile, const QString &) { listAvailable.append(strFile); });
    // A separate ICloudNotes without a state folder works from the list alone. The file entries
    // point into pFetched->service, which must stay alive through the download.
    ICloudNotes notes(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    notes.download(pFetched->listFiles, strCache, context);
    // No report at all: every file is expected to arrive.
    QVERIFY2(listReports.isEmpty(), qPrintable(listReports.join(QLatin1Char('\n'))));
    QCOMPARE(listAvailable.size(), 7);
    const QMap<QString, QString> mapSources{
        {QStringLiteral("Beach.jpeg"), QStringLiteral("beach.bin")},
        {QStringLiteral("Receipt.pdf"), QStringLiteral("scan.bin")},
        {QStringLiteral("Manual.pdf"), QStringLiteral("manual.bin")},
        {QStringLiteral("Recording.m4a"), QStringLiteral("recording.bin")},
        {QStringLiteral("Budget.csv"), QStringLiteral("data.bin")},
        {QStringLiteral("Old.png"), QStringLiteral("old.bin")},
        {QStringLiteral("Shared.txt"), QStringLiteral("shared.bin")}};
    // Each copy lies in the cache under its own file name and matches its source byte for byte.
    for (const ICloudNoteFile &file : pFetched->listFiles) {
        QVERIFY2(!file.pFile->filePath.isEmpty(), qPrintable(file.pFile->fileName));
        QVERIFY(file.pFile->filePath.startsWith(strCache));
        QCOMPARE(QFileInfo(file.pFile->filePath).fileName(), file.pFile->fileName);
        QFile copy(file.pFile->filePath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), m_mapFiles.value(mapSources.value(file.pFile->fileName)));
    }
    // The deleted note's file first, so that a stop keeps it.
    QCOMPARE(QFileInfo(listAvailable.first()).fileName(), QStringLiteral("Old.png"));
    // Pictures and PDFs are drawn (these stand-ins cannot be: each says why); the others are
    // not tried, so that having no picture is no fault of theirs.
    for (const ICloudNoteFile &file : pFetched->listFiles) {
        // The drawn kinds are those not ending in .m4a, .csv or .txt: Beach.jpeg, Receipt.pdf,
        // Manual.pdf and Old.png.
        const bool bDrawn = !file.pFile->fileName.endsWith(QLatin1String(".m4a")) &&
                            !file.pFile->fileName.endsWith(QLatin1String(".csv")) &&
                            !file.pFile->fileName.endsWith(QLatin1String(".txt"));
        // No file gets a thumbnail. A drawn kind must instead carry a reason, and an undrawn one
        // must carry none.
        QVERIFY(file.pFile->thumbFile.isEmpty());
        QCOMPARE(file.pFile->renditionProblem.isEmpty(), !bDrawn);
    }

    // A second pass finds the whole copies and downloads nothing.
    const int nBefore = m_standIn.requests().size();
    // No callbacks: only the count of files available is read afterwards.
    SourceContext again(&progress, {}, {});
    notes.download(pFetched->listFiles, strCache, again);
    // All seven count as available, even though, as the loop below checks, no request in this pass
    // carries an asset.
    QCOMPARE(again.filesAvailable(), 7);
    const QJsonArray array = m_standIn.requests();
    for (int n = nBefore; n < array.size(); ++n)
        QVERIFY(!array.at(n).toObject().contains(QStringLiteral("asset")));
}

void TestICloudNotes::sharedNotesAndRevokedShare()
{
    const int nBefore = m_standIn.requests().size();
    const auto pFetched = fetch(QString());
    // The user's own notes and the live share are read; the revoked share is named.
    QVERIFY(pFetched->bOk);
    const note *pShared = pFetched->byTitle(QStringLiteral("Shared plan"));
    QVERIFY(pShared);
    QCOMPARE(pShared->text, QStringLiteral("Shared plan ") + kMark);
    // Notes from others go in a folder of their own, not in the sharer's default folder.
    QCOMPARE(pFetched->folderTitle(pShared), QStringLiteral("Shared with me"));
    // Shared note ids carry the owner's record name, which keeps them apart from ids in the
    // private zone.
    QVERIFY(pShared->id.startsWith(QStringLiteral("shared/_sharer/")));
    QCOMPARE(pShared->attachmentIds.size(), 1);
    // Gone exists only in the revoked zone.
    QVERIFY(!pFetched->byTitle(QStringLiteral("Gone")));
    QVERIFY(pFetched->reported(QStringLiteral("shared with you by _former are no longer shared")));
    // The body came by a lookup in the shared database.
    const QJsonArray array = m_standIn.requests();
    // omitInChanges keeps bodies out of the shared change listing, so the correct text above
    // depends on this lookup.
    bool bLookup = false;
    for (int n = nBefore; n < array.size(); ++n)
        bLookup = bLookup || array.at(n)
                                 .toObject()
                                 .value(QStringLiteral("path"))
                                 .toString()
                                 .endsWith(QStringLiteral("/shared/records/lookup"));
    QVERIFY(bLookup);
}

void TestICloudNotes::stopWhileListing()
{
    // A stop between the pages of the listing: nothing delivered, no catalog kept.
    const QString strState = m_dir.filePath(QStringLiteral("state-stopped"));
    // Three empty pages make the listing span several requests, which gives a page boundary at
    // which to stop.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 3));
    NoteService service;
    QList<ICloudNoteFile> listFiles;
    // Stops at the second progress report.
    StopAt progress(2);
    SourceContext context(&progress, {});
    ICloudNotes notes(*m_signedIn.pHttp, m_signedIn.session, strState, {});
    const int nBefore = m_standIn.requests().size();
    QVERIFY(!notes.fetch(service, &listFiles, context));
    // Switched off right after the fetch, before the remaining checks, so later slots list
    // normally.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 0));
    QVERIFY(context.stopped());
    // Fewer than four private change requests, while the same switch gives at least four in
    // secondRunAsksOnlyForChanges. So the stop came before the listing ended.
    QVERIFY(changesRequestsSince(nBefore, QStringLiteral("private")) < 4);
    QVERIFY(service.notes().isEmpty());
    // A listing that did not finish writes no catalog.
    QVERIFY(QDir(strState).entryList(QDir::Files).isEmpty());
}

void TestICloudNotes::stopWhileDownloading()
{
    const auto pFetched = fetch(QString());
    const QString strCache = m_dir.filePath(QStringLiteral("cache-stopped"));
    // Downloads arrive in 4096-byte pieces with a 0.01 second delay each, so the stop lands
    // partway through the files rather than after them.
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("slow_downloads"),
        QJsonObject{{QStringLiteral("chunk"), 4096}, {QStringLiteral("delay"), 0.01}}));
    // Stops at the sixth report.
    StopAt progress(6);
    QStringList listReports;
    SourceContext context(&progress,
                          [&](int, const QString &strDetail) { listReports.append(strDetail); });
    ICloudNotes notes(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    notes.download(pFetched->listFiles, strCache, context);
    QVERIFY(m_standIn.setSwitch(QStringLiteral("slow_downloads"), QJsonValue()));
    QVERIFY(context.stopped());
    // A stop is no failure, and what was made available is whole.
    QVERIFY2(listReports.isEmpty(), qPrintable(listReports.join(QLatin1Char('\n'))));
    // Fewer files than all are available, showing the stop really cut the pass short.
    QVERIFY(context.filesAvailable() < pFetched->listFiles.size());
    for (const ICloudNoteFile &file : pFetched->listFiles) {
        // Every file that has a path is whole, its size on disk equal to the resource size. A file
        // cut off by the stop must be left without a path.
        if (!file.pFile->filePath.isEmpty())
            QCOMPARE(QFileInfo(file.pFile->filePath).size(), file.resource.nSize);
    }
    // The next pass finishes the rest.
    Progress again;
    SourceContext rest(&again, {});
    // Same cache folder: files already whole count as available again, and the rest are
    // downloaded.
    notes.download(pFetched->listFiles, strCache, rest);
    QCOMPARE(rest.filesAvailable(), pFetched->listFiles.size());
}

void TestICloudNotes::secondRunAsksOnlyForChanges()
{
    const QString strState = m_dir.filePath(QStringLiteral("state-changes"));
    // A full listing first meets empty pages: the stand-in serves them only from the start.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 3));
    int nBefore = m_standIn.requests().size();
    const auto pFirst = fetch(strState);
    QVERIFY(pFirst->bOk);
    // At least four requests: three empty pages, then one or more pages with records.
    QVERIFY(changesRequestsSince(nBefore, QStringLiteral("private")) >= 4);
    // Because a state folder was given, the fetch leaves a catalog there.
    QVERIFY(!QDir(strState).entryList(QDir::Files).isEmpty());

    // Between the runs: a new note, and one deleted for good.
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("change_zone"),
        QJsonObject{
            {QStringLiteral("zoneName"), QStringLiteral("Notes")},
            {QStringLiteral("records"),
             QJsonArray{
                 noteRecord(QStringLiteral("note-new"), QStringLiteral("New"),
                            QStringLiteral("folder-work"), noteBody(QStringLiteral("New one"), {})),
                 QJsonObject{{QStringLiteral("recordName"), QStringLiteral("note-groceries")},
                             {QStringLiteral("recordType"), QJsonValue()},
                             {QStringLiteral("deleted"), true}}}}}));
    nBefore = m_standIn.requests().size();
    const auto pSecond = fetch(strState);
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 0));
    QVERIFY(pSecond->bOk);
    // Exactly one private change request: the second run starts from the kept token.
    QCOMPARE(changesRequestsSince(nBefore, QStringLiteral("private")), 1);
    QStringList listExpected = pFirst->titles();
    listExpected.removeAll(QStringLiteral("Groceries"));
    listExpected.append(QStringLiteral("New"));
    listExpected.sort();
    // Groceries goes and New comes; every other note comes from the catalog, including the large
    // note's text.
    QCOMPARE(pSecond->titles(), listExpected);
    QCOMPARE(pSecond->byTitle(QStringLiteral("New"))->text, QStringLiteral("New one"));
    QCOMPARE(pSecond->byTitle(QStringLiteral("Novel"))->text, m_strLargeText);
    // Neither Groceries nor New has attachments, so the file list is the same size as before.
    QCOMPARE(pSecond->listFiles.size(), pFirst->listFiles.size());

    // The catalog keeps no download link (they expire, and open the files to whoever holds
    // them): the files of notes from the catalog come through fresh links.
    for (const QString &strName : QDir(strState).entryList(QDir::Files)) {
        QFile file(QDir(strState).filePath(strName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray byteAll = file.readAll();
        // The catalog holds the note bodies, but none of the download links.
        QVERIFY(byteAll.contains("TextDataEncrypted"));
        QVERIFY(!byteAll.contains("downloadURL"));
        QVERIFY(!byteAll.contains("icloud-content.com"));
    }
    Progress progress;
    QStringList listReports;
    SourceContext context(&progress,
                          [&](int, const QString &strDetail) { listReports.append(strDetail); });
    // Files of notes read from the catalog are downloaded with freshly requested links. No report
    // and all files available show this works.
    ICloudNotes notes(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    notes.download(pSecond->listFiles, m_dir.filePath(QStringLiteral("cache-second")), context);
    QVERIFY2(listReports.isEmpty(), qPrintable(listReports.join(QLatin1Char('\n'))));
    QCOMPARE(context.filesAvailable(), pSecond->listFiles.size());
}

void TestICloudNotes::refusedTokenListsWhole()
{
    const QString strState = m_dir.filePath(QStringLiteral("state-refused"));
    // A first full run writes the catalogs that are spoiled below.
    const auto pFirst = fetch(strState);
    QVERIFY(pFirst->bOk);
    // A token Apple no longer knows, in every catalog.
    for (const QString &strName : QDir(strState).entryList(QDir::Files)) {
        QFile file(QDir(strState).filePath(strName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray byteAll = file.readAll();
        file.close();
        // A catalog file's first line is a JSON header holding syncToken; the records follow after
        // the newline.
        const int nEnd = byteAll.indexOf('\n');
        QJsonObject header = QJsonDocument::fromJson(byteAll.left(nEnd)).object();
        header.insert(QStringLiteral("syncToken"), QStringLiteral("AQAAAAnot-a-token"));
        // mid(nEnd) starts at the newline, so the new header is followed by the rest of the file
        // unchanged.
        byteAll = QJsonDocument(header).toJson(QJsonDocument::Compact) + byteAll.mid(nEnd);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(byteAll);
    }
    // The refusal is told as a notice (nothing is lost), once per zone listed whole again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("listed whole again")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("listed whole again")));
    const auto pSecond = fetch(strState);
    QVERIFY(pSecond->bOk);
    // Listing the zones whole again gives the same notes and files as the first run.
    QCOMPARE(pSecond->titles(), pFirst->titles());
    QCOMPARE(pSecond->listFiles.size(), pFirst->listFiles.size());
}

// Runs the slots in the order they are declared, under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestICloudNotes)
#include "tst_icloud_notes.moc"
