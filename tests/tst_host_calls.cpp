#include "CloudData.h"
#include "JobAccount.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemorySource.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"

#include <QtTest>

#include <atomic>

using namespace cloud;

// What a host call does while a job runs: each one is made with the job held inside each
// of its four stages, while the stage thread is reading the account. Run under ASan, a
// call that frees or replaces what a stage reads fails here.
class HostCallsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<MemoryAccount> m_pAccount;
    std::shared_ptr<MemoryAccount> m_pOther;
    std::unique_ptr<MVBackup> m_pBackup;
    std::atomic<bool> m_bHeld{false};

    // Starts a job over every category and holds it paused inside @p stage.
    iCloudDatasbyTypesManager *holdJobIn(Stage stage)
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(m_dir.path(), QStringLiteral("memory:calls"));
        if (pManager->auth(QStringLiteral("a@b.c"), QStringLiteral("pw")) != 0)
            qFatal("sign-in to the memory account failed");
        pManager->setBackup(m_pBackup.get());
        pManager->setRecoverTypes({2, 21, 27, 29, 30});
        auto hold = [this] {
            if (!m_bHeld.exchange(true))
                iCloudDatasbyTypesManager::instance()->pause(true);
        };
        StageProgress::setRecorder([stage, hold](StageProgress::Kind eKind, int) {
            if ((stage == Stage::Convert && eKind == StageProgress::Parser) ||
                (stage == Stage::Update && eKind == StageProgress::Update))
                hold();
        });
        m_pAccount->onStep = [stage, hold](MemoryAccount::Phase ePhase, qint64) {
            if ((stage == Stage::Fetch && ePhase == MemoryAccount::Phase::Fetch) ||
                (stage == Stage::Download && ePhase == MemoryAccount::Phase::Download))
                hold();
        };
        pManager->startParseriCloud();
        if (!QTest::qWaitFor([this] { return m_bHeld.load(); }, 20000))
            qFatal("the job never reached the stage");
        return pManager;
    }

    static bool runToEnd(iCloudDatasbyTypesManager *pManager, int *pEnds)
    {
        QSignalSpy spyEnd(pManager, &iCloudDatasbyTypesManager::dataLoadFinished);
        pManager->pause(false);
        if (!spyEnd.wait(20000))
            return false;
        // Waits for a second emission, which must not come; the caller counts them.
        (void)spyEnd.wait(200);
        *pEnds = spyEnd.count();
        return true;
    }

    static int items(const MVBackup &backup)
    {
        return backup.getContact()->count(1) + backup.getNote()->count(1) +
               backup.getReminder()->count(1) + backup.getCalendar()->count(1) +
               backup.getCamareRoll()->count(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString strPhoto = m_dir.filePath(QStringLiteral("original_a.png"));
        m_pAccount = makeJobAccount(3, strPhoto);
        m_pOther = makeJobAccount(1, strPhoto);
        QVERIFY(m_pAccount && m_pOther);
        MemorySource::publish(QStringLiteral("calls"), m_pAccount);
        MemorySource::publish(QStringLiteral("other"), m_pOther);
    }

    void init() { m_pBackup = std::make_unique<MVBackup>(); }

    void cleanup()
    {
        StageProgress::setRecorder({});
        m_pAccount->onStep = nullptr;
        iCloudDatasbyTypesManager::release();
        m_bHeld = false;
    }

    void callDuringJob_data()
    {
        QTest::addColumn<Stage>("stage");
        const QList<QPair<const char *, Stage>> listStages{{"fetch", Stage::Fetch},
                                                           {"convert", Stage::Convert},
                                                           {"download", Stage::Download},
                                                           {"update", Stage::Update}};
        for (const auto &stage : listStages)
            QTest::newRow(stage.first) << stage.second;
    }

    // Refused: the call changes nothing, and the job ends with the first account's items.
    void callDuringJob()
    {
        QFETCH(Stage, stage);
        iCloudDatasbyTypesManager *pManager = holdJobIn(stage);
        MVBackup otherBackup;
        pManager->setBackup(&otherBackup);
        pManager->setPrarm(m_dir.filePath(QStringLiteral("elsewhere")),
                           QStringLiteral("memory:other"));
        QCOMPARE(pManager->auth(QStringLiteral("x@y.z"), QStringLiteral("pw")), 2);
        QCOMPARE(pManager->setUseDevice("{\"deviceId\":\"1\"}"), CloudData::kBusy);
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("123456")), CloudData::kBusy);
        QVERIFY(pManager->authed());
        QCOMPARE(pManager->appleID(), QStringLiteral("a@b.c"));
        pManager->setRecoverTypes({2});
        pManager->startParseriCloud(); // ignored

        int nEnds = 0;
        QVERIFY(runToEnd(pManager, &nEnds));
        QCOMPARE(nEnds, 1);
        QCOMPARE(items(*m_pBackup), 3 + 1 + 1 + 1 + 1);
        QCOMPARE(items(otherBackup), 0);
        QVERIFY(!pManager->haveReturlError());

        // Still the same account, signed in; the categories set during the job are the
        // next job's.
        QCOMPARE(pManager->recoverTypes(), QSet<int>{2});
        m_pBackup = std::make_unique<MVBackup>();
        pManager->setBackup(m_pBackup.get());
        pManager->startParseriCloud();
        QVERIFY(runToEnd(pManager, &nEnds));
        QCOMPARE(m_pBackup->getContact()->count(1), 3);
        QCOMPARE(items(*m_pBackup), 3);
    }

    // Deferred: logOut() signs the host out at once and the account at the job's end.
    void logOutDuringJob_data() { callDuringJob_data(); }
    void logOutDuringJob()
    {
        QFETCH(Stage, stage);
        iCloudDatasbyTypesManager *pManager = holdJobIn(stage);
        pManager->logOut();
        QVERIFY(!pManager->authed());
        QCOMPARE(pManager->appleID(), QString(""));
        int nEnds = 0;
        QVERIFY(runToEnd(pManager, &nEnds));
        QCOMPARE(nEnds, 1);
        QCOMPARE(items(*m_pBackup), 7);
        QVERIFY(!pManager->haveReturlError());

        // Signed out now: the next job is refused by the account.
        m_pBackup = std::make_unique<MVBackup>();
        pManager->setBackup(m_pBackup.get());
        pManager->startParseriCloud();
        QVERIFY(runToEnd(pManager, &nEnds));
        QVERIFY(pManager->haveReturlError());
        QCOMPARE(items(*m_pBackup), 0);
    }
};

QTEST_MAIN(HostCallsTest)
#include "tst_host_calls.moc"
