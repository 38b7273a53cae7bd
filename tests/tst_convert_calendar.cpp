// Calendar events through the conversion stage: events of a memory account in, one calendar
// item per event out.

#include "ConvertFixture.h"

#include "MVCalendarItem.h"

using namespace cloud;

using namespace ConvertFixture;

namespace
{
eventData makeEvent(const QString &strTitle)
{
    eventData event;
    event.title = strTitle;
    event.subtitle = QStringLiteral("Room 1");
    event.detail = QStringLiteral("Agenda");
    event.extra = QStringLiteral("Work");
    event.startTime = dateTime(2001, 2, 3, 16, 7);
    event.endTime = dateTime(2001, 2, 3, 17, 30);
    return event;
}

MVData *calendarList(ConversionRun &run)
{
    return run.backup().getCalendar();
}

MVCalendarItem *eventAt(ConversionRun &run, int nIndex)
{
    return ConversionRun::item<MVCalendarItem>(calendarList(run), nIndex);
}
} // namespace

class TestConvertCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns_data();
    void columns();
    void noneTranslated();
    void progress_data();
    void progress();
    void withoutCalendarService();
    void stopInTheMiddle();
};

void TestConvertCalendar::columns_data()
{
    QTest::addColumn<eventData>("event");
    QTest::addColumn<int>("allDay");
    QTest::addColumn<QStringList>("item");

    const QString strStartSort = QStringLiteral("sort 2=QDateTime:2001-02-03T16:07:00");
    const QString strEndSort = QStringLiteral("sort 3=QDateTime:2001-02-03T17:30:00");

    eventData event = makeEvent(QStringLiteral("Meeting"));
    QTest::newRow("timed event") << event << 0
                                 << QStringList{"0=Meeting",          "1=Room 1",
                                                "2=2001-02-03 16:07", "3=2001-02-03 17:30",
                                                "4=Agenda",           "10=Work",
                                                strStartSort,         strEndSort};

    event.allDay = true;
    QTest::newRow("all-day event")
        << event << 1 << QStringList{"0=Meeting", "1=Room 1", "2=2001-02-03", "3=2001-02-03",
                                     "4=Agenda",  "10=Work",  strStartSort,   strEndSort};

    event = makeEvent(QStringLiteral("Birthday"));
    event.allDay = true;
    event.startTime = dateTime(1604, 2, 29);
    event.endTime = dateTime(1604, 3, 1);
    QTest::newRow("all-day without a year") << event << 1
                                            << QStringList{"0=Birthday",
                                                           "1=Room 1",
                                                           "2=02-29",
                                                           "3=03-01",
                                                           "4=Agenda",
                                                           "10=Work",
                                                           "sort 2=QDateTime:1604-02-29T00:00:00",
                                                           "sort 3=QDateTime:1604-03-01T00:00:00"};

    event.allDay = false;
    QTest::newRow("timed without a year") << event << 0
                                          << QStringList{"0=Birthday",
                                                         "1=Room 1",
                                                         "2=02-29 00:00",
                                                         "3=03-01 00:00",
                                                         "4=Agenda",
                                                         "10=Work",
                                                         "sort 2=QDateTime:1604-02-29T00:00:00",
                                                         "sort 3=QDateTime:1604-03-01T00:00:00"};

    event = makeEvent(QStringLiteral("Meeting"));
    event.extra = QString();
    QTest::newRow("empty extra") << event << 0
                                 << QStringList{"0=Meeting",          "1=Room 1",
                                                "2=2001-02-03 16:07", "3=2001-02-03 17:30",
                                                "4=Agenda",           "10=None",
                                                strStartSort,         strEndSort};

    event.extra = QStringLiteral("   ");
    QTest::newRow("blank extra kept")
        << event << 0
        << QStringList{"0=Meeting", "1=Room 1", "2=2001-02-03 16:07", "3=2001-02-03 17:30",
                       "4=Agenda",  "10=   ",   strStartSort,         strEndSort};

    event = makeEvent(QStringLiteral("Someday"));
    event.startTime = QDateTime();
    event.endTime = QDateTime();
    QTest::newRow("invalid times")
        << event << 0
        << QStringList{"0=Someday",         "1=Room 1",         "2=", "3=", "4=Agenda", "10=Work",
                       "sort 2=QDateTime:", "sort 3=QDateTime:"};

    QTest::newRow("empty event")
        << eventData() << 0
        << QStringList{
               "0=", "1=", "2=", "3=", "4=", "10=None", "sort 2=QDateTime:", "sort 3=QDateTime:"};
}

void TestConvertCalendar::columns()
{
    QFETCH(eventData, event);
    QFETCH(int, allDay);
    QFETCH(QStringList, item);

    MemoryAccount account;
    account.events << event;
    ConversionRun run(account);
    QVERIFY(run.exec({Calendar}));

    QCOMPARE(dumpList(calendarList(run)), QStringList{item.join(QStringLiteral(" | "))});
    const MVCalendarItem *pItem = eventAt(run, 0);
    QVERIFY(pItem);
    QCOMPARE(pItem->allDay(), allDay);
    for (int nColumn = 5; nColumn <= 9; ++nColumn)
        QVERIFY2(!pItem->hasValue(nColumn), qPrintable(QString::number(nColumn)));
    QCOMPARE(pItem->columnCount(), 11);
}

void TestConvertCalendar::noneTranslated()
{
    TestTranslation translation;
    QVERIFY(translation.isLoaded());

    eventData event = makeEvent(QStringLiteral("Meeting"));
    event.extra.clear();
    MemoryAccount account;
    account.events << event << makeEvent(QStringLiteral("Lunch"));
    ConversionRun run(account);
    QVERIFY(run.exec({Calendar}));

    QCOMPARE(eventAt(run, 0)->value(10), QStringLiteral("Keine"));
    QCOMPARE(eventAt(run, 1)->value(10), QStringLiteral("Work"));
}

void TestConvertCalendar::progress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("reports");

    QTest::newRow("no events") << 0 << QList<int>{0, 30, 60, 80, 100};
    QTest::newRow("one event") << 1 << QList<int>{0, 30, 60, 80, 100, 100};
    QTest::newRow("three events") << 3 << QList<int>{0, 30, 60, 80, 86, 93, 100, 100};
}

void TestConvertCalendar::progress()
{
    QFETCH(int, count);
    QFETCH(QList<int>, reports);

    MemoryAccount account;
    for (int i = 0; i < count; ++i)
        account.events << makeEvent(QStringLiteral("Event %1").arg(i));
    ConversionRun run(account);
    QVERIFY(run.exec({Calendar}));

    QCOMPARE(run.reports(), reports);
    QCOMPARE(calendarList(run)->count(MVData::All), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(eventAt(run, i)->value(0), QStringLiteral("Event %1").arg(i));
}

void TestConvertCalendar::withoutCalendarService()
{
    MemoryAccount account;
    account.events << makeEvent(QStringLiteral("Meeting"));
    ConversionRun run(account);
    QVERIFY(run.fetchOnly({Reminders}).exec({Calendar}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 80, 100}));
    QCOMPARE(calendarList(run)->count(MVData::All), 0);
}

void TestConvertCalendar::stopInTheMiddle()
{
    MemoryAccount account;
    for (int i = 0; i < 3; ++i)
        account.events << makeEvent(QStringLiteral("Event %1").arg(i));
    ConversionRun run(account);
    QVERIFY(run.stopAt(86).exec({Calendar}));

    // The frame's last report goes out whatever it answers.
    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 80, 86, 100}));
    QCOMPARE(calendarList(run)->count(MVData::All), 1);
    QCOMPARE(eventAt(run, 0)->value(0), QStringLiteral("Event 0"));
}

QTEST_GUILESS_MAIN(TestConvertCalendar)
#include "tst_convert_calendar.moc"
