// Reminders through the conversion stage: reminder lists of a memory account in, one
// reminder item per reminder out.

#include "ConvertFixture.h"

#include "MVReminderItem.h"

using namespace cloud;

using namespace ConvertFixture;

namespace
{
reminder makeReminder(const QString &strTitle)
{
    reminder record;
    record.title = strTitle;
    record.content = strTitle + QStringLiteral(" notes");
    record.date = dateTime(2001, 2, 3, 16, 7);
    return record;
}

ReminderList makeList(const QString &strTitle, int nCount)
{
    ReminderList list;
    list.title = strTitle;
    for (int i = 0; i < nCount; ++i)
        list.items << new reminder(makeReminder(strTitle + QStringLiteral(" %1").arg(i)));
    return list;
}

MVData *reminderList(ConversionRun &run)
{
    return run.backup().getReminder();
}
} // namespace

class TestConvertReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns_data();
    void columns();
    void acrossLists();
    void statusTranslated();
    void detailsWithoutColumn();
    void progress_data();
    void progress();
    void missingReminderRecord();
    void withoutReminderService();
    void stopInTheMiddle();
};

void TestConvertReminders::columns_data()
{
    QTest::addColumn<reminder>("record");
    QTest::addColumn<QStringList>("item");

    const QString strDate = QStringLiteral("sort 3=QDateTime:2001-02-03T16:07:00");
    const QString strColumn5 = QStringLiteral("sort 5=int:0");

    reminder record = makeReminder(QStringLiteral("Buy milk"));
    QTest::newRow("open reminder")
        << record << QStringList{"0=Buy milk",         "1=Home", "2=Uncompleted",
                                 "3=2001-02-03 16:07", "4=",     "5=",
                                 "6=Buy milk notes",   strDate,  strColumn5};

    record.completed = true;
    QTest::newRow("completed") << record
                               << QStringList{"0=Buy milk",         "1=Home", "2=Completed",
                                              "3=2001-02-03 16:07", "4=",     "5=",
                                              "6=Buy milk notes",   strDate,  strColumn5};

    record.deleted = true;
    QTest::newRow("completed and deleted")
        << record << QStringList{"0=Buy milk", "1=Home",   "2=Completed",      "3=2001-02-03 16:07",
                                 "4=",         "5=",       "6=Buy milk notes", strDate,
                                 strColumn5,   "deleted 1"};

    record.completed = false;
    QTest::newRow("deleted, not completed")
        << record << QStringList{"0=Buy milk", "1=Home",   "2=Uncompleted",    "3=2001-02-03 16:07",
                                 "4=",         "5=",       "6=Buy milk notes", strDate,
                                 strColumn5,   "deleted 1"};

    record = makeReminder(QStringLiteral("Tagged"));
    record.textList = QStringList{"a", "b"};
    QTest::newRow("two entries joined")
        << record << QStringList{"0=Tagged",           "1=Home", "2=Uncompleted",
                                 "3=2001-02-03 16:07", "4=a;b",  "5=",
                                 "6=Tagged notes",     strDate,  strColumn5};

    record.textList = QStringList{"only"};
    QTest::newRow("one entry unchanged")
        << record << QStringList{"0=Tagged",           "1=Home", "2=Uncompleted",
                                 "3=2001-02-03 16:07", "4=only", "5=",
                                 "6=Tagged notes",     strDate,  strColumn5};

    record.textList = QStringList{"a b", " c", ""};
    QTest::newRow("entries joined without blanks added")
        << record << QStringList{"0=Tagged",           "1=Home",    "2=Uncompleted",
                                 "3=2001-02-03 16:07", "4=a b; c;", "5=",
                                 "6=Tagged notes",     strDate,     strColumn5};

    record = makeReminder(QStringLiteral("Undated"));
    record.date = QDateTime();
    QTest::newRow("invalid date")
        << record
        << QStringList{"0=Undated", "1=Home",          "2=Uncompleted",     "3=",      "4=",
                       "5=",        "6=Undated notes", "sort 3=QDateTime:", strColumn5};

    QTest::newRow("empty reminder")
        << reminder() << QStringList{"0=", "1=Home", "2=Uncompleted",     "3=",      "4=",
                                     "5=", "6=",     "sort 3=QDateTime:", strColumn5};
}

void TestConvertReminders::columns()
{
    QFETCH(reminder, record);
    QFETCH(QStringList, item);

    ReminderList list;
    list.title = QStringLiteral("Home");
    list.items << new reminder(record);
    MemoryAccount account;
    account.reminderLists << list;
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    QCOMPARE(dumpList(reminderList(run)), QStringList{item.join(QStringLiteral(" | "))});
}

void TestConvertReminders::acrossLists()
{
    MemoryAccount account;
    account.reminderLists << makeList(QStringLiteral("Home"), 3)
                          << makeList(QStringLiteral("Empty"), 0)
                          << makeList(QStringLiteral("Work"), 1);
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    QStringList listTitles;
    for (int i = 0; i < reminderList(run)->count(MVData::All); ++i) {
        const MVAbstractItem *pItem = reminderList(run)->at(i, false);
        QVERIFY(dynamic_cast<const MVReminderItem *>(pItem));
        listTitles << pItem->value(0) + QStringLiteral(" in ") + pItem->value(1);
    }
    QCOMPARE(listTitles,
             (QStringList{"Home 0 in Home", "Home 1 in Home", "Home 2 in Home", "Work 0 in Work"}));
}

void TestConvertReminders::statusTranslated()
{
    TestTranslation translation;
    QVERIFY(translation.isLoaded());

    ReminderList list = makeList(QStringLiteral("Home"), 2);
    list.items.at(0)->completed = true;
    MemoryAccount account;
    account.reminderLists << list;
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    QCOMPARE(reminderList(run)->at(0, false)->value(2), QStringLiteral("Erledigt"));
    QCOMPARE(reminderList(run)->at(1, false)->value(2), QStringLiteral("Offen"));
    // Whatever language the state column is shown in, the item says whether it is completed.
    const auto *pDone = dynamic_cast<const MVReminderItem *>(reminderList(run)->at(0, false));
    const auto *pOpen = dynamic_cast<const MVReminderItem *>(reminderList(run)->at(1, false));
    QVERIFY(pOpen && pDone);
    QVERIFY(pDone->isCompleted());
    QVERIFY(!pOpen->isCompleted());
}

void TestConvertReminders::detailsWithoutColumn()
{
    // What a reminder holds beyond its columns reaches the item, for the lists written from it.
    ReminderList list = makeList(QStringLiteral("Home"), 2);
    reminder *pRecord = list.items.at(0);
    pRecord->id = QStringLiteral("Reminder/LABEL");
    pRecord->parentId = QStringLiteral("Reminder/MILK");
    pRecord->priority = 9;
    pRecord->flagged = true;
    pRecord->completed = true;
    pRecord->completedDate = dateTime(2001, 2, 4, 8, 30);
    MemoryAccount account;
    account.reminderLists << list;
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    const auto *pItem = dynamic_cast<const MVReminderItem *>(reminderList(run)->at(0, false));
    QVERIFY(pItem);
    QCOMPARE(pItem->uid(), QStringLiteral("Reminder/LABEL"));
    QCOMPARE(pItem->parentUid(), QStringLiteral("Reminder/MILK"));
    QCOMPARE(pItem->priority(), 9);
    QVERIFY(pItem->isFlagged());
    QCOMPARE(pItem->completedDate(), dateTime(2001, 2, 4, 8, 30));
    const auto *pPlain = dynamic_cast<const MVReminderItem *>(reminderList(run)->at(1, false));
    QVERIFY(pPlain);
    QCOMPARE(pPlain->priority(), 0);
    QVERIFY(!pPlain->isFlagged());
    QVERIFY(pPlain->parentUid().isEmpty());
    QVERIFY(!pPlain->completedDate().isValid());
}

void TestConvertReminders::progress_data()
{
    QTest::addColumn<QList<int>>("listSizes");
    QTest::addColumn<QList<int>>("reports");

    QTest::newRow("no lists") << QList<int>() << QList<int>{0, 30, 60, 80, 100};
    QTest::newRow("only empty lists") << QList<int>{0, 0} << QList<int>{0, 30, 60, 80, 100};
    QTest::newRow("one reminder") << QList<int>{1} << QList<int>{0, 30, 60, 80, 80, 100};
    QTest::newRow("lists of 3 and 1")
        << QList<int>{3, 1} << QList<int>{0, 30, 60, 65, 70, 75, 80, 80, 100};
    QTest::newRow("lists of 1, 0 and 2")
        << QList<int>{1, 0, 2} << QList<int>{0, 30, 60, 66, 73, 80, 80, 100};
}

void TestConvertReminders::progress()
{
    QFETCH(QList<int>, listSizes);
    QFETCH(QList<int>, reports);

    MemoryAccount account;
    int nTotal = 0;
    for (int nSize : listSizes) {
        account.reminderLists << makeList(QStringLiteral("List %1").arg(nTotal), nSize);
        nTotal += nSize;
    }
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    QCOMPARE(run.reports(), reports);
    QCOMPARE(reminderList(run)->count(MVData::All), nTotal);
}

void TestConvertReminders::missingReminderRecord()
{
    // A list may hand out a null entry: it gives no item but still counts toward the band.
    ReminderList list = makeList(QStringLiteral("Home"), 2);
    list.items.insert(1, nullptr);
    MemoryAccount account;
    account.reminderLists << list;
    ConversionRun run(account);
    QVERIFY(run.exec({Reminders}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 66, 73, 80, 80, 100}));
    QCOMPARE(reminderList(run)->count(MVData::All), 2);
    QCOMPARE(reminderList(run)->at(1, false)->value(0), QStringLiteral("Home 1"));
}

void TestConvertReminders::withoutReminderService()
{
    MemoryAccount account;
    account.reminderLists << makeList(QStringLiteral("Home"), 2);
    ConversionRun run(account);
    QVERIFY(run.fetchOnly({Notes}).exec({Reminders}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 80, 100}));
    QCOMPARE(reminderList(run)->count(MVData::All), 0);
}

void TestConvertReminders::stopInTheMiddle()
{
    MemoryAccount account;
    account.reminderLists << makeList(QStringLiteral("Home"), 3)
                          << makeList(QStringLiteral("Work"), 1);
    eventData event;
    event.title = QStringLiteral("never converted");
    account.events << event;
    ConversionRun run(account);
    QVERIFY(run.stopAt(70).exec({Reminders, Calendar}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 65, 70, 80}));
    QCOMPARE(reminderList(run)->count(MVData::All), 2);
    QCOMPARE(reminderList(run)->at(1, false)->value(0), QStringLiteral("Home 1"));
    QCOMPARE(run.backup().getCalendar()->count(MVData::All), 0);
}

QTEST_GUILESS_MAIN(TestConvertReminders)
#include "tst_convert_reminders.moc"
