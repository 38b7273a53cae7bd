// The account readers against fixture files: each file in data/formats is read, the records
// are dumped as text (formats/RecordDump.h) and compared with the file's ".ref" beside it.
// A new fixture is a new row. ICLOUD_UPDATE_REFS=1 rewrites the references that differ and
// fails the run, so that a rewritten reference is always looked at before it is committed.

#include "formats/RecordDump.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <vector>

namespace
{
const QStringList kFixturePatterns = {QStringLiteral("*.vcf"), QStringLiteral("*.ics"),
                                      QStringLiteral("*.vcs"), QStringLiteral("*.csv"),
                                      QStringLiteral("*.txt")};

// What the readers get wrong today. The reference of each row holds the right result, so the
// row fails as expected until the fault is fixed, and then passes unexpectedly.
struct KnownFault {
    const char *pszRow;
    const char *pszReason;
};
// None today; a new fault found in a real export gets its fixture and a row here.
const std::vector<KnownFault> kKnownFaults = {};

QString fixtureDir()
{
    return QStringLiteral(TEST_DATA_DIR "/formats");
}

QStringList fixtureNames()
{
    return QDir(fixtureDir()).entryList(kFixturePatterns, QDir::Files, QDir::Name);
}

bool updatingReferences()
{
    return qEnvironmentVariableIntValue("ICLOUD_UPDATE_REFS") == 1;
}

QStringList linesOf(const QByteArray &byteText)
{
    QStringList listLines = QString::fromUtf8(byteText).split(QLatin1Char('\n'));
    for (QString &strLine : listLines) {
        if (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
    }
    while (!listLines.isEmpty() && listLines.constLast().isEmpty())
        listLines.removeLast();
    return listLines;
}

QByteArray textOf(const QStringList &listLines)
{
    return listLines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

bool writeFile(const QString &strPath, const QByteArray &byteText)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(byteText) == byteText.size();
}

/** The first line (from 0) where the two dumps differ; -1 when they are equal. */
int firstDifference(const QStringList &listExpected, const QStringList &listActual)
{
    const int nCommon = qMin(listExpected.size(), listActual.size());
    for (int i = 0; i < nCommon; ++i) {
        if (listExpected.at(i) != listActual.at(i))
            return i;
    }
    return listExpected.size() == listActual.size() ? -1 : nCommon;
}
} // namespace

class FormatsTest : public QObject
{
    Q_OBJECT

    bool m_bUpdated = false;

private Q_SLOTS:
    void initTestCase()
    {
        // An empty or missing folder would make every table empty and the run pass.
        const QStringList listFixtures = fixtureNames();
        QVERIFY2(!listFixtures.isEmpty(), qPrintable(QStringLiteral("no fixtures in ") +
                                                     QDir::toNativeSeparators(fixtureDir())));
        // A reference whose fixture was renamed or removed would never be compared again.
        const QStringList listRefs =
            QDir(fixtureDir()).entryList({QStringLiteral("*.ref")}, QDir::Files, QDir::Name);
        for (const QString &strRef : listRefs) {
            const QString strFixture = strRef.chopped(4);
            QVERIFY2(listFixtures.contains(strFixture),
                     qPrintable(strRef + QLatin1String(" belongs to no fixture")));
        }
        // A known fault must name a row that exists, or its mark silently stops applying.
        for (const KnownFault &fault : kKnownFaults)
            QVERIFY2(listFixtures.contains(QLatin1String(fault.pszRow)),
                     qPrintable(QLatin1String(fault.pszRow) +
                                QLatin1String(" is marked as a known fault but is no fixture")));
    }

    void fixture_data()
    {
        QTest::addColumn<QString>("fileName");
        for (const QString &strName : fixtureNames())
            QTest::newRow(qPrintable(strName)) << strName;
    }

    void fixture()
    {
        QFETCH(QString, fileName);
        const QDir dir(fixtureDir());
        QFile input(dir.filePath(fileName));
        QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.errorString()));
        const QStringList listActual = RecordDump::forFile(fileName, input.readAll());
        QVERIFY(!listActual.isEmpty());

        const QString strRefPath = dir.filePath(fileName + QLatin1String(".ref"));
        QFile reference(strRefPath);
        const bool bHasRef = reference.open(QIODevice::ReadOnly);
        const QStringList listExpected = bHasRef ? linesOf(reference.readAll()) : QStringList();
        reference.close();
        const int nLine = bHasRef ? firstDifference(listExpected, listActual) : 0;

        bool bKnownFault = false;
        for (const KnownFault &fault : kKnownFaults)
            bKnownFault = bKnownFault || fileName == QLatin1String(fault.pszRow);

        QString strMessage;
        if (nLine >= 0) {
            const QString strActualDir = QDir::temp().filePath(QStringLiteral("tst_formats"));
            QDir().mkpath(strActualDir);
            const QString strActualPath =
                QDir(strActualDir).filePath(fileName + QLatin1String(".ref"));
            const bool bWritten = writeFile(strActualPath, textOf(listActual));
            strMessage =
                bHasRef ? QStringLiteral("line %1 differs\n   expected: %2\n     actual: %3")
                              .arg(nLine + 1)
                              .arg(listExpected.value(nLine, QStringLiteral("(end of reference)")),
                                   listActual.value(nLine, QStringLiteral("(end of dump)")))
                        : QStringLiteral("no reference %1").arg(strRefPath);
            strMessage += bWritten ? QStringLiteral("\n   actual dump: %1").arg(strActualPath)
                                   : QStringLiteral("\n   could not write %1").arg(strActualPath);
            // A known fault keeps the reference as it should be, so it is never rewritten.
            if (updatingReferences() && !bKnownFault) {
                QVERIFY2(writeFile(strRefPath, textOf(listActual)), qPrintable(strRefPath));
                strMessage += QStringLiteral("\n   rewritten: %1").arg(strRefPath);
                m_bUpdated = true;
            }
            // An expected failure shows only its reason; where the dump differs is worth seeing.
            if (bKnownFault)
                qInfo("%s", qPrintable(strMessage));
        }
        for (const KnownFault &fault : kKnownFaults)
            QEXPECT_FAIL(fault.pszRow, fault.pszReason, Continue);
        QVERIFY2(nLine < 0, qPrintable(strMessage));
    }

    void cleanupTestCase()
    {
        // The run that rewrites references must not count as a pass.
        if (updatingReferences())
            QFAIL(m_bUpdated ? "ICLOUD_UPDATE_REFS=1 rewrote references: review them and run "
                               "again without it"
                             : "ICLOUD_UPDATE_REFS=1 is set: run again without it");
    }
};

int main(int argc, char *argv[])
{
    // Floating and local times must read the same wherever the test runs; a zone with a
    // half-hour offset and no daylight saving makes any slip into local time stand out.
    qputenv("TZ", "Asia/Kolkata");
    QCoreApplication app(argc, argv);
    FormatsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formats.moc"
