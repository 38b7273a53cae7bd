// The DAV account source against a real server: Radicale over TLS, started by the test.
#include "CalendarService.h"
#include "CloudData.h"
#include "ContactService.h"
#include "DataProgress.h"
#include "DavFixtures.h"
#include "DavLocalCopy.h"
#include "DavSignIn.h"
#include "DavSource.h"
#include "NoteService.h"
#include "PhotoService.h"
#include "RadicaleServer.h"
#include "ReminderService.h"
#include "RequireAll.h"
#include "SourceContext.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace cloud;

namespace
{
const QString &kFixtures = DavFixtures::kAccount;

/** A progress sink that asks to stop once @p nLimit units are done. */
class StoppingProgress : public DataProgress
{
public:
    explicit StoppingProgress(qint64 nLimit) : m_nLimit(nLimit) {}
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        return m_nCurrent < m_nLimit;
    }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    qint64 m_nLimit;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

/** Counts the state callback's calls by state. */
bool countState(int nState, void *pContext)
{
    (*static_cast<QMap<int, int> *>(pContext))[nState]++;
    return true;
}

const QSet<int> kAllTypes{CloudData::Contacts, CloudData::Calendar, CloudData::Reminders,
                          CloudData::Photos, CloudData::Notes};
} // namespace

class DavSourceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RadicaleServer m_server;
    QString m_strSkip;
    QMap<int, int> m_mapStates;

    /** A signed-in account object for the server, keeping its copies in @p strCookies. */
    std::unique_ptr<CloudData> signedIn(const QString &strCookies,
                                        std::unique_ptr<DavSource> pSource = nullptr)
    {
        auto pCloud = std::make_unique<CloudData>();
        pCloud->setCoolkiePath(strCookies);
        pCloud->setCaFile(m_server.caFile());
        pCloud->setPrarm(m_server.url().toString(), countState, &m_mapStates);
        if (pSource)
            pCloud->setSource(std::move(pSource));
        if (pCloud->auth(m_server.user(), m_server.password(), nullptr) != 0)
            return nullptr;
        return pCloud;
    }

    static int reminderCount(const CloudData &cloud)
    {
        int nReminders = 0;
        for (const ReminderList *pList : cloud.getReminder()->reminders())
            nReminders += pList->items.size();
        return nReminders;
    }

    static const contact *findContact(const CloudData &cloud, const QString &strLast)
    {
        for (const contact *pContact : cloud.getContacts()->getContacts()) {
            if (pContact->lastName == strLast)
                return pContact;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString strWhy;
        if (!m_server.start(m_dir.filePath(QStringLiteral("radicale")), &strWhy)) {
            m_strSkip = strWhy;
            return;
        }
        QVERIFY2(m_server.loadAccount(kFixtures, &strWhy), qPrintable(strWhy));
    }

    void init()
    {
        if (!m_strSkip.isEmpty())
            REQUIRE_OR_SKIP(qPrintable(m_strSkip));
        m_mapStates.clear();
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("right password") << ""
                                        << ""
                                        << "server" << 0 << 0;
        QTest::newRow("wrong password")
            << ""
            << "wrong"
            << "server" << int(SignIn::Refused) << int(SignIn::PasswordIncorrect);
        QTest::newRow("unknown user")
            << "nobody"
            << ""
            << "server" << int(SignIn::Refused) << int(SignIn::PasswordIncorrect);
        QTest::newRow("user the server refuses") << RadicaleServer::refusedUser() << ""
                                                 << "server" << 403 << int(SignIn::AccessRefused);
        QTest::newRow("certificate not trusted") << ""
                                                 << ""
                                                 << "" << int(DavSignIn::TlsFailed) << 0;
        QTest::newRow("another authority's certificate")
            << ""
            << ""
            << "other" << int(DavSignIn::TlsFailed) << 0;
        QTest::newRow("certificate file without a certificate")
            << ""
            << ""
            << "junk" << int(DavSignIn::BadCaFile) << 0;
    }

    void signIn()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, caFile);
        QFETCH(int, result);
        QFETCH(int, code);
        QString strCaFile;
        if (caFile == QLatin1String("server")) {
            strCaFile = m_server.caFile();
        } else if (caFile == QLatin1String("junk")) {
            strCaFile = m_dir.filePath(QStringLiteral("junk.pem"));
            QFile junk(strCaFile);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a certificate\n");
        } else if (caFile == QLatin1String("other")) {
            // A self-signed certificate of its own: a CA that did not sign the server's.
            strCaFile = m_dir.filePath(QStringLiteral("other.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                           m_dir.filePath("other.key"), "-out", strCaFile, "-days", "1", "-subj",
                           "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
            QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        }
        CloudData cloud;
        cloud.setCaFile(strCaFile);
        cloud.setPrarm(m_server.url().toString(), nullptr, nullptr);
        const QString strPassword = password.isEmpty() ? m_server.password() : password;
        QCOMPARE(cloud.auth(user.isEmpty() ? m_server.user() : user, strPassword, nullptr), result);
        QCOMPARE(cloud.isSignedIn(), result == 0);
        QCOMPARE(cloud.authFailedCode(), code);
        QCOMPARE(cloud.authFailedInfo().isEmpty(), result == 0);
        QVERIFY(!cloud.authFailedInfo().contains(strPassword));
        QVERIFY(!m_server.log().contains(strPassword.toUtf8()));
        if (result == int(DavSignIn::TlsFailed))
            QVERIFY2(cloud.authFailedInfo().contains(QLatin1String("TLS")),
                     qPrintable(cloud.authFailedInfo()));
    }

    void everyRecordIsFetched()
    {
        const auto pCloud = signedIn(m_dir.filePath(QStringLiteral("every-cookies")));
        QVERIFY(pCloud);
        pCloud->loadDatas(kAllTypes);
        QCOMPARE(pCloud->getContacts()->getContacts().size(), DavFixtures::count("addressbooks"));
        QCOMPARE(pCloud->getCalendar()->getEvents().size(), DavFixtures::count("calendars"));
        QCOMPARE(reminderCount(*pCloud), DavFixtures::count("reminders"));
        // Photos and notes are not served: no failure, and their lists are there, empty.
        QCOMPARE(m_mapStates.value(SourceContext::BadData), 0);
        QCOMPARE(m_mapStates.value(SourceContext::IoError), 0);
        QVERIFY(pCloud->getPhotos() && pCloud->getPhotos()->assets().isEmpty());
        QVERIFY(pCloud->getNote() && pCloud->getNote()->notes().isEmpty());

        const contact *pAnna = findContact(*pCloud, QStringLiteral("Müller"));
        QVERIFY(pAnna);
        QCOMPARE(pAnna->firstName, QStringLiteral("Anna"));
        QCOMPARE(pAnna->organization, QStringLiteral("Universität Zürich"));
        QCOMPARE(pAnna->birthday, QDate(1984, 3, 9));
        QMap<QString, int> mapLists;
        for (const ReminderList *pList : pCloud->getReminder()->reminders())
            mapLists.insert(pList->title, pList->items.size());
        QCOMPARE(mapLists, (QMap<QString, int>{{"Errands", 2}, {"Groceries", 3}}));
        QMap<QString, QString> mapEvents;
        for (const eventData *pEvent : pCloud->getCalendar()->getEvents())
            mapEvents.insert(pEvent->title, pEvent->extra);
        QCOMPARE(mapEvents.value(QStringLiteral("Dentist")), QStringLiteral("Home"));
        QCOMPARE(mapEvents.value(QStringLiteral("Stand-up")), QStringLiteral("Work"));
    }

    // What the account holds is what its collections list, counted without a body fetched;
    // photos and notes are not served, which is not the same as none.
    void countsWhatTheCollectionsList()
    {
        const auto pCloud = signedIn(m_dir.filePath(QStringLiteral("count-cookies")));
        QVERIFY(pCloud);
        const qint64 nLog = m_server.log().size();
        const RecordCount count = pCloud->countRecords(kAllTypes);
        QCOMPARE(count.nContacts, (long long)DavFixtures::count("addressbooks"));
        QCOMPARE(count.nEvents, (long long)DavFixtures::count("calendars"));
        QCOMPARE(count.nReminders, (long long)DavFixtures::count("reminders"));
        for (const long long nCount :
             {count.nNotes, count.nNoteAttachments, count.nPhotoFiles, count.nAlbumEntries})
            QCOMPARE(nCount, RecordCount::kNotServed);
        QCOMPARE(m_server.multigetHrefs(nLog), 0);
        // A type not asked for is not counted.
        QCOMPARE(pCloud->countRecords({CloudData::Contacts}).nEvents, -1LL);
    }

    void countAfterAFetchListsNothingAgain_data()
    {
        QTest::addColumn<QSet<int>>("fetched");
        QTest::addColumn<QSet<int>>("counted");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("listed");
        QTest::newRow("after a whole fetch") << kAllTypes << kAllTypes << false << false;
        QTest::newRow("fewer types than fetched")
            << kAllTypes << QSet<int>{CloudData::Reminders} << false << false;
        // Stopped while the bodies came: the listing was through, and counts them all.
        QTest::newRow("after a stopped fetch") << kAllTypes << kAllTypes << true << false;
        QTest::newRow("types the fetch did not fetch")
            << QSet<int>{CloudData::Contacts}
            << QSet<int>{CloudData::Calendar, CloudData::Reminders} << false << true;
    }

    // Right after a fetch, what the account holds is what that fetch listed: the collections
    // are not looked for again (each listing starts at the services' well-known addresses).
    void countAfterAFetchListsNothingAgain()
    {
        QFETCH(QSet<int>, fetched);
        QFETCH(QSet<int>, counted);
        QFETCH(bool, stop);
        QFETCH(bool, listed);
        const QString strCookies =
            m_dir.filePath(QStringLiteral("count-after-") + QTest::currentDataTag());
        auto pSource = std::make_unique<DavSource>(m_server.url());
        pSource->setBatchSize(2);
        const auto pCloud = signedIn(strCookies, std::move(pSource));
        QVERIFY(pCloud);
        StoppingProgress progress(stop ? 1 : std::numeric_limits<qint64>::max());
        QCOMPARE(pCloud->auth(m_server.user(), m_server.password(), &progress), 0);
        pCloud->loadDatas(fetched);
        QCOMPARE(pCloud->fetchKeptOnStop(), stop);
        auto listings = [this](qint64 nFrom) {
            return m_server.requests("PROPFIND", "/.well-known/carddav", nFrom) +
                   m_server.requests("PROPFIND", "/.well-known/caldav", nFrom);
        };
        qint64 nLog = m_server.log().size();
        const RecordCount count = pCloud->countRecords(counted);
        QCOMPARE(listings(nLog) > 0, listed);
        RecordCount expected;
        if (counted.contains(CloudData::Contacts))
            expected.nContacts = DavFixtures::count("addressbooks");
        if (counted.contains(CloudData::Calendar))
            expected.nEvents = DavFixtures::count("calendars");
        if (counted.contains(CloudData::Reminders))
            expected.nReminders = DavFixtures::count("reminders");
        if (counted.contains(CloudData::Notes))
            expected.nNotes = expected.nNoteAttachments = RecordCount::kNotServed;
        if (counted.contains(CloudData::Photos))
            expected.nPhotoFiles = expected.nAlbumEntries = RecordCount::kNotServed;
        const auto fields = [](const RecordCount &value) {
            return QList<long long>{value.nContacts,    value.nEvents,          value.nReminders,
                                    value.nNotes,       value.nNoteAttachments, value.nPhotoFiles,
                                    value.nAlbumEntries};
        };
        QCOMPARE(fields(count), fields(expected));
        // Only right after the fetch: a later count asks the server afresh, to the same end.
        nLog = m_server.log().size();
        QCOMPARE(fields(pCloud->countRecords(counted)), fields(expected));
        QVERIFY(listings(nLog) > 0);
    }

    void onlyTheTypesAskedForAreFetched()
    {
        const auto pCloud = signedIn(m_dir.filePath(QStringLiteral("types-cookies")));
        QVERIFY(pCloud);
        const qint64 nLog = m_server.log().size();
        pCloud->loadDatas({CloudData::Reminders});
        QCOMPARE(reminderCount(*pCloud), DavFixtures::count("reminders"));
        QVERIFY(!pCloud->getContacts());
        QVERIFY(!pCloud->getCalendar());
        QCOMPARE(m_mapStates.value(SourceContext::BadData), 0);
        // Neither the address books nor the calendars without to-dos were read.
        QCOMPARE(m_server.multigetHrefs(nLog), DavFixtures::count("reminders"));
    }

    void secondFetchAsksOnlyForWhatChanged()
    {
        const QString strCookies = m_dir.filePath(QStringLiteral("incremental-cookies"));
        const QSet<int> setTypes{CloudData::Contacts, CloudData::Calendar, CloudData::Reminders};
        const int nAll = DavFixtures::count("addressbooks") + DavFixtures::count("calendars") +
                         DavFixtures::count("reminders");
        qint64 nLog = m_server.log().size();
        {
            const auto pCloud = signedIn(strCookies);
            QVERIFY(pCloud);
            pCloud->loadDatas(setTypes);
            QCOMPARE(m_server.multigetHrefs(nLog), nAll);
        }
        // Nothing changed: not one body is asked for.
        nLog = m_server.log().size();
        {
            const auto pCloud = signedIn(strCookies);
            QVERIFY(pCloud);
            pCloud->loadDatas(setTypes);
            QCOMPARE(m_server.multigetHrefs(nLog), 0);
            QCOMPARE(pCloud->getContacts()->getContacts().size(),
                     DavFixtures::count("addressbooks"));
        }
        // One card changed, one to-do added, one event removed.
        const QUrl urlBook = m_server.collectionUrl(DavService::CardDav, "book-work");
        QVERIFY(m_server.put(urlBook.resolved(QUrl("ivan-petrov.vcf")),
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:7B2C9D10-0009-41A8-B3C1-IVANPETROV"
                             "\r\nN:Petrov;Ivan;;;\r\nFN:Ivan Petrov\r\nTITLE:Team lead\r\n"
                             "END:VCARD\r\n"));
        const QUrl urlTodos = m_server.collectionUrl(DavService::CalDav, "todo-errands");
        QVERIFY(m_server.put(urlTodos.resolved(QUrl("bank.ics")),
                             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:t\r\nBEGIN:VTODO\r\n"
                             "UID:bank-visit\r\nDTSTAMP:20240110T080000Z\r\nSUMMARY:Bank\r\n"
                             "END:VTODO\r\nEND:VCALENDAR\r\n"));
        const QUrl urlEvents = m_server.collectionUrl(DavService::CalDav, "cal-work");
        QCOMPARE(m_server.send("DELETE", urlEvents.resolved(QUrl("review.ics")), {}, {}), 200);
        nLog = m_server.log().size();
        {
            const auto pCloud = signedIn(strCookies);
            QVERIFY(pCloud);
            pCloud->loadDatas(setTypes);
            QCOMPARE(m_server.multigetHrefs(nLog), 2);
            QCOMPARE(pCloud->getContacts()->getContacts().size(),
                     DavFixtures::count("addressbooks"));
            QCOMPARE(pCloud->getCalendar()->getEvents().size(),
                     DavFixtures::count("calendars") - 1);
            QCOMPARE(reminderCount(*pCloud), DavFixtures::count("reminders") + 1);
            const contact *pIvan = findContact(*pCloud, QStringLiteral("Petrov"));
            QVERIFY(pIvan);
            QCOMPARE(pIvan->jobTitle, QStringLiteral("Team lead"));
        }
        // Back as it was, for the other tests.
        QVERIFY(m_server.put(urlEvents.resolved(QUrl("review.ics")), [] {
            QFile file(kFixtures + QStringLiteral("/calendars/Work/review.ics"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }()));
        QCOMPARE(m_server.send("DELETE", urlTodos.resolved(QUrl("bank.ics")), {}, {}), 200);
    }

    void damagedCopiesAreFetchedAgain()
    {
        const QString strCookies = m_dir.filePath(QStringLiteral("damaged-cookies"));
        const QSet<int> setTypes{CloudData::Contacts};
        {
            const auto pCloud = signedIn(strCookies);
            QVERIFY(pCloud);
            pCloud->loadDatas(setTypes);
        }
        int nCopies = 0;
        QDirIterator it(strCookies, {QStringLiteral("*.davcopy")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.resize(file.size() / 2));
            ++nCopies;
        }
        QCOMPARE(nCopies, 2);
        const qint64 nLog = m_server.log().size();
        const auto pCloud = signedIn(strCookies);
        QVERIFY(pCloud);
        pCloud->loadDatas(setTypes);
        QCOMPARE(m_server.multigetHrefs(nLog), DavFixtures::count("addressbooks"));
        QCOMPARE(pCloud->getContacts()->getContacts().size(), DavFixtures::count("addressbooks"));
    }

    // The server goes away after the sign-in: the collections come from the local copy of
    // the last fetch, and the failure is reported.
    void unreachableServerIsReadFromTheLocalCopy()
    {
        RadicaleServer server;
        QString strWhy;
        QVERIFY2(server.start(m_dir.filePath(QStringLiteral("radicale-gone")), &strWhy),
                 qPrintable(strWhy));
        QVERIFY2(server.loadAccount(kFixtures, &strWhy), qPrintable(strWhy));
        const QSet<int> setTypes{CloudData::Contacts, CloudData::Calendar, CloudData::Reminders};
        CloudData cloud;
        cloud.setCoolkiePath(m_dir.filePath(QStringLiteral("gone-cookies")));
        cloud.setCaFile(server.caFile());
        cloud.setPrarm(server.url().toString(), countState, &m_mapStates);
        QCOMPARE(cloud.auth(server.user(), server.password(), nullptr), 0);
        cloud.loadDatas(setTypes);
        QCOMPARE(m_mapStates.value(SourceContext::IoError), 0);
        server.kill();
        cloud.loadDatas(setTypes);
        QCOMPARE(m_mapStates.value(SourceContext::IoError), 2); // each service once
        // Collections that come from the copies are not counted as what the account holds.
        const RecordCount count = cloud.countRecords(setTypes);
        QCOMPARE(count.nContacts, -1LL);
        QCOMPARE(count.nEvents, -1LL);
        QCOMPARE(count.nReminders, -1LL);
        QCOMPARE(cloud.getContacts()->getContacts().size(), DavFixtures::count("addressbooks"));
        QCOMPARE(cloud.getCalendar()->getEvents().size(), DavFixtures::count("calendars"));
        QCOMPARE(reminderCount(cloud), DavFixtures::count("reminders"));
        QMap<QString, QString> mapEvents;
        for (const eventData *pEvent : cloud.getCalendar()->getEvents())
            mapEvents.insert(pEvent->title, pEvent->extra);
        QCOMPARE(mapEvents.value(QStringLiteral("Dentist")), QStringLiteral("Home"));
    }

    void stopEndsTheFetchAndKeepsWhatCame()
    {
        const QString strCookies = m_dir.filePath(QStringLiteral("stop-cookies"));
        const QSet<int> setTypes{CloudData::Contacts, CloudData::Calendar, CloudData::Reminders};
        const int nAll = DavFixtures::count("addressbooks") + DavFixtures::count("calendars") +
                         DavFixtures::count("reminders");
        // Two resources a request, and a stop as soon as the first answer is counted.
        auto pSource = std::make_unique<DavSource>(m_server.url());
        pSource->setBatchSize(2);
        const qint64 nLogStart = m_server.log().size();
        int nDelivered = 0;
        {
            const auto pCloud = signedIn(strCookies, std::move(pSource));
            QVERIFY(pCloud);
            StoppingProgress progress(1);
            QCOMPARE(pCloud->auth(m_server.user(), m_server.password(), &progress), 0);
            pCloud->loadDatas(setTypes);
            // What came is delivered for the job to keep.
            QVERIFY(pCloud->fetchKeptOnStop());
            nDelivered = pCloud->getContacts()->getContacts().size() +
                         pCloud->getCalendar()->getEvents().size() + reminderCount(*pCloud);
        }
        // The server may still be answering (and logging) a request the stop cut off: it is
        // counted with the first fetch once the log stops growing.
        for (int nQuiet = 0, nChecks = 0; nQuiet < 3 && nChecks < 100; ++nChecks) {
            const qint64 nBefore = m_server.log().size();
            QTest::qWait(100);
            nQuiet = m_server.log().size() == nBefore ? nQuiet + 1 : 0;
        }
        const int nFirst = m_server.multigetHrefs(nLogStart);
        // The requests open at the stop may finish; none is sent after it.
        QVERIFY2(nFirst > 0 && nFirst <= 2 * 4, qPrintable(QString::number(nFirst)));
        QVERIFY(nFirst < nAll);
        QVERIFY2(nDelivered > 0 && nDelivered <= nFirst,
                 qPrintable(QStringLiteral("%1 of %2").arg(nDelivered).arg(nFirst)));
        // What came before the stop is kept: the next fetch asks only for the rest.
        const qint64 nLog = m_server.log().size();
        const auto pCloud = signedIn(strCookies);
        QVERIFY(pCloud);
        pCloud->loadDatas(setTypes);
        const int nSecond = m_server.multigetHrefs(nLog);
        QVERIFY2(nSecond < nAll && nSecond >= nAll - nFirst,
                 qPrintable(QStringLiteral("%1 then %2 of %3").arg(nFirst).arg(nSecond).arg(nAll)));
        QCOMPARE(pCloud->getContacts()->getContacts().size(), DavFixtures::count("addressbooks"));
        QCOMPARE(pCloud->getCalendar()->getEvents().size(), DavFixtures::count("calendars"));
        QCOMPARE(reminderCount(*pCloud), DavFixtures::count("reminders"));
    }
};

QTEST_GUILESS_MAIN(DavSourceTest)
#include "tst_dav_source.moc"
