/*
 * Tests common::MessageCapture, which for its lifetime routes messages to a callback as a short
 * reason and keeps them off the previous handler. Messages logged on the thread that made the
 * capture go to the callback, except those in the "icloud.cloud" category; messages from other
 * threads are not captured. When the capture is destroyed, the handler that was there before is
 * back. Each test puts recordPrinted in place, so everything that gets past a capture can be
 * counted.
 */
#include "MessageCapture.h"

#include <QLoggingCategory>
#include <QtTest>

namespace
{
Q_LOGGING_CATEGORY(lcOwn, "icloud.cloud")
Q_LOGGING_CATEGORY(lcLibrary, "kf.calendarcore")

QStringList g_listPrinted;
// Messages from the worker thread in one test reach recordPrinted too, so every access to the list
// goes through this mutex.
QMutex g_printedMutex;

void recordPrinted(QtMsgType, const QMessageLogContext &, const QString &strMessage)
{
    QMutexLocker locker(&g_printedMutex);
    g_listPrinted.append(strMessage);
}
} // namespace

// Library messages about a file: kept off the terminal, cut short, handed to the reader.
class MessageCaptureTest : public QObject
{
    Q_OBJECT

    QtMessageHandler m_pfnTestHandler = nullptr;

private Q_SLOTS:
    void init()
    {
        g_listPrinted.clear();
        // Keeps the handler that was there before, so cleanup can put it back and later tests
        // print normally.
        m_pfnTestHandler = qInstallMessageHandler(recordPrinted);
    }
    void cleanup() { qInstallMessageHandler(m_pfnTestHandler); }

    void shortReason_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        // The reason stops before ". string=", so the calendar data that follows never reaches the
        // callback.
        QTest::newRow("data after string=") << "parse error from icalcomponent_new_from_string. "
                                               "string= \"BEGIN:VCALENDAR\r\nSUMMARY:"
                                               "Doctor\""
                                            << "parse error from icalcomponent_new_from_string";
        QTest::newRow("quoted content") << "Cannot parse \"Jane Doe, 555-0100\""
                                        << "Cannot parse";
        QTest::newRow("second line dropped") << "libpng error: Read Error\nmore"
                                             << "libpng error: Read Error";
        // A long message is cut to 97 characters plus "...", which makes 100 in all.
        QTest::newRow("long text cut")
            << QString(300, QLatin1Char('x')) << QString(97, QLatin1Char('x')) + "...";
        // When removing the quoted text leaves nothing, a fixed placeholder takes its place.
        QTest::newRow("nothing left") << "\"all of it quoted\""
                                      << "unreadable data";
    }

    void shortReason()
    {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QCOMPARE(common::MessageCapture::shortReason(message), reason);
    }

    void capturesOnlyLibraryMessagesOfItsThread()
    {
        QStringList listCaptured;
        {
            const common::MessageCapture capture(
                [&listCaptured](const QString &strReason) { listCaptured << strReason; });
            qCWarning(lcLibrary, "parse error. string= \"SECRET CONTENT\"");
            qWarning("Corrupt JPEG data: premature end of data segment");
            qCWarning(lcOwn, "own warning");
            // A message from another thread gets past the capture and is printed, as the second
            // list below shows.
            QThread *pThread = QThread::create([] { qWarning("from another thread"); });
            pThread->start();
            pThread->wait();
            delete pThread;
        }
        qWarning("after the capture");
        QCOMPARE(listCaptured,
                 (QStringList{"parse error", "Corrupt JPEG data: premature end of data segment"}));
        QCOMPARE(g_listPrinted,
                 (QStringList{"own warning", "from another thread", "after the capture"}));
        for (const QString &strLine : qAsConst(g_listPrinted))
            QVERIFY(!strLine.contains(QLatin1String("SECRET")));
        // The handler that was there before is back.
        QVERIFY(qInstallMessageHandler(recordPrinted) == &recordPrinted);
    }

    // A handler that reports what it caught under an own category: the report reaches the
    // handler that was there before, not Qt's bare output past every handler.
    void warningFromAHandlerReachesThePreviousHandler()
    {
        {
            const common::MessageCapture capture([](const QString &strReason) {
                // warn() is called from inside the callback; its output must reach recordPrinted
                // rather than loop back into the capture.
                common::MessageCapture::warn("icloud.notice", "Cal.ics: " + strReason);
            });
            qCWarning(lcLibrary, "Invalid dtStart");
        }
        common::MessageCapture::warn("icloud.notice", "outside");
        QCOMPARE(g_listPrinted, (QStringList{"Cal.ics: Invalid dtStart", "outside"}));
    }

    void nestedCapturesReceiveInTurn()
    {
        QStringList listOuter, listInner;
        const common::MessageCapture outer(
            [&](const QString &strReason) { listOuter << strReason; });
        {
            const common::MessageCapture inner(
                [&](const QString &strReason) { listInner << strReason; });
            // Only the innermost live capture gets a message; the outer one receives again once
            // the inner one is gone.
            qWarning("first");
        }
        qWarning("second");
        QCOMPARE(listInner, QStringList{"first"});
        QCOMPARE(listOuter, QStringList{"second"});
        // Neither message gets past the two captures.
        QVERIFY(g_listPrinted.isEmpty());
    }
};

QTEST_GUILESS_MAIN(MessageCaptureTest)
#include "tst_message_capture.moc"
