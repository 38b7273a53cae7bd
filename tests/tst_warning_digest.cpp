/*
 * Checks that WarningDigest turns a run's warnings into the lines the terminal prints. Repeats of
 * the same text become one line with a count, and the same message after a different prefix before
 * the colon becomes one line saying how many more are like it. Each row adds its warnings in
 * order, then compares count() with two calls to take().
 */
#include "WarningDigest.h"

#include <QtTest>

// The warnings of a run as the terminal tells them: each kind once, with its count.
class WarningDigestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("once") << QStringList{"a.ics: an event has an invalid start"}
                              << QStringList{"a.ics: an event has an invalid start"};
        QTest::newRow("word for word again")
            << QStringList{"a.ics: an item has no UID; one is made",
                           "a.ics: an item has no UID; one is made",
                           "a.ics: an item has no UID; one is made"}
            << QStringList{"a.ics: an item has no UID; one is made (3 times)"};
        QTest::newRow("the same of other files")
            << QStringList{"a.ics: an event has an invalid start",
                           "b.ics: an event has an invalid start",
                           "c.ics: an event has an invalid start"}
            << QStringList{"a.ics: an event has an invalid start (and 2 more like it)"};
        // Both kinds of folding happen here; the lines follow the order in which each kind first
        // appeared, so the image warning comes before the vCard one even though a vCard warning
        // arrived last.
        QTest::newRow("kinds keep their first order")
            << QStringList{"Damaged image x.jpg", "a.vcf: no readable vCard", "Damaged image x.jpg",
                           "b.vcf: no readable vCard"}
            << QStringList{"Damaged image x.jpg (2 times)",
                           "a.vcf: no readable vCard (and 1 more like it)"};
    }

    void lines()
    {
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, lines);
        WarningDigest digest;
        for (const QString &strWarning : warnings)
            digest.add(strWarning);
        QCOMPARE(digest.count(), warnings.size());
        QCOMPARE(digest.take(), lines);
        // Told once: what was taken is not told again.
        QCOMPARE(digest.take(), QStringList());
        // count() still equals every warning added after take() has emptied the lines, so taking
        // does not reset the tally.
        QCOMPARE(digest.count(), warnings.size());
    }
};

QTEST_GUILESS_MAIN(WarningDigestTest)
#include "tst_warning_digest.moc"
