// The reminder lists the host writes as iCalendar files: completion comes from the item's
// flag, never from the text of its state column (which is in the user's language).

#include "CalendarFiles.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVReminderItem.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QTimeZone>
#include <QtTest>

class CalendarFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completionFromFlag_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("completed");
        QTest::newRow("completed, state in German") << "Erledigt" << true;
        QTest::newRow("completed, state in English") << "Completed" << true;
        QTest::newRow("open, state text reads Completed") << "Completed" << false;
        QTest::newRow("open, state in English") << "Uncompleted" << false;
    }

    void completionFromFlag()
    {
        QFETCH(QString, state);
        QFETCH(bool, completed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MVBackup backup;
        MVReminderItem *pItem = MVReminderItem::createItem();
        pItem->setValue(QStringLiteral("Buy milk"), ItemColumns::Reminder::Title);
        pItem->setValue(QStringLiteral("Home"), ItemColumns::Reminder::List);
        pItem->setValue(state, ItemColumns::Reminder::State);
        pItem->setCompleted(completed);
        backup.getReminder()->append(pItem);

        CalendarFiles files;
        QString strError;
        QVERIFY2(files.write(dir.path(), backup, false, true, &strError), qPrintable(strError));
        QCOMPARE(files.files(), QStringList{QStringLiteral("reminders/Home.ics")});

        KCalendarCore::MemoryCalendar::Ptr pCalendar(
            new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        KCalendarCore::ICalFormat format;
        QVERIFY(format.load(pCalendar, dir.filePath(QStringLiteral("reminders/Home.ics"))));
        const KCalendarCore::Todo::List listTodos = pCalendar->rawTodos();
        QCOMPARE(listTodos.size(), 1);
        QCOMPARE(listTodos.first()->summary(), QStringLiteral("Buy milk"));
        QCOMPARE(listTodos.first()->isCompleted(), completed);
    }

    // An item without the source's own text is written from its fields: none of them is left
    // out.
    void itemWithoutTextKeepsItsDetails()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MVBackup backup;
        MVReminderItem *pItem = MVReminderItem::createItem();
        pItem->setValue(QStringLiteral("Read the label"), ItemColumns::Reminder::Title);
        pItem->setValue(QStringLiteral("Home"), ItemColumns::Reminder::List);
        pItem->setCompleted(true);
        const QDateTime completed(QDate(2024, 3, 11), QTime(12, 0), Qt::UTC);
        pItem->setCompletedDate(completed);
        pItem->setPriority(5);
        pItem->setFlagged(true);
        pItem->setUid(QStringLiteral("Reminder/LABEL"));
        pItem->setParentUid(QStringLiteral("Reminder/MILK"));
        backup.getReminder()->append(pItem);

        CalendarFiles files;
        QString strError;
        QVERIFY2(files.write(dir.path(), backup, false, true, &strError), qPrintable(strError));
        KCalendarCore::MemoryCalendar::Ptr pCalendar(
            new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        KCalendarCore::ICalFormat format;
        QVERIFY(format.load(pCalendar, dir.filePath(QStringLiteral("reminders/Home.ics"))));
        const KCalendarCore::Todo::List listTodos = pCalendar->rawTodos();
        QCOMPARE(listTodos.size(), 1);
        const KCalendarCore::Todo::Ptr pTodo = listTodos.first();
        QCOMPARE(pTodo->uid(), QStringLiteral("Reminder/LABEL"));
        QCOMPARE(pTodo->completed().toUTC(), completed);
        QCOMPARE(pTodo->priority(), 5);
        QCOMPARE(pTodo->relatedTo(KCalendarCore::Incidence::RelTypeParent),
                 QStringLiteral("Reminder/MILK"));
        QCOMPARE(pTodo->nonKDECustomProperty("X-ICLOUD-FLAGGED"), QStringLiteral("TRUE"));
    }
};

QTEST_GUILESS_MAIN(CalendarFilesTest)
#include "tst_calendar_files.moc"
