#include "HostRun.h"
#include "RequireAll.h"
#include "SampleAccountWriter.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KContacts/VCardConverter>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

using HostRun::items;

namespace
{
const QString kAppleId = QStringLiteral("sample@example.com");

QStringList filesBelow(const QString &strFolder, const QStringList &listPatterns = {})
{
    QStringList listFiles;
    QDirIterator it(strFolder, listPatterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        listFiles.append(QDir(strFolder).relativeFilePath(it.next()));
    listFiles.sort();
    return listFiles;
}

QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// What a recovery leaves in its output folder: the originals, files other programs import,
// and reruns that add without losing.
class HostOutputTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strAccount;

    HostRun::Result recover(const QString &strOutput, const QStringList &listMore = {})
    {
        return HostRun::run(QStringList{QStringLiteral("--account"), m_strAccount,
                                        QStringLiteral("--apple-id"), kAppleId,
                                        QStringLiteral("--output"), strOutput,
                                        QStringLiteral("--password-stdin")}
                                << listMore,
                            "x\n", m_dir.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strAccount = m_dir.filePath(QStringLiteral("account"));
        QVERIFY(SampleAccountWriter(m_strAccount).writeContent());
    }

    // The photos themselves, by date, with their creation time, copied from the account.
    void originalsAreCopiedByDate()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("by-date"));
        const HostRun::Result result = recover(strOutput);
        QCOMPARE(result.nExit, 0);
        const QJsonArray listPhotos = items(strOutput, QStringLiteral("photos.json"));
        QCOMPARE(listPhotos.size(), 12);
        QSet<QString> setCopies;
        for (const QJsonValue &value : listPhotos) {
            const QJsonObject photo = value.toObject();
            const QString strCopy = photo.value("recoveredFile").toString();
            setCopies.insert(strCopy);
            const QString strPath = QDir(strOutput).filePath(strCopy);
            QCOMPARE(bytesOf(strPath), bytesOf(photo.value("filePath").toString()));
            QDateTime created = QDateTime::fromString(photo.value("createTime").toString(),
                                                      QStringLiteral("MM-dd-yyyy hh:mm"));
            created.setTimeSpec(Qt::UTC);
            if (photo.value("deleted").toBool()) {
                QVERIFY2(strCopy.startsWith("photos/Recently Deleted/"), qPrintable(strCopy));
            } else {
                QCOMPARE(strCopy.section('/', 0, 2),
                         created.toString(QStringLiteral("'photos/'yyyy'/'MM")));
            }
            QCOMPARE(QFileInfo(strPath).lastModified().toUTC(), created);
        }
        // A photo in three albums is one file.
        QCOMPARE(setCopies.size(), 7);
        QCOMPARE(filesBelow(QDir(strOutput).filePath("photos")).size(), 7);
    }

    void photoFolders_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("by album") << QStringLiteral("album")
                                  << QStringList{"All Photos", "Family", "Holidays",
                                                 "Recently Deleted"};
        QTest::newRow("flat") << QStringLiteral("flat") << QStringList{"Recently Deleted"};
    }

    void photoFolders()
    {
        QFETCH(QString, layout);
        QFETCH(QStringList, folders);
        const QString strOutput = m_dir.filePath(QStringLiteral("layout-") + layout);
        QCOMPARE(recover(strOutput, {"--photo-folders", layout, "-c", "photos"}).nExit, 0);
        QCOMPARE(QDir(strOutput + "/photos").entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
        for (const QJsonValue &value : items(strOutput, QStringLiteral("photos.json"))) {
            const QString strCopy = value.toObject().value("recoveredFile").toString();
            QVERIFY(QFileInfo(QDir(strOutput).filePath(strCopy)).isFile());
            if (layout == QLatin1String("album") && !value.toObject().value("deleted").toBool())
                QCOMPARE(strCopy.section('/', 1, 1), value.toObject().value("album").toString());
        }
    }

    // Contacts and calendars come back whole when another program imports the files.
    void contactsAndCalendarsImportBack()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("import"));
        QCOMPARE(recover(strOutput, {"-c", "contacts,calendar,reminders"}).nExit, 0);
        const QJsonArray listContacts = items(strOutput, QStringLiteral("contacts.json"));
        QCOMPARE(listContacts.size(), 12);
        const KContacts::Addressee::List listCards =
            KContacts::VCardConverter().parseVCards(bytesOf(strOutput + "/contacts.vcf"));
        QCOMPARE(listCards.size(), listContacts.size());
        QStringList listExpected;
        QStringList listImported;
        for (int i = 0; i < listCards.size(); ++i) {
            const QJsonObject details = listContacts.at(i).toObject().value("details").toObject();
            listExpected << details.value("firstName").toString() + '|' +
                                details.value("lastName").toString() + '|' +
                                details.value("organization").toString();
            listImported << listCards.at(i).givenName() + '|' + listCards.at(i).familyName() + '|' +
                                listCards.at(i).organization();
        }
        QCOMPARE(listImported, listExpected);
        const QList<QByteArray> listCsv = bytesOf(strOutput + "/contacts.csv").split('\n');
        QVERIFY(listCsv.first().startsWith("\xEF\xBB\xBFName,"));
        QCOMPARE(listCsv.size() - 2, listContacts.size()); // header, then a final line break

        const struct {
            const char *pszList;
            const char *pszFolder;
        } kinds[] = {{"calendar.json", "calendars"}, {"reminders.json", "reminders"}};
        for (const auto &kind : kinds) {
            QStringList listTitles;
            for (const QJsonValue &value : items(strOutput, QLatin1String(kind.pszList)))
                listTitles << value.toObject().value("columns").toArray().at(0).toString();
            QStringList listFound;
            for (const QString &strFile :
                 filesBelow(QDir(strOutput).filePath(QLatin1String(kind.pszFolder)))) {
                auto pCalendar = KCalendarCore::MemoryCalendar::Ptr(
                    new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
                QVERIFY(KCalendarCore::ICalFormat().load(
                    pCalendar, strOutput + '/' + kind.pszFolder + '/' + strFile));
                for (const auto &pIncidence : pCalendar->incidences())
                    listFound << pIncidence->summary();
            }
            listTitles.sort();
            listFound.sort();
            QVERIFY(!listTitles.isEmpty());
            QCOMPARE(listFound, listTitles);
        }
    }

    // Notes as text files, each beside copies of its attachments.
    void notesBesideTheirAttachments()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("notes"));
        QCOMPARE(recover(strOutput, {"-c", "notes"}).nExit, 0);
        const QStringList listTexts = filesBelow(strOutput + "/notes", {"*.txt"});
        QCOMPARE(listTexts.size(), items(strOutput, QStringLiteral("notes.json")).size());
        const QJsonArray listAttachments =
            items(strOutput, QStringLiteral("note-attachments.json"));
        QCOMPARE(listAttachments.size(), 3);
        for (const QJsonValue &value : listAttachments) {
            const QString strCopy = value.toObject().value("recoveredFile").toString();
            QVERIFY2(strCopy.startsWith("notes/"), qPrintable(strCopy));
            const QString strFolder = QFileInfo(strCopy).path();
            QVERIFY(!QDir(QDir(strOutput).filePath(strFolder)).entryList({"*.txt"}).isEmpty());
            QCOMPARE(bytesOf(QDir(strOutput).filePath(strCopy)),
                     bytesOf(value.toObject().value("filePath").toString()));
        }
    }

    // The lists hold an item a line, written as Qt writes compact JSON: read and written again
    // by Qt, every line comes back the same. A photo the details do not date gives its items
    // every member there is.
    void listsAreWrittenAsQtWritesThem()
    {
        const QString strAccount = m_dir.filePath(QStringLiteral("account-json"));
        QVERIFY(SampleAccountWriter(strAccount).writeContent());
        QVERIFY(SampleAccountWriter(strAccount)
                    .writeFile(QStringLiteral("iCloud Photos/Photos/IMG_1000.PNG"),
                               SampleAccountWriter::image(QSize(64, 48), Qt::blue, "PNG")));
        const QString strOutput = m_dir.filePath(QStringLiteral("json"));
        QCOMPARE(HostRun::run({"--account", strAccount, "--apple-id", kAppleId, "--output",
                               strOutput, "--password-stdin"},
                              "x\n", m_dir.path())
                     .nExit,
                 0);
        for (const char *pszList : {"contacts.json", "notes.json", "reminders.json",
                                    "calendar.json", "note-attachments.json", "photos.json"}) {
            int nLines = 0;
            for (QByteArray byteLine : bytesOf(QDir(strOutput).filePath(pszList)).split('\n')) {
                if (!byteLine.startsWith("        {"))
                    continue;
                byteLine = byteLine.trimmed();
                if (byteLine.endsWith(','))
                    byteLine.chop(1);
                QCOMPARE(QJsonDocument::fromJson(byteLine).toJson(QJsonDocument::Compact),
                         byteLine);
                ++nLines;
            }
            QVERIFY2(nLines > 0, pszList);
            QCOMPARE(nLines, items(strOutput, QLatin1String(pszList)).size());
        }
        // The photo with no date anywhere says so, in the lists' own form.
        QVERIFY(bytesOf(strOutput + "/photos.json").contains("\"createTime\":null"));
        QVERIFY(bytesOf(strOutput + "/photos.json").contains("\"dateUnknown\":true"));
    }

    void fullDiskLeavesOnlyWholeFiles_data()
    {
        QTest::addColumn<int>("extraPhotos"); // added to the sample account's
        QTest::addColumn<QString>("diskSize");
        // The lists fit, the photos do not.
        QTest::newRow("lists only") << 0 << QStringLiteral("128k");
        // Some photos fit too: the disk fills while several copies are under way.
        QTest::newRow("copies at once") << 40 << QStringLiteral("1m");
    }

    // A full disk ends the run with a clear message; what is in the output is whole, and once
    // there is room again, a rerun copies only what is missing.
    void fullDiskLeavesOnlyWholeFiles()
    {
        QFETCH(int, extraPhotos);
        QFETCH(QString, diskSize);
        const QString strName = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString strAccount = m_dir.filePath(QStringLiteral("account-") + strName);
        QVERIFY(SampleAccountWriter(strAccount).writeContent());
        for (int i = 0; i < extraPhotos; ++i)
            QVERIFY(SampleAccountWriter(strAccount)
                        .writeFile(QStringLiteral("iCloud Photos/Photos/IMG_%1.PNG").arg(1000 + i),
                                   SampleAccountWriter::image(
                                       QSize(800, 600), QColor::fromHsv(i * 9, 200, 200), "PNG")));
        const QString strMount = m_dir.filePath(QStringLiteral("small-disk-") + strName);
        const QString strRuns = m_dir.filePath(QStringLiteral("full-disk-") + strName);
        QVERIFY(QDir().mkpath(strMount));
        QVERIFY(QDir().mkpath(strRuns));
        // A file system of its own, in a mount namespace of this run only. Recovered into
        // while it is small, then again and once more when it has room; after each run, what it
        // holds is copied out before the namespace goes.
        const QString strRun =
            QStringLiteral("echo x | XDG_CACHE_HOME='%1' '%2' --account '%3' --apple-id "
                           "a@example.com --output '%4/out' --password-stdin 2>'%5/run-@RUN@.err'; "
                           "echo $? >'%5/run-@RUN@.status'; cp -a '%4/out' '%5/out-@RUN@'; ")
                .arg(m_dir.filePath(QStringLiteral("xdg-cache")), QStringLiteral(ICLOUD_RECOVER),
                     strAccount, strMount, strRuns);
        const QString strScript =
            QStringLiteral("mount -t tmpfs -o size=%1 tmpfs '%2' || exit 97; ")
                .arg(diskSize, strMount) +
            // A marker no path holds: the temporary folder's random name may hold any letter.
            QString(strRun).replace(QLatin1String("@RUN@"), QLatin1String("1")) +
            QStringLiteral("mount -o remount,size=64m '%1' || exit 97; ").arg(strMount) +
            QString(strRun).replace(QLatin1String("@RUN@"), QLatin1String("2")) +
            QString(strRun).replace(QLatin1String("@RUN@"), QLatin1String("3"));
        QProcess process;
        process.start(QStringLiteral("unshare"), {"-rm", "sh", "-c", strScript});
        if (!process.waitForStarted())
            REQUIRE_OR_SKIP("unshare is missing: no small file system can be made here");
        QVERIFY(process.waitForFinished(240000));
        const QString strErr = QString::fromUtf8(process.readAllStandardError());
        if (process.exitCode() == 97 ||
            (process.exitCode() != 0 && !QFileInfo::exists(strRuns + "/run-1.status")))
            REQUIRE_OR_SKIP(
                qPrintable("No small file system can be made here (mount in a user namespace "
                           "refused): " +
                           strErr.left(200)));
        QCOMPARE(process.exitCode(), 0);
        auto run = [&](int nRun) {
            const QString strRun = strRuns + QStringLiteral("/run-%1").arg(nRun);
            return qMakePair(bytesOf(strRun + ".status").trimmed().toInt(),
                             QString::fromUtf8(bytesOf(strRun + ".err")));
        };
        const QString strFirst = strRuns + "/out-1";
        const QString strLast = strRuns + "/out-3";
        QCOMPARE(run(1).first, 1);
        QVERIFY2(run(1).second.contains(QLatin1String("No space left on device")),
                 qPrintable(run(1).second));
        QVERIFY(run(1).second.contains(
            QLatin1String("The output is incomplete; every file in it is whole.")));
        // The lists came first and are whole; no copy was left half made.
        for (const char *pszList : {"contacts.json", "notes.json", "photos.json"})
            QVERIFY2(!items(strFirst, QLatin1String(pszList)).isEmpty(), pszList);
        for (const QString &strOutput : {strFirst, strLast})
            QCOMPARE(filesBelow(strOutput, {"*.part-*"}), QStringList());
        // Each copy there is whole and carries its item's creation time, in the first run's
        // output as in the last one's.
        for (const QString &strOutput : {strFirst, strLast}) {
            for (const char *pszList : {"photos.json", "note-attachments.json"}) {
                for (const QJsonValue &value : items(strLast, QLatin1String(pszList))) {
                    const QJsonObject item = value.toObject();
                    const QString strCopy =
                        QDir(strOutput).filePath(item.value("recoveredFile").toString());
                    if (strOutput == strFirst && !QFileInfo::exists(strCopy))
                        continue;
                    QCOMPARE(bytesOf(strCopy), bytesOf(item.value("filePath").toString()));
                    QDateTime created = QDateTime::fromString(item.value("createTime").toString(),
                                                              QStringLiteral("MM-dd-yyyy hh:mm"));
                    created.setTimeSpec(Qt::UTC);
                    if (created.isValid())
                        QCOMPARE(QFileInfo(strCopy).lastModified().toUTC(), created);
                }
            }
        }
        const int nFirst = filesBelow(strFirst + "/photos").size();
        const int nAll = filesBelow(strLast + "/photos").size();
        QCOMPARE(nAll, 7 + extraPhotos);
        QVERIFY(nFirst < nAll);
        if (extraPhotos > 0)
            QVERIFY2(nFirst > 0, "the disk filled before any photo was copied");
        // What the full disk left is taken as copied: a rerun copies only the rest.
        QCOMPARE(run(2).first, 0);
        QVERIFY2(run(2).second.contains(QStringLiteral("Photo files: %1 copied, %2 already")
                                            .arg(nAll - nFirst)
                                            .arg(nFirst)),
                 qPrintable(run(2).second));
        QCOMPARE(run(3).first, 0);
        QVERIFY2(
            run(3).second.contains(QStringLiteral("Photo files: 0 copied, %1 already").arg(nAll)),
            qPrintable(run(3).second));
    }

    // Ctrl-C while the output is written stops the writing: the lists are whole, no file is
    // left half made, the run says it stopped (status 3), and a rerun writes the rest.
    void interruptWhileWritingKeepsWholeFiles()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("stopped-writing"));
        HostRun::Result result = recover(strOutput, {"--test-interrupt-after", "write"});
        QCOMPARE(result.nExit, 3);
        QVERIFY2(result.strErr.contains(
                     QLatin1String("Stopped by the user while the output was written")),
                 qPrintable(result.strErr));
        QVERIFY(!result.strErr.contains(QLatin1String("Written to")));
        QCOMPARE(items(strOutput, QStringLiteral("contacts.json")).size(), 12);
        QCOMPARE(items(strOutput, QStringLiteral("notes.json")).size(), 5);
        QCOMPARE(items(strOutput, QStringLiteral("photos.json")).size(), 12);
        QVERIFY(QFileInfo(strOutput + "/contacts.vcf").isFile());
        // The stop came before any copy or image started.
        QCOMPARE(filesBelow(strOutput + "/photos"), QStringList());
        QCOMPARE(filesBelow(strOutput + "/thumbnails"), QStringList());
        QCOMPARE(filesBelow(strOutput, {"*.part-*"}), QStringList());
        // The report is written all the same, says at its top that the run was stopped, and
        // links no file that is not there.
        const QByteArray bytePage = bytesOf(strOutput + "/index.html");
        QVERIFY(bytePage.contains("This recovery was stopped before it finished"));
        QVERIFY(bytesOf(strOutput + "/report/data/run.js").contains("\"stopped\":true"));
        const QByteArray bytePhotoRows = bytesOf(strOutput + "/report/data/photos-0.js");
        QVERIFY(bytePhotoRows.contains("\"file\":null"));
        QVERIFY(!bytePhotoRows.contains("\"file\":\"photos/"));
        QVERIFY(!bytePhotoRows.contains("\"thumb\":\"thumbnails/"));

        result = recover(strOutput);
        QCOMPARE(result.nExit, 0);
        QVERIFY2(result.strErr.contains(QLatin1String("Photo files: 7 copied, 0 already")),
                 qPrintable(result.strErr));
        QVERIFY(QFileInfo(strOutput + "/index.html").isFile());
        QVERIFY(!bytesOf(strOutput + "/index.html").contains("This recovery was stopped"));
    }

    // Every original is copied as it is, whether or not a preview can be drawn from it: the
    // lists name the ones without, and why; nothing is lost, so the run ends with status 0.
    // Apple's edit files go beside the copy of their photo, under its name.
    void originalsWithoutPreviewAreCopied()
    {
        const QString strAccount = m_dir.filePath(QStringLiteral("account-no-preview"));
        SampleAccountWriter writer(strAccount);
        QVERIFY(writer.writeContent());
        const QString strPhotos = QStringLiteral("iCloud Photos/Photos/");
        const QByteArray byteMov = bytesOf(QStringLiteral(TEST_DATA_DIR "/media/landscape.mov"));
        const QByteArray byteHeic = bytesOf(QStringLiteral(TEST_DATA_DIR "/media/plain.heic"));
        QVERIFY(!byteMov.isEmpty() && !byteHeic.isEmpty());
        QByteArray byteNoise;
        for (int i = 0; i < 5000; ++i)
            byteNoise.append(char((i * 7919 + 17) % 253));
        const QByteArray byteEdit =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>adjustmentFormatIdentifier</key>\n\t<string>com.apple.photo</string>\n"
            "</dict>\n</plist>\n";
        const QMap<QString, QByteArray> mapFiles{
            {"CUT.MOV", byteMov.left(3000)},
            {"CUT.HEIC", byteHeic.left(700)},
            {"RANDOM.JPG", byteNoise},
            {"IMG_0001.AAE", byteEdit},
            {"IMG_O0001.AAE", byteEdit + "<!-- original -->\n"},
            {"LONE.AAE", byteEdit + "<!-- no photo -->\n"},
            {"PICTURE.WEBP", SampleAccountWriter::image(QSize(64, 48), Qt::red, "WEBP")},
            {"PICTURE.TIFF", SampleAccountWriter::image(QSize(64, 48), Qt::green, "TIFF")}};
        for (auto it = mapFiles.cbegin(); it != mapFiles.cend(); ++it)
            QVERIFY2(!it.value().isEmpty() && writer.writeFile(strPhotos + it.key(), it.value()),
                     qPrintable(it.key()));
        // A note whose attachment is no picture that can be read.
        QVERIFY(writer.writeFile("iCloud Notes/Notes/Broken/Broken.txt",
                                 QString("Broken\n" + QString(QChar(0xFFFC)) + "\n").toUtf8()));
        QVERIFY(writer.writeFile("iCloud Notes/Notes/Broken/Attachment.jpeg", byteNoise.left(900)));

        const QString strOutput = m_dir.filePath(QStringLiteral("no-preview"));
        const QString strLog = m_dir.filePath(QStringLiteral("no-preview.log"));
        const HostRun::Result result =
            HostRun::run({"--account", strAccount, "--apple-id", kAppleId, "--output", strOutput,
                          "--password-stdin", "-c", "photos,notes", "--log-file", strLog},
                         "x\n", m_dir.path());
        QCOMPARE(result.nExit, 0);
        QVERIFY2(!result.strErr.contains(QLatin1String("Not read or not used")),
                 qPrintable(result.strErr));

        QMap<QString, QJsonObject> mapItems; // file name → its first item
        for (const QJsonValue &value : items(strOutput, QStringLiteral("photos.json"))) {
            const QString strName = value.toObject().value("columns").toArray().first().toString();
            if (!mapItems.contains(strName))
                mapItems.insert(strName, value.toObject());
        }
        for (auto it = mapFiles.cbegin(); it != mapFiles.cend(); ++it) {
            QVERIFY2(mapItems.contains(it.key()), qPrintable(it.key()));
            const QJsonObject item = mapItems.value(it.key());
            const QString strCopy = item.value("recoveredFile").toString();
            QVERIFY2(!strCopy.isEmpty(), qPrintable(it.key()));
            QCOMPARE(bytesOf(QDir(strOutput).filePath(strCopy)), it.value());
            const bool bPicture = it.key().startsWith(QLatin1String("PICTURE."));
            // Those with a preview have a thumbnail and no reason; the others a reason and no
            // thumbnail.
            QCOMPARE(item.value("thumbnail").isString(), bPicture);
            QCOMPARE(item.value("noPreview").toString().isEmpty(), bPicture);
            if (bPicture)
                QVERIFY(QFileInfo(QDir(strOutput).filePath(item.value("thumbnail").toString()))
                            .isFile());
            else
                QVERIFY(item.value("thumbnail").isNull());
        }
        // The damaged pictures are named in warnings (the log holds each; the terminal tells
        // those of one kind once), the edit files are not.
        QFile log(strLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString strWarnings = QString::fromUtf8(log.readAll());
        for (const char *pszName : {"CUT.MOV", "CUT.HEIC", "RANDOM.JPG"})
            QVERIFY2(strWarnings.contains(QLatin1String(pszName)), pszName);
        QVERIFY(!strWarnings.contains(QLatin1String(".AAE")));
        QVERIFY(!result.strErr.contains(QLatin1String(".AAE")));

        // The edit files beside the copy of their photo, under its name.
        const QString strPhoto = mapItems.value("IMG_0001.JPG").value("recoveredFile").toString();
        const QString strBase =
            QFileInfo(strPhoto).path() + '/' + QFileInfo(strPhoto).completeBaseName();
        QCOMPARE(mapItems.value("IMG_0001.AAE").value("recoveredFile").toString(),
                 strBase + QStringLiteral(".AAE"));
        QCOMPARE(mapItems.value("IMG_O0001.AAE").value("recoveredFile").toString(),
                 QFileInfo(strPhoto).path() + QStringLiteral("/IMG_O0001.AAE"));
        QVERIFY(QFileInfo(QDir(strOutput).filePath(
                              mapItems.value("LONE.AAE").value("recoveredFile").toString()))
                    .isFile());

        // The attachment is listed and copied as it is.
        const QJsonArray listAttachments =
            items(strOutput, QStringLiteral("note-attachments.json"));
        QJsonObject broken;
        for (const QJsonValue &value : listAttachments) {
            if (value.toObject().value("filePath").toString().endsWith("Broken/Attachment.jpeg"))
                broken = value.toObject();
        }
        QVERIFY(!broken.isEmpty());
        QVERIFY(!broken.value("noPreview").toString().isEmpty());
        QVERIFY(broken.value("thumbnail").isNull());
        QCOMPARE(bytesOf(QDir(strOutput).filePath(broken.value("recoveredFile").toString())),
                 byteNoise.left(900));

        // The report shows a placeholder with the reason rather than a picture.
        const QByteArray bytePhotoRows = bytesOf(strOutput + "/report/data/photos-0.js");
        QVERIFY(bytePhotoRows.contains("\"noPreview\":"));
    }

    // A rerun adds and updates: what it does not recover this time stays, and files already
    // there are not copied again; --clean starts afresh.
    void rerunsKeepEarlierOutput()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("rerun"));
        HostRun::Result result = recover(strOutput);
        QCOMPARE(result.nExit, 0);
        QVERIFY(result.strErr.contains(QLatin1String("Photo files: 7 copied, 0 already")));
        const QStringList listFirst = filesBelow(strOutput);

        result = recover(strOutput, {"-c", "contacts"});
        QCOMPARE(result.nExit, 0);
        QCOMPARE(items(strOutput, QStringLiteral("photos.json")).size(), 12);
        QCOMPARE(items(strOutput, QStringLiteral("notes.json")).size(), 5);
        QCOMPARE(items(strOutput, QStringLiteral("contacts.json")).size(), 12);
        QCOMPARE(filesBelow(strOutput), listFirst);

        result = recover(strOutput, {"-c", "photos"});
        QVERIFY(result.strErr.contains(QLatin1String("Photo files: 0 copied, 7 already")));

        QCOMPARE(recover(strOutput, {"-c", "contacts", "--clean"}).nExit, 0);
        QVERIFY(!QFileInfo::exists(strOutput + "/photos.json"));
        QVERIFY(!QFileInfo::exists(strOutput + "/photos"));
        QCOMPARE(items(strOutput, QStringLiteral("contacts.json")).size(), 12);
    }

    // An output folder given relative to the working folder is listed in the manifest by the
    // paths inside it, as an absolute one is: a rerun knows its own files, and --clean
    // removes them.
    void relativeOutputFolder()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("relative-out"));
        const QStringList listArguments = {"--account", m_strAccount,   "--apple-id",      kAppleId,
                                           "--output",  "relative-out", "--password-stdin"};
        HostRun::Result result = HostRun::run(listArguments, "x\n", m_dir.path(), m_dir.path());
        QCOMPARE(result.nExit, 0);
        const QJsonObject listed =
            QJsonDocument::fromJson(bytesOf(strOutput + "/icloud-recover-manifest.json"))
                .object()
                .value(QStringLiteral("files"))
                .toObject();
        QVERIFY(listed.contains(QStringLiteral("contacts.vcf")));
        QVERIFY(listed.value(QStringLiteral("contacts.vcf")).toObject().contains("size"));
        for (auto it = listed.begin(); it != listed.end(); ++it)
            QVERIFY2(!it.key().startsWith(QLatin1String("relative-out/")), qPrintable(it.key()));

        result = HostRun::run(listArguments, "x\n", m_dir.path(), m_dir.path());
        QCOMPARE(result.nExit, 0);
        QVERIFY2(!result.strErr.contains(QLatin1String("did not write")),
                 qPrintable(result.strErr));
        QVERIFY(!QFileInfo::exists(strOutput + "/contacts-2.vcf"));

        result = HostRun::run(listArguments + QStringList{"-c", "contacts", "--clean"}, "x\n",
                              m_dir.path(), m_dir.path());
        QCOMPARE(result.nExit, 0);
        QVERIFY(!QFileInfo::exists(strOutput + "/photos.json"));
        QVERIFY(!QFileInfo::exists(strOutput + "/photos"));
    }

    void cleanLeavesFilesItDidNotWrite_data()
    {
        QTest::addColumn<bool>("earlierRun");
        QTest::newRow("first run into the folder") << false;
        QTest::newRow("after an earlier run") << true;
    }

    // The user's own files in the output folder, where the tool writes the same kinds of file,
    // come through --clean byte for byte, and the run says they are there.
    void cleanLeavesFilesItDidNotWrite()
    {
        QFETCH(bool, earlierRun);
        const QString strOutput =
            m_dir.filePath(earlierRun ? QStringLiteral("own-files-rerun") : "own-files-first");
        if (earlierRun)
            QCOMPARE(recover(strOutput).nExit, 0);
        const QMap<QString, QByteArray> mapOwn = {
            {"photos/2019/wedding.jpg",
             SampleAccountWriter::image(QSize(32, 24), Qt::green, "JPEG")},
            {"notes/diary.txt", "Dear diary,\n"},
            {"calendars/work-export.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"}};
        for (auto it = mapOwn.cbegin(); it != mapOwn.cend(); ++it)
            QVERIFY(SampleAccountWriter(strOutput).writeFile(it.key(), it.value()));

        const HostRun::Result result = recover(strOutput, {"--clean"});
        QCOMPARE(result.nExit, 0);
        for (auto it = mapOwn.cbegin(); it != mapOwn.cend(); ++it)
            QCOMPARE(bytesOf(QDir(strOutput).filePath(it.key())), it.value());
        QVERIFY2(result.strErr.contains(QStringLiteral("Note: %1 already holds 3 files that "
                                                       "icloud-recover did not write; they are "
                                                       "left as they are.")
                                            .arg(QDir(strOutput).absolutePath())),
                 qPrintable(result.strErr));
        // The recovery itself is whole beside them.
        QCOMPARE(items(strOutput, QStringLiteral("photos.json")).size(), 12);
        QCOMPARE(filesBelow(strOutput + "/photos").size(), 7 + 1);
        QCOMPARE(filesBelow(strOutput + "/notes", {"*.txt"}).size(), 5 + 1);
    }

    // --clean removes what an earlier run wrote and nobody changed since, with the folders
    // that held only that; a file the user edited after that run stays and is named.
    void cleanKeepsWhatTheUserChanged()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("edited"));
        QCOMPARE(recover(strOutput).nExit, 0);
        const QString strPhoto = items(strOutput, QStringLiteral("photos.json"))
                                     .first()
                                     .toObject()
                                     .value("recoveredFile")
                                     .toString();
        QVERIFY(QFileInfo(QDir(strOutput).filePath(strPhoto)).isFile());
        const QString strNote = "notes/" + filesBelow(strOutput + "/notes", {"*.txt"}).first();
        QByteArray byteNote = bytesOf(QDir(strOutput).filePath(strNote)) + "\nMy own addition.\n";
        QVERIFY(SampleAccountWriter(strOutput).writeFile(strNote, byteNote));
        const QByteArray byteCsv =
            bytesOf(strOutput + "/contacts.csv") + "Me,,,,,,,,,,,,,,,,,,no\r\n";
        QVERIFY(SampleAccountWriter(strOutput).writeFile("contacts.csv", byteCsv));

        const HostRun::Result result = recover(strOutput, {"--clean", "-c", "contacts"});
        QCOMPARE(result.nExit, 0);
        QCOMPARE(bytesOf(QDir(strOutput).filePath(strNote)), byteNote);
        QCOMPARE(bytesOf(strOutput + "/contacts.csv"), byteCsv);
        QVERIFY2(result.strErr.contains(QStringLiteral("Note: --clean left what icloud-recover "
                                                       "wrote but was changed since (or could not "
                                                       "be checked), 2 files: contacts.csv, %1.")
                                            .arg(strNote)),
                 qPrintable(result.strErr));
        // Unchanged earlier output is gone.
        QVERIFY(!QFileInfo::exists(QDir(strOutput).filePath(strPhoto)));
        QVERIFY(!QFileInfo::exists(strOutput + "/photos"));
        QVERIFY(!QFileInfo::exists(strOutput + "/photos.json"));
        QVERIFY(!QFileInfo::exists(strOutput + "/thumbnails"));
        QCOMPARE(filesBelow(strOutput + "/notes"), QStringList{strNote.mid(6)});
        // This run's contacts went beside the edited list.
        QCOMPARE(bytesOf(strOutput + "/contacts-2.csv").count('\n'), 1 + 12);
        QCOMPARE(items(strOutput, QStringLiteral("contacts.json")).size(), 12);
    }

    void manifestNeverLeadsOutOfTheFolder_data()
    {
        QTest::addColumn<QString>("listed"); // the path the manifest names
        QTest::addColumn<bool>("linked");    // "elsewhere" is a link out of the folder
        QTest::newRow("a path that climbs out") << QStringLiteral("../victim.txt") << false;
        QTest::newRow("a folder linked out") << QStringLiteral("elsewhere/victim.txt") << true;
    }

    // A manifest edited by hand (or a folder linked to elsewhere) never makes --clean remove a
    // file outside the output folder.
    void manifestNeverLeadsOutOfTheFolder()
    {
        QFETCH(QString, listed);
        QFETCH(bool, linked);
        const QString strBase =
            m_dir.filePath(QStringLiteral("outside-") + (linked ? "link" : "up"));
        const QString strOutput = strBase + "/out";
        QVERIFY(SampleAccountWriter(strBase).writeFile("victim.txt", "keep me\n"));
        QVERIFY(QDir().mkpath(strOutput));
        if (linked)
            QVERIFY(QFile::link(strBase, strOutput + "/elsewhere"));
        const QFileInfo victim(strBase + "/victim.txt");
        const QJsonObject entry{{"size", victim.size()},
                                {"modified", victim.lastModified().toMSecsSinceEpoch()}};
        const QJsonObject manifest{
            {"version", 1}, {"writer", "icloud-recover"}, {"files", QJsonObject{{listed, entry}}}};
        QVERIFY(SampleAccountWriter(strOutput).writeFile("icloud-recover-manifest.json",
                                                         QJsonDocument(manifest).toJson()));
        const HostRun::Result result = recover(strOutput, {"--clean", "-c", "contacts"});
        QCOMPARE(result.nExit, 0);
        QCOMPARE(bytesOf(strBase + "/victim.txt"), QByteArray("keep me\n"));
    }

    // A file of the manifest's name that the tool did not write is not written over: the run
    // stops before it asks anything.
    void foreignManifestIsNotWrittenOver()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("foreign-manifest"));
        const QByteArray byteOwn = "{\"my\": \"notes\"}\n";
        QVERIFY(SampleAccountWriter(strOutput).writeFile("icloud-recover-manifest.json", byteOwn));
        const HostRun::Result result = recover(strOutput);
        QCOMPARE(result.nExit, 1);
        QVERIFY2(result.strErr.contains("is not a manifest icloud-recover wrote"),
                 qPrintable(result.strErr));
        QCOMPARE(bytesOf(strOutput + "/icloud-recover-manifest.json"), byteOwn);
        QCOMPARE(filesBelow(strOutput), QStringList{"icloud-recover-manifest.json"});
    }

    void ownFileWhereTheToolWritesStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a fixed name") << QStringLiteral("contacts");
        QTest::newRow("a photo's copy") << QStringLiteral("photo");
        QTest::newRow("a note's text") << QStringLiteral("note");
    }

    // A file the tool did not write, at a path a run would write, is neither overwritten nor
    // removed: the run writes its own beside it under a new name, and says so; a rerun finds
    // its own there again rather than adding more.
    void ownFileWhereTheToolWritesStays()
    {
        QFETCH(QString, kind);
        // Where a run into an empty folder puts each file.
        const QString strPlain = m_dir.filePath(QStringLiteral("plain"));
        if (!QFileInfo::exists(strPlain + "/photos.json"))
            QCOMPARE(recover(strPlain).nExit, 0);
        const QJsonObject photo = items(strPlain, QStringLiteral("photos.json")).first().toObject();
        QString strWanted = QStringLiteral("contacts.vcf");
        if (kind == QLatin1String("photo"))
            strWanted = photo.value("recoveredFile").toString();
        else if (kind == QLatin1String("note"))
            strWanted = "notes/" + filesBelow(strPlain + "/notes", {"*.txt"}).first();
        const QString strOutput = m_dir.filePath(QStringLiteral("own-") + kind);
        const QByteArray byteOwn = "Mine, not icloud-recover's.\n";
        QVERIFY(SampleAccountWriter(strOutput).writeFile(strWanted, byteOwn));

        HostRun::Result result = recover(strOutput);
        QCOMPARE(result.nExit, 0);
        QCOMPARE(bytesOf(QDir(strOutput).filePath(strWanted)), byteOwn);
        QVERIFY2(result.strErr.contains(QStringLiteral("already holds 1 file that icloud-recover "
                                                       "did not write")),
                 qPrintable(result.strErr));
        const QFileInfo wanted(strWanted);
        const QString strBeside = (wanted.path() == "." ? QString() : wanted.path() + '/') +
                                  wanted.baseName() + "-2." + wanted.completeSuffix();
        QVERIFY2(result.strErr.contains(strWanted + " as " + strBeside), qPrintable(result.strErr));
        if (kind == QLatin1String("contacts")) {
            QCOMPARE(KContacts::VCardConverter()
                         .parseVCards(bytesOf(QDir(strOutput).filePath(strBeside)))
                         .size(),
                     12);
        } else if (kind == QLatin1String("photo")) {
            // The item names its copy where it went, and the copy is the original.
            bool bFound = false;
            for (const QJsonValue &value : items(strOutput, QStringLiteral("photos.json"))) {
                if (value.toObject().value("filePath") != photo.value("filePath"))
                    continue;
                QCOMPARE(value.toObject().value("recoveredFile").toString(), strBeside);
                bFound = true;
            }
            QVERIFY(bFound);
            QCOMPARE(bytesOf(QDir(strOutput).filePath(strBeside)),
                     bytesOf(photo.value("filePath").toString()));
        } else {
            QCOMPARE(bytesOf(QDir(strOutput).filePath(strBeside)),
                     bytesOf(QDir(strPlain).filePath(strWanted)));
        }
        const QStringList listFiles = filesBelow(strOutput);
        result = recover(strOutput);
        QCOMPARE(result.nExit, 0);
        QCOMPARE(bytesOf(QDir(strOutput).filePath(strWanted)), byteOwn);
        QCOMPARE(filesBelow(strOutput), listFiles);
    }
};

QTEST_MAIN(HostOutputTest)
#include "tst_host_output.moc"
