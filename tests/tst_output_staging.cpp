#include "OutputFile.h"
#include "OutputJobs.h"
#include "StagedCopies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{
// The file's identity on its disk: a rename keeps it, a copy does not.
ino_t inodeOf(const QString &strPath)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &strPath, const QByteArray &byteData)
{
    QFile file(strPath);
    return QDir().mkpath(QFileInfo(strPath).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(byteData) == byteData.size();
}

// Bytes that tell the files apart and are large enough to take a moment to copy.
QByteArray contentOf(int nFile)
{
    QByteArray byteData(256 * 1024 + nFile, char('a' + nFile % 26));
    byteData.prepend(QByteArray::number(nFile));
    return byteData;
}

// Every entry below a folder (files and folders, hidden ones too), relative to it, sorted.
QStringList entriesBelow(const QString &strFolder)
{
    QStringList listEntries;
    QDirIterator it(strFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        listEntries.append(QDir(strFolder).relativeFilePath(it.next()));
    listEntries.sort();
    return listEntries;
}

// Waits until @p nCopies copies have started (a copy under way is waited for by take(),
// one still queued is dropped by it).
bool copiesStarted(const StagedCopies &staged, int nCopies)
{
    for (int nAttempt = 0; nAttempt < 3000; ++nAttempt) {
        const QString strFolder = staged.folder();
        if (!strFolder.isEmpty() &&
            QDir(strFolder).entryList(QDir::Files | QDir::Hidden).size() >= nCopies)
            return true;
        QThread::msleep(10);
    }
    return false;
}
} // namespace

// Copies of originals made before their names in the output are known, and the writing that
// renames them into place.
class OutputStagingTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strSources;
    int m_nFolders = 0;

    QString source(int nFile) const
    {
        return QDir(m_strSources).filePath(QStringLiteral("IMG_%1.JPG").arg(nFile));
    }

    QString newOutput()
    {
        const QString strOutput = m_dir.filePath(QStringLiteral("out-%1").arg(++m_nFolders));
        return QDir().mkpath(strOutput) ? strOutput : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strSources = m_dir.filePath(QStringLiteral("sources"));
        for (int i = 0; i < 12; ++i)
            QVERIFY(writeBytes(source(i), contentOf(i)));
    }

    // Offered as the pass makes them available, the copies are made on the side; the writing
    // renames each into its place, with its time, and nothing is left of the folder.
    void copiesMadeEarlyAreRenamedIntoPlace()
    {
        const QString strOutput = newOutput();
        const QDateTime created(QDate(2021, 6, 5), QTime(10, 30), Qt::UTC);
        {
            StagedCopies staged(strOutput);
            for (int i = 0; i < 12; ++i)
                staged.offer(source(i));
            QVERIFY(copiesStarted(staged, 12));
            // Taken one by one, as the writing's workers do, each once.
            const QString strFirst = staged.take(source(0));
            QVERIFY(!strFirst.isEmpty());
            QVERIFY(strFirst.startsWith(staged.folder() + QLatin1Char('/')));
            QVERIFY(staged.folder().startsWith(strOutput + QLatin1Char('/')));
            QCOMPARE(bytesOf(strFirst), contentOf(0));
            const ino_t nStaged = inodeOf(strFirst);
            QVERIFY(nStaged != 0);
            QCOMPARE(staged.take(source(0)), QString());
            bool bCopied = false;
            QString strError;
            const QString strTarget = strOutput + QStringLiteral("/photos/2021/06/IMG_0.JPG");
            QVERIFY2(OutputFile::copy(source(0), strTarget, created, &bCopied, &strError, nullptr,
                                      strFirst),
                     qPrintable(strError));
            QVERIFY(bCopied);
            QVERIFY(!QFileInfo::exists(strFirst));
            QCOMPARE(inodeOf(strTarget), nStaged);
            QCOMPARE(bytesOf(strTarget), contentOf(0));
            QCOMPARE(QFileInfo(strTarget).lastModified().toUTC(), created);

            // The rest through the writing's workers.
            OutputJobs jobs;
            jobs.setStaged(&staged);
            for (int i = 1; i < 12; ++i)
                jobs.copy(source(i), strOutput + QStringLiteral("/photos/IMG_%1.JPG").arg(i),
                          created);
            QTRY_VERIFY_WITH_TIMEOUT(jobs.poll(), 30000);
            QVERIFY(jobs.result(&strError));
        }
        for (int i = 1; i < 12; ++i) {
            const QString strTarget = strOutput + QStringLiteral("/photos/IMG_%1.JPG").arg(i);
            QCOMPARE(bytesOf(strTarget), contentOf(i));
            QCOMPARE(QFileInfo(strTarget).lastModified().toUTC(), created);
        }
        QStringList listExpected{"photos", "photos/2021", "photos/2021/06",
                                 "photos/2021/06/IMG_0.JPG"};
        for (int i = 1; i < 12; ++i)
            listExpected.append(QStringLiteral("photos/IMG_%1.JPG").arg(i));
        listExpected.sort();
        QCOMPARE(entriesBelow(strOutput), listExpected);
        // The sources are as they were.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(bytesOf(source(i)), contentOf(i));
    }

    void unusableCopies_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("never offered") << QStringLiteral("unknown");
        QTest::newRow("its copy already in place") << QStringLiteral("in place");
        QTest::newRow("taken while still queued") << QStringLiteral("queued");
    }

    // Without a copy to stand for it, the file is copied then; a copy not used is not left
    // behind.
    void unusableCopies()
    {
        QFETCH(QString, situation);
        const QString strOutput = newOutput();
        const QString strTarget = strOutput + QStringLiteral("/photos/IMG.JPG");
        const QDateTime created(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
        bool bCopied = false;
        QString strError;
        {
            StagedCopies staged(strOutput);
            QString strStaged;
            if (situation == QLatin1String("queued")) {
                staged.setPaused(true);
                staged.offer(source(3));
                QCOMPARE(staged.take(source(3)), QString());
            } else if (situation == QLatin1String("in place")) {
                staged.offer(source(3));
                QVERIFY(copiesStarted(staged, 1));
                strStaged = staged.take(source(3));
                QVERIFY(QFileInfo(strStaged).isFile());
                QVERIFY(writeBytes(strTarget, contentOf(3)));
                QFile target(strTarget);
                QVERIFY(target.open(QIODevice::ReadWrite));
                QVERIFY(target.setFileTime(created, QFileDevice::FileModificationTime));
            }
            QVERIFY2(OutputFile::copy(source(3), strTarget, created, &bCopied, &strError, nullptr,
                                      strStaged),
                     qPrintable(strError));
            if (!strStaged.isEmpty())
                QVERIFY(!QFileInfo::exists(strStaged));
        }
        QCOMPARE(bCopied, situation != QLatin1String("in place"));
        QCOMPARE(bytesOf(strTarget), contentOf(3));
        QCOMPARE(QFileInfo(strTarget).lastModified().toUTC(), created);
        QCOMPARE(entriesBelow(strOutput), QStringList({"photos", "photos/IMG.JPG"}));
    }

    // A read-only original gives a copy its owner may write (date, put on disk, replace in a
    // rerun), early or not, with the original's bytes; the original stays read-only.
    void readOnlySourceCopies()
    {
        const QString strOutput = newOutput();
        const QString strSource = m_dir.filePath(QStringLiteral("read-only.JPG"));
        QVERIFY(writeBytes(strSource, contentOf(9)));
        const QFileDevice::Permissions readOnly =
            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(strSource, readOnly));
        const QDateTime created(QDate(2019, 3, 4), QTime(5, 6), Qt::UTC);
        StagedCopies staged(strOutput);
        staged.offer(strSource);
        QVERIFY(copiesStarted(staged, 1));
        const QString strEarly = staged.take(strSource);
        QVERIFY(!strEarly.isEmpty());
        for (const QString &strStaged : {strEarly, QString()}) {
            const QString strTarget =
                strOutput +
                (strStaged.isEmpty() ? QStringLiteral("/late.JPG") : QStringLiteral("/early.JPG"));
            bool bCopied = false;
            QString strError;
            QVERIFY2(OutputFile::copy(strSource, strTarget, created, &bCopied, &strError, nullptr,
                                      strStaged),
                     qPrintable(strError));
            QVERIFY(bCopied);
            QCOMPARE(bytesOf(strTarget), contentOf(9));
            QCOMPARE(QFileInfo(strTarget).lastModified().toUTC(), created);
            QVERIFY(QFile::permissions(strTarget) & QFileDevice::WriteOwner);
        }
        QVERIFY(!(QFile::permissions(strSource) & QFileDevice::WriteOwner));
    }

    // A source that changes between its copy and the writing is copied again.
    void sourceChangedAfterItsCopy()
    {
        const QString strOutput = newOutput();
        const QString strSource = m_dir.filePath(QStringLiteral("edited.JPG"));
        QVERIFY(writeBytes(strSource, contentOf(7)));
        StagedCopies staged(strOutput);
        staged.offer(strSource);
        QVERIFY(copiesStarted(staged, 1));
        QVERIFY(writeBytes(strSource, contentOf(8) + "edited since"));
        QCOMPARE(staged.take(strSource), QString());
        QCOMPARE(QDir(staged.folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A stop drops what has not started; what was made and not taken goes with the folder.
    void stopLeavesNothing()
    {
        const QString strOutput = newOutput();
        {
            StagedCopies staged(strOutput);
            for (int i = 0; i < 12; ++i)
                staged.offer(source(i));
            // Some made, some under way, some queued.
            QVERIFY(copiesStarted(staged, 1));
            staged.stop();
            staged.offer(source(0));
        }
        QCOMPARE(entriesBelow(strOutput), QStringList());
    }

    // The end of the work is seen as soon as its last piece ends: a poll right after the idle
    // listener was called says so, though the worker that called it has not yet returned.
    void idleListenerSeesTheEnd()
    {
        QSemaphore idle;
        QSemaphore release;
        OutputJobs jobs;
        jobs.setIdleListener([&] {
            idle.release();
            // The worker stays inside its piece of work until the poll below has been made.
            release.tryAcquire(1, 30000);
        });
        jobs.run([](QString *) { return true; });
        QVERIFY(idle.tryAcquire(1, 30000));
        const bool bDone = jobs.poll();
        release.release();
        QVERIFY(bDone);
        QString strError;
        QVERIFY(jobs.result(&strError));
    }
};

QTEST_GUILESS_MAIN(OutputStagingTest)
#include "tst_output_staging.moc"
