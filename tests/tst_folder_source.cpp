#include "CalendarService.h"
#include "CloudData.h"
#include "ContactService.h"
#include "CsvReader.h"
#include "DataProgress.h"
#include "FolderSource.h"
#include "NoteService.h"
#include "PhotoService.h"
#include "RecordingProgress.h"
#include "ReminderService.h"
#include "SafeFileName.h"
#include "SampleAccountWriter.h"
#include "TestImages.h"

#include <QDirIterator>
#include <QtTest>

using namespace cloud;

namespace
{
/** Counts the states the library reports. */
struct StateLog {
    QList<int> listStates;
    static bool record(int nState, void *pContext)
    {
        static_cast<StateLog *>(pContext)->listStates.append(nState);
        return true;
    }
};

const QSet<int> kAllTypes = {CloudData::Contacts, CloudData::Photos, CloudData::Calendar,
                             CloudData::Reminders, CloudData::Notes};

const contact *findContact(const ContactService *pService, const QString &strFirstName)
{
    for (const contact *pContact : pService->getContacts()) {
        if (pContact->firstName == strFirstName)
            return pContact;
    }
    return nullptr;
}

const note *findNote(const NoteService *pService, const QString &strTitle)
{
    for (const note *pNote : pService->notes()) {
        if (pNote->title == strTitle)
            return pNote;
    }
    return nullptr;
}

QMap<QString, QDateTime> snapshot(const QString &strFolder)
{
    QMap<QString, QDateTime> mapFiles;
    QDirIterator it(strFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        mapFiles.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return mapFiles;
}
} // namespace

// The folder account source, through CloudData as the library's stages use it.
class FolderSourceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strAccount;
    QString m_strCookies;

    void openAccount(CloudData &cloud, const QString &strParam, StateLog *pLog)
    {
        cloud.setCoolkiePath(m_strCookies);
        cloud.setPrarm(strParam, StateLog::record, pLog);
        QCOMPARE(cloud.auth(QStringLiteral("anyone@example.com"), QStringLiteral("any"), nullptr),
                 0);
        QVERIFY(cloud.isSignedIn());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strAccount = m_dir.filePath(QStringLiteral("account"));
        m_strCookies = m_dir.filePath(QStringLiteral("cookies"));
        // No account.json: the folder opens with any password.
        QVERIFY(SampleAccountWriter(m_strAccount).writeContent());
    }

    void contactsCarryEveryField()
    {
        CloudData cloud;
        StateLog log;
        openAccount(cloud, m_strAccount, &log);
        cloud.loadDatas({CloudData::Contacts});
        QVERIFY(log.listStates.isEmpty());
        const ContactService *pService = cloud.getContacts();
        QVERIFY(pService);
        QCOMPARE(pService->getContacts().size(), 12);
        QVERIFY(!cloud.getNote() && !cloud.getPhotos());

        const contact *pJohn = findContact(pService, QStringLiteral("John"));
        QVERIFY(pJohn);
        QCOMPARE(pJohn->lastName, QStringLiteral("Appleseed"));
        QCOMPARE(pJohn->middleName, QStringLiteral("Quincy"));
        QCOMPARE(pJohn->prefix, QStringLiteral("Dr."));
        QCOMPARE(pJohn->suffix, QStringLiteral("Jr."));
        QCOMPARE(pJohn->nickName, QStringLiteral("Johnny"));
        QCOMPARE(pJohn->organization, QStringLiteral("Example Orchards"));
        QCOMPARE(pJohn->department, QStringLiteral("Research"));
        QCOMPARE(pJohn->jobTitle, QStringLiteral("Chief Grower"));
        QCOMPARE(pJohn->note, QStringLiteral("Prefers calls after 9 am."));
        QCOMPARE(pJohn->birthday, QDate(1980, 3, 14));
        QCOMPARE(pJohn->phones.value(QStringLiteral("mobile")),
                 QStringList{QStringLiteral("+1 555 0100")});
        QCOMPARE(pJohn->phones.value(QStringLiteral("work")),
                 QStringList{QStringLiteral("+1 555 0101")});
        // A grouped property keeps its Apple label.
        QCOMPARE(pJohn->phones.value(QStringLiteral("other")),
                 QStringList{QStringLiteral("+1 555 0102")});
        QCOMPARE(pJohn->emails.value(QStringLiteral("home")),
                 QStringList{QStringLiteral("john@example.com")});
        QCOMPARE(pJohn->urls.value(QStringLiteral("homepage")),
                 QStringList{QStringLiteral("https://orchards.example/john")});
        QCOMPARE(pJohn->addresses.size(), 2);
        const ContactAddress home = pJohn->addresses.value(QStringLiteral("home"));
        QCOMPARE(home.street, QStringLiteral("1 Infinite Loop"));
        QCOMPARE(home.city, QStringLiteral("Cupertino"));
        QCOMPARE(home.state, QStringLiteral("CA"));
        QCOMPARE(home.zip, QStringLiteral("95014"));
        QCOMPARE(home.country, QStringLiteral("USA"));
        QCOMPARE(home.poBox, QStringLiteral("Apt 4"));
        QCOMPARE(pJohn->instantMessages.value(QStringLiteral("home")).key, QStringLiteral("skype"));
        QCOMPARE(pJohn->instantMessages.value(QStringLiteral("home")).value,
                 QStringLiteral("john.appleseed"));
        QCOMPARE(pJohn->dates.value(QStringLiteral("anniversary")), QDate(2008, 6, 21));
        QCOMPARE(pJohn->relatedNames.value(QStringLiteral("spouse")),
                 QStringLiteral("Jane Appleseed"));

        // Year-less birthday (Apple's 1604) and a custom date label.
        const contact *pJane = findContact(pService, QStringLiteral("Jane"));
        QVERIFY(pJane);
        QCOMPARE(pJane->birthday, QDate(1604, 7, 2));
        QCOMPARE(pJane->dates.value(QStringLiteral("Graduation")), QDate(2015, 9, 1));
        // vCard 4.0 and 2.1 files.
        const contact *pAlex = findContact(pService, QStringLiteral("Alex"));
        QVERIFY(pAlex);
        QCOMPARE(pAlex->phones.value(QStringLiteral("mobile")),
                 QStringList{QStringLiteral("+1-555-0120")});
        QCOMPARE(pAlex->dates.value(QStringLiteral("anniversary")), QDate(2012, 5, 5));
        QCOMPARE(pAlex->relatedEmails.value(QStringLiteral("friend")),
                 QStringLiteral("sam@example.com"));
        const contact *pChinwe = findContact(pService, QStringLiteral("Chinwe"));
        QVERIFY(pChinwe);
        QCOMPARE(pChinwe->phones.value(QStringLiteral("mobile")),
                 QStringList{QStringLiteral("+234 803 000 0000")});
    }

    void notesWithFoldersAndAttachments()
    {
        CloudData cloud;
        StateLog log;
        openAccount(cloud, m_strAccount, &log);
        cloud.loadDatas({CloudData::Notes});
        const NoteService *pService = cloud.getNote();
        QVERIFY(pService);
        QCOMPARE(pService->notes().size(), 5);
        QStringList listFolders;
        for (const note *pFolder : pService->folder())
            listFolders.append(pFolder->title);
        listFolders.sort();
        QCOMPARE(listFolders, (QStringList{QStringLiteral("Recently Deleted"),
                                           QStringLiteral("Recipes"), QStringLiteral("Travel")}));

        const note *pPacking = findNote(pService, QStringLiteral("Packing list"));
        QVERIFY(pPacking);
        QCOMPARE(pPacking->text.count(QChar(0xFFFC)), 2);
        QCOMPARE(pPacking->summary, QStringLiteral("Passport, charger, sunscreen."));
        QCOMPARE(pPacking->date, QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC));
        QCOMPARE(pPacking->created, QDateTime(QDate(2024, 3, 1), QTime(21, 10), Qt::UTC));
        QCOMPARE(pPacking->attachments.size(), 2);
        QCOMPARE(pPacking->attachmentIds.size(), 2);
        // In body order: Attachment.jpeg, then Attachment-1.png.
        const NoteAttachment *pFirst = pPacking->attachments.at(0);
        QCOMPARE(pPacking->attachmentIds.at(0), pFirst->id);
        QCOMPARE(pFirst->contentType, QStringLiteral("public.jpeg"));
        const NoteFileGroup *pGroup = pPacking->fileGroups.value(pFirst->fileGroupId);
        QVERIFY(pGroup);
        QCOMPARE(pGroup->files.first().fileName, QStringLiteral("Attachment.jpeg"));
        QVERIFY(pGroup->files.first().size > 0);
        QVERIFY(pGroup->files.first().filePath.isEmpty());
        QCOMPARE(pPacking->fileGroups.value(pPacking->attachments.at(1)->fileGroupId)
                     ->files.first()
                     .fileName,
                 QStringLiteral("Attachment-1.png"));
        bool bFolderFound = false;
        for (const note *pFolder : pService->folder())
            bFolderFound = bFolderFound || (pFolder->id == pPacking->folderId &&
                                            pFolder->title == QLatin1String("Travel"));
        QVERIFY(bFolderFound);

        QVERIFY(findNote(pService, QStringLiteral("Old idea"))->deleted);
        QVERIFY(!pPacking->deleted);
        QVERIFY(findNote(pService, QStringLiteral("Welcome"))->pinned);
        QVERIFY(findNote(pService, QStringLiteral("Welcome"))->folderId.isEmpty());

        cloud.downloadAll();
        const QString strPath = pGroup->files.first().filePath;
        QVERIFY(QFileInfo(strPath).isFile());
        QVERIFY(strPath.startsWith(m_strAccount));
        QVERIFY(log.listStates.isEmpty());
    }

    // Two notes with one title share a folder; each must get its own attachments.
    void sameTitleNotesKeepTheirAttachments_data()
    {
        QTest::addColumn<QStringList>("notes");       // "<file>|<attachment marks>"
        QTest::addColumn<QStringList>("attachments"); // files beside them
        QTest::addColumn<QStringList>("expected");    // "<file>: <attachments in order>"
        QTest::newRow("one mark each")
            << QStringList{"Trip.txt|1", "Trip-1.txt|1"}
            << QStringList{"Attachment.jpeg", "Attachment-1.png"}
            << QStringList{"Trip.txt: Attachment.jpeg", "Trip-1.txt: Attachment-1.png"};
        QTest::newRow("two marks, then one")
            << QStringList{"Trip.txt|2", "Trip-1.txt|1"}
            << QStringList{"Attachment.jpeg", "Attachment-1.png", "Attachment-2.gif"}
            << QStringList{"Trip.txt: Attachment.jpeg Attachment-1.png",
                           "Trip-1.txt: Attachment-2.gif"};
        QTest::newRow("unnumbered note without marks")
            << QStringList{"Trip.txt|0", "Trip-1.txt|1"} << QStringList{"Attachment.jpeg"}
            << QStringList{"Trip.txt: ", "Trip-1.txt: Attachment.jpeg"};
        QTest::newRow("numbers past nine")
            << QStringList{"Trip-10.txt|1", "Trip-2.txt|1", "Trip.txt|1"}
            << QStringList{"Attachment-10.png", "Attachment-2.png", "Attachment.jpeg"}
            << QStringList{"Trip.txt: Attachment.jpeg", "Trip-2.txt: Attachment-2.png",
                           "Trip-10.txt: Attachment-10.png"};
    }

    void sameTitleNotesKeepTheirAttachments()
    {
        QFETCH(QStringList, notes);
        QFETCH(QStringList, attachments);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        const QString strFolder = QStringLiteral("iCloud Notes/Notes/Trip/");
        for (const QString &strNote : qAsConst(notes)) {
            const QString strFile = strNote.section(QLatin1Char('|'), 0, 0);
            const int nMarks = strNote.section(QLatin1Char('|'), 1).toInt();
            const QString strText =
                QStringLiteral("Trip\n") + strFile + QString(nMarks, QChar(0xFFFC));
            QVERIFY(writer.writeFile(strFolder + strFile, strText.toUtf8()));
        }
        for (const QString &strAttachment : qAsConst(attachments))
            QVERIFY(writer.writeFile(strFolder + strAttachment, "data"));
        CloudData cloud;
        StateLog log;
        cloud.setPrarm(dir.path(), StateLog::record, &log);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        cloud.loadDatas({CloudData::Notes});
        QStringList listActual;
        for (const note *pNote : cloud.getNote()->notes()) {
            QStringList listFiles;
            for (const NoteAttachment *pAttachment : pNote->attachments)
                listFiles.append(
                    pNote->fileGroups.value(pAttachment->fileGroupId)->files.first().fileName);
            listActual.append(QFileInfo(pNote->id).fileName() + QLatin1String(": ") +
                              listFiles.join(QLatin1Char(' ')));
        }
        QCOMPARE(listActual, expected);
        QVERIFY(log.listStates.isEmpty());
    }

    void windows1252NoteIsReadAndNamed()
    {
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Notes/Notes/Menu/Menu.txt"),
                                 QByteArray("Menu\r\n\x93"
                                            "Caf\xe9\x94 \x96 5 \x80\r\n")));
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Notes/Notes/Plain/Plain.txt"),
                                 QByteArray("Plain\nCaf\xc3\xa9")));
        CloudData cloud;
        StateLog log;
        cloud.setPrarm(dir.path(), StateLog::record, &log);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        cloud.loadDatas({CloudData::Notes});
        const note *pMenu = findNote(cloud.getNote(), QStringLiteral("Menu"));
        QVERIFY(pMenu);
        QCOMPARE(pMenu->text, QStringLiteral("Menu\n\u201cCaf\u00e9\u201d \u2013 5 \u20ac\n"));
        const note *pPlain = findNote(cloud.getNote(), QStringLiteral("Plain"));
        QVERIFY(pPlain);
        QCOMPARE(pPlain->text, QStringLiteral("Plain\nCaf\u00e9"));
        // Only the Windows-1252 note is named, once, as unusable data.
        QCOMPARE(log.listStates, QList<int>{1});
    }

    void remindersAndEvents()
    {
        CloudData cloud;
        StateLog log;
        openAccount(cloud, m_strAccount, &log);
        cloud.loadDatas({CloudData::Reminders, CloudData::Calendar});
        const ReminderService *pReminders = cloud.getReminder();
        QVERIFY(pReminders);
        QMap<QString, const ReminderList *> mapLists;
        for (const ReminderList *pList : pReminders->reminders())
            mapLists.insert(pList->title, pList);
        QCOMPARE(mapLists.keys(),
                 (QStringList{QStringLiteral("Errands"), QStringLiteral("Groceries")}));
        const ReminderList *pGroceries = mapLists.value(QStringLiteral("Groceries"));
        QCOMPARE(pGroceries->items.size(), 3);
        const reminder *pMilk = pGroceries->items.at(0);
        QCOMPARE(pMilk->title, QStringLiteral("Milk"));
        QCOMPARE(pMilk->date, QDateTime(QDate(2024, 3, 10), QTime(17, 0), Qt::UTC));
        QVERIFY(!pMilk->completed);
        const reminder *pBread = pGroceries->items.at(1);
        QVERIFY(pBread->completed);
        QCOMPARE(pBread->content, QStringLiteral("Whole grain"));
        QCOMPARE(pGroceries->items.at(2)->textList,
                 (QStringList{QStringLiteral("fruit"), QStringLiteral("organic")}));

        const CalendarService *pCalendar = cloud.getCalendar();
        QVERIFY(pCalendar);
        QCOMPARE(pCalendar->getEvents().size(), 5);
        int nAllDay = 0;
        for (const eventData *pEvent : pCalendar->getEvents()) {
            nAllDay += pEvent->allDay ? 1 : 0;
            if (pEvent->title == QLatin1String("Dentist")) {
                QCOMPARE(pEvent->subtitle, QStringLiteral("Main Street Clinic"));
                QCOMPARE(pEvent->detail, QStringLiteral("Bring the insurance card."));
                QCOMPARE(pEvent->extra, QStringLiteral("Home"));
                QCOMPARE(pEvent->startTime, QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC));
                QCOMPARE(pEvent->endTime, QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::UTC));
                QVERIFY(!pEvent->allDay);
            }
        }
        QCOMPARE(nAllDay, 2);
    }

    void photosInAlbums()
    {
        CloudData cloud;
        StateLog log;
        openAccount(cloud, QUrl::fromLocalFile(m_strAccount).toString(), &log);
        cloud.loadDatas({CloudData::Photos});
        const PhotoService *pPhotos = cloud.getPhotos();
        QVERIFY(pPhotos);
        QCOMPARE(pPhotos->assets().size(), 7);
        QMap<QString, int> mapAlbums;
        for (const PhotoAlbum *pAlbum : pPhotos->albums())
            mapAlbums.insert(pAlbum->title(), pAlbum->photos().size());
        QCOMPARE(pPhotos->albums().first()->title(), QStringLiteral("All Photos"));
        QCOMPARE(mapAlbums.value(QStringLiteral("All Photos")), 6);
        QCOMPARE(mapAlbums.value(QStringLiteral("Holidays")), 3);
        QCOMPARE(mapAlbums.value(QStringLiteral("Family")), 2);
        QCOMPARE(mapAlbums.value(QStringLiteral("Recently Deleted")), 1);
        const PhotoAsset *pFirst = pPhotos->albums().first()->photos().first();
        QCOMPARE(pFirst->fileName(), QStringLiteral("IMG_0001.JPG"));
        QVERIFY(pFirst->isFavorite());
        QCOMPARE(pFirst->dtCreat(), QDateTime(QDate(2022, 6, 4), QTime(12, 11), Qt::UTC));
        QVERIFY(pFirst->originalFile().isEmpty());
        cloud.downloadAll();
        for (const PhotoAsset *pAsset : pPhotos->assets())
            QVERIFY2(QFileInfo(pAsset->originalFile()).isFile(), qPrintable(pAsset->fileName()));
    }

    // Right after a fetch the count is taken over the files that fetch found (the account is
    // not scanned twice), so both describe the same account; a later count looks afresh.
    void countAfterAFetchIsOverItsFiles()
    {
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeContent());
        CloudData cloud;
        StateLog log;
        openAccount(cloud, dir.path(), &log);
        const long long nHeld = cloud.countRecords({CloudData::Contacts}).nContacts;
        QVERIFY(nHeld > 0);
        cloud.loadDatas({CloudData::Contacts});
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Contacts/Late.vcf"),
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Late\r\nN:;Late;;;\r\n"
                                 "END:VCARD\r\n"));
        QCOMPARE(cloud.countRecords({CloudData::Contacts}).nContacts, nHeld);
        QCOMPARE(cloud.countRecords({CloudData::Contacts}).nContacts, nHeld + 1);
    }

    // An export's group cards are no contacts and its placeholder to-dos no reminders: the
    // fetch and the count agree, each member carries its groups' names, and the placeholders
    // and a stale member are each named once, as notices (nothing of the account is lost).
    void groupsAndPlaceholdersInAnExport()
    {
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        const QByteArray byteContacts =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nN:Ash;Ann;;;\r\nFN:Ann Ash\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:group-1\r\nN:Family;;;;\r\nFN:Family\r\n"
            "X-ADDRESSBOOKSERVER-KIND:group\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:ann-1\r\n"
            "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:gone-9\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:group-2\r\nFN:Nobody\r\nKIND:group\r\n"
            "END:VCARD\r\n";
        const auto todo = [](const QByteArray &byteUid, const QByteArray &byteSummary,
                             const QByteArray &byteDescription) {
            return "BEGIN:VTODO\r\nUID:" + byteUid +
                   "\r\nDTSTAMP:20190901T120000Z\r\nSUMMARY:" + byteSummary +
                   "\r\nDESCRIPTION:" + byteDescription + "\r\nEND:VTODO\r\n";
        };
        const QByteArray byteReminders =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-CALNAME:Old\r\n" +
            todo("ph-1", "Where are my reminders?",
                 "The creator of this list has upgraded these reminders.") +
            todo("ph-2", "Where are my reminders?",
                 "The creator of this list has upgraded these reminders.") +
            todo("milk-3", "Buy milk", "Two litres") + "END:VCALENDAR\r\n";
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Contacts/All.vcf"), byteContacts));
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Calendars and Reminders/Old.ics"),
                                 byteReminders));

        static QStringList s_listNotices;
        s_listNotices.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &strMessage) {
                if (context.category && qstrcmp(context.category, "icloud.notice") == 0)
                    s_listNotices.append(strMessage);
            });
        CloudData cloud;
        StateLog log;
        openAccount(cloud, dir.path(), &log);
        const cloud::RecordCount count =
            cloud.countRecords({CloudData::Contacts, CloudData::Reminders});
        cloud.loadDatas({CloudData::Contacts, CloudData::Reminders});
        qInstallMessageHandler(previous);

        QCOMPARE(count.nContacts, 1);
        QCOMPARE(count.nReminders, 1);
        QVERIFY(log.listStates.isEmpty());
        const QList<contact *> listContacts = cloud.getContacts()->getContacts();
        QCOMPARE(listContacts.size(), 3); // the group cards are delivered, marked as such
        QStringList listGroups;
        for (const contact *pContact : listContacts) {
            if (pContact->isGroup)
                listGroups.append(pContact->id);
        }
        QCOMPARE(listGroups, (QStringList{"group-1", "group-2"}));
        QCOMPARE(findContact(cloud.getContacts(), QStringLiteral("Ann"))->groups,
                 QStringList{"Family"});
        QCOMPARE(cloud.getReminder()->reminders().size(), 1);
        QCOMPARE(cloud.getReminder()->reminders().first()->items.size(), 1);
        QCOMPARE(cloud.getReminder()->reminders().first()->items.first()->title,
                 QStringLiteral("Buy milk"));
        QCOMPARE(s_listNotices.size(), 2);
        QVERIFY2(s_listNotices.filter(QStringLiteral("2 placeholder to-do(s)")).size() == 1 &&
                     s_listNotices.filter(QStringLiteral("\"Old\"")).size() == 1 &&
                     s_listNotices.filter(QStringLiteral("gone-9")).size() == 1,
                 qPrintable(s_listNotices.join('\n')));
    }

    void rawCountSetsEveryLossApart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        // contacts, events, reminders, notes, photo files, album entries
        QTest::addColumn<QList<int>>("lost");
        QTest::newRow("nothing damaged")
            << QString() << QByteArray() << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("an event that cannot be read")
            << QStringLiteral("iCloud Calendars and Reminders/broken.ics")
            << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n\x01\x02garbage")
            << QList<int>{0, 1, 0, 0, 0, 0};
        QTest::newRow("an album naming a photo that is not there")
            << QStringLiteral("iCloud Photos/Albums/Trip.csv")
            << QByteArray("Images\nIMG_9999.JPG\n") << QList<int>{0, 0, 0, 0, 0, 1};
        // A photo in Recently Deleted that an album still lists is there, not missing.
        QTest::newRow("an album naming a deleted photo")
            << QStringLiteral("iCloud Photos/Albums/Trip.csv")
            << QByteArray("Images\nIMG_0099.JPG\n") << QList<int>{0, 0, 0, 0, 0, 0};
    }

    // The raw count comes from the files without parsing a record: where the reading loses
    // one, the count still has it.
    void rawCountSetsEveryLossApart()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, lost);
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeContent());
        if (!file.isEmpty())
            QVERIFY(writer.writeFile(file, content));
        CloudData cloud;
        QVERIFY(cloud.countRecords(kAllTypes).nContacts < 0); // not signed in
        StateLog log;
        openAccount(cloud, dir.path(), &log);
        const cloud::RecordCount count = cloud.countRecords(kAllTypes);
        cloud.loadDatas(kAllTypes);
        int nReminders = 0;
        for (const ReminderList *pList : cloud.getReminder()->reminders())
            nReminders += pList->items.size();
        int nAttachments = 0;
        for (const note *pNote : cloud.getNote()->notes())
            nAttachments += pNote->attachments.size();
        int nEntries = 0;
        for (const PhotoAlbum *pAlbum : cloud.getPhotos()->albums())
            nEntries += pAlbum->photos().size();
        QCOMPARE(count.nContacts, cloud.getContacts()->getContacts().size() + lost.at(0));
        QCOMPARE(count.nEvents, cloud.getCalendar()->getEvents().size() + lost.at(1));
        QCOMPARE(count.nReminders, nReminders + lost.at(2));
        QCOMPARE(count.nNotes, cloud.getNote()->notes().size() + lost.at(3));
        QCOMPARE(count.nNoteAttachments, nAttachments);
        QCOMPARE(count.nPhotoFiles, cloud.getPhotos()->assets().size() + lost.at(4));
        QCOMPARE(count.nAlbumEntries, nEntries + lost.at(5));
        // What loses nothing reports nothing: no photo is called missing.
        if (!lost.contains(1))
            QCOMPARE(log.listStates, QList<int>());
        // Only what was asked for is counted.
        const cloud::RecordCount contactsOnly = cloud.countRecords({CloudData::Contacts});
        QCOMPARE(contactsOnly.nContacts, count.nContacts);
        QCOMPARE(contactsOnly.nEvents, -1);
        QCOMPARE(contactsOnly.nPhotoFiles, -1);
    }

    void photoDates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<int>("source");
        const QDateTime details(QDate(2022, 6, 4), QTime(12, 11), Qt::UTC);
        QTest::newRow("the details' date")
            << "A.JPG" << details << int(PhotoAsset::DateFromDetails);
        QTest::newRow("an unquoted date with its comma")
            << "B.JPG" << QDateTime(QDate(2022, 6, 5), QTime(9, 2), Qt::UTC)
            << int(PhotoAsset::DateFromDetails);
        QTest::newRow("an unreadable date: the EXIF one")
            << "C.JPG" << QDateTime(QDate(2021, 7, 14), QTime(9, 30, 5))
            << int(PhotoAsset::DateFromExif);
        QTest::newRow("no date, no EXIF: the import date")
            << "D.PNG" << QDateTime(QDate(2022, 6, 6), QTime(8, 0), Qt::UTC)
            << int(PhotoAsset::DateFromImport);
        // The file's time is that of a copy, not of the picture: no date is made up.
        QTest::newRow("no date anywhere: unknown, not the file time")
            << "E.PNG" << QDateTime() << int(PhotoAsset::DateUnknown);
    }

    void photoDates()
    {
        QFETCH(QString, file);
        QFETCH(QDateTime, created);
        QFETCH(int, source);
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        const QByteArray bytePng = SampleAccountWriter::image(QSize(8, 8), Qt::red, "PNG");
        QVERIFY(writer.writeFile(
            "iCloud Photos/Photos/A.JPG",
            TestImages::jpegWithExif({}, {{0x9003, "2021:07:14 09:30:05"}}, false)));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/B.JPG",
                                 TestImages::jpeg(TestImages::quadrants(8, 8))));
        QVERIFY(writer.writeFile(
            "iCloud Photos/Photos/C.JPG",
            TestImages::jpegWithExif({}, {{0x9003, "2021:07:14 09:30:05"}}, false)));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/D.PNG", bytePng));
        QVERIFY(writer.writeFile("iCloud Photos/Photos/E.PNG", bytePng));
        QFile fileE(dir.filePath("iCloud Photos/Photos/E.PNG"));
        QVERIFY(fileE.open(QIODevice::ReadWrite));
        QVERIFY(fileE.setFileTime(QDateTime(QDate(2020, 2, 2), QTime(2, 2), Qt::UTC),
                                  QFileDevice::FileModificationTime));
        fileE.close();
        QVERIFY(writer.writeFile(
            "iCloud Photos/Photos/Photo Details.csv",
            "imgName,fileChecksum,favorite,hidden,deleted,originalCreationDate,viewCount,"
            "importDate\r\n"
            "A.JPG,a,no,no,no,\"Saturday June 4,2022 12:11 PM GMT\",0,\"Saturday June 4,2022 12:15 "
            "PM GMT\"\r\n"
            "B.JPG,b,no,no,no,Sunday June 5,2022 9:02 AM GMT,1,Sunday June 5,2022 9:10 AM GMT\r\n"
            "C.JPG,c,no,no,no,\"sometime in June\",0,\"Sunday June 5,2022 9:10 AM GMT\"\r\n"
            "D.PNG,d,no,no,no,,0,\"Monday June 6,2022 8:00 AM GMT\"\r\n"));
        CloudData cloud;
        StateLog log;
        openAccount(cloud, dir.path(), &log);
        cloud.loadDatas({CloudData::Photos});
        const PhotoAsset *pFound = nullptr;
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets()) {
            if (pAsset->fileName() == file)
                pFound = pAsset;
        }
        QVERIFY(pFound);
        QCOMPARE(pFound->dtCreat(), created);
        QCOMPARE(int(pFound->dateSource()), source);
        // Only the unreadable date is reported, once.
        QCOMPARE(log.listStates, QList<int>{1});
    }

    void damagedFilesAreReportedAndSkipped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("type");
        QTest::newRow("vCard") << QStringLiteral("iCloud Contacts/broken.vcf")
                               << QByteArray("\x89\x00\x01 no card here", 17)
                               << int(CloudData::Contacts);
        QTest::newRow("iCalendar")
            << QStringLiteral("iCloud Calendars and Reminders/broken.ics")
            << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n\x01\x02garbage")
            << int(CloudData::Calendar);
        QTest::newRow("album CSV")
            << QStringLiteral("iCloud Photos/Albums/Broken.csv")
            << QByteArray("\xff\xfe\x00\x01binary", 10) << int(CloudData::Photos);
    }

    void damagedFilesAreReportedAndSkipped()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, type);
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeContent());
        QVERIFY(writer.writeFile(file, content));
        CloudData cloud;
        StateLog log;
        cloud.setPrarm(dir.path(), StateLog::record, &log);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        cloud.loadDatas(kAllTypes);
        cloud.downloadAll();
        QCOMPARE(log.listStates, QList<int>{1});
        // Everything else still loads.
        QCOMPARE(cloud.getContacts()->getContacts().size(), 12);
        QCOMPARE(cloud.getCalendar()->getEvents().size(), 5);
        QCOMPARE(cloud.getNote()->notes().size(), 5);
        int nUsable = 0;
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets())
            nUsable += pAsset->originalFile().isEmpty() ? 0 : 1;
        QCOMPARE(nUsable, 7);
        Q_UNUSED(type)
    }

    // A file that only claims to be a picture is still the user's file: the download pass
    // makes it available as it is, with the reason no rendition was made, and reports nothing.
    void damagedPictureIsStillAvailable()
    {
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeContent());
        QVERIFY(writer.writeFile(QStringLiteral("iCloud Photos/Photos/IMG_0777.JPG"),
                                 QByteArray("not a jpeg at all")));
        CloudData cloud;
        cloud.setCachePath(dir.filePath(QStringLiteral("cache")));
        StateLog log;
        cloud.setPrarm(dir.path(), StateLog::record, &log);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr), 0);
        cloud.loadDatas({CloudData::Photos});
        cloud.downloadAll();
        QCOMPARE(log.listStates, QList<int>{});
        int nAvailable = 0;
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets()) {
            nAvailable += pAsset->originalFile().isEmpty() ? 0 : 1;
            if (pAsset->fileName() == QLatin1String("IMG_0777.JPG")) {
                QCOMPARE(pAsset->originalFile(), dir.filePath("iCloud Photos/Photos/IMG_0777.JPG"));
                QVERIFY(pAsset->thumbFile().isEmpty());
                QVERIFY(!pAsset->renditionProblem().isEmpty());
            }
        }
        QCOMPARE(nAvailable, 8);
    }

    // The deleted photos are made available before the rest: a stop after the first file
    // keeps the one in "Recently Deleted".
    void deletedPhotosAreDownloadedFirst()
    {
        // Lets the download pass take one step, then asks it to stop.
        class OneFile : public DataProgress
        {
        public:
            qint64 total() override { return m_nTotal; }
            void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
            qint64 current() override { return 0; }
            bool setCurrent(qint64) override { return true; }
            bool addCurrent(qint64) override { return !m_bDownloading || ++m_nSteps <= 1; }
            void progressEvent(int nEvent) override { m_bDownloading = nEvent == 2; }

        private:
            qint64 m_nTotal = 0;
            int m_nSteps = 0;
            bool m_bDownloading = false;
        };
        QTemporaryDir cache;
        CloudData cloud;
        cloud.setCachePath(cache.path());
        OneFile progress;
        cloud.setPrarm(m_strAccount, nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), &progress), 0);
        cloud.loadDatas({CloudData::Photos});
        cloud.downloadAll();
        QStringList listAvailable;
        for (const PhotoAsset *pAsset : cloud.getPhotos()->assets()) {
            if (!pAsset->originalFile().isEmpty())
                listAvailable << pAsset->fileName();
        }
        QCOMPARE(listAvailable, QStringList{QStringLiteral("IMG_0099.JPG")});
    }

    void signInFollowsAccountJson()
    {
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeSettings(QStringLiteral("me@example.com"), QStringLiteral("secret"),
                                     QString(), 1000));
        CloudData cloud;
        cloud.setCoolkiePath(dir.filePath(QStringLiteral("cookies")));
        cloud.setPrarm(dir.path(), nullptr, nullptr);
        QVERIFY(cloud.auth(QStringLiteral("me@example.com"), QStringLiteral("wrong"), nullptr) >=
                100);
        QCOMPARE(cloud.authFailedCode(), -20101);
        QCOMPARE(cloud.authFailedInfo(),
                 QStringLiteral("Your Apple ID or password was incorrect."));
        QCOMPARE(cloud.auth(QStringLiteral("me@example.com"), QStringLiteral("secret"), nullptr),
                 0);
        QVERIFY(cloud.isSignedIn());

        // Settings that cannot be read never open the account.
        QVERIFY(writer.writeFile(QStringLiteral("account.json"), "{ not json"));
        QVERIFY(cloud.auth(QStringLiteral("me@example.com"), QStringLiteral("secret"), nullptr) <
                0);
        // Nor do settings far larger than any settings file, which are not even read.
        QVERIFY(writer.writeFile(QStringLiteral("account.json"),
                                 "{\"appleId\":\"me@example.com\"," +
                                     QByteArray(2 * 1024 * 1024, ' ') + "}"));
        QVERIFY(cloud.auth(QStringLiteral("me@example.com"), QStringLiteral("secret"), nullptr) <
                0);
        QVERIFY2(cloud.authFailedInfo().contains(QLatin1String("larger than any settings file")),
                 qPrintable(cloud.authFailedInfo()));

        CloudData missing;
        missing.setPrarm(dir.filePath(QStringLiteral("no such folder")), nullptr, nullptr);
        QVERIFY(missing.auth(QStringLiteral("me@example.com"), QStringLiteral("secret"), nullptr) <
                0);
        QVERIFY(!missing.isSignedIn());
    }

    // Only an account whose settings hold a password checks one, so that a host asks for one
    // only there.
    void passwordIsCheckedOnlyWhereSet()
    {
        CloudData open;
        open.setPrarm(m_strAccount, nullptr, nullptr);
        QVERIFY(!open.checksPassword());
        QTemporaryDir dir;
        SampleAccountWriter writer(dir.path());
        QVERIFY(writer.writeContent());
        QVERIFY(writer.writeSettings(QStringLiteral("me@example.com"), QStringLiteral("secret"),
                                     QString(), 1000));
        CloudData withPassword;
        withPassword.setPrarm(dir.path(), nullptr, nullptr);
        QVERIFY(withPassword.checksPassword());
        // Settings that cannot be read still check one: the sign-in then tells why it fails.
        QVERIFY(writer.writeFile(QStringLiteral("account.json"), "{ not json"));
        QVERIFY(withPassword.checksPassword());
        QVERIFY(CloudData().checksPassword());
    }

    void exportShape_data()
    {
        QTest::addColumn<QString>("exportAt");  // where the sample export is written; "": none
        QTest::addColumn<QString>("otherFile"); // a file written beside; "": none
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("shape");
        const int nExport = FolderSource::Export;
        const int nOnePart = FolderSource::OnePart;
        QTest::newRow("the export") << "export"
                                    << ""
                                    << "export" << nExport;
        QTest::newRow("a folder holding only the export") << "holder/export"
                                                          << ""
                                                          << "holder" << nExport;
        QTest::newRow("an export named like a part") << "My iCloud Photos"
                                                     << ""
                                                     << "My iCloud Photos" << nExport;
        QTest::newRow("photo parts in a folder named like one")
            << ""
            << "Photos backup/iCloud Photos Part 1 of 2/Photos/IMG_0001.JPG"
            << "Photos backup" << nExport;
        QTest::newRow("iCloud Photos alone") << "export"
                                             << ""
                                             << "export/iCloud Photos" << nOnePart;
        QTest::newRow("iCloud Notes alone") << "export"
                                            << ""
                                            << "export/iCloud Notes" << nOnePart;
        QTest::newRow("iCloud Contacts alone") << "export"
                                               << ""
                                               << "export/iCloud Contacts" << nOnePart;
        QTest::newRow("calendars alone") << "export"
                                         << ""
                                         << "export/iCloud Calendars and Reminders" << nOnePart;
        QTest::newRow("other files") << ""
                                     << "other/Documents/letter.txt"
                                     << "other" << int(FolderSource::NoPart);
    }

    // What a folder holds of an export, told before any sign-in.
    void exportShape()
    {
        QFETCH(QString, exportAt);
        QFETCH(QString, otherFile);
        QFETCH(QString, given);
        QFETCH(int, shape);
        QTemporaryDir dir;
        if (!exportAt.isEmpty())
            QVERIFY(SampleAccountWriter(dir.filePath(exportAt)).writeContent());
        if (!otherFile.isEmpty())
            QVERIFY(SampleAccountWriter(dir.path()).writeFile(otherFile, "x"));
        QCOMPARE(int(FolderSource::shapeOf(dir.filePath(given))), shape);
    }

    void stopEndsTheFetchEarly()
    {
        CloudData cloud;
        RecordingProgress progress(3);
        cloud.setPrarm(m_strAccount, nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@example.com"), QString(), &progress), 0);
        cloud.loadDatas(kAllTypes);
        QCOMPARE(progress.m_nReports, 3);
        QVERIFY(progress.total() > 3);
        // Contacts come first: three files read, the rest of the account not.
        QVERIFY(cloud.getContacts());
        QVERIFY(!cloud.getPhotos());
    }

    void accountFolderIsNeverWritten()
    {
        const QMap<QString, QDateTime> mapBefore = snapshot(m_strAccount);
        CloudData cloud;
        StateLog log;
        openAccount(cloud, m_strAccount, &log);
        cloud.loadDatas(kAllTypes);
        cloud.downloadAll();
        QCOMPARE(snapshot(m_strAccount), mapBefore);
    }

    void csvReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("plain") << QByteArray("a,b\nc,d\n")
                               << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("bom, crlf, blank line") << QByteArray("\xEF\xBB\xBF"
                                                             "a,b\r\n\r\nc,\r\n")
                                               << QList<QStringList>{{"a", "b"}, {"c", ""}};
        QTest::newRow("quoted comma and quote")
            << QByteArray("\"x, \"\"y\"\"\",z") << QList<QStringList>{{"x, \"y\"", "z"}};
        QTest::newRow("line break in quotes")
            << QByteArray("\"one\ntwo\",3\n") << QList<QStringList>{{"one\ntwo", "3"}};
        QTest::newRow("unclosed quote")
            << QByteArray("a,\"open\nend") << QList<QStringList>{{"a", "open\nend"}};
        QTest::newRow("photo date unquoted")
            << QByteArray("IMG.JPG,Saturday June 4,2022 12:11 PM GMT")
            << QList<QStringList>{{"IMG.JPG", "Saturday June 4", "2022 12:11 PM GMT"}};
    }

    void csvReader()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(CsvReader::parse(text), rows);
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("parent") << QStringLiteral("..") << QStringLiteral("unnamed");
        QTest::newRow("traversal")
            << QStringLiteral("../../etc/passwd") << QStringLiteral("_.._etc_passwd");
        QTest::newRow("backslashes")
            << QStringLiteral("..\\..\\evil.png") << QStringLiteral("_.._evil.png");
        QTest::newRow("device name") << QStringLiteral("con.txt") << QStringLiteral("_con.txt");
        QTest::newRow("control and reserved")
            << QStringLiteral("a\tb:c?.jpg") << QStringLiteral("a_b_c_.jpg");
        QTest::newRow("unicode kept")
            << QStringLiteral("Bäckerei Müller.png") << QStringLiteral("Bäckerei Müller.png");
    }

    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(common::SafeFileName::reduce(name), safe);
    }

    void uniqueNames()
    {
        common::SafeFileName names;
        QCOMPARE(names.unique(QStringLiteral("a.png")), QStringLiteral("a.png"));
        QCOMPARE(names.unique(QStringLiteral("A.png")), QStringLiteral("A-2.png"));
        QCOMPARE(names.unique(QStringLiteral("a.png")), QStringLiteral("a-3.png"));
        QCOMPARE(
            common::SafeFileName::reduce(QString(300, QLatin1Char('x')) + QStringLiteral(".jpg"))
                .size(),
            common::SafeFileName::kMaxLength);
    }
};

QTEST_GUILESS_MAIN(FolderSourceTest)
#include "tst_folder_source.moc"
