// icloud-recover on the bundled sample account, compared with what the program printed and
// wrote when the goldens were made: a change in the host that is not meant to change its
// behaviour must leave every byte as it was.
//
// The goldens: tests/data/golden/<scenario>/ holds stdout, stderr, exit (the exit status) and
// files (one line per file of the output folder: relative path, size and SHA-256 of the
// content once normalised as below, separated by tabs, sorted by path; empty when the run left
// no output folder).
//
// To make them anew, once a change of the output is meant:
//     ICLOUD_GOLDEN_UPDATE=1 build/bin/tst_host_golden
// writes them into the source tree instead of comparing, and fails every scenario so that a
// run can never pass on goldens it wrote itself; look at `git diff tests/data/golden`, commit,
// and run the test again without the variable.
//
// Only what differs between two runs of the same program is normalised, each for a reason
// given where it is done; everything else is compared byte for byte.

#include "HostRun.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace
{
const QString kAppleId = QStringLiteral("sample@example.com");

// The file system's clock may lag the process's a little.
constexpr qint64 kClockSlackMs = 2000;

// From the start of a scenario's first run to the end of its last: the run date and the write
// times its output may hold.
struct RunWindow {
    qint64 nStartMs = 0;
    qint64 nEndMs = 0;
};

QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &strPath, const QByteArray &byteContent)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(byteContent) == byteContent.size();
}

// Some lines around the first difference, in the form of a unified diff: enough to see what
// changed, not the whole file.
QString shortDiff(const QString &strName, const QByteArray &byteGolden,
                  const QByteArray &byteActual)
{
    constexpr int kContext = 2;
    constexpr int kShown = 6;
    const QList<QByteArray> listGolden = byteGolden.split('\n');
    const QList<QByteArray> listActual = byteActual.split('\n');
    int nFirst = 0;
    while (nFirst < listGolden.size() && nFirst < listActual.size() &&
           listGolden.at(nFirst) == listActual.at(nFirst))
        ++nFirst;
    int nTail = 0;
    while (nTail < listGolden.size() - nFirst && nTail < listActual.size() - nFirst &&
           listGolden.at(listGolden.size() - 1 - nTail) ==
               listActual.at(listActual.size() - 1 - nTail))
        ++nTail;
    const int nGoldenEnd = listGolden.size() - nTail;
    const int nActualEnd = listActual.size() - nTail;
    const int nFrom = qMax(0, nFirst - kContext);
    QStringList listLines{QStringLiteral("--- golden/%1").arg(strName),
                          QStringLiteral("+++ actual/%1").arg(strName),
                          QStringLiteral("@@ -%1 +%1 @@").arg(nFrom + 1)};
    for (int i = nFrom; i < nFirst; ++i)
        listLines << QLatin1Char(' ') + QString::fromUtf8(listGolden.at(i));
    const auto addChanged = [&listLines, nFirst](const QList<QByteArray> &list, int nEnd,
                                                 QChar cMark) {
        for (int i = nFirst; i < nEnd && i < nFirst + kShown; ++i)
            listLines << cMark + QString::fromUtf8(list.at(i));
        if (nEnd - nFirst > kShown)
            listLines
                << QStringLiteral("%1 (%2 more lines)").arg(cMark).arg(nEnd - nFirst - kShown);
    };
    addChanged(listGolden, nGoldenEnd, QLatin1Char('-'));
    addChanged(listActual, nActualEnd, QLatin1Char('+'));
    for (int i = nGoldenEnd; i < listGolden.size() && i < nGoldenEnd + kContext; ++i)
        listLines << QLatin1Char(' ') + QString::fromUtf8(listGolden.at(i));
    return listLines.join(QLatin1Char('\n'));
}
} // namespace

class HostGoldenTest : public QObject
{
    Q_OBJECT

private:
    // The temporary folders by the names the goldens give them, longest first: the output
    // and cookie folders lie in the scratch folder. Then the checkout's samples folder, which
    // is elsewhere in every checkout.
    QList<QPair<QString, QString>> m_listPaths;
    RunWindow m_window;

    QString expanded(QString strArgument) const
    {
        for (const auto &path : m_listPaths)
            strArgument.replace(path.second, path.first);
        return strArgument;
    }

    // Where each run puts its temporary folders and where the checkout is: different in
    // every run, so written by name.
    QByteArray withPathNames(QByteArray byteText) const
    {
        for (const auto &path : m_listPaths) {
            byteText.replace(path.first.toUtf8(), path.second.toUtf8());
            byteText.replace(QDir::toNativeSeparators(path.first).toUtf8(), path.second.toUtf8());
        }
        return byteText;
    }

    QByteArray normalisedStderr(const QString &strErr) const
    {
        // The stages of the job print a progress line when the poll timer (every 100 ms)
        // finds them past another tenth: which lines appear depends on timing, so they are
        // dropped. The lines printed at fixed points (the job's end, each 25 files written)
        // stay, without a time-left estimate, which comes from the clock.
        static const QRegularExpression s_polled(
            QStringLiteral("^(Fetching|Converting|Downloading|Updating) \\d+%"));
        static const QRegularExpression s_fixed(QStringLiteral("^(Done|Stopped|Writing) \\d+%"));
        static const QRegularExpression s_timeLeft(
            QStringLiteral(",? about \\d+ (s|min|h \\d+ min) left$"));
        QStringList listKept;
        const QStringList listLines = strErr.split(QLatin1Char('\n'));
        for (QString strLine : listLines) {
            if (s_polled.match(strLine).hasMatch())
                continue;
            if (s_fixed.match(strLine).hasMatch())
                strLine.remove(s_timeLeft);
            listKept << strLine;
        }
        return withPathNames(listKept.join(QLatin1Char('\n')).toUtf8());
    }

    QByteArray normalisedFile(const QString &strRelative, QByteArray byteContent) const
    {
        byteContent = withPathNames(byteContent);
        // The report's scripts (report/data/*.js) carry the date of the run, to the minute.
        for (qint64 nMs = m_window.nStartMs - m_window.nStartMs % 60000; nMs <= m_window.nEndMs;
             nMs += 60000) {
            const QByteArray byteDate = QDateTime::fromMSecsSinceEpoch(nMs)
                                            .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                            .toUtf8();
            byteContent.replace("\"date\":\"" + byteDate + '"', "\"date\":\"<RUN-DATE>\"");
        }
        // The manifest keeps each file's write time: the files the runs wrote themselves
        // were written now. The copies keep their own dates (a photo's creation), compared.
        if (strRelative == QLatin1String("icloud-recover-manifest.json")) {
            static const QRegularExpression s_modified(QStringLiteral("\"modified\": (\\d+)"));
            const QString strContent = QString::fromUtf8(byteContent);
            QString strNormalised;
            int nCopied = 0;
            QRegularExpressionMatchIterator it = s_modified.globalMatch(strContent);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                const qint64 nModified = match.captured(1).toLongLong();
                if (nModified < m_window.nStartMs - kClockSlackMs ||
                    nModified > m_window.nEndMs + kClockSlackMs)
                    continue;
                strNormalised += strContent.midRef(nCopied, match.capturedStart(1) - nCopied) +
                                 QStringLiteral("<RUN-TIME>");
                nCopied = match.capturedEnd(1);
            }
            strNormalised += strContent.midRef(nCopied);
            // It also keeps each file's size, which for the lists that name the account's
            // files depends on where the checkout lies; every file's own size and content are
            // compared in the file list after the paths are named.
            static const QRegularExpression s_size(QStringLiteral("\"size\": \\d+"));
            strNormalised.replace(s_size, QStringLiteral("\"size\": <SIZE>"));
            byteContent = strNormalised.toUtf8();
        }
        return byteContent;
    }

    QByteArray fileList(const QString &strOutput) const
    {
        QStringList listFiles;
        QDirIterator it(strOutput, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            listFiles << QDir(strOutput).relativeFilePath(it.next());
        listFiles.sort();
        QByteArray byteList;
        for (const QString &strFile : listFiles) {
            const QByteArray byteContent =
                normalisedFile(strFile, bytesOf(QDir(strOutput).filePath(strFile)));
            byteList += strFile.toUtf8() + '\t' + QByteArray::number(byteContent.size()) + '\t' +
                        QCryptographicHash::hash(byteContent, QCryptographicHash::Sha256).toHex() +
                        '\n';
        }
        return byteList;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The report's date is in the local time zone and large numbers are written in the
        // locale's form: one zone and one locale for every machine that runs the test, so that
        // the goldens do not depend on where they were made.
        qputenv("TZ", "UTC");
        qputenv("LC_ALL", "C.UTF-8");
    }

    void sampleAccount_data()
    {
        QTest::addColumn<QStringList>("before"); // a run made first, in the same folders
        QTest::addColumn<QStringList>("arguments");
        const QStringList listSignIn{
            QStringLiteral("--account"),       QStringLiteral("<SAMPLES>/account"),
            QStringLiteral("--apple-id"),      kAppleId,
            QStringLiteral("--password-file"), QStringLiteral("<SAMPLES>/account-password.txt"),
            QStringLiteral("--code-file"),     QStringLiteral("<SAMPLES>/account-code.txt"),
            QStringLiteral("--cookie-dir"),    QStringLiteral("<COOKIES>")};
        const QStringList listRun = listSignIn + QStringList{"--output", "<OUTPUT>"};
        QTest::newRow("default") << QStringList() << listRun;
        QTest::newRow("json") << QStringList() << listRun + QStringList{"--json"};
        QTest::newRow("quiet") << QStringList() << listRun + QStringList{"-q"};
        // Nothing written: the output folder is given and stays absent.
        QTest::newRow("dry-run") << QStringList() << listRun + QStringList{"--dry-run"};
        QTest::newRow("dry-run-json")
            << QStringList() << listRun + QStringList{"--dry-run", "--json"};
        QTest::newRow("rerun") << listRun << listRun;
        QTest::newRow("rerun-clean") << listRun << listRun + QStringList{"--clean"};
        QStringList listWrongPassword = listRun;
        listWrongPassword.replace(listWrongPassword.indexOf("<SAMPLES>/account-password.txt"),
                                  "<SCRATCH>/wrong-password.txt");
        QTest::newRow("wrong-password") << QStringList() << listWrongPassword;
        QStringList listNoAccount = listRun;
        listNoAccount.replace(listNoAccount.indexOf("<SAMPLES>/account"),
                              "<SCRATCH>/no-such-account");
        QTest::newRow("missing-account") << QStringList() << listNoAccount;
        QTest::newRow("bad-option") << QStringList() << listRun + QStringList{"--no-such-option"};
        for (const char *pszStage : {"convert", "download", "update", "write"})
            QTest::addRow("interrupt-after-%s", pszStage)
                << QStringList()
                << listRun + QStringList{"--test-interrupt-after", QLatin1String(pszStage)};
        QTest::newRow("photos-only") << QStringList() << listRun + QStringList{"-c", "photos"};
        QTest::newRow("contacts-only") << QStringList() << listRun + QStringList{"-c", "contacts"};
        QTest::newRow("photo-folders-album")
            << QStringList() << listRun + QStringList{"--photo-folders", "album"};
        QTest::newRow("photo-folders-flat")
            << QStringList() << listRun + QStringList{"--photo-folders", "flat"};
    }

    void sampleAccount()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, arguments);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        m_listPaths = {
            {scratch.filePath(QStringLiteral("output")), QStringLiteral("<OUTPUT>")},
            {scratch.filePath(QStringLiteral("cookies")), QStringLiteral("<COOKIES>")},
            {scratch.path(), QStringLiteral("<SCRATCH>")},
            {QDir(QStringLiteral(SAMPLES_DIR)).absolutePath(), QStringLiteral("<SAMPLES>")}};
        QVERIFY(writeBytes(scratch.filePath(QStringLiteral("wrong-password.txt")),
                           "not-the-password\n"));
        for (QString &strArgument : before)
            strArgument = expanded(strArgument);
        for (QString &strArgument : arguments)
            strArgument = expanded(strArgument);

        m_window.nStartMs = QDateTime::currentMSecsSinceEpoch();
        if (!before.isEmpty())
            QCOMPARE(HostRun::run(before, QByteArray(), scratch.path()).nExit, 0);
        const HostRun::Result result = HostRun::run(arguments, QByteArray(), scratch.path());
        m_window.nEndMs = QDateTime::currentMSecsSinceEpoch();
        const QList<QPair<QString, QByteArray>> listActual{
            {QStringLiteral("stdout"), withPathNames(result.strOut.toUtf8())},
            {QStringLiteral("stderr"), normalisedStderr(result.strErr)},
            {QStringLiteral("exit"), QByteArray::number(result.nExit) + '\n'},
            {QStringLiteral("files"), fileList(scratch.filePath(QStringLiteral("output")))}};

        const QString strScenario = QString::fromLatin1(QTest::currentDataTag());
        const QDir golden(QStringLiteral(TEST_DATA_DIR "/golden/") + strScenario);
        if (qEnvironmentVariableIntValue("ICLOUD_GOLDEN_UPDATE") == 1) {
            QVERIFY(QDir().mkpath(golden.path()));
            for (const auto &actual : listActual)
                QVERIFY(writeBytes(golden.filePath(actual.first), actual.second));
            QFAIL(qPrintable(QStringLiteral("ICLOUD_GOLDEN_UPDATE=1: wrote the goldens into %1 "
                                            "instead of comparing; run again without it")
                                 .arg(golden.path())));
        }
        QStringList listDiffs;
        for (const auto &actual : listActual) {
            if (!golden.exists(actual.first)) {
                listDiffs << QStringLiteral("no golden %1 (ICLOUD_GOLDEN_UPDATE=1 makes it)")
                                 .arg(golden.filePath(actual.first));
                continue;
            }
            const QByteArray byteGolden = bytesOf(golden.filePath(actual.first));
            if (byteGolden != actual.second)
                listDiffs << shortDiff(strScenario + QLatin1Char('/') + actual.first, byteGolden,
                                       actual.second);
        }
        QVERIFY2(listDiffs.isEmpty(),
                 qPrintable(QLatin1Char('\n') + listDiffs.join(QStringLiteral("\n\n"))));
    }
};

QTEST_GUILESS_MAIN(HostGoldenTest)
#include "tst_host_golden.moc"
