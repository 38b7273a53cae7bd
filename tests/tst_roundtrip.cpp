/*
 * Runs the recovery tool once on an account folder built from the round-trip fixtures, then checks
 * its output against those fixtures. initTestCase copies each fixture into the account, runs
 * HostRun into "out" and fails early on a non-zero exit; every later test only reads that output,
 * except uidsAreStableAcrossRuns, which runs a second recovery. Contacts are compared property by
 * property through KContacts, and calendars incidence by incidence through KCalendarCore. Raw-text
 * helpers unfold lines, cut out BEGIN/END blocks and pick out X- lines, so that what the parsers
 * drop can still be checked byte for byte.
 */
#include "HostRun.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/VCalFormat>
#include <KContacts/VCardConverter>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace
{
// Fixture folder, with a trailing slash so that file names can be appended directly. The same
// files are fed to the tool and used as the expected result.
const QString kRoundTrip = QStringLiteral(TEST_DATA_DIR "/roundtrip/");

QByteArray readAll(const QString &strPath)
{
    QFile file(strPath);
    // A file that cannot be opened yields an empty array, so missing output shows up as a failed
    // parse or contains check rather than a crash.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The logical lines of a vCard or iCalendar text, whatever its line ends. */
QList<QByteArray> unfolded(QByteArray byteText)
{
    // CRLF is replaced first so that one CRLF does not become two line ends; lone CRs are then
    // treated as line ends, which covers Mac-style files.
    byteText.replace("\r\n", "\n").replace('\r', '\n');
    // Undoes folding: a line end followed by a space or tab joins the two lines, e.g. "NOTE:ab\n
    // cd" becomes "NOTE:abcd".
    byteText.replace("\n ", "").replace("\n\t", "");
    return byteText.split('\n');
}

/** The X- properties of a text (group and parameters kept), in order. */
QList<QByteArray> extensionLines(const QByteArray &byteText)
{
    QList<QByteArray> listLines;
    for (const QByteArray &byteLine : unfolded(byteText)) {
        // Drops a group prefix up to the first dot before testing the name; with no dot, indexOf
        // gives -1 and mid(0) keeps the whole line. "item1.X-ABLabel:Fax" matches, and the
        // original line, group included, is kept.
        const QByteArray byteName = byteLine.mid(byteLine.indexOf('.') + 1).toUpper();
        if (byteName.startsWith("X-"))
            listLines.append(byteLine);
    }
    return listLines;
}

/** The blocks of a text that begin with @p byteBegin, each up to its END line. */
QList<QByteArray> blocks(const QByteArray &byteText, const QByteArray &byteKind)
{
    QList<QByteArray> listBlocks;
    QByteArray byteBlock;
    bool bIn = false;
    for (const QByteArray &byteLine : unfolded(byteText)) {
        // BEGIN and END match case-insensitively, and lines outside a block are dropped. A block
        // with no END is never appended. Each kept line ends in '\n', so callers can match whole
        // lines.
        if (byteLine.toUpper() == "BEGIN:" + byteKind)
            bIn = true;
        if (bIn)
            byteBlock += byteLine + '\n';
        if (bIn && byteLine.toUpper() == "END:" + byteKind) {
            listBlocks.append(byteBlock);
            byteBlock.clear();
            bIn = false;
        }
    }
    return listBlocks;
}

/** A card's properties as KContacts reads them, one a line, without the ids it makes up
 *  on each reading and with the types of a parameter in one order. */
QStringList comparable(const KContacts::Addressee &addressee)
{
    QStringList listLines;
    for (QString strLine : addressee.toString().split(QLatin1Char('\n'))) {
        // KContacts makes up an Id each time it parses, so two parses of the same card would never
        // agree on it.
        if (strLine.trimmed().startsWith(QLatin1String("Id:")))
            continue;
        const int nTypes = strLine.indexOf(QLatin1String("parameters: type "));
        if (nTypes >= 0) {
            // 17 is the length of "parameters: type ". The types after it are sorted so that
            // "work,fax" and "fax,work" compare equal.
            QStringList listTypes = strLine.mid(nTypes + 17).split(QLatin1Char(','));
            listTypes.sort();
            strLine = strLine.left(nTypes + 17) + listTypes.join(QLatin1Char(','));
        }
        listLines.append(strLine);
    }
    return listLines;
}

/** The UID lines of a written file, in order. */
QList<QByteArray> uidLines(const QString &strPath)
{
    QList<QByteArray> listUids;
    for (const QByteArray &byteLine : unfolded(readAll(strPath))) {
        // Only lines that start exactly with "UID:" count, so grouped or lower-case UID lines are
        // not collected.
        if (byteLine.startsWith("UID:"))
            listUids.append(byteLine);
    }
    return listUids;
}

KCalendarCore::MemoryCalendar::Ptr calendarOf(const QByteArray &byteText)
{
    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    // "VERSION:1.0" anywhere in the text selects the vCalendar reader. A parse failure returns a
    // null pointer, which callers check.
    const bool bVersion1 = byteText.contains("VERSION:1.0");
    const bool bRead = bVersion1 ? KCalendarCore::VCalFormat().fromRawString(pCalendar, byteText)
                                 : KCalendarCore::ICalFormat().fromRawString(pCalendar, byteText);
    return bRead ? pCalendar : KCalendarCore::MemoryCalendar::Ptr();
}
} // namespace

// The contacts and calendars of an account come out as they went in: every property, the
// same UIDs, valid vCard 3.0 and iCalendar 2.0 other programs read.
class RoundTripTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_strOutput;

    // The account folder gets one subfolder for contacts and one for calendars and reminders.
    QString account() const { return m_dir.filePath(QStringLiteral("account")); }

    HostRun::Result recover(const QString &strOutput)
    {
        // The password is given on stdin as "any". All three data kinds are requested, and the
        // tool works in its own scratch folder.
        return HostRun::run({"--account", account(), "--apple-id", "a@example.com", "--output",
                             strOutput, "--password-stdin", "-c", "contacts,calendar,reminders"},
                            "any\n", m_dir.filePath(QStringLiteral("scratch")));
    }

    QByteArray outputCalendars() const
    {
        QByteArray byteAll;
        // Calendars come before reminders, and files are sorted by name, so the concatenation is
        // the same on every call.
        for (const char *pszFolder : {"calendars", "reminders"}) {
            const QDir folder(QDir(m_strOutput).filePath(QLatin1String(pszFolder)));
            for (const QString &strName : folder.entryList({"*.ics"}, QDir::Files, QDir::Name))
                byteAll += readAll(folder.filePath(strName));
        }
        return byteAll;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir account(this->account());
        QVERIFY(account.mkpath(QStringLiteral("iCloud Contacts")));
        QVERIFY(account.mkpath(QStringLiteral("iCloud Calendars and Reminders")));
        // Files ending in ".vcf" go to the contacts folder and all other fixtures to the calendars
        // folder.
        for (const QString &strName : QDir(kRoundTrip).entryList(QDir::Files)) {
            const QString strFolder = strName.endsWith(QLatin1String(".vcf"))
                                          ? QStringLiteral("iCloud Contacts")
                                          : QStringLiteral("iCloud Calendars and Reminders");
            QVERIFY(QFile::copy(kRoundTrip + strName,
                                account.filePath(strFolder + QLatin1Char('/') + strName)));
        }
        m_strOutput = m_dir.filePath(QStringLiteral("out"));
        // This single run produces the output that every later test function reads.
        const HostRun::Result result = recover(m_strOutput);
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
    }

    void contacts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Apple cards: photo, labels, groups, fax, units, year-less dates")
            << QStringLiteral("apple.vcf");
        QTest::newRow("Mac line endings") << QStringLiteral("mac.vcf");
        QTest::newRow("vCard 2.1") << QStringLiteral("legacy21.vcf");
    }

    void contacts()
    {
        QFETCH(QString, file);
        QByteArray byteInput = readAll(kRoundTrip + file);
        const QByteArray byteOutput = readAll(QDir(m_strOutput).filePath("contacts.vcf"));
        const KContacts::VCardConverter converter;
        // KContacts reads lines ended by CR alone as one line: the input is compared as meant.
        byteInput.replace("\r\n", "\n").replace('\r', '\n');
        const KContacts::Addressee::List listIn = converter.parseVCards(byteInput);
        const KContacts::Addressee::List listOut = converter.parseVCards(byteOutput);
        QVERIFY(!listIn.isEmpty());
        const QList<QByteArray> listInCards = blocks(byteInput, "VCARD");
        // Because the counts match, raw card i pairs with parsed card i. The UID check and the X-
        // line check rely on this pairing.
        QCOMPARE(listInCards.size(), listIn.size());
        for (int i = 0; i < listIn.size(); ++i) {
            KContacts::Addressee in = listIn.at(i);
            const bool bHasUid = listInCards.at(i).contains("\nUID:");
            KContacts::Addressee out;
            for (const KContacts::Addressee &candidate : listOut) {
                // Cards with a UID are matched by UID and the others by formatted name. If several
                // candidates match, the last one wins.
                if (bHasUid ? candidate.uid() == in.uid()
                            : candidate.formattedName() == in.formattedName())
                    out = candidate;
            }
            QVERIFY2(!out.isEmpty(), qPrintable(in.formattedName()));
            // KContacts invents a UID for a card without one, so the program's UID is copied in
            // before comparing.
            if (!bHasUid) {
                QVERIFY(!out.uid().isEmpty());
                in.setUid(out.uid());
            }
            // Line by line, so that a failure names the property.
            QCOMPARE(comparable(out), comparable(in));
            const QList<QByteArray> listOutCards = blocks(byteOutput, "VCARD");
            const auto itCard = std::find_if(
                listOutCards.cbegin(), listOutCards.cend(), [&out](const QByteArray &byteCard) {
                    // The UID is bounded by newlines so that a UID that is a prefix of another
                    // does not match.
                    return byteCard.contains("\nUID:" + out.uid().toUtf8() + '\n');
                });
            QVERIFY(itCard != listOutCards.cend());
            QVERIFY(itCard->startsWith("BEGIN:VCARD\nVERSION:3.0\n") ||
                    itCard->contains("\nVERSION:3.0\n"));
            // X- lines are checked in the raw output card, with group and parameters intact,
            // because the parsed comparison may not show how they were written.
            for (const QByteArray &byteLine : extensionLines(listInCards.at(i)))
                QVERIFY2(itCard->contains(byteLine + '\n'), byteLine.constData());
        }
    }

    void calendars_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("recurrence, overrides, exceptions, alarms, attendees, durations, zones")
            << QStringLiteral("work.ics");
        QTest::newRow("Windows time zone") << QStringLiteral("outlook.ics");
        QTest::newRow("to-dos with a subtask") << QStringLiteral("groceries.ics");
        QTest::newRow("vCalendar 1.0") << QStringLiteral("nokia.ics");
    }

    void calendars()
    {
        QFETCH(QString, file);
        const QByteArray byteInput = readAll(kRoundTrip + file);
        const QByteArray byteOutput = outputCalendars();
        const KCalendarCore::MemoryCalendar::Ptr pIn = calendarOf(byteInput);
        QVERIFY(pIn);
        // Each output file reads alone.
        KCalendarCore::MemoryCalendar::Ptr pOut(
            new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        // Each VCALENDAR block is parsed on its own into the same calendar, so any output file
        // that does not parse fails the test.
        for (const QByteArray &byteCalendar : blocks(byteOutput, "VCALENDAR"))
            QVERIFY(KCalendarCore::ICalFormat().fromRawString(pOut, byteCalendar));
        const bool bVersion1 = byteInput.contains("VERSION:1.0");
        const KCalendarCore::Incidence::List listIn = pIn->rawIncidences();
        QVERIFY(!listIn.isEmpty());
        for (const KCalendarCore::Incidence::Ptr &pInIncidence : listIn) {
            // The recurrence id is part of the lookup, so each override is matched with its own
            // override rather than with the master.
            KCalendarCore::Incidence::Ptr pOutIncidence =
                pOut->incidence(pInIncidence->uid(), pInIncidence->recurrenceId());
            // A component without UID gets one from its text: found by its summary.
            if (!byteInput.contains("UID:" + pInIncidence->uid().toUtf8())) {
                // If several incidences share the summary, the last one is taken.
                for (const KCalendarCore::Incidence::Ptr &pCandidate : pOut->rawIncidences()) {
                    if (pCandidate->summary() == pInIncidence->summary())
                        pOutIncidence = pCandidate;
                }
                QVERIFY(pOutIncidence);
                pInIncidence->setUid(pOutIncidence->uid());
            }
            QVERIFY2(pOutIncidence, qPrintable(pInIncidence->summary()));
            if (file == QLatin1String("outlook.ics")) {
                // The Windows zone is written as the zone it stands for, which others read.
                QCOMPARE(pOutIncidence->dtStart().timeZone().id(), QByteArray("Europe/Berlin"));
                QCOMPARE(pOutIncidence->dtStart().time(), QTime(14, 0));
                QCOMPARE(pOutIncidence->summary(), pInIncidence->summary());
                continue;
            }
            if (bVersion1) {
                // Written anew as iCalendar 2.0: what KCalendarCore carries is kept.
                QCOMPARE(pOutIncidence->summary(), pInIncidence->summary());
                QCOMPARE(pOutIncidence->description(), pInIncidence->description());
                QCOMPARE(pOutIncidence->dtStart(), pInIncidence->dtStart());
                QCOMPARE(pOutIncidence->recurrence()->recurrenceType(),
                         pInIncidence->recurrence()->recurrenceType());
                QCOMPARE(pOutIncidence->alarms().size(), pInIncidence->alarms().size());
                QCOMPARE(pOutIncidence->priority(), pInIncidence->priority());
                QCOMPARE(pOutIncidence->nonKDECustomProperty("X-NOKIA-KEEP"),
                         pInIncidence->nonKDECustomProperty("X-NOKIA-KEEP"));
                continue;
            }
            // Full incidence equality, covering every field KCalendarCore compares.
            QVERIFY2(*pOutIncidence == *pInIncidence, qPrintable(pInIncidence->summary()));
        }
        // Times the source does not give are not made up from the time of the run.
        if (bVersion1) {
            // The vCalendar fixture must produce both a calendars file and a reminders file, each
            // containing a component.
            for (const char *pszFile : {"calendars/nokia.ics", "reminders/nokia.ics"}) {
                const QByteArray byteWritten =
                    readAll(QDir(m_strOutput).filePath(QLatin1String(pszFile)));
                QVERIFY(byteWritten.contains("BEGIN:V"));
                for (const QByteArray &byteLine : unfolded(byteWritten))
                    QVERIFY2(!byteLine.startsWith("CREATED:"), byteLine.constData());
            }
        }
        if (!bVersion1) {
            const QList<QByteArray> listOutLines = unfolded(byteOutput);
            for (const QByteArray &byteLine : extensionLines(byteInput)) {
                // X-WR-CALNAME is exempt from the check; every other X- line must appear as a
                // whole line in the unfolded output.
                if (!byteLine.startsWith("X-WR-CALNAME"))
                    QVERIFY2(listOutLines.contains(byteLine), byteLine.constData());
            }
        }
    }

    void everyZoneHasRules()
    {
        // VTIMEZONE blocks are cut from the whole output, so nested STANDARD and DAYLIGHT lines
        // fall inside them.
        for (const QByteArray &byteZone : blocks(outputCalendars(), "VTIMEZONE"))
            QVERIFY2(byteZone.contains("BEGIN:STANDARD") || byteZone.contains("BEGIN:DAYLIGHT"),
                     byteZone.constData());
    }

    void spreadsheetShowsWhatAPersonLooksFor()
    {
        const QString strCsv =
            QString::fromUtf8(readAll(QDir(m_strOutput).filePath("contacts.csv")));
        // The commas around each value check that neighbouring CSV fields sit in this order.
        // "--02-03" is a year-less date.
        QVERIFY(strCsv.contains(QStringLiteral(",IBM,Accounting; Payroll,Clerk,--02-03,")));
        QVERIFY(strCsv.contains(QStringLiteral(",Acme Corp.,Research,,--02-03,")));
        QVERIFY(strCsv.contains(QStringLiteral("work fax: +1 555 0199")));
        QVERIFY(strCsv.contains(QStringLiteral("home fax: +1 555 0198")));
        QVERIFY(strCsv.contains(QStringLiteral("work fax: +44 20 7946 0000")));
    }

    void uidsAreStableAcrossRuns()
    {
        const QString strSecond = m_dir.filePath(QStringLiteral("second"));
        // A second run from the same account into its own folder, so the two runs' files can be
        // compared.
        QCOMPARE(recover(strSecond).nExit, 0);
        for (const char *pszFile : {"contacts.vcf", "calendars/Work.ics"}) {
            const QList<QByteArray> listFirst = uidLines(QDir(m_strOutput).filePath(pszFile));
            QVERIFY(!listFirst.isEmpty());
            // The UID lines must be equal in content and in order between the two runs.
            QCOMPARE(uidLines(QDir(strSecond).filePath(pszFile)), listFirst);
        }
    }
};

QTEST_GUILESS_MAIN(RoundTripTest)
#include "tst_roundtrip.moc"
