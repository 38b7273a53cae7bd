/*
 * Runs whole recovery jobs through the singleton iCloudDatasbyTypesManager against an in-memory
 * account published under the name "job". The tests check the order of the three end signals,
 * progress and stage reporting, the held record counts, and stop, pause, restart and teardown.
 * Each test gets a manager from startManager or signedInManager. It hooks the StageProgress
 * recorder and the account's onStep callback to act at a chosen point of a stage, calls
 * startParseriCloud and waits for dataLoadFinished. cleanup releases the singleton and clears
 * every hook and recorded list, so each test starts with a new manager while the account lives for
 * the whole run.
 */
#include "CloudData.h"
#include "ICloudTypeDataLoadThread.h"
#include "JobAccount.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemorySource.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"

#include <QMutex>
#include <QtTest>

#include <atomic>

using namespace cloud;

namespace
{
/** A count's fields in a fixed order, for comparing: contacts, events, reminders, notes,
 *  note attachments, photo files, album entries. */
QList<long long> fieldsOf(const RecordCount &count)
{
    // The seven fields in a fixed order, so a whole count can be checked with one QCOMPARE; a
    // field the count did not cover holds -1.
    return {count.nContacts,        count.nEvents,     count.nReminders,   count.nNotes,
            count.nNoteAttachments, count.nPhotoFiles, count.nAlbumEntries};
}

// What heldCounts and countHeld return when nothing was counted: every field -1.
const QList<long long> kUnknown{-1, -1, -1, -1, -1, -1, -1};
} // namespace

// Whole jobs through the manager: the order of signals, stops in every stage, pause, a
// second job and tearing the manager down while a job runs.
class JobChainTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with MemorySource, so tests can change its contacts or set onStep and the manager's
    // source sees the change.
    std::shared_ptr<MemoryAccount> m_pAccount;
    // The store the manager writes recovered items into; it is owned here and handed over as a raw
    // pointer, so it must outlive the manager.
    std::unique_ptr<MVBackup> m_pBackup;
    // Manager signal names in arrival order; each connection uses this as its context, so the
    // lambdas run on the test object's thread.
    QStringList m_listSignals;
    // The argument of each filesDownloadfinished, in order.
    QList<int> m_listDownloadArgs;
    // isLoading() as read at each dataLoadFinished; the tests expect false, so the job counts as
    // ended before that signal arrives.
    QList<bool> m_listLoadingAtEnd;
    // Atomic because recorder and onStep callbacks set it, and those may run on stage threads
    // while QTRY_VERIFY reads it on the test thread.
    std::atomic<bool> m_bHeld{false};

    static const QSet<int> &allCategories()
    {
        // The category ids the tests treat as every category, passed to setRecoverTypes.
        static const QSet<int> s_set{2, 21, 27, 29, 30};
        return s_set;
    }

    iCloudDatasbyTypesManager *startManager()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        // Points the manager at the temporary directory and at the source name published in
        // initTestCase.
        pManager->setPrarm(m_dir.path(), QStringLiteral("memory:job"));
        connect(pManager, &iCloudDatasbyTypesManager::baseInfoParserFinished, this,
                [this] { m_listSignals << "baseInfoParserFinished"; });
        connect(pManager, &iCloudDatasbyTypesManager::filesDownloadfinished, this, [this](int n) {
            m_listSignals << "filesDownloadfinished";
            m_listDownloadArgs << n;
        });
        // Captures the manager so isLoading is sampled at the moment the job's last signal is
        // handled.
        connect(pManager, &iCloudDatasbyTypesManager::dataLoadFinished, this, [this, pManager] {
            m_listSignals << "dataLoadFinished";
            m_listLoadingAtEnd << pManager->isLoading();
        });
        // A new store for each manager, since cleanup drops the previous one.
        m_pBackup = std::make_unique<MVBackup>();
        pManager->setBackup(m_pBackup.get());
        return pManager;
    }

    iCloudDatasbyTypesManager *signedInManager()
    {
        iCloudDatasbyTypesManager *pManager = startManager();
        // auth returns 0 on success; qFatal ends the whole run here, because no test that needs
        // sign-in could continue.
        if (pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")) != 0)
            qFatal("sign-in to the memory account failed");
        pManager->setRecoverTypes(allCategories());
        return pManager;
    }

    // Polls up to 20 seconds for nJobs end signals, then requires exactly nJobs, so an extra end
    // signal also fails.
    bool waitForJobEnd(int nJobs = 1)
    {
        (void)QTest::qWaitFor([&] { return m_listSignals.count("dataLoadFinished") >= nJobs; },
                              20000);
        return m_listSignals.count("dataLoadFinished") == nJobs;
    }

    int itemCount() const
    {
        // Sum over six item kinds using count(1); a result of 0 means the job stored nothing.
        return m_pBackup->getContact()->count(1) + m_pBackup->getNote()->count(1) +
               m_pBackup->getReminder()->count(1) + m_pBackup->getCalendar()->count(1) +
               m_pBackup->getNoteAttachment()->count(1) + m_pBackup->getCamareRoll()->count(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString strPhoto = m_dir.filePath(QStringLiteral("original_a.png"));
        // The photo path is inside the temporary directory, so any file written for it goes away
        // with m_dir.
        m_pAccount = makeJobAccount(3, strPhoto);
        QVERIFY(m_pAccount);
        // Makes the "memory:job" source name used by the manager and by CloudData resolve to this
        // account.
        MemorySource::publish(QStringLiteral("job"), m_pAccount);
    }

    void cleanup()
    {
        // Hooks are cleared before the release, because they capture the finished test's locals by
        // reference.
        StageProgress::setRecorder({});
        m_pAccount->onStep = nullptr;
        // The manager goes first and its store after, since the manager holds a raw pointer to the
        // store.
        iCloudDatasbyTypesManager::release();
        m_pBackup.reset();
        m_listSignals.clear();
        m_listDownloadArgs.clear();
        m_listLoadingAtEnd.clear();
        m_bHeld = false;
    }

    void wholeJob_data()
    {
        QTest::addColumn<QSet<int>>("categories");
        QTest::newRow("every category") << allCategories();
        // A job with nothing to recover must still run to its end and emit all three signals.
        QTest::newRow("empty category set") << QSet<int>();
    }

    void wholeJob()
    {
        QFETCH(QSet<int>, categories);
        iCloudDatasbyTypesManager *pManager = signedInManager();
        pManager->setRecoverTypes(categories);
        QList<int> listUpdateReports;
        QMutex mutex;
        QSet<QString> setDetails; // what the stages said they were counting
        // The recorder may be called from stage threads, hence the mutex; progressDetail is
        // sampled at every report to collect what each stage showed.
        StageProgress::setRecorder([&](StageProgress::Kind eKind, int nPercent) {
            const QMutexLocker locker(&mutex);
            if (eKind == StageProgress::Update)
                listUpdateReports << nPercent;
            setDetails.insert(pManager->progressDetail());
        });
        pManager->startParseriCloud();
        QVERIFY(pManager->isLoading());
        QVERIFY(waitForJobEnd());
        QCOMPARE(m_listSignals, (QStringList{"baseInfoParserFinished", "filesDownloadfinished",
                                             "dataLoadFinished"}));
        // A clean job passes 0 to filesDownloadfinished.
        QCOMPARE(m_listDownloadArgs, QList<int>{0});
        QCOMPARE(m_listLoadingAtEnd, QList<bool>{false});
        // Both the manager's overall progress and the update stage's last report end at 100.
        QCOMPARE(pManager->progress(), 100);
        QCOMPARE(listUpdateReports.last(), 100);
        QVERIFY(!pManager->isCancled());
        QVERIFY(!pManager->haveNetworkError());
        QVERIFY(!pManager->haveReturlError());
        // Every stage thread object is gone once the job has ended.
        QTRY_VERIFY(pManager->findChildren<QThread *>().isEmpty());
        if (categories.isEmpty()) {
            QCOMPARE(itemCount(), 0);
        } else {
            // These numbers are what the job account holds, as the held counts elsewhere confirm:
            // three contacts and one each of the rest.
            QCOMPARE(m_pBackup->getContact()->count(1), 3);
            QCOMPARE(m_pBackup->getNote()->count(1), 1);
            QCOMPARE(m_pBackup->getReminder()->count(1), 1);
            QCOMPARE(m_pBackup->getCalendar()->count(1), 1);
            QCOMPARE(m_pBackup->getCamareRoll()->count(1), 1);
            for (const char *pszDetail : {"Contacts 3 / 3", "Notes 1 / 1", "Reminders 1 / 1",
                                          "Events 1 / 1", "Photos 1 / 1"})
                QVERIFY2(setDetails.contains(QLatin1String(pszDetail)), pszDetail);
        }
    }

    void stopAtEveryStage_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::addColumn<QList<int>>("reportsAfterStop");
        // A stop during the fetch ends the job before baseInfoParserFinished, so only
        // dataLoadFinished comes.
        QTest::newRow("fetch") << Stage::Fetch << QStringList{"dataLoadFinished"} << QList<int>{};
        // The contacts converter sees the stop at its last report (30); the frame's own
        // report of 30 then answers false as well and ends the stage.
        QTest::newRow("convert") << Stage::Convert
                                 << QStringList{"baseInfoParserFinished", "dataLoadFinished"}
                                 << QList<int>{30};
        // Stopped in the download or update stage, the job still emits all three signals.
        QTest::newRow("download") << Stage::Download
                                  << QStringList{"baseInfoParserFinished", "filesDownloadfinished",
                                                 "dataLoadFinished"}
                                  << QList<int>{};
        QTest::newRow("update") << Stage::Update
                                << QStringList{"baseInfoParserFinished", "filesDownloadfinished",
                                               "dataLoadFinished"}
                                << QList<int>{};
    }

    void stopAtEveryStage()
    {
        QFETCH(Stage, stage);
        QFETCH(QStringList, expectedSignals);
        QFETCH(QList<int>, reportsAfterStop);
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // Stops at the first step (nDone 1) of the fetch or download phase; the convert and update
        // rows stop from the recorder instead.
        m_pAccount->onStep = [&](MemoryAccount::Phase ePhase, qint64 nDone) {
            if (nDone == 1 &&
                ((stage == Stage::Fetch && ePhase == MemoryAccount::Phase::Fetch) ||
                 (stage == Stage::Download && ePhase == MemoryAccount::Phase::Download)))
                iCloudDatasbyTypesManager::instance()->stop();
        };
        QList<int> listAfterStop;
        std::atomic<bool> bStopped{false};
        StageProgress::setRecorder([&](StageProgress::Kind eKind, int nPercent) {
            // Download reports are left out, so the list holds only parser and update reports made
            // after the stop.
            if (bStopped && eKind != StageProgress::Download)
                listAfterStop << nPercent;
            // Convert stops at the parser's 30% report and update at its 5% report; bStopped is
            // set after the stop, so the report that triggered it is not recorded.
            if ((stage == Stage::Convert && eKind == StageProgress::Parser && nPercent == 30) ||
                (stage == Stage::Update && eKind == StageProgress::Update && nPercent == 5)) {
                iCloudDatasbyTypesManager::instance()->stop();
                bStopped = true;
            }
        });
        pManager->startParseriCloud();
        QVERIFY(waitForJobEnd());
        QCOMPARE(m_listSignals, expectedSignals);
        QCOMPARE(m_listLoadingAtEnd, QList<bool>{false});
        QVERIFY(pManager->isCancled());
        // After the report that saw the stop, no stage work went on.
        QCOMPARE(listAfterStop, reportsAfterStop);
        // The account was counted right after the fetch, also one that was stopped.
        QCOMPARE(fieldsOf(pManager->heldCounts()), (QList<long long>{3, 1, 1, 1, 0, 1, 1}));
        // A stop during the fetch leaves the store empty.
        if (stage == Stage::Fetch)
            QCOMPARE(itemCount(), 0);
        // A conversion stopped during contacts never reached notes or events.
        if (stage == Stage::Convert) {
            QCOMPARE(m_pBackup->getNote()->count(1), 0);
            QCOMPARE(m_pBackup->getCalendar()->count(1), 0);
        }
        // Photos are stored only in the update stage, so every earlier stop leaves the camera roll
        // empty.
        if (stage != Stage::Update)
            QCOMPARE(m_pBackup->getCamareRoll()->count(1), 0);
        QTRY_VERIFY(pManager->findChildren<QThread *>().isEmpty());
    }

    void heldCountsAreTheJobsFetch_data()
    {
        QTest::addColumn<QSet<int>>("categories");
        QTest::addColumn<QList<long long>>("expected");
        // Every category gives the full count; in the account the note attachments really number
        // 0, not -1.
        QTest::newRow("every category") << allCategories() << QList<long long>{3, 1, 1, 1, 0, 1, 1};
        // Categories 2 and 21 fill only the contact and the two photo fields; the rest stay -1.
        QTest::newRow("contacts and photos")
            << QSet<int>{2, 21} << QList<long long>{3, -1, -1, -1, -1, 1, 1};
        QTest::newRow("notes by their other id, reminders")
            << QSet<int>{28, 30} << QList<long long>{-1, -1, 1, 1, 0, -1, -1};
        // No category leaves every field unknown, even after a job ran.
        QTest::newRow("no category") << QSet<int>() << kUnknown;
    }

    // What the job's fetch found of the account, for its categories only, kept after the
    // job; a count asked for later is a new one.
    void heldCountsAreTheJobsFetch()
    {
        QFETCH(QSet<int>, categories);
        QFETCH(QList<long long>, expected);
        iCloudDatasbyTypesManager *pManager = startManager();
        // Before any job, and still after the sign-in, nothing is held.
        QCOMPARE(fieldsOf(pManager->heldCounts()), kUnknown);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")), 0);
        QCOMPARE(fieldsOf(pManager->heldCounts()), kUnknown);
        pManager->setRecoverTypes(categories);
        pManager->startParseriCloud();
        QVERIFY(waitForJobEnd());
        QCOMPARE(fieldsOf(pManager->heldCounts()), expected);
        // The source's own count of the same types, through an account object of its own.
        CloudData cloud;
        cloud.setPrarm(QStringLiteral("memory:job"), nullptr, nullptr);
        QCOMPARE(cloud.auth(QStringLiteral("a@b.c"), QStringLiteral("pw"), nullptr), 0);
        QSet<int> setTypes;
        for (const int nCategory : categories)
            setTypes.insert(ICloudTypeDataLoadThread::dataTypesOf({nCategory}).values().first());
        const RecordCount sourceCount = cloud.countRecords(setTypes);
        // An empty type set counts nothing, which matches the all -1 held value.
        QCOMPARE(fieldsOf(pManager->heldCounts()),
                 setTypes.isEmpty() ? kUnknown : fieldsOf(sourceCount));

        // The account changes after the job: the job's counts stay as its fetch found them.
        m_pAccount->contacts.append(contact());
        const RecordCount held = pManager->heldCounts();
        const RecordCount now = pManager->countHeld(categories);
        m_pAccount->contacts.removeLast();
        QCOMPARE(fieldsOf(held), expected);
        // 4 is the three original contacts plus the one appended; without category 2 the contact
        // field stays unknown.
        QCOMPARE(now.nContacts, categories.contains(2) ? 4LL : -1LL);
        // Another account: the last job's counts are not its.
        pManager->setPrarm(m_dir.path(), QStringLiteral("memory:job"));
        QCOMPARE(fieldsOf(pManager->heldCounts()), kUnknown);
    }

    // Counting without a job needs the sign-in made and no job running; a refusal changes
    // nothing and counts nothing.
    void countHeldOnlySignedInAndWithoutAJob()
    {
        iCloudDatasbyTypesManager *pManager = startManager();
        // Before sign-in countHeld refuses and returns all -1.
        QCOMPARE(fieldsOf(pManager->countHeld(allCategories())), kUnknown);
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")), 0);
        QCOMPARE(fieldsOf(pManager->countHeld(allCategories())),
                 (QList<long long>{3, 1, 1, 1, 0, 1, 1}));
        // Only category 29 is counted and fills just the events field; 99 adds nothing.
        QCOMPARE(fieldsOf(pManager->countHeld({29, 99})),
                 (QList<long long>{-1, 1, -1, -1, -1, -1, -1}));
        // Held inside the conversion: the fetch is done and counted, the job still runs.
        pManager->setRecoverTypes(allCategories());
        // Pauses at the parser's first report (0%), when the fetch has already been counted.
        StageProgress::setRecorder([this](StageProgress::Kind eKind, int nPercent) {
            if (eKind == StageProgress::Parser && nPercent == 0 && !m_bHeld) {
                iCloudDatasbyTypesManager::instance()->pause(true);
                m_bHeld = true;
            }
        });
        pManager->startParseriCloud();
        QTRY_VERIFY(m_bHeld);
        QVERIFY(pManager->isLoading());
        // While a job runs, countHeld refuses; the job's own held counts are still readable.
        QCOMPARE(fieldsOf(pManager->countHeld(allCategories())), kUnknown);
        QCOMPARE(fieldsOf(pManager->heldCounts()), (QList<long long>{3, 1, 1, 1, 0, 1, 1}));
        pManager->pause(false);
        QVERIFY(waitForJobEnd());
        // After the job ends counting works again, limited to the categories asked for.
        QCOMPARE(fieldsOf(pManager->countHeld({2})), (QList<long long>{3, -1, -1, -1, -1, -1, -1}));
        pManager->logOut();
        // After logOut the account counts as not signed in, so nothing is counted.
        QCOMPARE(fieldsOf(pManager->countHeld({2})), kUnknown);
    }

    void pauseHoldsAStage()
    {
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // Pauses once, at the parser's 30% report, in the middle of the conversion.
        StageProgress::setRecorder([this](StageProgress::Kind eKind, int nPercent) {
            if (eKind == StageProgress::Parser && nPercent == 30 && !m_bHeld) {
                iCloudDatasbyTypesManager::instance()->pause(true);
                m_bHeld = true;
            }
        });
        pManager->startParseriCloud();
        QTRY_VERIFY(m_bHeld);
        const int nHeldAt = pManager->progress();
        // No stage may end while paused: wait for a signal that must not come.
        QVERIFY(!QTest::qWaitFor([this] { return !m_listSignals.isEmpty(); }, 400));
        QCOMPARE(pManager->progress(), nHeldAt);
        QVERIFY(pManager->isLoading());
        pManager->pause(false);
        QVERIFY(waitForJobEnd());
        // Once resumed, the job emits its three signals in full.
        QCOMPARE(m_listSignals.size(), 3);
        QCOMPARE(pManager->progress(), 100);
    }

    // The manager tells which stage runs; the percent cannot: the fetch's last step is at 80
    // percent, the conversion's first report too.
    void jobStageFollowsTheJob()
    {
        using Manager = iCloudDatasbyTypesManager;
        Manager *pManager = signedInManager();
        QCOMPARE(pManager->jobStage(), Manager::NoJob);
        QMutex mutex;
        QMap<QString, QSet<int>> mapSeen; // the stages seen from each stage's own thread
        QList<int> listFetchPercents;
        // onStep runs inside the source's fetch and download work, so the stage is read from
        // there.
        m_pAccount->onStep = [&](MemoryAccount::Phase ePhase, qint64) {
            Manager *pRunning = Manager::instance();
            const QMutexLocker locker(&mutex);
            const bool bFetch = ePhase == MemoryAccount::Phase::Fetch;
            // A set per phase, so any read of a wrong stage would show up as an extra element.
            mapSeen[bFetch ? "fetch" : "download"].insert(pRunning->jobStage());
            if (bFetch)
                listFetchPercents << pRunning->progress();
        };
        StageProgress::setRecorder([&](StageProgress::Kind eKind, int) {
            Manager *pRunning = Manager::instance();
            const QMutexLocker locker(&mutex);
            if (eKind == StageProgress::Parser) {
                mapSeen["conversion"].insert(pRunning->jobStage());
                // Held at its first report, the conversion is seen from the host's thread.
                if (!m_bHeld) {
                    m_bHeld = true;
                    // The pause is asked for from the stage thread; the test thread then reads
                    // jobStage while the conversion is held.
                    pRunning->pause(true);
                }
            } else if (eKind == StageProgress::Update) {
                mapSeen["update"].insert(pRunning->jobStage());
            }
        });
        pManager->startParseriCloud();
        QTRY_VERIFY(m_bHeld);
        QCOMPARE(pManager->jobStage(), Manager::ConversionStage);
        // The fetch ends at 80%, so a held conversion reads at least that.
        QVERIFY(pManager->progress() >= 80);
        pManager->pause(false);
        QVERIFY(waitForJobEnd());
        QCOMPARE(pManager->jobStage(), Manager::NoJob);
        const QMutexLocker locker(&mutex);
        QCOMPARE(mapSeen.value("fetch"), QSet<int>{Manager::FetchStage});
        QCOMPARE(mapSeen.value("conversion"), QSet<int>{Manager::ConversionStage});
        QCOMPARE(mapSeen.value("download"), QSet<int>{Manager::DownloadStage});
        QCOMPARE(mapSeen.value("update"), QSet<int>{Manager::UpdateStage});
        // Still fetching at a percent the old guess took for the conversion.
        QCOMPARE(listFetchPercents.last(), 80);
    }

    void secondJobAfterAFinishedOne()
    {
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // The first job is stopped at the update's 50% report, which leaves the error and cancel
        // flags set for the checks below.
        StageProgress::setRecorder([](StageProgress::Kind eKind, int nPercent) {
            if (eKind == StageProgress::Update && nPercent == 50)
                iCloudDatasbyTypesManager::instance()->stop();
        });
        pManager->startParseriCloud();
        QVERIFY(waitForJobEnd());
        pManager->handleDownloadState(0);
        // The old recorder is cleared before the new one captures this test's locals.
        StageProgress::setRecorder({});
        QList<int> listFirstReports;
        // Records only the first report of the second job: its percent and the manager's progress
        // read at the same moment.
        StageProgress::setRecorder([&](StageProgress::Kind, int nPercent) {
            if (listFirstReports.isEmpty())
                listFirstReports << nPercent << iCloudDatasbyTypesManager::instance()->progress();
        });
        pManager->startParseriCloud();
        QVERIFY(waitForJobEnd(2));
        // The new job started from 0: its first report (the fetch's 0%) found the overall
        // progress reset. Read on the stage thread, since the job may report at once.
        QCOMPARE(listFirstReports, (QList<int>{0, 0}));
        // Three signals for each of the two jobs.
        QCOMPARE(m_listSignals.size(), 6);
        QCOMPARE(pManager->progress(), 100);
        // The error flag survives a new job; only a sign-in clears it.
        QVERIFY(pManager->haveNetworkError());
        QVERIFY(pManager->isCancled());
        // A new sign-in resets both the network error and the cancel flag.
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")), 0);
        QVERIFY(!pManager->haveNetworkError());
        QVERIFY(!pManager->isCancled());
    }

    void startWhileRunningIsIgnored()
    {
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // Pauses at the parser's first report, once only.
        StageProgress::setRecorder([this](StageProgress::Kind eKind, int nPercent) {
            if (eKind == StageProgress::Parser && nPercent == 0 && !m_bHeld) {
                iCloudDatasbyTypesManager::instance()->pause(true);
                m_bHeld = true;
            }
        });
        pManager->startParseriCloud();
        QTRY_VERIFY(m_bHeld);
        // Called while the first job is paused inside the conversion.
        pManager->startParseriCloud();
        // The second call neither released the pause nor started a second chain.
        QVERIFY(!QTest::qWaitFor([this] { return !m_listSignals.isEmpty(); }, 300));
        pManager->pause(false);
        QVERIFY(waitForJobEnd());
        // After the first job ends, no second end signal arrives, so no second chain was started.
        QVERIFY(
            !QTest::qWaitFor([this] { return m_listSignals.count("dataLoadFinished") > 1; }, 300));
        QCOMPARE(m_listSignals.count("dataLoadFinished"), 1);
    }

    void stopWithoutJobIsNoCancel()
    {
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // A stop with no job running does not mark the manager as cancelled.
        pManager->stop();
        QVERIFY(!pManager->isCancled());
        pManager->startParseriCloud(); // clears the earlier stop
        QVERIFY(waitForJobEnd());
        // The job after that stop runs through all three signals.
        QCOMPARE(m_listSignals.size(), 3);
        QVERIFY(!pManager->isCancled());
    }

    void libraryErrorsAreRecorded()
    {
        // Not signed in: the library refuses the fetch and says so through the callback;
        // the job still runs to its end.
        iCloudDatasbyTypesManager *pManager = startManager();
        // A single category is enough for the fetch to be attempted and refused.
        pManager->setRecoverTypes({2});
        pManager->startParseriCloud();
        QVERIFY(waitForJobEnd());
        QVERIFY(pManager->haveReturlError());
        QVERIFY(!pManager->haveNetworkError());
        // A refused fetch stores nothing.
        QCOMPARE(itemCount(), 0);
    }

    void destroyWhileRunning_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::newRow("fetch") << Stage::Fetch;
        QTest::newRow("convert") << Stage::Convert;
        QTest::newRow("download") << Stage::Download;
        QTest::newRow("update") << Stage::Update;
    }

    void destroyWhileRunning()
    {
        QFETCH(Stage, stage);
        iCloudDatasbyTypesManager *pManager = signedInManager();
        // Hold the job paused inside the chosen stage, then tear everything down.
        StageProgress::setRecorder([&](StageProgress::Kind eKind, int) {
            // Convert and update are caught through the recorder, because those stages report
            // through StageProgress.
            const bool bHere = (stage == Stage::Convert && eKind == StageProgress::Parser) ||
                               (stage == Stage::Update && eKind == StageProgress::Update);
            if (bHere && !m_bHeld) {
                iCloudDatasbyTypesManager::instance()->pause(true);
                m_bHeld = true;
            }
        });
        // Fetch and download are caught through onStep, inside the source's own work.
        m_pAccount->onStep = [&](MemoryAccount::Phase ePhase, qint64) {
            const bool bHere =
                (stage == Stage::Fetch && ePhase == MemoryAccount::Phase::Fetch) ||
                (stage == Stage::Download && ePhase == MemoryAccount::Phase::Download);
            if (bHere && !m_bHeld) {
                iCloudDatasbyTypesManager::instance()->pause(true);
                m_bHeld = true;
            }
        };
        // QPointer goes null when the manager object is deleted, which shows that release
        // destroyed it.
        QPointer<iCloudDatasbyTypesManager> guard(pManager);
        pManager->startParseriCloud();
        QTRY_VERIFY(m_bHeld);
        const QStringList listBefore = m_listSignals;
        // The manager is released before its store, as in cleanup.
        iCloudDatasbyTypesManager::release();
        m_pBackup.reset();
        QVERIFY(guard.isNull());
        // Queued stage-end notifications died with the manager.
        QCoreApplication::processEvents();
        QCOMPARE(m_listSignals, listBefore);
        QVERIFY(!m_listSignals.contains("dataLoadFinished"));
    }
};

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(JobChainTest)
#include "tst_job_chain.moc"
