/*
 * Tests iCloudDatasbyTypesManager, a process-wide singleton that cleanup releases after every
 * test, so each test starts on a fresh instance with progress 0. The rows work out, by hand, how
 * the manager folds the fetch or download percentage and the conversion and update percentages
 * into one truncated integer. They also pin down the pause and stop handshake with reporting
 * threads and the error flags set by handleDownloadState. They then check that iCloudDataProgress
 * turns byte counts into percentages and passes them to the singleton, creating it if needed.
 */
#include "JobAccount.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemorySource.h"
#include "iCloudDataProgress.h"
#include "iCloudDatasbyTypesManager.h"

#include <QtTest>

using namespace cloud;

// The manager's own state: defaults, the singleton, the progress formula, pause and stop,
// and the progress sink that reports the cloud library's amounts to it.
class ManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { iCloudDatasbyTypesManager::release(); }

    void freshManagerDefaults()
    {
        // instance() creates the manager on first use; the defaults checked below are those of
        // that fresh object.
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        QCOMPARE(pManager->progress(), 0);
        QVERIFY(pManager->recoverTypes().isEmpty());
        QVERIFY(!pManager->isLoading());
        QVERIFY(!pManager->isCancled());
        QVERIFY(!pManager->authed());
        QVERIFY(!pManager->haveNetworkError());
        QVERIFY(!pManager->haveReturlError());
        QCOMPARE(pManager->appleID(), QString(""));
        // appleID() returns an empty string that is not null, so QString() would not compare the
        // same for callers that test isNull().
        QVERIFY(!pManager->appleID().isNull());
    }

    void singletonLifecycle()
    {
        iCloudDatasbyTypesManager *pFirst = iCloudDatasbyTypesManager::instance();
        // Repeated calls return the same object until release().
        QCOMPARE(iCloudDatasbyTypesManager::instance(), pFirst);
        pFirst->setRecoverTypes({2, 27});
        QPointer<iCloudDatasbyTypesManager> guard(pFirst);
        iCloudDatasbyTypesManager::release();
        QVERIFY(guard.isNull());
        // A second release() with no instance left must not crash or create one.
        iCloudDatasbyTypesManager::release(); // nothing left: does nothing
        iCloudDatasbyTypesManager *pSecond = iCloudDatasbyTypesManager::instance();
        // The new instance does not inherit the recover types set on the freed one.
        QVERIFY(pSecond->recoverTypes().isEmpty());
    }

    void metaObjectMethodTable()
    {
        // Hosts that connect by signature rely on this table and its order.
        const QMetaObject &meta = iCloudDatasbyTypesManager::staticMetaObject;
        QCOMPARE(meta.className(), "iCloudDatasbyTypesManager");
        QStringList listMethods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            listMethods << QString::fromLatin1(meta.method(i).methodSignature());
        const QStringList listExpected{
            "baseInfoParserFinished()", "filesDownloadfinished(int)",     "dataLoadFinished()",
            "onDataLoadFinished()",     "onDownloadFinished()",           "onLoadFinished()",
            "onDataParserFinished()",   "startLoadCloudTypesDatas(bool)", "onUpdateFinished()"};
        QCOMPARE(listMethods, listExpected);
        // The first three entries are signals and the fourth is a private slot; moving a
        // declaration changes these indices.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(meta.method(meta.methodOffset() + i).methodType(), QMetaMethod::Signal);
        QCOMPARE(meta.method(meta.methodOffset() + 3).access(), QMetaMethod::Private);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        QCOMPARE(pManager->qt_metacast("iCloudDatasbyTypesManager"), static_cast<void *>(pManager));
    }

    void recoverTypesAreCopied()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        QSet<int> setTypes{2, 21};
        pManager->setRecoverTypes(setTypes);
        setTypes.insert(29);
        // Changing the caller's set after the call leaves the stored set as it was.
        QCOMPARE(pManager->recoverTypes(), (QSet<int>{2, 21}));
    }

    void progressFormula_data()
    {
        QTest::addColumn<int>("loadPercent");
        QTest::addColumn<QString>("setter");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("expected");
        // 4*100/5 = 80 from the finished fetch plus 30/10 = 3 from the conversion gives 83.
        QTest::newRow("conversion 30 after a full fetch") << 100 << "parser" << 30 << 83;
        QTest::newRow("conversion 0 after a full fetch") << 100 << "parser" << 0 << 80;
        QTest::newRow("conversion 100 after a full fetch") << 100 << "parser" << 100 << 90;
        // 80 from the fetch, 10 for the conversion counted as done, and 50/10 = 5 from the update
        // give 95.
        QTest::newRow("update 50 after a full download") << 100 << "update" << 50 << 95;
        QTest::newRow("update 100 after a full download") << 100 << "update" << 100 << 100;
        // Each term truncates on its own: 4*33/5 = 26 and 19/10 = 1 give 27, not the 28 that the
        // unrounded 26.4 + 1.9 would round to.
        QTest::newRow("conversion truncates") << 33 << "parser" << 19 << 27;
        // Nothing caps the inputs: 80 + 10 + 150/10 = 105 goes past 100.
        QTest::newRow("unclamped update") << 100 << "update" << 150 << 105;
    }

    void progressFormula()
    {
        QFETCH(int, loadPercent);
        QFETCH(QString, setter);
        QFETCH(int, percent);
        QFETCH(int, expected);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        // The setters return whether the job may go on; with no stop requested every one of them
        // answers true.
        QVERIFY(pManager->setDownloadProgress(loadPercent));
        const bool bGoOn = setter == QLatin1String("parser") ? pManager->setParserProgress(percent)
                                                             : pManager->setUpdateProgress(percent);
        QVERIFY(bGoOn);
        QCOMPARE(pManager->progress(), expected);
    }

    void downloadCountsStageAtAFifth_data()
    {
        QTest::addColumn<int>("stagePercent");
        QTest::addColumn<int>("downloadPercent");
        QTest::addColumn<int>("expected");
        // Here the stage percentage counts a fifth: 100/5 = 20 plus 4*0/5 = 0 gives 20, and with
        // the download at 100 the total is 20 + 80 = 100.
        QTest::newRow("download restarts after conversion") << 100 << 0 << 20;
        QTest::newRow("download done after conversion") << 100 << 100 << 100;
        QTest::newRow("fetch before any stage") << 0 << 99 << 79;
        // Negative input is not clamped: 4*(-10)/5 = -8.
        QTest::newRow("negative amount") << 0 << -10 << -8;
    }

    void downloadCountsStageAtAFifth()
    {
        QFETCH(int, stagePercent);
        QFETCH(int, downloadPercent);
        QFETCH(int, expected);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setParserProgress(stagePercent);
        pManager->setDownloadProgress(downloadPercent);
        QCOMPARE(pManager->progress(), expected);
    }

    void stopMakesEverySetterAnswerFalse()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        QVERIFY(pManager->setParserProgress(10));
        pManager->stop();
        QVERIFY(!pManager->setDownloadProgress(50));
        QVERIFY(!pManager->setParserProgress(20));
        QVERIFY(!pManager->setUpdateProgress(30));
        // The value is still recorded.
        QCOMPARE(pManager->progress(), (4 * 50) / 5 + 30 / 10 + 10);
        // A stop while no job runs does not count as a cancellation.
        QVERIFY(!pManager->isCancled());
    }

    void pauseHoldsTheReportingThread()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->pause(true);
        std::atomic<bool> bReturned{false};
        // The reporting call runs on its own thread because a paused setter blocks its caller
        // until the pause is lifted.
        QThread *pThread = QThread::create([&] {
            pManager->setParserProgress(40);
            bReturned = true;
        });
        pThread->start();
        // The paused thread must not get past its report while the pause lasts.
        QVERIFY(!pThread->wait(400));
        QVERIFY(!bReturned);
        pManager->pause(false);
        QVERIFY(pThread->wait(5000));
        QVERIFY(bReturned);
        // Only the conversion term is set: 40/10 = 4.
        QCOMPARE(pManager->progress(), 4);
        delete pThread;
    }

    void stopDoesNotReleaseAPause()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->pause(true);
        std::atomic<int> nAnswer{-1};
        // nAnswer starts at -1, so reading 0 later proves the call returned false rather than
        // never returning.
        QThread *pThread = QThread::create([&] { nAnswer = pManager->setUpdateProgress(60); });
        pThread->start();
        pManager->stop();
        // stop() was called but the thread is still held, so stop does not lift a pause.
        QVERIFY(!pThread->wait(400));
        pManager->pause(false);
        QVERIFY(pThread->wait(5000));
        // Once let go, the held setter sees the stop and answers false.
        QCOMPARE(nAnswer.load(), 0);
        delete pThread;
    }

    void handleStateRecordsErrors_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("networkError");
        QTest::addColumn<bool>("returnError");
        QTest::newRow("network error") << 0 << true << false;
        QTest::newRow("bad return code") << 1 << false << true;
        QTest::newRow("other code") << 2 << false << false;
        QTest::newRow("negative code") << -1 << false << false;
    }

    void handleStateRecordsErrors()
    {
        QFETCH(int, state);
        QFETCH(bool, networkError);
        QFETCH(bool, returnError);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        // handleDownloadState returns true for every code in these rows, whether or not it sets an
        // error flag.
        QVERIFY(pManager->handleDownloadState(state));
        QCOMPARE(pManager->haveNetworkError(), networkError);
        QCOMPARE(pManager->haveReturlError(), returnError);
    }

    void logOutSignsOut()
    {
        auto pAccount = std::make_shared<MemoryAccount>();
        pAccount->contacts.append(contact());
        MemorySource::publish(QStringLiteral("logout"), pAccount);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(QString(), QStringLiteral("memory:logout"));
        // Uses the in-memory account published just above, which holds one contact.
        QCOMPARE(pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")), 0);
        QVERIFY(pManager->authed());
        QCOMPARE(pManager->appleID(), QStringLiteral("a@b.c"));
        pManager->logOut();
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->appleID(), QString(""));
        // The account itself is signed out: a job gets nothing from it.
        MVBackup backup;
        // A job for category 2 still runs to the end, but it ends with the return-code error flag
        // set and fills no contacts.
        QVERIFY(runJob(pManager, &backup, {2}));
        QVERIFY(pManager->haveReturlError());
        QCOMPARE(backup.getContact()->count(1), 0);
    }

    void deleteClearsTheSingleton()
    {
        iCloudDatasbyTypesManager *pFirst = iCloudDatasbyTypesManager::instance();
        pFirst->setRecoverTypes({2});
        // Deleting the singleton directly clears the stored pointer as release() does, so
        // instance() builds a new manager.
        delete pFirst;
        // A new manager, not the freed one (ASan reports a use of the freed one).
        iCloudDatasbyTypesManager *pSecond = iCloudDatasbyTypesManager::instance();
        QVERIFY(pSecond->recoverTypes().isEmpty());
        // A manager that is not the singleton leaves the singleton alone.
        delete new iCloudDatasbyTypesManager;
        QCOMPARE(iCloudDatasbyTypesManager::instance(), pSecond);
    }

    void sinkPercentages_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QList<qint64>>("steps"); // >= 0: setCurrent, < 0: addCurrent(-x)
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<qint64>("finalCurrent");
        QTest::newRow("a quarter")
            << qint64(200) << QList<qint64>{50} << QList<int>{25} << qint64(50);
        // The percentage is current*100/total, truncated: 2*100/3 = 66.
        QTest::newRow("truncated") << qint64(3) << QList<qint64>{2} << QList<int>{66} << qint64(2);
        QTest::newRow("set then add")
            << qint64(100) << QList<qint64>{40, -20} << QList<int>{40, 60} << qint64(60);
        QTest::newRow("beyond the total")
            << qint64(100) << QList<qint64>{150} << QList<int>{150} << qint64(150);
        // With a total of 0 the percentage is 0 rather than a division by zero; current still
        // accumulates 5 + 5 = 10.
        QTest::newRow("no total reports 0")
            << qint64(0) << QList<qint64>{5, -5} << QList<int>{0, 0} << qint64(10);
        // The sums do not fit in 32 bits: 6e9*100/8e9 = 75 needs 64-bit arithmetic.
        QTest::newRow("large byte counts") << qint64(8'000'000'000) << QList<qint64>{6'000'000'000}
                                           << QList<int>{75} << qint64(6'000'000'000);
    }

    void sinkPercentages()
    {
        QFETCH(qint64, total);
        QFETCH(QList<qint64>, steps);
        QFETCH(QList<int>, reports);
        QFETCH(qint64, finalCurrent);
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        iCloudDataProgress sink;
        sink.setTotal(total);
        QCOMPARE(sink.total(), total);
        for (int i = 0; i < steps.size(); ++i) {
            const bool bGoOn =
                steps.at(i) >= 0 ? sink.setCurrent(steps.at(i)) : sink.addCurrent(-steps.at(i));
            QVERIFY(bGoOn);
            // The manager saw exactly the sink's percentage (no stage progress yet).
            QCOMPARE(pManager->progress(), (4 * reports.at(i)) / 5);
        }
        QCOMPARE(sink.current(), finalCurrent);
    }

    void sinkPassesTheStopOn()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        iCloudDataProgress sink;
        sink.setTotal(10);
        QVERIFY(sink.setCurrent(1));
        pManager->stop();
        QVERIFY(!sink.setCurrent(5));
        QVERIFY(!sink.addCurrent(2));
        // After the stop both setters answer false but still move current: 5 then 5 + 2 = 7.
        QCOMPARE(sink.current(), qint64(7));
        // progressQuery answers true even after the stop, and progressEvent(3) leaves current
        // unchanged.
        QVERIFY(sink.progressQuery(1));
        sink.progressEvent(3);
        QCOMPARE(sink.current(), qint64(7));
    }

    void sinkCreatesTheSingletonWhenMissing()
    {
        iCloudDatasbyTypesManager::release();
        iCloudDataProgress sink;
        sink.setTotal(4);
        QVERIFY(sink.setCurrent(1));
        // No manager exists when the sink reports, so it creates one: 1 of 4 is 25 %, and 4*25/5 =
        // 20.
        QCOMPARE(iCloudDatasbyTypesManager::instance()->progress(), 20);
    }
};

QTEST_GUILESS_MAIN(ManagerTest)
#include "tst_manager.moc"
