/*
 * Runs ICloudTypeDataLoadThread against an in-memory account that a single shared CloudData
 * authenticates once, in initTestCase. runPass starts a fresh thread object for each pass, runs it
 * to the end and returns the end signals in the order they came. fetchedTypes reads back which
 * services that pass left filled in on the shared CloudData. The tests check three things: the
 * translation from category ids to data types, which signal and which sink events each kind of
 * pass produces, and that a thread without a cloud object ends without a word.
 */
#include "CloudData.h"
#include "ICloudTypeDataLoadThread.h"
#include "MemorySource.h"
#include "RecordingProgress.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"

#include <QtTest>

using namespace cloud;

// The loading thread: category translation, the two passes and their signals.
class LoadThreadTest : public QObject
{
    Q_OBJECT

    CloudData m_cloud;
    // Given to auth in initTestCase; each test clears its event list before a pass, so only the
    // events of that pass are compared.
    RecordingProgress m_sink;

    QStringList runPass(CloudData *pCloud, const QSet<int> &setCategories, bool bDownload)
    {
        ICloudTypeDataLoadThread thread(pCloud, nullptr);
        thread.setCategories(setCategories);
        thread.m_bDownload = bDownload;
        QStringList listSignals;
        // A direct connection runs the lambda on the worker thread while the signal is emitted, so
        // listSignals is filled without an event loop here; a queued connection would never
        // deliver before the function returns.
        connect(
            &thread, &ICloudTypeDataLoadThread::datasLoadFinished, this,
            [&] { listSignals << "datasLoadFinished"; }, Qt::DirectConnection);
        connect(
            &thread, &ICloudTypeDataLoadThread::downloadFinished, this,
            [&] { listSignals << "downloadFinished"; }, Qt::DirectConnection);
        thread.start();
        // wait() blocks until run() has returned, so the list captured by reference is complete
        // and the stack thread object can be destroyed on return.
        thread.wait();
        return listSignals;
    }

    // A type is in the result only when its getter returns non-null, so a type the pass never
    // fetched is simply absent from the set.
    QSet<int> fetchedTypes() const
    {
        QSet<int> setTypes;
        if (m_cloud.getContacts())
            setTypes << CloudData::Contacts;
        if (m_cloud.getPhotos())
            setTypes << CloudData::Photos;
        if (m_cloud.getCalendar())
            setTypes << CloudData::Calendar;
        if (m_cloud.getReminder())
            setTypes << CloudData::Reminders;
        if (m_cloud.getNote())
            setTypes << CloudData::Notes;
        return setTypes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        MemorySource::publish(QStringLiteral("load"), std::make_shared<MemoryAccount>());
        // The "memory:" prefix plus the name published just above points the cloud object at that
        // in-memory account.
        m_cloud.setPrarm(QStringLiteral("memory:load"), nullptr, nullptr);
        // Every later test reuses this authenticated object, so auth must answer 0 here.
        QCOMPARE(m_cloud.auth(QStringLiteral("a@b.c"), QStringLiteral("x"), &m_sink), 0);
    }
    void cleanupTestCase() { iCloudDatasbyTypesManager::release(); }

    void translation_data()
    {
        QTest::addColumn<QSet<int>>("categories");
        QTest::addColumn<QSet<int>>("dataTypes");
        // Each row pairs category ids with the set dataTypesOf must return: here 2 gives 0, and 27
        // and 28 both give 4, so three ids make two types.
        QTest::newRow("contacts and both note ids") << QSet<int>{2, 27, 28} << QSet<int>{0, 4};
        QTest::newRow("photos, calendar, both reminder ids")
            << QSet<int>{21, 29, 30, 31} << QSet<int>{1, 2, 3};
        QTest::newRow("empty") << QSet<int>{} << QSet<int>{};
        QTest::newRow("unknown id becomes contacts") << QSet<int>{5} << QSet<int>{0};
        QTest::newRow("every known id")
            << QSet<int>{2, 21, 27, 28, 29, 30, 31} << QSet<int>{0, 1, 2, 3, 4};
    }

    void translation()
    {
        QFETCH(QSet<int>, categories);
        QFETCH(QSet<int>, dataTypes);
        QCOMPARE(ICloudTypeDataLoadThread::dataTypesOf(categories), dataTypes);
        // The fetch pass hands exactly those types to the library: the services of the
        // other types stay empty.
        m_sink.m_listEvents.clear();
        // A fetch pass ends with exactly one datasLoadFinished and no downloadFinished, and the
        // sink receives events 1 then 3.
        QCOMPARE(runPass(&m_cloud, categories, false), QStringList{"datasLoadFinished"});
        QCOMPARE(fetchedTypes(), dataTypes);
        QCOMPARE(m_sink.m_listEvents, (QList<int>{1, 3}));
    }

    void downloadPassIgnoresCategories()
    {
        m_sink.m_listEvents.clear();
        // The categories are set but not looked at: the pass emits only downloadFinished and the
        // sink receives 2 then 3, not the fetch pass's 1 then 3.
        QCOMPARE(runPass(&m_cloud, {2, 21}, true), QStringList{"downloadFinished"});
        QCOMPARE(m_sink.m_listEvents, (QList<int>{2, 3}));
    }

    void noCloudObjectNoSignal_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("fetch pass") << false;
        QTest::newRow("download pass") << true;
    }

    // Without a cloud object the pass does nothing and says nothing of a pass, but its
    // thread still ends, so that whoever started it frees it.
    void noCloudObjectNoSignal()
    {
        QFETCH(bool, download);
        QList<int> listReports;
        StageProgress::setRecorder(
            [&](StageProgress::Kind, int nPercent) { listReports << nPercent; });
        ICloudTypeDataLoadThread thread(nullptr, nullptr);
        thread.setCategories({2});
        thread.m_bDownload = download;
        // The spies exist before start(), so a thread that ends at once cannot slip past them.
        QSignalSpy spyFinished(&thread, &QThread::finished);
        QSignalSpy spyFetched(&thread, &ICloudTypeDataLoadThread::datasLoadFinished);
        QSignalSpy spyDownloaded(&thread, &ICloudTypeDataLoadThread::downloadFinished);
        thread.start();
        // The thread may end before the spy starts waiting: counted, not waited for.
        QTRY_COMPARE_WITH_TIMEOUT(spyFinished.count(), 1, 10000);
        // The recorder lambda captures the local listReports by reference, so it is removed before
        // the function can return and leave it dangling.
        StageProgress::setRecorder({});
        QVERIFY(thread.isFinished());
        QCOMPARE(spyFetched.count() + spyDownloaded.count(), 0);
        QVERIFY(listReports.isEmpty());
        // The same thread with a cloud object does report and signal: the test can see both.
        ICloudTypeDataLoadThread realThread(&m_cloud, nullptr);
        realThread.setCategories({2});
        realThread.m_bDownload = download;
        QSignalSpy spyReal(&realThread, download ? &ICloudTypeDataLoadThread::downloadFinished
                                                 : &ICloudTypeDataLoadThread::datasLoadFinished);
        realThread.start();
        // A bounded wait turns a hung pass into a test failure instead of a blocked run.
        QVERIFY(realThread.wait(10000));
        QCOMPARE(spyReal.count(), 1);
    }
};

QTEST_GUILESS_MAIN(LoadThreadTest)
#include "tst_load_thread.moc"
