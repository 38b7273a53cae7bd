// The date-time texts that the converters show for reminders and calendar events.

#include "CCommonUtils.h"

#include <QtTest>

class TestConvertDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void datetimeToMinute_data();
    void datetimeToMinute();
    void datetimeToMinuteCheckNoYear_data();
    void datetimeToMinuteCheckNoYear();
};

namespace
{
// Builds a date-time with the default time spec, so each row that uses it is in local time;
// seconds default to zero.
QDateTime local(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond = 0)
{
    return QDateTime(QDate(nYear, nMonth, nDay), QTime(nHour, nMinute, nSecond));
}
} // namespace

void TestConvertDates::datetimeToMinute_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("text");

    // Each row gives a date-time, whether the time is shown, and the exact text expected: a
    // zero-padded year-month-day, then a 24-hour hour and minute when showTime is true.
    QTest::newRow("with time") << local(2001, 2, 3, 16, 7) << true << "2001-02-03 16:07";
    QTest::newRow("date only") << local(2001, 2, 3, 16, 7) << false << "2001-02-03";
    QTest::newRow("hour of the 24-hour clock")
        << local(2001, 12, 31, 23, 59) << true << "2001-12-31 23:59";
    QTest::newRow("morning hour with two digits")
        << local(2001, 2, 3, 4, 5) << true << "2001-02-03 04:05";
    QTest::newRow("midnight") << local(2001, 2, 3, 0, 0) << true << "2001-02-03 00:00";
    // Seconds never reach the text: 16:07:59 still reads 16:07, with no rounding up.
    QTest::newRow("seconds left out") << local(2001, 2, 3, 16, 7, 59) << true << "2001-02-03 16:07";
    QTest::newRow("year 1604 kept") << local(1604, 2, 3, 16, 7) << true << "1604-02-03 16:07";
    // UTC and fixed-offset values are expected in their own clock, not converted to local time:
    // 23:30 UTC stays 23:30 and the +9 h value stays 01:15.
    QTest::newRow("UTC shown in its own time")
        << QDateTime(QDate(2010, 6, 7), QTime(23, 30), Qt::UTC) << true << "2010-06-07 23:30";
    QTest::newRow("offset shown in its own time")
        << QDateTime(QDate(2010, 6, 7), QTime(1, 15), Qt::OffsetFromUTC, 9 * 3600) << true
        << "2010-06-07 01:15";
    // A default-constructed, invalid date-time yields an empty string whether or not the time is
    // asked for.
    QTest::newRow("invalid, with time") << QDateTime() << true << "";
    QTest::newRow("invalid, date only") << QDateTime() << false << "";
}

void TestConvertDates::datetimeToMinute()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(bool, showTime);
    QFETCH(QString, text);

    QCOMPARE(CCommonUtils::datetimeToMinute(dateTime, showTime), text);
}

void TestConvertDates::datetimeToMinuteCheckNoYear_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("text");

    // Only year 1604 drops the year: 1604-02-03 16:07 reads "02-03 16:07", while the rows for 1603
    // and 1605 below keep it.
    QTest::newRow("year-less, with time") << local(1604, 2, 3, 16, 7) << true << "02-03 16:07";
    QTest::newRow("year-less, date only") << local(1604, 2, 3, 16, 7) << false << "02-03";
    // 29 February is a real date in 1604 because it is a leap year, so the QDate is valid and the
    // month-day text is expected.
    QTest::newRow("year-less 29 February") << local(1604, 2, 29, 0, 0) << false << "02-29";
    QTest::newRow("year-less in UTC")
        << QDateTime(QDate(1604, 12, 24), QTime(8, 0), Qt::UTC) << true << "12-24 08:00";
    QTest::newRow("ordinary year, with time")
        << local(2001, 2, 3, 16, 7) << true << "2001-02-03 16:07";
    QTest::newRow("ordinary year, date only") << local(2001, 2, 3, 16, 7) << false << "2001-02-03";
    QTest::newRow("year before 1604") << local(1603, 2, 3, 16, 7) << true << "1603-02-03 16:07";
    QTest::newRow("year after 1604") << local(1605, 2, 3, 16, 7) << false << "1605-02-03";
    QTest::newRow("invalid") << QDateTime() << true << "";
}

void TestConvertDates::datetimeToMinuteCheckNoYear()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(bool, showTime);
    QFETCH(QString, text);

    QCOMPARE(CCommonUtils::datetimeToMinuteCheckNoYear(dateTime, showTime), text);
}

QTEST_GUILESS_MAIN(TestConvertDates)
#include "tst_convert_dates.moc"
