// Old-style reminders (lists never upgraded) read from the calendar web service's rd/startup
// against the stand-in: every key Apple gives lands in the reminder and its VTODO (UID kept,
// the rest as X-ICLOUD- properties), iCloud's upgrade placeholders are left out and named
// once, a reminder CloudKit already delivered is not delivered again, and an ended session
// is named.
#include "AppleHttp.h"
#include "ICalendarReader.h"
#include "ICloudLegacyReminders.h"
#include "ICloudSession.h"
#include "ICloudStandIn.h"
#include "ReminderService.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "StandInSession.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace cloud;

namespace
{
const QString kUser = QStringLiteral("user@example.com");
const QString kPassword = QStringLiteral("correct horse");

QJsonArray dateArray(int nYear, int nMonth, int nDay, int nHour, int nMinute)
{
    return QJsonArray{nYear * 10000 + nMonth * 100 + nDay,
                      nYear,
                      nMonth,
                      nDay,
                      nHour,
                      nMinute,
                      nHour * 60 + nMinute};
}

QJsonObject legacyReminder(const QString &strGuid, const QString &strList, const QString &strTitle,
                           const QJsonValue &due = QJsonValue())
{
    QJsonObject json{{QStringLiteral("guid"), strGuid},
                     {QStringLiteral("pGuid"), strList},
                     {QStringLiteral("title"), strTitle}};
    if (!due.isUndefined() && !due.isNull())
        json.insert(QStringLiteral("dueDate"), due);
    return json;
}

QJsonObject placeholder(const QString &strGuid, const QString &strList)
{
    QJsonObject json = legacyReminder(strGuid, strList, ICalendarReader::placeholderTitle());
    json.insert(QStringLiteral("description"), ICalendarReader::placeholderDescription());
    return json;
}

// The warnings said while a test reads.
QStringList g_listWarnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType eType, const QMessageLogContext &context, const QString &strText)
{
    if (eType == QtWarningMsg)
        g_listWarnings.append(strText);
    if (g_previousHandler)
        g_previousHandler(eType, context, strText);
}
} // namespace

class TestICloudLegacyReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fieldsIntoRecordAndTodo();
    void placeholdersLeftOutAndNamedOnce();
    void reminderAlsoOnCloudKitDeliveredOnce_data();
    void reminderAlsoOnCloudKitDeliveredOnce();
    void onlyOldStyleReminders();
    void endedSessionIsNamed();

private:
    struct Fetched {
        ReminderService service;
        QStringList listReports;
        bool bOk = false;
        int nAdded = -1;
        int nDuplicates = -1;
        reminder *byId(const QString &strId, ReminderList **ppList = nullptr) const
        {
            for (ReminderList *pList : service.reminders()) {
                for (reminder *p : qAsConst(pList->items)) {
                    if (p->id == strId) {
                        if (ppList)
                            *ppList = pList;
                        return p;
                    }
                }
            }
            return nullptr;
        }
        QStringList titles(const QString &strList) const
        {
            QStringList list;
            for (ReminderList *pList : service.reminders()) {
                if (pList->title == strList) {
                    for (reminder *p : qAsConst(pList->items))
                        list.append(p->title);
                }
            }
            list.sort();
            return list;
        }
        int lists(const QString &strTitle) const
        {
            int n = 0;
            for (ReminderList *pList : service.reminders())
                n += pList->title == strTitle ? 1 : 0;
            return n;
        }
        int reminders() const
        {
            int n = 0;
            for (ReminderList *pList : service.reminders())
                n += pList->items.size();
            return n;
        }
    };
    /** Reads into a service that @p fnFill filled first (what CloudKit gave). */
    std::unique_ptr<Fetched> fetch(const std::function<void(ReminderService &)> &fnFill = {});

    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    StandInSession m_signedIn;
};

// The account's old-style reminders: lists Errands and Groceries of the user's own, two lists
// iCloud upgraded holding only its placeholders (three in all).
void TestICloudLegacyReminders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString strFolder = m_dir.filePath(QStringLiteral("standin"));
    QVERIFY(QDir().mkpath(strFolder));

    QJsonObject full =
        legacyReminder(QStringLiteral("R-FULL"), QStringLiteral("L-ERR"),
                       QStringLiteral("Pay rent; now, please"), dateArray(2019, 5, 6, 7, 8));
    full.insert(QStringLiteral("description"), QStringLiteral("Line one\nline two, with comma"));
    full.insert(QStringLiteral("priority"), 5);
    full.insert(QStringLiteral("completedDate"), dateArray(2019, 5, 7, 10, 0));
    full.insert(QStringLiteral("createdDate"), dateArray(2018, 1, 2, 3, 4));
    full.insert(QStringLiteral("etag"), QStringLiteral("r-1"));
    full.insert(QStringLiteral("alarms"), QJsonArray{QStringLiteral("R-FULL:1")});
    full.insert(QStringLiteral("recurrence"),
                QJsonObject{{QStringLiteral("freq"), QStringLiteral("weekly")}});
    full.insert(QStringLiteral("startDateTz"), QStringLiteral("Europe/Berlin"));

    const QJsonObject legacy{
        {QStringLiteral("Collections"),
         QJsonArray{QJsonObject{{QStringLiteral("guid"), QStringLiteral("L-ERR")},
                                {QStringLiteral("title"), QStringLiteral("Errands")},
                                {QStringLiteral("ctag"), QStringLiteral("c-1")}},
                    QJsonObject{{QStringLiteral("guid"), QStringLiteral("L-GROC")},
                                {QStringLiteral("title"), QStringLiteral("Groceries")}},
                    QJsonObject{{QStringLiteral("guid"), QStringLiteral("L-UPA")},
                                {QStringLiteral("title"), QStringLiteral("Upgraded A")}},
                    QJsonObject{{QStringLiteral("guid"), QStringLiteral("L-UPB")},
                                {QStringLiteral("title"), QStringLiteral("Upgraded B")}}}},
        {QStringLiteral("Reminders"),
         QJsonArray{full,
                    legacyReminder(QStringLiteral("R-MILK"), QStringLiteral("L-GROC"),
                                   QStringLiteral("Milk"), dateArray(2020, 1, 2, 9, 0)),
                    legacyReminder(QStringLiteral("R-MILK2"), QStringLiteral("L-GROC"),
                                   QStringLiteral("Milk"), dateArray(2020, 1, 2, 9, 0)),
                    legacyReminder(QStringLiteral("R-BREAD"), QStringLiteral("L-GROC"),
                                   QStringLiteral("Bread")),
                    placeholder(QStringLiteral("P-A"), QStringLiteral("L-UPA")),
                    placeholder(QStringLiteral("P-A2"), QStringLiteral("L-UPA")),
                    placeholder(QStringLiteral("P-B"), QStringLiteral("L-UPB"))}}};
    const QJsonObject config{
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("accountName"), kUser},
                                {QStringLiteral("password"), kPassword},
                                {QStringLiteral("iterations"), 1000},
                                {QStringLiteral("hsa2"), false},
                                {QStringLiteral("dsid"), QStringLiteral("1234")}}}},
        {QStringLiteral("webpim"), QJsonObject{{QStringLiteral("legacyReminders"), legacy}}}};
    QString strWhy;
    QVERIFY2(m_standIn.start(strFolder, config, &strWhy), qPrintable(strWhy));
    QVERIFY2(m_signedIn.signIn(m_standIn, m_dir.filePath(QStringLiteral("cookies")), kUser,
                               kPassword, &strWhy),
             qPrintable(strWhy));
}

void TestICloudLegacyReminders::init()
{
    g_listWarnings.clear();
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

void TestICloudLegacyReminders::cleanup()
{
    qInstallMessageHandler(g_previousHandler);
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), false));
}

std::unique_ptr<TestICloudLegacyReminders::Fetched>
TestICloudLegacyReminders::fetch(const std::function<void(ReminderService &)> &fnFill)
{
    auto pFetched = std::make_unique<Fetched>();
    Fetched *pOut = pFetched.get();
    if (fnFill)
        fnFill(pFetched->service);
    SourceContext context(
        nullptr, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudLegacyReminders legacy(*m_signedIn.pHttp, m_signedIn.session);
    pFetched->bOk = legacy.fetch(pFetched->service, context);
    pFetched->nAdded = legacy.added();
    pFetched->nDuplicates = legacy.duplicates();
    return pFetched;
}

void TestICloudLegacyReminders::fieldsIntoRecordAndTodo()
{
    const auto pFetched = fetch();
    QVERIFY(pFetched->bOk);
    QVERIFY2(pFetched->listReports.isEmpty(), qPrintable(pFetched->listReports.join('\n')));
    ReminderList *pList = nullptr;
    reminder *pFull = pFetched->byId(QStringLiteral("R-FULL"), &pList);
    QVERIFY(pFull);
    QCOMPARE(pList->title, QStringLiteral("Errands"));
    QCOMPARE(pList->id, QStringLiteral("L-ERR"));
    QCOMPARE(pFull->title, QStringLiteral("Pay rent; now, please"));
    QCOMPARE(pFull->content, QStringLiteral("Line one\nline two, with comma"));
    QCOMPARE(pFull->date, QDateTime(QDate(2019, 5, 6), QTime(7, 8), Qt::UTC));
    QCOMPARE(pFull->priority, 5);
    QVERIFY(pFull->completed);
    QCOMPARE(pFull->completedDate, QDateTime(QDate(2019, 5, 7), QTime(10, 0), Qt::UTC));

    // The VTODO read back holds the same, and every key without a property of its own.
    QString strError;
    ICalendarReader::Result result =
        ICalendarReader::read(pFull->originalText, QStringLiteral("Errands"), &strError);
    QCOMPARE(int(result.listReminders.size()), 1);
    const reminder &back = *result.listReminders.front();
    QCOMPARE(back.id, QStringLiteral("R-FULL"));
    QCOMPARE(back.title, pFull->title);
    QCOMPARE(back.content, pFull->content);
    QCOMPARE(back.date.toUTC(), pFull->date);
    QCOMPARE(back.priority, 5);
    QVERIFY(back.completed);
    QCOMPARE(back.completedDate.toUTC(), pFull->completedDate);
    const QByteArray byteText = pFull->originalText;
    QVERIFY(byteText.contains("CREATED:20180102T030400Z"));
    QVERIFY(byteText.contains("X-ICLOUD-ETAG:r-1"));
    QVERIFY(byteText.contains("X-ICLOUD-ALARMS:[\"R-FULL:1\"]"));
    QVERIFY(byteText.contains("X-ICLOUD-RECURRENCE:{\"freq\":\"weekly\"}"));
    QVERIFY(byteText.contains("X-ICLOUD-STARTDATETZ:Europe/Berlin"));
    QVERIFY(byteText.contains("X-ICLOUD-PGUID:L-ERR"));
    QVERIFY(byteText.contains("X-ICLOUD-LIST:Errands"));

    // A reminder without a due date has none made up.
    reminder *pBread = pFetched->byId(QStringLiteral("R-BREAD"));
    QVERIFY(pBread);
    QVERIFY(!pBread->date.isValid());
    QVERIFY(!pBread->completed);
    QVERIFY(!pBread->originalText.contains("DUE"));
}

void TestICloudLegacyReminders::placeholdersLeftOutAndNamedOnce()
{
    const auto pFetched = fetch();
    QVERIFY(pFetched->bOk);
    for (ReminderList *pList : pFetched->service.reminders()) {
        QVERIFY2(!pList->title.startsWith(QStringLiteral("Upgraded")), qPrintable(pList->title));
        for (reminder *p : qAsConst(pList->items))
            QVERIFY(p->title != ICalendarReader::placeholderTitle());
    }
    QCOMPARE(pFetched->reminders(), 4);
    QStringList listNamed;
    for (const QString &strWarning : qAsConst(g_listWarnings)) {
        if (strWarning.contains(ICalendarReader::placeholderTitle()))
            listNamed.append(strWarning);
    }
    QCOMPARE(listNamed.size(), 1);
    QVERIFY2(listNamed.first().contains(QStringLiteral("3 placeholder")) &&
                 listNamed.first().contains(QStringLiteral("\"Upgraded A\"")) &&
                 listNamed.first().contains(QStringLiteral("\"Upgraded B\"")),
             qPrintable(listNamed.first()));
}

void TestICloudLegacyReminders::reminderAlsoOnCloudKitDeliveredOnce_data()
{
    QTest::addColumn<QString>("strId");
    QTest::addColumn<QString>("strTitle");
    QTest::addColumn<QDateTime>("dtDue");
    QTest::addColumn<QStringList>("listGroceries"); // the titles delivered in the end
    QTest::addColumn<int>("nDuplicates");

    const QDateTime due(QDate(2020, 1, 2), QTime(9, 0), Qt::UTC);
    // CloudKit's record name for an upgraded reminder, its title changed since.
    QTest::newRow("same id") << QStringLiteral("Reminder/r-bread")
                             << QStringLiteral("Bread, wholemeal") << QDateTime()
                             << QStringList{QStringLiteral("Bread, wholemeal"),
                                            QStringLiteral("Milk"), QStringLiteral("Milk")}
                             << 1;
    // Another id, same list, title and due date: it stands for one of the two alike.
    QTest::newRow("same list, title and due")
        << QStringLiteral("Reminder/OTHER") << QStringLiteral("Milk") << due
        << QStringList{QStringLiteral("Bread"), QStringLiteral("Milk"), QStringLiteral("Milk")}
        << 1;
    QTest::newRow("same due in another zone")
        << QStringLiteral("Reminder/OTHER") << QStringLiteral("Milk")
        << due.toTimeZone(QTimeZone("Europe/Berlin"))
        << QStringList{QStringLiteral("Bread"), QStringLiteral("Milk"), QStringLiteral("Milk")}
        << 1;
    QTest::newRow("another due date")
        << QStringLiteral("Reminder/OTHER") << QStringLiteral("Milk") << due.addDays(1)
        << QStringList{QStringLiteral("Bread"), QStringLiteral("Milk"), QStringLiteral("Milk"),
                       QStringLiteral("Milk")}
        << 0;
}

void TestICloudLegacyReminders::reminderAlsoOnCloudKitDeliveredOnce()
{
    QFETCH(QString, strId);
    QFETCH(QString, strTitle);
    QFETCH(QDateTime, dtDue);
    QFETCH(QStringList, listGroceries);
    QFETCH(int, nDuplicates);
    // What ICloudReminders delivered first: the list Groceries with one reminder.
    const auto fill = [&](ReminderService &service) {
        auto *pList = new ReminderList;
        pList->id = QStringLiteral("List/CK-GROC");
        pList->title = QStringLiteral("Groceries");
        auto *pReminder = new reminder;
        pReminder->id = strId;
        pReminder->title = strTitle;
        pReminder->date = dtDue;
        pList->items.append(pReminder);
        service.append(pList);
    };
    ReminderService before;
    fill(before);
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY2(ICloudLegacyReminders(*m_signedIn.pHttp, m_signedIn.session)
                 .count(&nCount, &strWhy, &before),
             qPrintable(strWhy));

    const auto pFetched = fetch(fill);
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->nDuplicates, nDuplicates);
    // Merged into CloudKit's list of the same title, not a second one.
    QCOMPARE(pFetched->lists(QStringLiteral("Groceries")), 1);
    QCOMPARE(pFetched->titles(QStringLiteral("Groceries")), listGroceries);
    QCOMPARE(pFetched->titles(QStringLiteral("Errands")),
             QStringList{QStringLiteral("Pay rent; now, please")});
    QCOMPARE(pFetched->nAdded, pFetched->reminders() - 1);
    QCOMPARE(nCount, qint64(pFetched->nAdded));
}

void TestICloudLegacyReminders::onlyOldStyleReminders()
{
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY2(ICloudLegacyReminders(*m_signedIn.pHttp, m_signedIn.session).count(&nCount, &strWhy),
             qPrintable(strWhy));
    const auto pFetched = fetch();
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->nDuplicates, 0);
    // Two reminders alike in all but their guid are both the user's.
    QCOMPARE(
        pFetched->titles(QStringLiteral("Groceries")),
        (QStringList{QStringLiteral("Bread"), QStringLiteral("Milk"), QStringLiteral("Milk")}));
    QVERIFY(pFetched->byId(QStringLiteral("R-MILK")));
    QVERIFY(pFetched->byId(QStringLiteral("R-MILK2")));
    QCOMPARE(pFetched->reminders(), 4);
    QCOMPARE(pFetched->nAdded, 4);
    QCOMPARE(nCount, qint64(4));
}

void TestICloudLegacyReminders::endedSessionIsNamed()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), true));
    const auto pFetched = fetch();
    QVERIFY(!pFetched->bOk);
    QCOMPARE(pFetched->reminders(), 0);
    QCOMPARE(pFetched->listReports.size(), 1);
    QVERIFY2(pFetched->listReports.first().contains(QStringLiteral("web session")) &&
                 pFetched->listReports.first().contains(QStringLiteral("421")),
             qPrintable(pFetched->listReports.first()));
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY(!ICloudLegacyReminders(*m_signedIn.pHttp, m_signedIn.session).count(&nCount, &strWhy));
    QVERIFY(strWhy.contains(QStringLiteral("sign in again")));
    QCOMPARE(nCount, qint64(-1));
}

QTEST_MAIN(TestICloudLegacyReminders)
#include "tst_icloud_legacy_reminders.moc"
