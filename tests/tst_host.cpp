#include "HostRun.h"
#include "SampleAccountWriter.h"
#include "SecretHash.h"
#include "SignInMessages.h"
#include "ZipFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace cloud;

namespace
{
const QString kAppleId = QStringLiteral("sample@example.com");
const QString kPassword = QStringLiteral("right horse");
const QString kCode = QStringLiteral("123456");

using HostRun::items;
using Run = HostRun::Result;

QStringList allFilesBelow(const QString &strFolder)
{
    QStringList listFiles;
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        listFiles.append(it.next());
    return listFiles;
}
// The JSON a report data script passes to the page ("Report.run({...});").
QJsonValue reportScript(const QString &strPath)
{
    QFile script(strPath);
    if (!script.open(QIODevice::ReadOnly))
        return {};
    QByteArray byteScript = script.readAll();
    const int nStart = byteScript.indexOf('(');
    const int nEnd = byteScript.lastIndexOf(')');
    byteScript = byteScript.mid(nStart + 1, nEnd - nStart - 1);
    // The rows' scripts pass the view's name and the script's number first.
    if (byteScript.startsWith('"'))
        byteScript = byteScript.mid(byteScript.indexOf('['));
    const QJsonDocument document = QJsonDocument::fromJson("[" + byteScript + "]");
    return document.array().first();
}

QJsonObject reportRun(const QString &strOutput)
{
    return reportScript(QDir(strOutput).filePath("report/data/run.js")).toObject();
}

// Every row of every view of the report.
QJsonArray reportRows(const QString &strOutput)
{
    QJsonArray rows;
    const QDir data(QDir(strOutput).filePath("report/data"));
    for (const QString &strName : data.entryList({QStringLiteral("*-*.js")}, QDir::Files)) {
        for (const QJsonValue &row : reportScript(data.filePath(strName)).toArray())
            rows.append(row);
    }
    return rows;
}
} // namespace

// icloud-recover end to end: the built program run on generated account folders.
class HostTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    /** A fresh account folder; settings only when @p bSettings. */
    QString makeAccount(const QString &strName, bool bSettings, bool bTwoStep, int nLockAfter = 5)
    {
        const QString strFolder = m_dir.filePath(strName);
        SampleAccountWriter writer(strFolder);
        if (!writer.writeContent())
            return QString();
        if (bSettings && !writer.writeSettings(kAppleId, kPassword, bTwoStep ? kCode : QString(),
                                               1000, nLockAfter))
            return QString();
        return strFolder;
    }

    Run run(const QStringList &listArguments, const QByteArray &byteStdin = QByteArray())
    {
        return HostRun::run(listArguments, byteStdin, m_dir.path());
    }

    QStringList baseArguments(const QString &strAccount, const QString &strOutput,
                              const QString &strCookies)
    {
        return {QStringLiteral("--account"),        strAccount,
                QStringLiteral("--apple-id"),       kAppleId,
                QStringLiteral("--output"),         strOutput,
                QStringLiteral("--cookie-dir"),     strCookies,
                QStringLiteral("--password-stdin"), QStringLiteral("--code-stdin")};
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void signIn_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("messages");
        const QString strSignedIn = SignInMessages::authResult(0);
        // An export without account.json is not signed in to: no password is asked for.
        QTest::newRow("no account.json, any password")
            << "open" << QByteArray("whatever\n") << 0
            << QStringList{QStringLiteral("No password is needed")};
        QTest::newRow("right password")
            << "password" << (kPassword + "\n").toUtf8() << 0 << QStringList{strSignedIn};
        QTest::newRow("wrong password") << "password" << QByteArray("wrong\n") << 2
                                        << QStringList{SignInMessages::authResult(4)};
        // Checked before the password is asked for.
        QTest::newRow("missing folder")
            << "missing" << QByteArray("x\n") << 1 << QStringList{QStringLiteral("does not exist")};
        QTest::newRow("unreadable account.json") << "broken settings" << QByteArray("x\n") << 2
                                                 << QStringList{SignInMessages::authResult(3)};
        QTest::newRow("two-step, wrong then right code")
            << "two-step" << (kPassword + "\n000000\n" + kCode + "\n").toUtf8() << 0
            << QStringList{SignInMessages::authResult(1), SignInMessages::codeResult(-21669),
                           strSignedIn};
        QTest::newRow("two-step, only wrong codes")
            << "two-step" << (kPassword + "\n1\n2\n3\n").toUtf8() << 2
            << QStringList{SignInMessages::authResult(1), SignInMessages::codeResult(-21669)};
        QTest::newRow("two-step, no code") << "two-step" << (kPassword + "\n").toUtf8() << 2
                                           << QStringList{SignInMessages::authResult(1)};
    }

    void signIn()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, input);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, messages);
        const QString strName =
            QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W"), "_");
        QString strAccount = makeAccount(strName, setup != QLatin1String("open"),
                                         setup == QLatin1String("two-step"));
        QVERIFY(!strAccount.isEmpty());
        if (setup == QLatin1String("missing"))
            strAccount += QStringLiteral("-missing");
        if (setup == QLatin1String("broken settings"))
            QVERIFY(
                SampleAccountWriter(strAccount).writeFile(QStringLiteral("account.json"), "[1,2"));
        const QString strOutput = m_dir.filePath(strName + QStringLiteral("-out"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath(strName + "-cookies")), input);
        QCOMPARE(result.nExit, exitStatus);
        int nFrom = 0;
        for (const QString &strMessage : messages) {
            const int nAt = result.strErr.indexOf(strMessage, nFrom);
            QVERIFY2(nAt >= 0,
                     qPrintable(
                         QStringLiteral("\"%1\" missing in:\n%2").arg(strMessage, result.strErr)));
            nFrom = nAt + strMessage.size();
        }
        QCOMPARE(QFileInfo::exists(QDir(strOutput).filePath("index.html")), exitStatus == 0);
        // Secrets never show.
        QVERIFY(!result.strErr.contains(kPassword) && !result.strOut.contains(kPassword));
    }

    void lockedAccount()
    {
        const QString strAccount = makeAccount(QStringLiteral("locked"), true, false, 2);
        const QString strCookies = m_dir.filePath(QStringLiteral("locked-cookies"));
        const QString strOutput = m_dir.filePath(QStringLiteral("locked-out"));
        QCOMPARE(run(baseArguments(strAccount, strOutput, strCookies), "bad\n").nExit, 2);
        QCOMPARE(run(baseArguments(strAccount, strOutput, strCookies), "bad\n").nExit, 2);
        // Locked now: even the right password is refused.
        const Run result =
            run(baseArguments(strAccount, strOutput, strCookies), (kPassword + "\n").toUtf8());
        QCOMPARE(result.nExit, 2);
        QVERIFY2(result.strErr.contains(SignInMessages::authResult(5)), qPrintable(result.strErr));
    }

    void everySignInResultHasItsMessage()
    {
        QSet<QString> setMessages;
        for (int nResult = 0; nResult <= 5; ++nResult)
            setMessages.insert(SignInMessages::authResult(nResult));
        QCOMPARE(setMessages.size(), 6);
        QVERIFY(!setMessages.contains(QString()));
        QVERIFY(SignInMessages::authResult(2).contains(QLatin1String("refused")));
    }

    void sampleAccountIsRecoveredWithItsReport()
    {
        const QString strAccount = makeAccount(QStringLiteral("full"), true, true);
        const QString strOutput = m_dir.filePath(QStringLiteral("full-out"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("full-cookies")) << "--device"
                                                                                     << "2",
                (kPassword + "\n" + kCode + "\n").toUtf8());
        QCOMPARE(result.nExit, 0);
        QVERIFY(result.strErr.contains(QLatin1String("(***) ***-0042")));
        QCOMPARE(items(strOutput, "contacts.json").size(), 12);
        QCOMPARE(items(strOutput, "notes.json").size(), 5);
        QCOMPARE(items(strOutput, "reminders.json").size(), 5);
        QCOMPARE(items(strOutput, "calendar.json").size(), 5);
        QCOMPARE(items(strOutput, "note-attachments.json").size(), 3);
        // Six photos in "All Photos", three and two in the albums, one deleted.
        const QJsonArray photos = items(strOutput, "photos.json");
        QCOMPARE(photos.size(), 12);
        int nDeleted = 0;
        QMap<QString, int> mapAlbums;
        for (const QJsonValue &photo : photos) {
            nDeleted += photo.toObject().value("deleted").toBool() ? 1 : 0;
            ++mapAlbums[photo.toObject().value("album").toString()];
            const QString strThumbnail = photo.toObject().value("thumbnail").toString();
            QVERIFY(QFileInfo(QDir(strOutput).filePath(strThumbnail)).isFile());
        }
        QCOMPARE(nDeleted, 1);
        QCOMPARE(mapAlbums,
                 (QMap<QString, int>{
                     {"All Photos", 6}, {"Holidays", 3}, {"Family", 2}, {"Recently Deleted", 1}}));
        // "Photo Details.csv" marks IMG_0001 and IMG_0004 as favourites and IMG_0005 as
        // hidden: each of their items says so, in every album that lists it; no other item
        // carries either key. The hidden photo is listed like the rest, in "All Photos".
        const QSet<QString> setFavorites{"IMG_0001.JPG", "IMG_0004.JPG"};
        const QSet<QString> setHidden{"IMG_0005.JPG"};
        QMap<QString, int> mapMarked;
        for (const QJsonValue &value : photos) {
            const QJsonObject photo = value.toObject();
            const QString strName = photo.value("columns").toArray().first().toString();
            QCOMPARE(photo.contains("favorite"), setFavorites.contains(strName));
            QCOMPARE(photo.contains("hidden"), setHidden.contains(strName));
            if (photo.value("favorite").toBool())
                ++mapMarked[QStringLiteral("favorite ") + photo.value("album").toString()];
            if (photo.value("hidden").toBool())
                ++mapMarked[QStringLiteral("hidden ") + photo.value("album").toString()];
        }
        QCOMPARE(mapMarked, (QMap<QString, int>{{"favorite All Photos", 2},
                                                {"favorite Holidays", 2},
                                                {"hidden All Photos", 1}}));
        // The report's photo rows (one per file) carry the same marks.
        QSet<QString> setReportFavorites;
        QSet<QString> setReportHidden;
        QSet<QString> setReportPhotos;
        for (const QJsonValue &value : reportRows(strOutput)) {
            const QJsonObject row = value.toObject();
            if (!row.contains("albums"))
                continue;
            setReportPhotos.insert(row.value("name").toString());
            if (row.value("favorite").toBool())
                setReportFavorites.insert(row.value("name").toString());
            if (row.value("hidden").toBool())
                setReportHidden.insert(row.value("name").toString());
        }
        QCOMPARE(setReportPhotos.size(), 7);
        QCOMPARE(setReportFavorites, setFavorites);
        QCOMPARE(setReportHidden, setHidden);
        const QJsonObject contact = items(strOutput, "contacts.json").first().toObject();
        QVERIFY(contact.value("columns").isArray());
        QVERIFY(contact.value("properties").isArray());
        QVERIFY(items(strOutput, "calendar.json").first().toObject().contains("allDay"));
        // A reminder's UID, priority and completion date, which no column shows.
        QMap<QString, QJsonObject> mapReminders;
        for (const QJsonValue &value : items(strOutput, "reminders.json"))
            mapReminders.insert(value.toObject().value("uid").toString(), value.toObject());
        QCOMPARE(mapReminders.keys(),
                 (QStringList{"todo-1", "todo-2", "todo-3", "todo-4", "todo-5"}));
        QCOMPARE(mapReminders.value("todo-4").value("priority").toInt(), 1);
        QVERIFY(!mapReminders.value("todo-1").contains("priority"));
        QCOMPARE(QDateTime::fromString(
                     mapReminders.value("todo-2").value("completedDate").toString(), Qt::ISODate),
                 QDateTime(QDate(2024, 3, 11), QTime(12, 0), Qt::UTC));
        QVERIFY(!mapReminders.value("todo-1").contains("completedDate"));
        QVERIFY(items(strOutput, "notes.json").first().toObject().value("pieces").isArray());

        // The report's data names only files that exist in the output folder.
        int nFiles = 0;
        for (const QJsonValue &row : reportRows(strOutput)) {
            QJsonArray listFiles;
            const QJsonObject object = row.toObject();
            for (const char *pszKey : {"thumb", "file", "textFile"})
                listFiles.append(object.value(QLatin1String(pszKey)));
            for (const QJsonValue &piece : object.value("pieces").toArray())
                listFiles << piece.toObject().value("file") << piece.toObject().value("preview");
            for (const QJsonValue &file : qAsConst(listFiles)) {
                if (file.isNull() || file.isUndefined())
                    continue;
                QVERIFY2(!file.toString().contains(QLatin1String("..")) &&
                             QFileInfo(QDir(strOutput).filePath(file.toString())).isFile(),
                         qPrintable(file.toString()));
                ++nFiles;
            }
        }
        // 7 photo files with thumbnails, 3 attachments with thumbnails and copies, 5 note
        // texts, 3 attachment pieces with previews and copies.
        QCOMPARE(nFiles, 7 * 2 + 3 * 2 + 5 + 3 * 2);
    }

    void interruptLeavesPartialOutput_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<int>("photos");
        // The attachment items and the photos are made in the update stage, so a stop before
        // it leaves none of the three attachments and twelve photos of a full run, but for
        // what the user deleted once the download pass made it available: the photo in
        // "Recently Deleted".
        QTest::newRow("after conversion") << QStringLiteral("convert") << 0 << 0;
        QTest::newRow("after download") << QStringLiteral("download") << 0 << 1;
        QTest::newRow("after update") << QStringLiteral("update") << 3 << 12;
    }

    void interruptLeavesPartialOutput()
    {
        QFETCH(QString, stage);
        QFETCH(int, attachments);
        QFETCH(int, photos);
        const QString strAccount = makeAccount(QStringLiteral("interrupt-") + stage, false, false);
        const QString strOutput = m_dir.filePath(QStringLiteral("interrupt-out-") + stage);
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("interrupt-cookies"))
                    << "--test-interrupt-after" << stage,
                "x\n");
        QCOMPARE(result.nExit, 3);
        QVERIFY(result.strErr.contains(QLatin1String("Stopped by the user")));
        // A stopped job never reads as complete.
        QVERIFY(!result.strErr.contains(QLatin1String("Done")));
        QVERIFY(result.strErr.contains(QLatin1String("Stopped ")));
        // What was converted before the stop is written, and every list is valid JSON.
        for (const char *pszList :
             {"contacts.json", "notes.json", "note-attachments.json", "photos.json"}) {
            QFile list(QDir(strOutput).filePath(QLatin1String(pszList)));
            QVERIFY2(list.open(QIODevice::ReadOnly), pszList);
            QVERIFY2(QJsonDocument::fromJson(list.readAll()).object().value("items").isArray(),
                     pszList);
        }
        QCOMPARE(items(strOutput, "contacts.json").size(), 12);
        QCOMPARE(items(strOutput, "notes.json").size(), 5);
        QCOMPARE(items(strOutput, "note-attachments.json").size(), attachments);
        const QJsonArray listPhotos = items(strOutput, "photos.json");
        QCOMPARE(listPhotos.size(), photos);
        int nDeletedPhotos = 0;
        for (const QJsonValue &photo : listPhotos) {
            // A photo kept at a stop before its preview was made says so.
            const QString strThumbnail = photo.toObject().value("thumbnail").toString();
            QVERIFY(QFileInfo(QDir(strOutput).filePath(strThumbnail)).isFile() ||
                    photo.toObject().value("noPreview").toString().contains("stopped"));
            if (photo.toObject().value("deleted").toBool()) {
                ++nDeletedPhotos;
                QVERIFY(QFileInfo(QDir(strOutput).filePath(
                                      photo.toObject().value("recoveredFile").toString()))
                            .isFile());
            }
        }
        // What the user deleted is kept by every stop that got to it: the deleted note once
        // converted, the deleted photo once the download pass made it available.
        QCOMPARE(nDeletedPhotos, photos > 0 ? 1 : 0);
        int nDeletedNotes = 0;
        for (const QJsonValue &note : items(strOutput, "notes.json"))
            nDeletedNotes += note.toObject().value("deleted").toBool() ? 1 : 0;
        QCOMPARE(nDeletedNotes, 1);
        QVERIFY(QFileInfo(strOutput + "/notes/Recently Deleted/Old idea/Old idea.txt").isFile());
        QVERIFY(reportRun(strOutput).value("stopped").toBool());
        // The report is there, and says at its top that the run was stopped.
        QFile page(QDir(strOutput).filePath("index.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("This recovery was stopped before it finished"));
    }

    // Apple delivers the export as zip archives; pointed at them unopened, the tool recovers
    // what it recovers from the unpacked folders, taking files out into its cache folder.
    void archivedAccountIsRecovered()
    {
        const QString strUnpacked = makeAccount(QStringLiteral("to-zip"), false, false);
        const QString strAccount = m_dir.filePath(QStringLiteral("zipped"));
        QVERIFY(ZipFixture::zipParts(strUnpacked, strAccount));
        const QString strOutput = m_dir.filePath(QStringLiteral("zipped-out"));
        const QString strCache = m_dir.filePath(QStringLiteral("zipped-cache"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("zipped-cookies"))
                    << "--cache-dir" << strCache,
                "x\n");
        QCOMPARE(result.nExit, 0);
        QCOMPARE(items(strOutput, "contacts.json").size(), 12);
        QCOMPARE(items(strOutput, "notes.json").size(), 5);
        QCOMPARE(items(strOutput, "calendar.json").size(), 5);
        QCOMPARE(items(strOutput, "reminders.json").size(), 5);
        QCOMPARE(items(strOutput, "note-attachments.json").size(), 3);
        QCOMPARE(items(strOutput, "photos.json").size(), 12);
        QVERIFY2(!result.strErr.contains(QLatin1String("Not read or not used")),
                 qPrintable(result.strErr));
        QVERIFY(QFileInfo(strCache + QStringLiteral("/extracted")).isDir());
    }

    void folderNamedWithColonIsRecovered()
    {
        // Given relative, as a user in the parent folder would: a folder, not a URL scheme.
        QVERIFY(!makeAccount(QStringLiteral("2023:backup"), false, false).isEmpty());
        const QString strOutput = m_dir.filePath(QStringLiteral("colon-out"));
        const Run result = HostRun::run(baseArguments(QStringLiteral("2023:backup"), strOutput,
                                                      m_dir.filePath("colon-cookies")),
                                        "x\n", m_dir.path(), m_dir.path());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        QCOMPARE(items(strOutput, "contacts.json").size(), 12);
        QCOMPARE(items(strOutput, "notes.json").size(), 5);
        QCOMPARE(items(strOutput, "calendar.json").size(), 5);
        QCOMPARE(items(strOutput, "reminders.json").size(), 5);
        QCOMPARE(items(strOutput, "photos.json").size(), 12);
    }

    void damagedFilesAreReportedAndSkipped()
    {
        const QString strAccount = makeAccount(QStringLiteral("damaged"), false, false);
        SampleAccountWriter writer(strAccount);
        QVERIFY(writer.writeFile("iCloud Contacts/broken.vcf", QByteArray("\x01\x02 nothing", 10)));
        QVERIFY(writer.writeFile("iCloud Calendars and Reminders/broken.ics",
                                 "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n\x01garbage"));
        QVERIFY(
            writer.writeFile("iCloud Photos/Albums/Broken.csv", QByteArray("\xff\xfe\x00\x01", 4)));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/IMG_0777.JPG", "not a jpeg"));
        const QString strOutput = m_dir.filePath(QStringLiteral("damaged-out"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("damaged-cookies")), "x\n");
        // Finished, but with losses: its own status, so that scripts notice.
        QCOMPARE(result.nExit, 4);
        QVERIFY(result.strErr.contains(QLatin1String("Finished, but some records")));
        for (const char *pszName : {"broken.vcf", "broken.ics", "Broken.csv", "IMG_0777.JPG"})
            QVERIFY2(result.strErr.contains(QLatin1String(pszName)), pszName);
        // The summary and the report list each file that was not read or not used.
        const QString strSummary =
            result.strErr.mid(result.strErr.indexOf(QLatin1String("Not read or not used")));
        const QString strReport = QString::fromUtf8(
            QJsonDocument(reportRun(strOutput).value("problems").toArray()).toJson());
        for (const char *pszName : {"broken.vcf", "broken.ics", "Broken.csv"}) {
            QVERIFY2(strSummary.contains(QLatin1String(pszName)), pszName);
            QVERIFY2(strReport.contains(QLatin1String(pszName)), pszName);
        }
        // A picture that cannot be drawn is recovered all the same, only without a preview.
        QVERIFY2(!strSummary.contains(QLatin1String("IMG_0777.JPG")), qPrintable(strSummary));
        QVERIFY(!strReport.contains(QLatin1String("IMG_0777.JPG")));
        QCOMPARE(items(strOutput, "contacts.json").size(), 12);
        QCOMPARE(items(strOutput, "calendar.json").size(), 5);
        QCOMPARE(items(strOutput, "notes.json").size(), 5);
        const QJsonArray listPhotos = items(strOutput, "photos.json");
        QCOMPARE(listPhotos.size(), 13);
        int nWithoutPreview = 0;
        for (const QJsonValue &photo : listPhotos) {
            if (!photo.toObject().contains("noPreview"))
                continue;
            ++nWithoutPreview;
            QCOMPARE(photo.toObject().value("columns").toArray().first().toString(),
                     QStringLiteral("IMG_0777.JPG"));
            QVERIFY(photo.toObject().value("thumbnail").isNull());
            QVERIFY(QFileInfo(QDir(strOutput).filePath(
                                  photo.toObject().value("recoveredFile").toString()))
                        .isFile());
        }
        QCOMPARE(nWithoutPreview, 1);
    }

    void namesNeverLeaveTheOutputFolder()
    {
        const QString strAccount = makeAccount(QStringLiteral("names"), false, false);
        SampleAccountWriter writer(strAccount);
        const QByteArray bytePicture = SampleAccountWriter::image(QSize(64, 48), Qt::red, "PNG");
        // Separators of other systems and ".." inside names; hidden files are not read at all.
        QVERIFY(writer.writeFile("iCloud Photos/Photos/up\\..\\..\\evil.png", bytePicture));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/con.png", bytePicture));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/.hidden.png", bytePicture));
        QVERIFY(writer.writeFile("iCloud Notes/Notes/a\\..\\..\\b/x\\..\\y/x\\..\\y.txt",
                                 QString("x\\..\\y\n" + QString(QChar(0xFFFC))).toUtf8()));
        QVERIFY(writer.writeFile(
            "iCloud Notes/Notes/a\\..\\..\\b/x\\..\\y/Attachment\\..\\..\\z.png", bytePicture));
        const QString strBase = m_dir.filePath(QStringLiteral("names-base"));
        const QString strOutput = QDir(strBase).filePath(QStringLiteral("out"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("names-cookies")), "x\n");
        QCOMPARE(result.nExit, 0);
        QCOMPARE(QDir(strBase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"out"});
        QCOMPARE(items(strOutput, "photos.json").size(), 14);
        QCOMPARE(items(strOutput, "note-attachments.json").size(), 4);
        for (const QString &strFile : allFilesBelow(strOutput)) {
            const QString strName = QFileInfo(strFile).fileName();
            QVERIFY2(!strName.contains(QLatin1Char('\\')) && !strName.startsWith(QLatin1Char('.')),
                     qPrintable(strFile));
        }
        QVERIFY(allFilesBelow(strAccount).size() > 0);
    }

    void hashSecret()
    {
        const Run result = run(
            {QStringLiteral("--hash-secret"), QStringLiteral("--password-stdin")}, "open sesame\n");
        QCOMPARE(result.nExit, 0);
        QVERIFY(SecretHash::verify(QStringLiteral("open sesame"), result.strOut.trimmed()));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no output") << QStringList{"--account", "x", "--apple-id", "y"};
        QTest::newRow("password as argument")
            << QStringList{"--account", "x", "--apple-id", "y", "--output", "o", "hunter2"};
        QTest::newRow("unknown category")
            << QStringList{"--account", "x", "--apple-id", "y", "--output", "o", "-c", "mail"};
        QTest::newRow("unknown option") << QStringList{"--password", "hunter2"};
        QTest::newRow("unknown stage to interrupt after") << QStringList{
            "--account", "x", "--apple-id", "y", "--output", "o", "--test-interrupt-after",
            "fetch"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Run result = run(arguments);
        QCOMPARE(result.nExit, 1);
        QVERIFY(!result.strErr.isEmpty());
    }

    // --help tells a newcomer how a run looks, what its exit status means and where the
    // report is.
    void helpShowsExampleExitStatusesAndReport()
    {
        const Run result = run({QStringLiteral("--help")});
        QCOMPARE(result.nExit, 0);
        for (const char *pszText :
             {"Example:", "icloud-recover --account", "<output>/index.html", "Exit status:",
              "0  done", "1  usage or output error", "2  sign-in failed", "3  stopped by the user",
              "4  finished, but records or files were left out", "--log-file"})
            QVERIFY2(result.strOut.contains(QLatin1String(pszText)), pszText);
    }

    // A warning about a file read from a zip archive names the archive and the entry, never
    // the copy taken out into the cache folder.
    void zippedAccountWarningsNameArchiveAndEntry()
    {
        const QString strUnpacked = makeAccount(QStringLiteral("zip-names-unpacked"), false, false);
        SampleAccountWriter writer(strUnpacked);
        QVERIFY(writer.writeFile("iCloud Contacts/All.vcf", QByteArray("\x01\x02 nothing", 10)));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/IMG_0777.JPG", "not a jpeg"));
        const QString strAccount = m_dir.filePath(QStringLiteral("zip-names"));
        QVERIFY(ZipFixture::zipParts(strUnpacked, strAccount));
        const QString strCache = m_dir.filePath(QStringLiteral("zip-names-cache"));
        const Run result =
            run(baseArguments(strAccount, strAccount + "-out", m_dir.filePath("zip-names-cookies"))
                    << "--cache-dir" << strCache,
                "x\n");
        QCOMPARE(result.nExit, 4);
        for (const QString &strName :
             {strAccount + "/iCloud Contacts.zip: iCloud Contacts/All.vcf: ",
              strAccount + "/iCloud Photos.zip: iCloud Photos/Photos/IMG_0777.JPG"})
            QVERIFY2(result.strErr.contains(strName), qPrintable(result.strErr));
        QVERIFY2(!result.strErr.contains(strCache), qPrintable(result.strErr));
        QVERIFY(!result.strErr.contains(strAccount + "/iCloud Contacts/All.vcf"));
    }

    // The same remark on many items is told once with its count; the log has every one.
    void repeatedWarningIsPrintedOnceWithItsCount()
    {
        const QString strAccount = makeAccount(QStringLiteral("repeated"), false, false);
        // Events without UID, each with a priority out of range: the reader makes their UIDs
        // (KCalendarCore's "Report a bug" remark never comes), and KCalendarCore's remark on
        // each priority is told once, in our words, with its count.
        QByteArray byteCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//T//T//EN\r\n";
        for (int i = 0; i < 42; ++i)
            byteCalendar += "BEGIN:VEVENT\r\nSUMMARY:Without UID " + QByteArray::number(i) +
                            "\r\nPRIORITY:99\r\nDTSTART:20220101T100000Z\r\nEND:VEVENT\r\n";
        byteCalendar += "END:VCALENDAR\r\n";
        QVERIFY(SampleAccountWriter(strAccount)
                    .writeFile("iCloud Calendars and Reminders/NoUid.ics", byteCalendar));
        const QString strLog = m_dir.filePath(QStringLiteral("repeated.log"));
        const Run result =
            run(baseArguments(strAccount, strAccount + "-out", m_dir.filePath("repeated-cookies"))
                    << "-c"
                    << "calendar"
                    << "--log-file" << strLog,
                "x\n");
        QCOMPARE(result.nExit, 0);
        const QString strWarning = QStringLiteral("NoUid.ics: an invalid priority is ignored");
        QCOMPARE(result.strErr.count(strWarning), 1);
        QVERIFY2(result.strErr.contains(strWarning + " (42 times)"), qPrintable(result.strErr));
        QVERIFY(!result.strErr.contains(QLatin1String("Report a bug")));
        QVERIFY(!result.strErr.contains(QLatin1String("no UID")));
        QFile log(strLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).count(strWarning), 42);
        QCOMPARE(items(strAccount + "-out", "calendar.json").size(), 5 + 42);
    }

    // A photo that neither the export's details nor its picture date is marked date unknown
    // in the lists and the report, not given the time its file was unpacked.
    void photoWithoutDateIsMarkedDateUnknown()
    {
        const QString strAccount = makeAccount(QStringLiteral("undated"), false, false);
        QVERIFY(SampleAccountWriter(strAccount)
                    .writeFile("iCloud Photos/Photos/IMG_1000.PNG",
                               SampleAccountWriter::image(QSize(64, 48), Qt::blue, "PNG")));
        const QString strOutput = m_dir.filePath(QStringLiteral("undated-out"));
        const Run result =
            run(baseArguments(strAccount, strOutput, m_dir.filePath("undated-ck")) << "-c"
                                                                                   << "photos",
                "x\n");
        QCOMPARE(result.nExit, 0);
        int nUndated = 0;
        for (const QJsonValue &value : items(strOutput, "photos.json")) {
            const QJsonObject photo = value.toObject();
            const bool bUndated = photo.value("columns").toArray().first() == "IMG_1000.PNG";
            nUndated += bUndated;
            QCOMPARE(photo.value("dateUnknown").toBool(), bUndated);
            QCOMPARE(photo.value("createTime").isNull(), bUndated);
        }
        QCOMPARE(nUndated, 1);
        int nRows = 0;
        for (const QJsonValue &value : reportRows(strOutput)) {
            const QJsonObject row = value.toObject();
            if (row.value("name") != "IMG_1000.PNG")
                continue;
            ++nRows;
            QVERIFY(row.value("dateUnknown").toBool());
            QCOMPARE(row.value("date").toString(), QString());
        }
        QCOMPARE(nRows, 1);
    }

    void outputErrorIsReported()
    {
        const QString strAccount = makeAccount(QStringLiteral("output-error"), false, false);
        const QString strFile = m_dir.filePath(QStringLiteral("a-file"));
        QVERIFY(SampleAccountWriter(m_dir.path()).writeFile(QStringLiteral("a-file"), "x"));
        const Run result =
            run(baseArguments(strAccount, strFile, m_dir.filePath("oe-cookies")), "x\n");
        QCOMPARE(result.nExit, 1);
    }
};

QTEST_GUILESS_MAIN(HostTest)
#include "tst_host.moc"
