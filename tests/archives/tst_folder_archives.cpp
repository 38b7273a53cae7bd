/*
 * Checks that an account delivered as zip archives recovers exactly as the same account does
 * unpacked. initTestCase writes a sample account once, fixes its file times and records a
 * reference recovery: the raw counts plus a sorted digest of every record and file hash. Each test
 * then arranges or damages the account, runs recover or CloudData directly, and compares the
 * result with that reference. Problems captures the library's warnings during a test. snapshot
 * shows that the account folder is never written to.
 */
#include "CalendarService.h"
#include "CloudData.h"
#include "ContactService.h"
#include "NoteService.h"
#include "PhotoService.h"
#include "RecordingProgress.h"
#include "ReminderService.h"
#include "RequireAll.h"
#include "SampleAccountWriter.h"
#include "ZipFixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QtTest>

using namespace cloud;

namespace
{
// Every record type. It is passed to both countRecords and loadDatas, so each recovery covers all
// kinds.
const QSet<int> kAllTypes = {CloudData::Contacts, CloudData::Photos, CloudData::Calendar,
                             CloudData::Reminders, CloudData::Notes};
// The four top folders of an export. The first, contacts, is the one the "mix" arrangement leaves
// unpacked.
const QStringList kParts = {QStringLiteral("iCloud Contacts"),
                            QStringLiteral("iCloud Calendars and Reminders"),
                            QStringLiteral("iCloud Notes"), QStringLiteral("iCloud Photos")};

/** The failures the library names, as the host's log shows them. */
struct Problems {
    QStringList listMessages;
    QtMessageHandler previous = nullptr;
    // The static handler reaches the collecting instance only through this pointer. So one
    // Problems lives at a time, made on a test's stack and gone when the test returns.
    static Problems *s_pCurrent;

    // The previous handler is saved first, so the destructor can restore it and handle can pass
    // other messages on.
    Problems() : previous(qInstallMessageHandler(&Problems::handle)) { s_pCurrent = this; }
    ~Problems()
    {
        qInstallMessageHandler(previous);
        s_pCurrent = nullptr;
    }
    static void handle(QtMsgType eType, const QMessageLogContext &context, const QString &strText)
    {
        // Warnings are kept and not passed on, so they stay out of the test log. Every other
        // message type still reaches the previous handler.
        if (eType == QtWarningMsg && s_pCurrent)
            s_pCurrent->listMessages.append(strText);
        else if (s_pCurrent && s_pCurrent->previous)
            s_pCurrent->previous(eType, context, strText);
    }
    // Matches substrings, so a bare file name finds a longer message that mentions it.
    bool names(const QString &strText) const
    {
        for (const QString &strMessage : listMessages) {
            if (strMessage.contains(strText))
                return true;
        }
        return false;
    }
};
Problems *Problems::s_pCurrent = nullptr;

QString fileHash(const QString &strPath)
{
    QFile file(strPath);
    if (strPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex().left(8));
}

/** Everything a recovery takes from the account, as sorted lines: equal lines, equal
 *  recovery, wherever the files came from. Files are compared by content. */
QStringList digest(CloudData &cloud)
{
    // Each line starts with a kind word ("contact", "event", "photo" and so on), which the damage
    // test matches on. Fields are joined with '|'. Photos and note attachments are hashed from the
    // files they point to, so a different path holding the same bytes gives the same line.
    QStringList listLines;
    for (const contact *pContact : cloud.getContacts()->getContacts())
        listLines << QStringLiteral("contact %1|%2|%3|%4")
                         .arg(pContact->firstName, pContact->lastName, pContact->organization)
                         .arg(pContact->phones.size());
    for (const eventData *pEvent : cloud.getCalendar()->getEvents())
        listLines << QStringLiteral("event %1|%2|%3")
                         .arg(pEvent->title, pEvent->startTime.toString(Qt::ISODate),
                              pEvent->extra);
    for (const ReminderList *pList : cloud.getReminder()->reminders()) {
        for (const reminder *pReminder : pList->items)
            listLines << QStringLiteral("reminder %1|%2").arg(pList->title, pReminder->title);
    }
    for (const note *pNote : cloud.getNote()->notes()) {
        QStringList listFiles;
        for (const NoteFileGroup *pGroup : pNote->fileGroups)
            for (const NoteFile &file : pGroup->files)
                listFiles << file.fileName + QLatin1Char('=') + fileHash(file.filePath);
        // Attachment names inside a note are sorted, so the order in which files came out of an
        // archive does not change the line.
        listFiles.sort();
        listLines << QStringLiteral("note %1|%2|%3|%4|%5")
                         .arg(pNote->title, pNote->text, pNote->date.toString(Qt::ISODate),
                              listFiles.join(QLatin1Char(',')))
                         .arg(pNote->deleted);
    }
    for (const PhotoAlbum *pAlbum : cloud.getPhotos()->albums()) {
        for (const PhotoAsset *pAsset : pAlbum->photos())
            listLines << QStringLiteral("photo %1|%2|%3|%4|%5")
                             .arg(pAlbum->title(), pAsset->fileName(),
                                  pAsset->dtCreat().toString(Qt::ISODate),
                                  fileHash(pAsset->originalFile()))
                             .arg(pAsset->fileSize());
    }
    // Sorting removes the load order, which may differ between unpacked and zipped sources.
    listLines.sort();
    return listLines;
}

// Returns the seven raw counts in a fixed order; initTestCase checks that there are seven.
QStringList countsOf(const RecordCount &count)
{
    return {QString::number(count.nContacts),        QString::number(count.nEvents),
            QString::number(count.nReminders),       QString::number(count.nNotes),
            QString::number(count.nNoteAttachments), QString::number(count.nPhotoFiles),
            QString::number(count.nAlbumEntries)};
}

struct Recovery {
    QStringList listDigest;
    QStringList listCounts;
    Problems *pProblems = nullptr;
};

/** Signs in to @p strAccount, counts, fetches and downloads everything. */
Recovery recover(const QString &strAccount, const QString &strCache)
{
    // A default Recovery, with no counts and no lines, is what a failed sign-in returns, and it
    // then differs from the reference.
    Recovery recovery;
    CloudData cloud;
    cloud.setCoolkiePath(strCache);
    cloud.setPrarm(strAccount, nullptr, nullptr);
    if (cloud.auth(QStringLiteral("anyone@example.com"), QStringLiteral("any"), nullptr) != 0)
        return recovery;
    recovery.listCounts = countsOf(cloud.countRecords(kAllTypes));
    cloud.loadDatas(kAllTypes);
    // downloadAll takes files out of the archives into the cache, and digest then hashes those
    // copies.
    cloud.downloadAll();
    recovery.listDigest = digest(cloud);
    return recovery;
}

// Maps each file to its short hash followed by its modification time. A change to either content
// or time stamp makes two snapshots differ.
QMap<QString, QByteArray> snapshot(const QString &strFolder)
{
    QMap<QString, QByteArray> mapFiles;
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        mapFiles.insert(strPath, fileHash(strPath).toLatin1() +
                                     it.fileInfo().lastModified().toString().toLatin1());
    }
    return mapFiles;
}

// Copies each file and then sets its modification time, so the copy shows the same times as the
// zipped entries made from the sample.
bool copyTree(const QString &strFrom, const QString &strTo)
{
    QDirIterator it(strFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        const QString strTarget =
            strTo + QLatin1Char('/') + QDir(strFrom).relativeFilePath(strPath);
        if (!QDir().mkpath(QFileInfo(strTarget).absolutePath()) || !QFile::copy(strPath, strTarget))
            return false;
        QFile file(strTarget);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(it.fileInfo().lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}
} // namespace

// Accounts delivered as zip archives, in every arrangement a user may point the tool at.
class FolderArchivesTest : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run. It holds the sample account and every row's cache.
    QTemporaryDir m_dir;
    QString m_strUnpacked;
    // The recovery of the plain unpacked account, which every other arrangement must match.
    Recovery m_reference;

    /** The sample account unpacked, copied to @p strTo. */
    void copyUnpacked(const QString &strTo) { QVERIFY(copyTree(m_strUnpacked, strTo)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Turns off the library's debug output. Warnings still pass through, and Problems collects
        // them where a test needs them.
        QLoggingCategory::setFilterRules(QStringLiteral("icloud.cloud.debug=false"));
        m_strUnpacked = m_dir.filePath(QStringLiteral("unpacked"));
        QVERIFY(SampleAccountWriter(m_strUnpacked).writeContent());
        // Gives every sample file the same even-second time, so archives, which keep times in
        // two-second steps, restore exactly what the unpacked files show.
        ZipFixture::setTimes(m_strUnpacked);
        m_reference = recover(m_strUnpacked, m_dir.filePath(QStringLiteral("cache-reference")));
        // More than 30 lines and 7 counts show the sample was written and read at all. An empty
        // reference cannot then make every comparison pass.
        QVERIFY(m_reference.listDigest.size() > 30);
        QCOMPARE(m_reference.listCounts.size(), 7);
    }

    // Each row names an arrangement, and arrangementsRecoverTheSame builds it by matching these
    // exact strings. A renamed row needs the same change there.
    void arrangementsRecoverTheSame_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("every part in its own archive, as Apple delivers")
            << QStringLiteral("parts");
        QTest::newRow("archives without a top folder") << QStringLiteral("flat parts");
        QTest::newRow("the account is one archive") << QStringLiteral("one archive");
        QTest::newRow("the account is one archive with a top folder")
            << QStringLiteral("one archive, top folder");
        QTest::newRow("a folder holding one archive of the export")
            << QStringLiteral("folder with one archive");
        QTest::newRow("contacts unpacked, the rest in archives") << QStringLiteral("mix");
        QTest::newRow("every part both unpacked and in an archive") << QStringLiteral("both");
        QTest::newRow("archives made on a Mac (resource forks, .DS_Store)")
            << QStringLiteral("mac");
        QTest::newRow("stored, not compressed") << QStringLiteral("stored");
        QTest::newRow("unpacked, named by a relative path") << QStringLiteral("relative");
        QTest::newRow("archives, named by a relative path") << QStringLiteral("relative parts");
    }

    // Wherever the files lie, the recovery is the one of the unpacked account: the same
    // records, the same photo and attachment bytes, the same raw counts, each file once.
    void arrangementsRecoverTheSame()
    {
        QFETCH(QString, arrangement);
        QTemporaryDir dir;
        const QString strAccount = dir.filePath(QStringLiteral("account"));
        QVERIFY(QDir().mkpath(strAccount));
        // strParam is what the library is pointed at: the account folder, unless the arrangement
        // replaces it with a relative path or a single archive.
        QString strParam = strAccount;
        for (const QString &strPart : kParts) {
            const QString strFolder = m_strUnpacked + QLatin1Char('/') + strPart;
            const QString strZip = strAccount + QLatin1Char('/') + strPart + QStringLiteral(".zip");
            // The parts, both, relative parts and mix arrangements zip each part with its folder
            // name as prefix. Mix skips the first part, contacts, which is copied unpacked below
            // instead.
            if (arrangement == QLatin1String("parts") || arrangement == QLatin1String("both") ||
                arrangement == QLatin1String("relative parts") ||
                (arrangement == QLatin1String("mix") && strPart != kParts.first())) {
                QVERIFY(ZipFixture::zipTree(strFolder, strZip, strPart + QLatin1Char('/')));
            } else if (arrangement == QLatin1String("stored")) {
                QVERIFY(ZipFixture::zipTree(strFolder, strZip, strPart + QLatin1Char('/'), true));
            } else if (arrangement == QLatin1String("flat parts")) {
                // Puts the part's contents at the archive root, with no folder name in front.
                QVERIFY(ZipFixture::zipTree(strFolder, strZip, QString()));
            } else if (arrangement == QLatin1String("mac")) {
                // Adds a __MACOSX resource-fork entry that holds a real vCard, a .DS_Store file
                // and a ._ file beside the photos. The counts and digest must still equal the
                // reference, so none of them may become a record.
                QVERIFY(ZipFixture::zipTree(strFolder, strZip, strPart + QLatin1Char('/')));
                QVERIFY(ZipFixture::addEntries(
                    strZip, {{QStringLiteral("__MACOSX/") + strPart + QStringLiteral("/._x.vcf"),
                              "BEGIN:VCARD\nFN:Fork\nEND:VCARD\n"},
                             {strPart + QStringLiteral("/.DS_Store"), "\0\0\0\1Bud1"},
                             {strPart + QStringLiteral("/._IMG_0001.JPG"), "resource fork"}}));
            }
            if (arrangement == QLatin1String("mix") && strPart == kParts.first())
                QVERIFY(copyTree(strFolder, strAccount + QLatin1Char('/') + strPart));
        }
        // both ends with every part zipped and unpacked side by side, and the equal counts show
        // that no record is taken twice.
        if (arrangement == QLatin1String("both") || arrangement == QLatin1String("relative"))
            copyUnpacked(strAccount);
        // The path is made relative to the current directory, so both relative rows reach the same
        // folder through it.
        if (arrangement.startsWith(QLatin1String("relative")))
            strParam = QDir::current().relativeFilePath(strAccount);
        // Zips the whole sample at the archive root, or below Export/ for the top-folder row. The
        // archive lies next to the empty account folder and is itself the parameter.
        if (arrangement.startsWith(QLatin1String("one archive"))) {
            const QString strPrefix = arrangement.endsWith(QLatin1String("top folder"))
                                          ? QStringLiteral("Export/")
                                          : QString();
            strParam = dir.filePath(QStringLiteral("export.zip"));
            QVERIFY(ZipFixture::zipTree(m_strUnpacked, strParam, strPrefix));
        } else if (arrangement == QLatin1String("folder with one archive")) {
            QVERIFY(ZipFixture::zipTree(m_strUnpacked, strAccount + QStringLiteral("/export.zip"),
                                        QString()));
        }

        // Taken over the whole temporary folder after arranging and before recovering, so any file
        // the recovery writes or touches there shows.
        const QMap<QString, QByteArray> mapBefore = snapshot(dir.path());
        // Each row gets its own cache under m_dir, so no row reuses what an earlier row took out.
        const QString strCache = m_dir.filePath(QStringLiteral("cache-") + arrangement);
        // Made just before recover, so only this run's warnings are collected, and any warning
        // fails the row.
        Problems problems;
        const Recovery recovery = recover(strParam, strCache);
        QCOMPARE(recovery.listCounts, m_reference.listCounts);
        QCOMPARE(recovery.listDigest, m_reference.listDigest);
        QVERIFY2(problems.listMessages.isEmpty(), qPrintable(problems.listMessages.join('\n')));
        // The account is only read, and what is taken out goes to the cache.
        QCOMPARE(snapshot(dir.path()), mapBefore);
    }

    // The columns give the damage to make, a text some warning must contain, substrings of the
    // reference lines that may go missing, and a substring that some recovered line must still
    // hold. An empty lost means nothing may go missing, and an empty kept skips that check.
    void damagedArchivesLoseOnlyWhatIsDamaged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a photo whose bytes were damaged")
            << QStringLiteral("photo bytes") << QStringLiteral("IMG_0002.JPG")
            << QStringList{QStringLiteral("IMG_0002.JPG")} << QStringLiteral("IMG_0001.JPG");
        QTest::newRow("a contacts file whose bytes were damaged")
            << QStringLiteral("vcard bytes") << QStringLiteral("Alex Smith.vcf")
            << QStringList{QStringLiteral("contact Alex|Smith")} << QStringLiteral("Jürgen");
        // 'photo ' as both lost and kept means some photos may go, but at least one must remain.
        QTest::newRow("an archive cut short by its download")
            << QStringLiteral("cut") << QStringLiteral("iCloud Photos.zip: incomplete")
            << QStringList{QStringLiteral("photo ")} << QStringLiteral("photo ");
        QTest::newRow("a streamed archive cut short by its download")
            << QStringLiteral("cut streamed") << QStringLiteral("iCloud Photos.zip: incomplete")
            << QStringList{QStringLiteral("photo ")} << QStringLiteral("photo ");
        // These two rows lose nothing. They only need a warning that names the odd entry.
        QTest::newRow("an entry whose name leads out of its folder")
            << QStringLiteral("climbing name") << QStringLiteral("../../outside.vcf")
            << QStringList() << QString();
        QTest::newRow("an archive inside an archive")
            << QStringLiteral("nested") << QStringLiteral("inner.zip") << QStringList()
            << QString();
    }

    // A damaged archive loses the entries that cannot be read, each named; the rest of it
    // and the other archives still come through.
    void damagedArchivesLoseOnlyWhatIsDamaged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QFETCH(QStringList, lost);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        for (const QString &strPart : kParts) {
            // Stored entries, so that a damaged byte is found where the data lies.
            QVERIFY(ZipFixture::zipTree(m_strUnpacked + QLatin1Char('/') + strPart,
                                        dir.filePath(strPart + QStringLiteral(".zip")),
                                        strPart + QLatin1Char('/'), true));
        }
        const QString strPhotos = dir.filePath(QStringLiteral("iCloud Photos.zip"));
        const QString strContacts = dir.filePath(QStringLiteral("iCloud Contacts.zip"));
        if (damage == QLatin1String("photo bytes")) {
            QFile photo(m_strUnpacked + QStringLiteral("/iCloud Photos/Photos/IMG_0002.JPG"));
            QVERIFY(photo.open(QIODevice::ReadOnly));
            // From the middle of the picture's data, which no other file shares.
            const QByteArray bytePhoto = photo.readAll();
            // damage searches the raw archive, which finds the sample because the entries are
            // stored. A sample that is not found fails here instead of leaving the archive whole.
            QVERIFY(ZipFixture::damage(strPhotos, bytePhoto.mid(bytePhoto.size() / 2, 32)));
        } else if (damage == QLatin1String("vcard bytes")) {
            QFile card(m_strUnpacked + QStringLiteral("/iCloud Contacts/Alex Smith.vcf"));
            QVERIFY(card.open(QIODevice::ReadOnly));
            // The damaged stretch is 40 bytes starting at byte 40 of the card.
            QVERIFY(ZipFixture::damage(strContacts, card.readAll().mid(40, 40)));
        } else if (damage.startsWith(QLatin1String("cut"))) {
            // Replaces the stored photos archive with one whose entries end in data descriptors,
            // so a reader cannot learn an entry's size from its local header. The entry names stay
            // the same.
            if (damage.endsWith(QLatin1String("streamed"))) {
                ZipFixture::Entries listEntries;
                const QString strPart = m_strUnpacked + QStringLiteral("/iCloud Photos");
                QDirIterator it(strPart, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    QFile file(it.next());
                    QVERIFY(file.open(QIODevice::ReadOnly));
                    listEntries.append({QStringLiteral("iCloud Photos/") +
                                            QDir(strPart).relativeFilePath(it.filePath()),
                                        file.readAll()});
                }
                QVERIFY(ZipFixture::writeStreamed(strPhotos, listEntries));
            }
            // Cut through the last photo: the entries before it still read.
            QVERIFY(ZipFixture::truncate(strPhotos, QFileInfo(strPhotos).size() * 3 / 4));
        } else if (damage == QLatin1String("climbing name")) {
            // The name climbs two levels out of the contacts folder. The checks at the end show
            // that its card reaches neither the records nor a file in the suite's temporary
            // folder.
            QVERIFY(ZipFixture::addEntries(
                strContacts,
                {{QStringLiteral("iCloud Contacts/../../outside.vcf"),
                  "BEGIN:VCARD\nVERSION:3.0\nN:Out;Side;;;\nFN:Side Out\nEND:VCARD\n"}}));
        } else if (damage == QLatin1String("nested")) {
            // The inner archive is only the two bytes "PK", added beside the cards in the contacts
            // archive.
            QVERIFY(ZipFixture::addEntries(strContacts,
                                           {{QStringLiteral("iCloud Contacts/inner.zip"), "PK"}}));
        }

        // Made after the archives are prepared, so only the recovery's warnings are checked.
        Problems problems;
        const Recovery recovery =
            recover(dir.path(), m_dir.filePath(QStringLiteral("cache-damaged")));
        QVERIFY2(problems.names(named), qPrintable(problems.listMessages.join('\n')));
        // Every line of the undamaged recovery is there, but for the lost ones.
        QStringList listMissing;
        // Only lines missing from the recovery are compared against lost. Extra lines in the
        // recovery are not looked at.
        for (const QString &strLine : m_reference.listDigest) {
            if (!recovery.listDigest.contains(strLine))
                listMissing.append(strLine);
        }
        for (const QString &strMissing : qAsConst(listMissing)) {
            bool bExpected = false;
            for (const QString &strLost : lost)
                bExpected = bExpected || strMissing.contains(strLost);
            QVERIFY2(bExpected, qPrintable(QStringLiteral("lost: ") + strMissing));
        }
        // When losses are expected, at least one must happen, so damage that reads back unharmed
        // fails the row.
        if (!lost.isEmpty())
            QVERIFY(!listMissing.isEmpty());
        if (!kept.isEmpty())
            QVERIFY2(recovery.listDigest.filter(kept).size() > 0, qPrintable(kept));
        // Checked on every row. The text appears only in the climbing entry, so on the other rows
        // this check always holds.
        QVERIFY(!recovery.listDigest.join('\n').contains(QLatin1String("Side Out")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("outside.vcf"))));
    }

    void quirkyExportCountsEveryRecord_data()
    {
        QTest::addColumn<bool>("zipped");
        QTest::newRow("unpacked") << false;
        QTest::newRow("zipped as Apple delivers") << true;
    }

    // An export as real exporters write it (every quirk the format fixtures hold): each
    // record the raw count sees is recovered, or its loss is a warning naming the file.
    void quirkyExportCountsEveryRecord()
    {
        QFETCH(bool, zipped);
        QTemporaryDir dir;
        const QString strUnpacked = dir.filePath(QStringLiteral("unpacked"));
        const QDir formats(QStringLiteral(TEST_DATA_DIR "/formats"));
        // Copies one fixture to a path inside the unpacked account, making its folders first.
        // QFile::copy fails when the target already exists.
        auto place = [&](const QString &strFixture, const QString &strTarget) {
            const QString strPath = strUnpacked + QLatin1Char('/') + strTarget;
            return QDir().mkpath(QFileInfo(strPath).absolutePath()) &&
                   QFile::copy(formats.filePath(strFixture), strPath);
        };
        for (const QString &strFixture : formats.entryList({"*.vcf"}))
            QVERIFY(place(strFixture, QStringLiteral("iCloud Contacts/") + strFixture));
        for (const QString &strFixture : formats.entryList({"*.ics", "*.vcs"}))
            QVERIFY(
                place(strFixture, QStringLiteral("iCloud Calendars and Reminders/") + strFixture));
        // The note text and the two detail tables go to the fixed paths checked below, such as the
        // Menu.txt warning.
        QVERIFY(place("windows-1252-note.txt", "iCloud Notes/Notes/Menu/Menu.txt"));
        QVERIFY(place("notes-details.csv", "iCloud Notes/Notes Details.csv"));
        QVERIFY(place("photo-details.csv", "iCloud Photos/Photos/Photo Details.csv"));
        SampleAccountWriter writer(strUnpacked);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray byteJpeg;
        QBuffer buffer(&byteJpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG"));
        // The explicit length of 8 keeps the leading zero bytes, which a plain C string would cut
        // off. These two files and the two JPEG files make the four photo files counted below.
        for (const char *pszName : {"IMG_0001.HEIC", "IMG_0004.MOV"})
            QVERIFY(writer.writeFile(QStringLiteral("iCloud Photos/Photos/") + pszName,
                                     QByteArray("\0\0\0\x18"
                                                "ftyp",
                                                8)));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/IMG_0002.JPG", byteJpeg));
        // A fourth photo in the Recently Deleted folder, with a comma and a non-ASCII letter in
        // its name.
        QVERIFY(writer.writeFile("iCloud Photos/Recently Deleted/Beach, Skanör.jpeg", byteJpeg));

        QString strAccount = strUnpacked;
        // Zips each top folder into its own archive, so the same quirks are read from archives
        // instead of loose files.
        if (zipped) {
            strAccount = dir.filePath(QStringLiteral("zipped"));
            QVERIFY(ZipFixture::zipParts(strUnpacked, strAccount));
        }
        Problems problems;
        CloudData cloud;
        cloud.setCoolkiePath(dir.filePath(QStringLiteral("cookies")));
        cloud.setPrarm(strAccount, nullptr, nullptr);
        // A nonzero result from auth fails the test here, before any counting.
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        const RecordCount count = cloud.countRecords(kAllTypes);
        cloud.loadDatas(kAllTypes);
        cloud.downloadAll();
        int nReminders = 0;
        for (const ReminderList *pList : cloud.getReminder()->reminders())
            nReminders += pList->items.size();
        int nLostComponents = 0;
        // Each "could not be read; left out" warning stands for one component that the raw count
        // saw but the recovery dropped.
        for (const QString &strMessage : qAsConst(problems.listMessages)) {
            // Every warning names a file of the account.
            QVERIFY2(strMessage.contains(strAccount), qPrintable(strMessage));
            nLostComponents += strMessage.contains(QLatin1String("could not be read; left out"));
        }
        QCOMPARE(count.nContacts, cloud.getContacts()->getContacts().size());
        // Worked example: 10 events and 5 reminders counted balance with 9 events, 5 reminders and
        // 1 lost-component warning.
        QCOMPARE(count.nEvents + count.nReminders,
                 cloud.getCalendar()->getEvents().size() + nReminders + nLostComponents);
        // Requires the fixtures to yield at least one dropped component, so the balance above
        // really tests the warning path.
        QVERIFY(nLostComponents > 0);
        QCOMPARE(count.nNotes, cloud.getNote()->notes().size());
        QCOMPARE(count.nPhotoFiles, cloud.getPhotos()->assets().size());
        QCOMPARE(count.nPhotoFiles, 4);
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets())
            QVERIFY2(!pAsset->originalFile().isEmpty(), qPrintable(pAsset->fileName()));
        QVERIFY(problems.names(QStringLiteral("Menu.txt: not UTF-8 text")));
    }

    // Entries beyond the 4 GiB mark can only be reached through Zip64 records, which large
    // photo parts need.
    void zip64ArchiveBeyond4GiB()
    {
        QTemporaryDir dir;
        const QString strZip = dir.filePath(QStringLiteral("iCloud Contacts.zip"));
        // writeBeyond4GiB returns false when the file system cannot hold the sparse file. The test
        // then skips, or fails when ICLOUD_TESTS_REQUIRE_ALL is set.
        if (!ZipFixture::writeBeyond4GiB(
                strZip, QStringLiteral("iCloud Contacts/padding.bin"),
                QStringLiteral("iCloud Contacts/Far.vcf"),
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Away;Far;;;\r\nFN:Far Away\r\nEND:VCARD\r\n"))
            REQUIRE_OR_SKIP("This file system cannot hold a sparse file over 4 GiB");
        // Confirms the file really passed 4 GiB, so the second entry can only be found through its
        // Zip64 offset.
        QVERIFY(QFileInfo(strZip).size() > (qint64(1) << 32));
        CloudData cloud;
        cloud.setCoolkiePath(dir.filePath(QStringLiteral("cookies")));
        cloud.setPrarm(dir.path(), nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        // Exactly one contact: the far vCard. The filler entry, padding.bin, adds none.
        QCOMPARE(cloud.countRecords({CloudData::Contacts}).nContacts, 1);
        cloud.loadDatas({CloudData::Contacts});
        QCOMPARE(cloud.getContacts()->getContacts().size(), 1);
        QCOMPARE(cloud.getContacts()->getContacts().first()->lastName, QStringLiteral("Away"));
    }

    // Taking files out of an archive is the download pass's work: a stop in the middle of
    // a file leaves no part of it in the cache, and the next run takes each file out once.
    void stopDuringExtractionLeavesNoPartialFile()
    {
        QTemporaryDir dir;
        const QString strAccount = dir.filePath(QStringLiteral("account"));
        const QString strCache = dir.filePath(QStringLiteral("cache"));
        // 3 MiB of pseudo-random bytes from a fixed seed, the same on every run. Each step keeps
        // the top 8 bits of the 32-bit state.
        QByteArray byteVideo(3 * 1024 * 1024, Qt::Uninitialized);
        quint32 nSeed = 7;
        for (char &c : byteVideo) {
            nSeed = nSeed * 1103515245u + 12345u;
            c = char(nSeed >> 24);
        }
        QVERIFY(QDir().mkpath(strAccount));
        const QString strZip = strAccount + QStringLiteral("/iCloud Photos.zip");
        // Two entries with the same content under different names, deflated because addEntries
        // does not store them.
        QVERIFY(ZipFixture::addEntries(
            strZip, {{QStringLiteral("iCloud Photos/Photos/a.MOV"), byteVideo},
                     {QStringLiteral("iCloud Photos/Photos/b.MOV"), byteVideo}}));
        const QMap<QString, QByteArray> mapBefore = snapshot(strAccount);

        // Counts as RecordingProgress does, but once armed it asks to stop when the running total
        // reaches nStopAt. The base answer is ignored, since this one is made without a step
        // limit.
        class StopInDownload : public RecordingProgress
        {
        public:
            bool bArmed = false;
            qint64 nStopAt = 0;
            bool addCurrent(qint64 nAmount) override
            {
                RecordingProgress::addCurrent(nAmount);
                return !bArmed || current() < nStopAt;
            }
        } progress;
        {
            CloudData cloud;
            cloud.setCoolkiePath(dir.filePath(QStringLiteral("cookies")));
            cloud.setCachePath(strCache);
            cloud.setPrarm(strAccount, nullptr, nullptr);
            // The stop in downloadAll depends on this same progress object, which is handed to
            // auth here.
            QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), &progress), 0);
            cloud.loadDatas({CloudData::Photos});
            progress.bArmed = true;
            // The stop point is one and a half videos past the bytes counted so far. With 3 MiB
            // files that is 4.5 MiB on, which the checks below expect to fall inside the second
            // file.
            progress.nStopAt = progress.current() + byteVideo.size() + byteVideo.size() / 2;
            cloud.downloadAll();
            const QList<PhotoAsset *> listAssets = cloud.getPhotos()->assets();
            QCOMPARE(listAssets.size(), 2);
            QVERIFY(!listAssets.at(0)->originalFile().isEmpty());
            QVERIFY(listAssets.at(1)->originalFile().isEmpty());
        }
        // Only whole files in the cache: the first one, nothing of the second, no temporary.
        QStringList listCached;
        QDirIterator it(strCache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // The cache's index of when its entries were used is no entry.
            if (it.filePath() == strCache + QStringLiteral("/cache-index.json"))
                continue;
            listCached.append(it.fileName());
            // Every remaining file must be exactly one video long, so a partial file would fail
            // here whatever its name.
            QCOMPARE(it.fileInfo().size(), qint64(byteVideo.size()));
        }
        QCOMPARE(listCached, QStringList{QStringLiteral("a.MOV")});
        // The stop leaves the account's archive untouched as well.
        QCOMPARE(snapshot(strAccount), mapBefore);

        // The next run reuses the whole file and takes out the other.
        CloudData cloud;
        // A second CloudData on the same cache, with no progress object, stands for the next run.
        cloud.setCachePath(strCache);
        cloud.setPrarm(strAccount, nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        cloud.loadDatas({CloudData::Photos});
        cloud.downloadAll();
        // Both assets must now come from the cache with their full bytes: a.MOV reused and b.MOV
        // taken out this time.
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets()) {
            QVERIFY(pAsset->originalFile().startsWith(strCache));
            QFile file(pAsset->originalFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), byteVideo);
        }
    }
};

// QTEST_MAIN gives the test its application object and event loop. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(FolderArchivesTest)
#include "tst_folder_archives.moc"
