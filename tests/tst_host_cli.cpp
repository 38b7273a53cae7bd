/*
 * Tests the icloud-recover command line by running the real program, either at a pseudo-terminal
 * through PtySession (start, then waitFor and type in turn, then finish, output and echoes) or
 * with bytes on standard input through HostRun::run. initTestCase writes three sample accounts
 * into the temporary folder m_dir once, and later tests reuse them without changing them. Each
 * test picks its own output, cookie and account folder names under m_dir, so runs in the same test
 * case do not see each other's files. The tests expect these exit statuses: 0 for success, 1 for
 * input refused, 2 for a failed sign-in, 3 for an interrupt and 4 for an incomplete run.
 */
#include "HostRun.h"
#include "PtySession.h"
#include "SampleAccountWriter.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{
// The Apple ID given to every run; initTestCase also writes it into the settings of the two
// password accounts.
const QString kAppleId = QStringLiteral("sample@example.com");
// The password written into both password accounts; tests that need the incorrect-password path
// type "wrong horse" instead.
const QString kPassword = QStringLiteral("right horse");
// The verification code, written only for the two-step account; the password-only account gets a
// null QString in its place.
const QString kCode = QStringLiteral("123456");
} // namespace

// icloud-recover's command line as a person meets it: what is checked before it asks, the
// prompts at a terminal (asked again, Ctrl-C), and the outputs scripts read.
class HostCliTest : public QObject
{
    Q_OBJECT

private:
    // The root for every account, output, cookie and XDG folder in the test case; it is removed
    // when the test object goes away.
    QTemporaryDir m_dir;
    QString m_strOpen;     // an account without account.json
    QString m_strTwoStep;  // password and two-step verification with two devices
    QString m_strPassword; // password only

    // Puts the XDG cache and state folders of PtySession runs inside m_dir, away from the user's
    // own folders; the offscreen platform lets the Qt program start without a display.
    QStringList environment() const
    {
        return {QStringLiteral("XDG_CACHE_HOME=") + m_dir.filePath("xdg-cache"),
                QStringLiteral("XDG_STATE_HOME=") + m_dir.filePath("xdg-state"),
                QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    }

    // Every run shares these arguments; callers append more with <<, which works because the
    // returned list is a temporary.
    QStringList arguments(const QString &strAccount, const QString &strOutput) const
    {
        return {"--account", strAccount, "--apple-id", kAppleId, "--output", strOutput};
    }

private Q_SLOTS:
    // The open account gets only content. The other two also get settings, and the ternary gives a
    // code only to the two-step account. Tests that run later depend on these three folders
    // staying as written here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strOpen = m_dir.filePath("open");
        m_strTwoStep = m_dir.filePath("two-step");
        m_strPassword = m_dir.filePath("password");
        QVERIFY(SampleAccountWriter(m_strOpen).writeContent());
        for (const QString &strAccount : {m_strTwoStep, m_strPassword}) {
            SampleAccountWriter writer(strAccount);
            QVERIFY(writer.writeContent());
            QVERIFY(writer.writeSettings(kAppleId, kPassword,
                                         strAccount == m_strTwoStep ? kCode : QString(), 1000));
        }
    }

    // Each row names how the bad path is made and a phrase the error must contain.
    void accountIsCheckedBeforeAnyPrompt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "does not exist";
        QTest::newRow("a plain file") << "file"
                                      << "neither a folder nor a zip archive";
        QTest::newRow("an empty folder") << "empty"
                                         << "is empty";
    }

    void accountIsCheckedBeforeAnyPrompt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString strAccount = m_dir.filePath("bad-" + kind);
        // "missing" makes nothing, so the path does not exist; "file" writes plain text; "empty"
        // makes a bare folder.
        if (kind == QLatin1String("file")) {
            QFile file(strAccount);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("just text") > 0);
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(QDir().mkpath(strAccount));
        }
        PtySession session;
        QVERIFY(session.start(ICLOUD_RECOVER, arguments(strAccount, m_dir.filePath("bad-out")),
                              environment()));
        // Status 1 is the refusal of the account path.
        QCOMPARE(session.finish(), 1);
        QVERIFY2(session.output().contains(message), qPrintable(session.output()));
        // The hint to give an export folder is required for the missing and empty rows only; a
        // plain file's message stands alone.
        QVERIFY2(session.output().contains("Give the folder of an iCloud export") ||
                     kind == QLatin1String("file"),
                 qPrintable(session.output()));
        // No password prompt may appear, which shows the account is checked before anything is
        // asked.
        QVERIFY(!session.output().contains("Password for"));
    }

    // In the message column, %1 is later replaced by the account path and %2 by the open account's
    // path.
    void passwordOnlyWhereChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("message");
        QTest::newRow("export without account.json")
            << "open" << 0 << "No password is needed: the account is an Apple data export";
        QTest::newRow("empty folder")
            << "empty" << 1 << "no part of an Apple data export found in %1";
        QTest::newRow("folder of other files")
            << "other" << 1 << "no part of an Apple data export found in %1";
        QTest::newRow("iCloud Photos given alone")
            << "iCloud Photos" << 1
            << "%1 is one part of an export; give its parent folder %2 instead.";
        QTest::newRow("iCloud Contacts given alone")
            << "iCloud Contacts" << 1
            << "%1 is one part of an export; give its parent folder %2 instead.";
        QTest::newRow("account with account.json") << "password" << 0 << "Signed in.";
    }

    // A password is asked for only where the account checks one; what is no account at all
    // is refused before any prompt, with what to give instead, and leaves no output folder.
    void passwordOnlyWhereChecked()
    {
        QFETCH(QString, kind);
        QFETCH(int, exitStatus);
        QFETCH(QString, message);
        // The default path under m_dir is replaced in some rows. It can become a shared account,
        // or one part of the open account, such as m_strOpen + "/iCloud Photos". It can also
        // become an empty folder, or a folder holding only Documents/letter.txt.
        QString strAccount = m_dir.filePath("shape-" + kind);
        if (kind == QLatin1String("open"))
            strAccount = m_strOpen;
        else if (kind == QLatin1String("password"))
            strAccount = m_strPassword;
        else if (kind.startsWith(QLatin1String("iCloud")))
            strAccount = m_strOpen + '/' + kind;
        else if (kind == QLatin1String("empty"))
            QVERIFY(QDir().mkpath(strAccount));
        else
            QVERIFY(SampleAccountWriter(strAccount).writeFile("Documents/letter.txt", "Dear"));
        const QString strOutput = m_dir.filePath("shape-out-" + kind);
        PtySession session;
        QVERIFY(session.start(ICLOUD_RECOVER,
                              arguments(strAccount, strOutput)
                                  << "--cookie-dir" << m_dir.filePath("shape-cookies") << "-c"
                                  << "contacts",
                              environment()));
        // Only the account with settings prompts, so only that row answers a prompt; every row
        // then checks its exit status and message.
        if (kind == QLatin1String("password")) {
            QVERIFY2(session.waitFor("Password for"), qPrintable(session.output()));
            session.type((kPassword + "\n").toUtf8());
        }
        QCOMPARE(session.finish(), exitStatus);
        // Example: for "iCloud Photos", %1 becomes <open>/iCloud Photos and %2 becomes <open>.
        // That gives "<open>/iCloud Photos is one part of an export; give its parent folder <open>
        // instead."
        const QString strMessage =
            QString(message).replace("%1", strAccount).replace("%2", m_strOpen);
        QVERIFY2(session.output().contains(strMessage), qPrintable(session.output()));
        // The prompt and the sign-in line must both appear in the password row and in no other
        // row.
        QCOMPARE(session.output().contains("Password for"), kind == QLatin1String("password"));
        QCOMPARE(session.output().contains("Signed in."), kind == QLatin1String("password"));
        // The output folder exists exactly when the run succeeded: in the open and password rows.
        QCOMPARE(QFileInfo::exists(strOutput), exitStatus == 0);
    }

    void failedSignInLeavesNoOutputFolder_data()
    {
        // Whether the output folder already existed before the run.
        QTest::addColumn<bool>("existed");
        QTest::newRow("a folder the run makes") << false;
        QTest::newRow("a folder that was there") << true;
    }

    // A failed sign-in writes nothing: an output folder the run made goes again (one that was
    // there stays), and --json still gives its summary, with the failure.
    void failedSignInLeavesNoOutputFolder()
    {
        QFETCH(bool, existed);
        const QString strParent = m_dir.filePath(existed ? "failed-there" : "failed-made");
        // The output lies one level below a per-row parent, so the test can check that a folder
        // the run made is removed together with the parent the run made for it.
        const QString strOutput = strParent + "/out";
        if (existed)
            QVERIFY(QDir().mkpath(strOutput));
        // The wrong password comes through --password-stdin, so no prompt is involved; --json puts
        // the summary on standard output.
        const HostRun::Result result =
            HostRun::run(arguments(m_strPassword, strOutput)
                             << "--password-stdin"
                             << "--json"
                             << "--cookie-dir" << m_dir.filePath("failed-cookies"),
                         "wrong horse\n", m_dir.path());
        QCOMPARE(result.nExit, 2);
        // If the folder did not exist before, both out and its parent must be gone; if it did,
        // both must remain.
        QCOMPARE(QFileInfo::exists(strOutput), existed);
        QCOMPARE(QFileInfo::exists(strParent), existed);
        // Unparseable output gives an empty object, so the comparisons below then fail rather than
        // crash.
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        QCOMPARE(summary.value("status").toString(), QStringLiteral("sign-in failed"));
        QCOMPARE(summary.value("exitCode").toInt(), 2);
        QCOMPARE(summary.value("error").toString(),
                 QStringLiteral("The Apple ID or password is incorrect."));
    }

    // Ctrl-C at the password prompt leaves no output folder either, and --json says the run
    // stopped.
    void ctrlCAtThePromptLeavesNoOutputFolder()
    {
        // The output is nested in ctrl-c-json, so checking that ctrl-c-json is absent shows that
        // no parent folder was left behind either.
        const QString strOutput = m_dir.filePath("ctrl-c-json/out");
        PtySession session;
        QVERIFY(session.start(ICLOUD_RECOVER,
                              arguments(m_strPassword, strOutput)
                                  << "--json"
                                  << "--cookie-dir" << m_dir.filePath("ctrl-c-json-cookies"),
                              environment()));
        QVERIFY2(session.waitFor("Password for"), qPrintable(session.output()));
        // The byte a terminal sends for Ctrl-C, typed while the password prompt waits.
        session.type("\x03");
        QCOMPARE(session.finish(), 3);
        // Here the JSON is mixed with the prompt text on the terminal, so it is searched as text
        // in its "key": value spacing instead of being parsed.
        QVERIFY2(session.output().contains("\"status\": \"stopped\""),
                 qPrintable(session.output()));
        QVERIFY(session.output().contains("\"exitCode\": 3"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("ctrl-c-json")));
    }

    void missingPasswordFileIsNamed()
    {
        // The open account needs no password, yet a --password-file that does not exist is still
        // refused with status 1, and the message names the path.
        const HostRun::Result result =
            HostRun::run(arguments(m_strOpen, m_dir.filePath("pwfile-out"))
                             << "--password-file" << m_dir.filePath("no-such-file"),
                         QByteArray(), m_dir.path());
        QCOMPARE(result.nExit, 1);
        QVERIFY2(result.strErr.contains("The password file " + m_dir.filePath("no-such-file") +
                                        " does not exist."),
                 qPrintable(result.strErr));
    }

    // --cache-limit reaches the cache: a limit below an older entry's size removes it, the
    // default keeps it; a size that names none is a usage error before anything is asked.
    void cacheLimit_data()
    {
        // limit holds the extra arguments (none for the default), exit is the expected status, and
        // olderKept says whether the planted thumbnail survives.
        QTest::addColumn<QStringList>("limit");
        QTest::addColumn<int>("exit");
        QTest::addColumn<bool>("olderKept");
        QTest::newRow("default") << QStringList() << 0 << true;
        QTest::newRow("1K") << QStringList{"--cache-limit", "1K"} << 0 << false;
        QTest::newRow("2G") << QStringList{"--cache-limit", "2G"} << 0 << true;
        QTest::newRow("1.5 GiB") << QStringList{"--cache-limit", "1.5GiB"} << 0 << true;
        QTest::newRow("no unit known") << QStringList{"--cache-limit", "5X"} << 1 << true;
        QTest::newRow("negative") << QStringList{"--cache-limit", "-1G"} << 1 << true;
        QTest::newRow("empty") << QStringList{"--cache-limit", ""} << 1 << true;
    }

    void cacheLimit()
    {
        QFETCH(QStringList, limit);
        QFETCH(int, exit);
        QFETCH(bool, olderKept);
        // Each row gets its own cache, named after the data tag, so an entry removed in one row
        // does not affect another.
        const QString strCache = m_dir.filePath("cache-" + QString(QTest::currentDataTag()));
        // 40 hex characters, with the first two repeated as the subfolder name "ab", so the entry
        // sits where the run looks for thumbnails.
        const QString strHex = QStringLiteral("ab0123456789abcdef0123456789abcdef012345");
        const QString strOlder = strCache + "/thumbnails/ab/" + strHex + ".jpg";
        const QString strForeign = strCache + "/notes-of-mine.txt";
        QVERIFY(QDir().mkpath(QFileInfo(strOlder).path()));
        // Both files are 4096 bytes. A 1K limit is below that, so the thumbnail goes; 2G and
        // 1.5GiB are far above it, so it stays.
        for (const QString &strPath : {strOlder, strForeign}) {
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        // The "x\n" on standard input is there only because --password-stdin is given; the open
        // account asks for no password. An empty limit list adds nothing to the arguments.
        const HostRun::Result result = HostRun::run(
            arguments(m_strOpen, m_dir.filePath("cache-out-" + QString(QTest::currentDataTag())))
                << "--password-stdin"
                << "-c"
                << "notes"
                << "--cache-dir" << strCache << limit,
            "x\n", m_dir.path());
        QCOMPARE(result.nExit, exit);
        // Rejected sizes (an unknown unit, a negative size, an empty string) stop the run with
        // status 1 before the cache is touched, so the thumbnail stays.
        if (exit == 1)
            QVERIFY2(result.strErr.contains("--cache-limit takes a size"),
                     qPrintable(result.strErr));
        QCOMPARE(QFileInfo::exists(strOlder), olderKept);
        // A file outside the thumbnail layout survives in every row, whatever the limit.
        QVERIFY(QFileInfo::exists(strForeign));
    }

    void ctrlCAtAPrompt_data()
    {
        // The column is a flat list of pairs. The last entry is only waited for, and then Ctrl-C
        // is sent at that prompt.
        QTest::addColumn<QStringList>("answers"); // text to wait for, then what to type
        QTest::newRow("at the password") << QStringList{"Password for"};
        QTest::newRow("at the device choice")
            << QStringList{"Password for", kPassword + "\n", "Send the code to device"};
        QTest::newRow("at the verification code")
            << QStringList{"Password for", kPassword + "\n", "Send the code to device", "2\n",
                           "Verification code:"};
    }

    // Ctrl-C at any prompt ends the run at once with status 3 and puts the terminal back.
    void ctrlCAtAPrompt()
    {
        QFETCH(QStringList, answers);
        PtySession session;
        QVERIFY(session.start(ICLOUD_RECOVER,
                              arguments(m_strTwoStep, m_dir.filePath("ctrl-c-out"))
                                  << "--cookie-dir" << m_dir.filePath("ctrl-c-cookies"),
                              environment()));
        // i steps by 2: entry i is the text to wait for, and entry i+1, if present, is typed. For
        // "at the device choice" this waits for the password prompt, types the password, waits for
        // the device prompt and stops there.
        for (int i = 0; i < answers.size(); i += 2) {
            QVERIFY2(session.waitFor(answers.at(i)), qPrintable(session.output()));
            if (i + 1 < answers.size())
                session.type(answers.at(i + 1).toUtf8());
        }
        session.type("\x03");
        QCOMPARE(session.finish(), 3);
        QVERIFY2(session.output().contains("Interrupted: nothing was recovered."),
                 qPrintable(session.output()));
        // echoes() must be true after the run: the terminal settings changed at a prompt have been
        // put back.
        QVERIFY(session.echoes());
        // No index.html in the output shows that nothing was recovered before the interrupt.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("ctrl-c-out/index.html")));
    }

    // A mistyped password or device number is asked for again at a terminal.
    void terminalAsksAgain()
    {
        PtySession session;
        QVERIFY(session.start(ICLOUD_RECOVER,
                              arguments(m_strTwoStep, m_dir.filePath("again-out"))
                                  << "--cookie-dir" << m_dir.filePath("again-cookies") << "-c"
                                  << "contacts",
                              environment()));
        // Each wrong answer must bring the same prompt back instead of ending the run.
        QVERIFY(session.waitFor("Password for"));
        session.type("wrong horse\n");
        QVERIFY2(session.waitFor("The Apple ID or password is incorrect."),
                 qPrintable(session.output()));
        QVERIFY(session.waitFor("Password for"));
        session.type((kPassword + "\n").toUtf8());
        QVERIFY(session.waitFor("Send the code to device"));
        // 9 is outside the two devices of the sample account, so the program must name the range
        // and ask again.
        session.type("9\n");
        QVERIFY2(session.waitFor("Choose a device from 1 to 2."), qPrintable(session.output()));
        QVERIFY(session.waitFor("Send the code to device"));
        session.type("2\n");
        QVERIFY(session.waitFor("Verification code:"));
        session.type((kCode + "\n").toUtf8());
        QCOMPARE(session.finish(), 0);
        QVERIFY2(session.output().contains("Signed in."), qPrintable(session.output()));
        // The sample content holds 12 contacts; other tests in this file count the same 12.
        QCOMPARE(HostRun::items(m_dir.filePath("again-out"), "contacts.json").size(), 12);
    }

    // Without --cookie-dir, a verified sign-in is remembered in the user's state folder.
    void verificationIsRememberedByDefault()
    {
        // The same arguments serve both runs; --device 1 picks the device without a prompt, and
        // --code-stdin reads the code after the password.
        const QStringList listArguments = arguments(m_strTwoStep, m_dir.filePath("remember-out"))
                                          << "--password-stdin"
                                          << "--code-stdin"
                                          << "-c"
                                          << "contacts"
                                          << "--device"
                                          << "1";
        HostRun::Result result =
            HostRun::run(listArguments, (kPassword + "\n" + kCode + "\n").toUtf8(), m_dir.path());
        QCOMPARE(result.nExit, 0);
        // Without --cookie-dir, the verified sign-in leaves an icloud-recover folder in the XDG
        // state folder under m_dir.
        QVERIFY(QFileInfo(m_dir.filePath("xdg-state/icloud-recover")).isDir());
        // The second run gives only the password; if the first run's verification had not been
        // kept, the run would report that two-step verification is required.
        result = HostRun::run(listArguments, (kPassword + "\n").toUtf8(), m_dir.path());
        QCOMPARE(result.nExit, 0);
        QVERIFY2(!result.strErr.contains("Two-step verification is required"),
                 qPrintable(result.strErr));
    }

    void dryRunCountsAndWritesNothing()
    {
        const QString strOutput = m_dir.filePath("dry-out");
        const HostRun::Result result =
            HostRun::run(arguments(m_strOpen, strOutput) << "--password-stdin"
                                                         << "--dry-run"
                                                         << "--json",
                         "x\n", m_dir.path());
        QCOMPARE(result.nExit, 0);
        // A dry run must not even create the output folder, yet its summary still counts what the
        // account holds.
        QVERIFY(!QFileInfo::exists(strOutput));
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        QCOMPARE(summary.value("status").toString(), QStringLiteral("dry run"));
        const QJsonObject categories = summary.value("categories").toObject();
        QCOMPARE(categories.value("contacts").toObject().value("inAccount").toInt(), 12);
        // The sample content holds 7 photo files.
        QCOMPARE(categories.value("photo files").toObject().value("inAccount").toInt(), 7);
    }

    // ICLOUD_RECOVER_TIMINGS=1: each stage's wall time on standard error, in the stages'
    // order and once each (the job's end timed apart), then the total; without it, none (the
    // normal output is unchanged).
    void stageTimings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on") << QStringLiteral("1") << true;
        // A null value leaves the variable unset, which is not the same as the "other value" row,
        // where it is set but not to "1".
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("other value") << QStringLiteral("yes") << false;
    }

    void stageTimings()
    {
        QFETCH(QString, value);
        QFETCH(bool, shown);
        // Each row writes to its own output folder, named after its data tag.
        const QString strOutput =
            m_dir.filePath(QStringLiteral("timings-out-") + QTest::currentDataTag());
        QProcessEnvironment extra;
        if (!value.isNull())
            extra.insert(QStringLiteral("ICLOUD_RECOVER_TIMINGS"), value);
        const HostRun::Result result =
            HostRun::run(arguments(m_strOpen, strOutput) << "--password-stdin"
                                                         << "-q",
                         "x\n", m_dir.path(), QString(), extra);
        QCOMPARE(result.nExit, 0);
        QStringList listStages;
        // Matches lines such as "timing: Fetching 0.123 s". The captured stage names are compared
        // in order, so a missing, repeated or reordered stage fails.
        const QRegularExpression line(QStringLiteral("^timing: (\\w+) \\d+\\.\\d{3} s$"),
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(result.strErr); it.hasNext();)
            listStages.append(it.next().captured(1));
        const QStringList listExpected =
            shown ? QStringList{"NotStarted", "SigningIn", "Fetching", "Downloading",
                                "Updating",   "Ending",    "Writing",  "total"}
                  : QStringList();
        QCOMPARE(listStages, listExpected);
        // Showing timings must not change what the run recovers.
        QCOMPARE(HostRun::items(strOutput, "contacts.json").size(), 12);
    }

    void jsonSummaryAndQuiet_data()
    {
        // A null file means no extra file is added; content is its bytes.
        QTest::addColumn<QString>("file"); // added to the account; empty: none
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("status");
        QTest::newRow("everything recovered") << QString() << QByteArray() << false << 0 << "done";
        // Ten bytes starting with \x01\x02 make a contact file that cannot be read. It is left
        // out, which gives status 4 and "incomplete".
        QTest::newRow("a file left out")
            << "iCloud Contacts/broken.vcf" << QByteArray("\x01\x02 nothing", 10) << true << 4
            << "incomplete";
        // Copied as it is, without a preview: nothing is lost.
        QTest::newRow("a picture without preview")
            << "iCloud Photos/Photos/IMG_0777.JPG" << QByteArray("not a jpeg") << false << 0
            << "done";
    }

    // Scripts read the summary from standard output; -q leaves only errors on the terminal.
    void jsonSummaryAndQuiet()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, lost);
        QFETCH(int, exitStatus);
        QFETCH(QString, status);
        // Each row gets a fresh account named after its tag, with spaces turned into dashes (for
        // example json-a-file-left-out), and its output goes into that name plus "-out".
        const QString strAccount =
            m_dir.filePath(QStringLiteral("json-") +
                           QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        SampleAccountWriter writer(strAccount);
        QVERIFY(writer.writeContent());
        if (!file.isEmpty())
            QVERIFY(writer.writeFile(file, content));
        const HostRun::Result result =
            HostRun::run(arguments(strAccount, strAccount + "-out") << "--password-stdin"
                                                                    << "--json"
                                                                    << "-q"
                                                                    << "-c"
                                                                    << "contacts,photos",
                         "x\n", m_dir.path());
        QCOMPARE(result.nExit, exitStatus);
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        QCOMPARE(summary.value("status").toString(), status);
        QCOMPARE(summary.value("exitCode").toInt(), exitStatus);
        QCOMPARE(summary.value("categories")
                     .toObject()
                     .value("contacts")
                     .toObject()
                     .value("recovered")
                     .toInt(),
                 12);
        // notRecovered holds exactly one entry, naming the file, when the file was lost; otherwise
        // it is empty.
        const QJsonArray listLost = summary.value("notRecovered").toArray();
        QCOMPARE(listLost.size(), lost ? 1 : 0);
        const QString strName = QFileInfo(file).fileName();
        if (lost)
            QVERIFY(listLost.first().toString().contains(strName));
        if (file.isEmpty()) {
            // With nothing added and -q, standard error must be entirely empty.
            QVERIFY2(result.strErr.isEmpty(), qPrintable(result.strErr));
        } else {
            // Named either way, as lost or as recovered without a preview; quiet: not on the
            // terminal, which says only how many warnings there were and the log that holds
            // them.
            QVERIFY2(!result.strErr.contains("warning:"), qPrintable(result.strErr));
            // The test expects the warning log under the XDG state folder inside m_dir.
            const QString strLog = m_dir.filePath("xdg-state/icloud-recover/last-run.log");
            QVERIFY2(result.strErr.contains("1 warning(s), all of them in " + strLog),
                     qPrintable(result.strErr));
            QFile log(strLog);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains(strName.toUtf8()));
        }
        // The picture without a preview is still copied, so every photo file in the account counts
        // as recovered.
        if (!file.isEmpty() && !lost) {
            const QJsonObject photos =
                summary.value("categories").toObject().value("photo files").toObject();
            QCOMPARE(photos.value("recovered").toInt(), photos.value("inAccount").toInt());
        }
    }
};

// Runs every private slot of HostCliTest in order; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(HostCliTest)
#include "tst_host_cli.moc"
