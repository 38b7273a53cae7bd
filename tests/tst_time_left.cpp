#include "TimeLeftEstimator.h"

#include <QtTest>

#include <cmath>

// The time left shown beside the progress bar, fed with made-up sample series: no clock.
class TimeLeftTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void estimate_data()
    {
        // Each segment: (how long, in ms; the rate, in thousandths of a percent a second).
        // A segment (0, -1) starts a new stage. Samples come every 500 ms.
        QTest::addColumn<QList<QPoint>>("segments");
        QTest::addColumn<bool>("wholePercents"); // the fraction moves in whole percents
        QTest::addColumn<qint64>("low");         // the seconds left shown, at least
        QTest::addColumn<qint64>("high");        // and at most; -1: no estimate
        QTest::newRow("too early in the stage")
            << QList<QPoint>{{3000, 5000}} << false << qint64(-1) << qint64(-1);
        QTest::newRow("a steady rate")
            << QList<QPoint>{{10000, 1000}} << false << qint64(90) << qint64(90);
        QTest::newRow("a crawl, then speed: not settled")
            << QList<QPoint>{{6000, 100}, {4000, 30000}} << false << qint64(-1) << qint64(-1);
        QTest::newRow("the crawl has left the window")
            << QList<QPoint>{{6000, 100}, {30000, 1000}} << false << qint64(69) << qint64(70);
        QTest::newRow("stalled") << QList<QPoint>{{10000, 1000}, {10000, 0}} << false << qint64(-1)
                                 << qint64(-1);
        QTest::newRow("bursts") << QList<QPoint>{{3000, 4000}, {3000, 0}, {3000, 4000}, {3000, 0}}
                                << false << qint64(-1) << qint64(-1);
        // Ten seconds of work after two minutes of another stage: seconds, not minutes.
        QTest::newRow("a quick stage after a long one")
            << QList<QPoint>{{120000, 400}, {0, -1}, {6000, 10000}} << false << qint64(4)
            << qint64(4);
        QTest::newRow("a new stage starts afresh")
            << QList<QPoint>{{30000, 1000}, {0, -1}, {2000, 1000}} << false << qint64(-1)
            << qint64(-1);
        // One percent every 25 s: 2,200 s are left after 300 s.
        QTest::newRow("a slow stage in whole percents")
            << QList<QPoint>{{300000, 40}} << true << qint64(1900) << qint64(2500);
        QTest::newRow("finished") << QList<QPoint>{{10000, 10000}} << false << qint64(-1)
                                  << qint64(-1);
    }

    void estimate()
    {
        QFETCH(QList<QPoint>, segments);
        QFETCH(bool, wholePercents);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        TimeLeftEstimator estimator;
        qint64 nMs = 100000; // any origin
        double dFraction = 0.0;
        for (const QPoint &segment : segments) {
            if (segment.y() < 0) {
                estimator.reset();
                dFraction = 0.0;
                continue;
            }
            for (int nStep = 0; nStep < segment.x() / 500; ++nStep) {
                nMs += 500;
                dFraction = qMin(1.0, dFraction + segment.y() * 1e-8 * 500);
                estimator.add(nMs,
                              wholePercents ? std::floor(dFraction * 100 + 1e-9) / 100 : dFraction);
            }
        }
        const qint64 nLeft = estimator.secondsLeft();
        QVERIFY2(nLeft >= low && nLeft <= high, qPrintable(QString::number(nLeft)));
        QCOMPARE(estimator.text().isEmpty(), nLeft < 0);
    }

    void fractionGoingBackStartsAfresh()
    {
        TimeLeftEstimator estimator;
        for (int i = 1; i <= 20; ++i)
            estimator.add(i * 500, i * 0.005);
        QVERIFY(estimator.secondsLeft() > 0);
        estimator.add(10500, 0.01);
        QCOMPARE(estimator.secondsLeft(), qint64(-1));
    }

    void format_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds, in fives") << qint64(9) << "about 10 s left";
        QTest::newRow("never less than five seconds") << qint64(1) << "about 5 s left";
        QTest::newRow("minutes") << qint64(170) << "about 3 min left";
        QTest::newRow("hours") << qint64(3 * 3600 + 59) << "about 3 h 0 min left";
    }

    void format()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimeLeftEstimator::format(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TimeLeftTest)
#include "tst_time_left.moc"
