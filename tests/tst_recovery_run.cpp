#include "CategoryIds.h"
#include "MVBackup.h"
#include "MVData.h"
#include "RecoveryExport.h"
#include "RecoveryRun.h"
#include "SampleAccountWriter.h"
#include "SecretHash.h"
#include "SignInMessages.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QQueue>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

namespace
{
const QString kAppleId = QStringLiteral("runner@example.com");
const QString kPassword = QStringLiteral("run-password-7");
const QString kCode = QStringLiteral("135790");
// Plenty for a run of these small accounts, which ends in seconds.
constexpr int kRunMs = 120000;
// An answer "given later" comes from a timer this long after its question, as a dialog's does.
constexpr int kLaterMs = 20;

// The questions of the sign-in.
enum class Question { Password, Device, Code };

QString nameOf(Question eQuestion)
{
    switch (eQuestion) {
    case Question::Password:
        return QStringLiteral("password");
    case Question::Device:
        return QStringLiteral("device");
    case Question::Code:
        return QStringLiteral("code");
    }
    return QString();
}

QString nameOf(RecoveryRun::Stage eStage)
{
    return QString::fromLatin1(QMetaEnum::fromType<RecoveryRun::Stage>().valueToKey(eStage));
}

QStringList namesOf(const QList<RecoveryRun::Stage> &listStages)
{
    QStringList listNames;
    for (const RecoveryRun::Stage eStage : listStages)
        listNames.append(nameOf(eStage));
    return listNames;
}

const QList<RecoveryRun::Stage> kAllStages = {RecoveryRun::SigningIn,   RecoveryRun::Fetching,
                                              RecoveryRun::Downloading, RecoveryRun::Updating,
                                              RecoveryRun::Writing,     RecoveryRun::Finished};

// Every file below a folder, relative to it, sorted.
QStringList filesBelow(const QString &strFolder)
{
    QStringList listFiles;
    const QDir folder(strFolder);
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        listFiles.append(folder.relativeFilePath(it.next()));
    listFiles.sort();
    return listFiles;
}

QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The items of a list the run wrote; -1 when it is missing or not a list.
int itemsIn(const QString &strOutput, const QString &strList)
{
    const QJsonObject list =
        QJsonDocument::fromJson(bytesOf(QDir(strOutput).filePath(strList))).object();
    const QJsonValue items = list.value(QStringLiteral("items"));
    return items.isArray() ? items.toArray().size() : -1;
}

// The originals of the account's photos, by file name.
QMap<QString, QString> photoOriginals(const QString &strAccount)
{
    QMap<QString, QString> mapOriginals;
    QDirIterator it(QDir(strAccount).filePath(QStringLiteral("iCloud Photos")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        if (!strPath.endsWith(QLatin1String(".csv")))
            mapOriginals.insert(QFileInfo(strPath).fileName(), strPath);
    }
    return mapOriginals;
}

/** What is wrong with the photo copies in the output (empty: nothing): each copy must be its
 *  original byte for byte; with @p bAll every original must have its copy. */
QString photoCopiesProblem(const QString &strAccount, const QString &strOutput, bool bAll)
{
    const QMap<QString, QString> mapOriginals = photoOriginals(strAccount);
    const QString strPhotos = QDir(strOutput).filePath(QStringLiteral("photos"));
    QSet<QString> setCopied;
    for (const QString &strCopy : filesBelow(strPhotos)) {
        const QString strName = QFileInfo(strCopy).fileName();
        if (!mapOriginals.contains(strName))
            return QStringLiteral("%1 has no original").arg(strCopy);
        if (bytesOf(QDir(strPhotos).filePath(strCopy)) != bytesOf(mapOriginals.value(strName)))
            return QStringLiteral("%1 differs from its original").arg(strCopy);
        setCopied.insert(strName);
    }
    for (const QString &strName : mapOriginals.keys()) {
        if (bAll && !setCopied.contains(strName))
            return QStringLiteral("%1 was not copied").arg(strName);
    }
    return QString();
}

// The folders of the copies made while the download pass runs, in an output folder.
QStringList earlyCopyFolders(const QString &strOutput)
{
    return QDir(strOutput).entryList({QStringLiteral(".icloud-recover-staging-*")},
                                     QDir::Dirs | QDir::Hidden);
}

// The file's identity on its disk: a rename keeps it, a copy does not.
ino_t inodeOf(const QString &strPath)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? info.st_ino : 0;
}

/** What in the output is not whole (empty: nothing): a temporary file or folder left, a list
 *  that does not read as JSON, a photo copy that is not its original. */
QString brokenOutput(const QString &strAccount, const QString &strOutput)
{
    if (!earlyCopyFolders(strOutput).isEmpty())
        return QStringLiteral("%1 is left").arg(earlyCopyFolders(strOutput).join(", "));
    for (const QString &strFile : filesBelow(strOutput)) {
        if (strFile.contains(QLatin1String(".part-")))
            return QStringLiteral("%1 is left half written").arg(strFile);
        if (strFile.endsWith(QLatin1String(".json"))) {
            QJsonParseError error;
            QJsonDocument::fromJson(bytesOf(QDir(strOutput).filePath(strFile)), &error);
            if (error.error != QJsonParseError::NoError)
                return QStringLiteral("%1: %2").arg(strFile, error.errorString());
        }
    }
    return photoCopiesProblem(strAccount, strOutput, false);
}
} // namespace

/**
 * A prompter that answers from a script, a queue of answers per question, and records every
 * question it is asked. An answer is given at once (inside the question, as a terminal does)
 * or later from a timer (as a dialog does). A question with no answer left stays open.
 */
class ScriptedPrompter : public SignInPrompter
{
public:
    struct Asked {
        Question eQuestion;
        int nAttempt;
        QList<Device> listDevices;
    };

    void script(Question eQuestion, const Answer &answer, bool bLater = false)
    {
        m_mapScript[eQuestion].enqueue({answer, bLater});
    }
    /** Steps as "password=right", "device=2" (typed), "device=~5" (not typed), "code=!again"
     *  ("!missing", "!interrupted"), each with "@later" to be given from a timer; "right" is
     *  the account's password or code. "attempts=N": the passwords that may be tried. */
    void script(const QStringList &listSteps)
    {
        for (const QString &strStep : listSteps) {
            QString strValue = strStep.section(QLatin1Char('='), 1);
            const bool bLater = strValue.endsWith(QLatin1String("@later"));
            strValue.remove(QLatin1String("@later"));
            const QString strKind = strStep.section(QLatin1Char('='), 0, 0);
            if (strKind == QLatin1String("attempts")) {
                m_nPasswordAttempts = strValue.toInt();
                continue;
            }
            const Question eQuestion = strKind == QLatin1String("password") ? Question::Password
                                       : strKind == QLatin1String("device") ? Question::Device
                                                                            : Question::Code;
            Answer answer;
            if (strValue == QLatin1String("!missing"))
                answer = Answer::missing();
            else if (strValue == QLatin1String("!interrupted"))
                answer = Answer::interrupted();
            else if (strValue == QLatin1String("!again"))
                answer = Answer::sendAgain();
            else if (eQuestion == Question::Device)
                answer = Answer::chosen(strValue.remove(QLatin1Char('~')).toInt(),
                                        !strStep.contains(QLatin1Char('~')));
            else if (strValue == QLatin1String("right"))
                answer = Answer::given(eQuestion == Question::Password ? kPassword : kCode);
            else
                answer = Answer::given(strValue);
            script(eQuestion, answer, bLater);
        }
    }

    /** Told when a question finds no answer left and stays open. */
    void setOnOpen(std::function<void(Question)> onOpen) { m_onOpen = std::move(onOpen); }

    int passwordAttempts() const override { return m_nPasswordAttempts; }
    void askPassword(const QString &, int nAttempt, const Reply &reply) override
    {
        ask(Question::Password, nAttempt, {}, reply);
    }
    void askDevice(const QList<Device> &listDevices, int nAttempt, const Reply &reply) override
    {
        ask(Question::Device, nAttempt, listDevices, reply);
    }
    void askCode(int nAttempt, const Reply &reply) override
    {
        ask(Question::Code, nAttempt, {}, reply);
    }

    QList<Asked> asked() const { return m_listAsked; }
    /** The questions asked, as "password 0", "device 1", ... (the kind and the attempt). */
    QStringList askedText() const
    {
        QStringList listText;
        for (const Asked &asked : m_listAsked)
            listText.append(
                QStringLiteral("%1 %2").arg(nameOf(asked.eQuestion)).arg(asked.nAttempt));
        return listText;
    }
    bool isOpen() const { return bool(m_openReply); }
    /** The reply of the open question, which is then no longer open. */
    Reply takeOpen()
    {
        Reply reply;
        std::swap(reply, m_openReply);
        return reply;
    }

private:
    struct Step {
        Answer answer;
        bool bLater;
    };

    void ask(Question eQuestion, int nAttempt, const QList<Device> &listDevices, const Reply &reply)
    {
        m_listAsked.append({eQuestion, nAttempt, listDevices});
        QQueue<Step> &queue = m_mapScript[eQuestion];
        if (queue.isEmpty()) {
            m_openReply = reply;
            if (m_onOpen)
                m_onOpen(eQuestion);
            return;
        }
        const Step step = queue.dequeue();
        if (!step.bLater) {
            reply(step.answer);
            return;
        }
        QTimer::singleShot(kLaterMs, &m_timers, [reply, answer = step.answer] { reply(answer); });
    }

    QMap<Question, QQueue<Step>> m_mapScript;
    QList<Asked> m_listAsked;
    Reply m_openReply;
    std::function<void(Question)> m_onOpen;
    int m_nPasswordAttempts = 3;
    QObject m_timers; // the answers given later end with the prompter
};

/** Everything a run tells, in order. */
struct RunLog {
    QList<RecoveryRun::Stage> listStages;
    QStringList listNotices;
    QStringList listProblems;
    QList<QList<SignInPrompter::Device>> listVerifications;
    QList<bool> listPaused;
    QList<int> listPercents;
    int nListsWritten = 0;
    int nFinished = 0;

    void watch(RecoveryRun *pRun)
    {
        QObject::connect(pRun, &RecoveryRun::stageChanged, pRun,
                         [this](RecoveryRun::Stage eStage) { listStages.append(eStage); });
        QObject::connect(pRun, &RecoveryRun::notice, pRun,
                         [this](const QString &strText) { listNotices.append(strText); });
        QObject::connect(pRun, &RecoveryRun::problem, pRun,
                         [this](const QString &strText) { listProblems.append(strText); });
        QObject::connect(pRun, &RecoveryRun::verificationNeeded, pRun,
                         [this](const QList<SignInPrompter::Device> &listDevices) {
                             listVerifications.append(listDevices);
                         });
        QObject::connect(pRun, &RecoveryRun::pausedChanged, pRun,
                         [this](bool bPaused) { listPaused.append(bPaused); });
        QObject::connect(pRun, &RecoveryRun::progress, pRun,
                         [this](const QString &, int nPercent, const QString &) {
                             listPercents.append(nPercent);
                         });
        QObject::connect(pRun, &RecoveryRun::listsWritten, pRun, [this] { ++nListsWritten; });
        QObject::connect(pRun, &RecoveryRun::finished, pRun, [this] { ++nFinished; });
    }
    bool waitForEnd() const
    {
        return QTest::qWaitFor([this] { return nFinished > 0; }, kRunMs);
    }
};

// The recovery engine driven alone, as a host drives it: a scripted prompter answers the
// sign-in, the test's event loop turns while the run goes on its workers.
class RecoveryRunTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strAccount;
    QStringList m_listReference; // the files of an uninterrupted run
    int m_nPaths = 0;

    /** A path in the test's folder no run has used yet (not made). */
    QString newPath(const QString &strName)
    {
        return m_dir.filePath(strName + QString::number(++m_nPaths));
    }

    /** An account with a password and two-step verification over two trusted devices, its
     *  secrets hashed with @p nIterations, and @p nExtraCards more contacts and
     *  @p nExtraPhotos more photos of some size. */
    QString makeAccount(const QString &strName, int nExtraCards = 0, int nExtraPhotos = 0,
                        int nIterations = 1000)
    {
        const QString strFolder = m_dir.filePath(strName);
        SampleAccountWriter writer(strFolder);
        if (!writer.writeContent() ||
            !writer.writeSettings(kAppleId, kPassword, kCode, nIterations))
            return QString();
        QByteArray byteCards;
        for (int i = 0; i < nExtraCards; ++i)
            byteCards +=
                QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:extra-%1\r\nN:Extra;Person "
                               "%1;;;\r\nFN:Person %1 Extra\r\nTEL;type=CELL:+1 555 %1\r\n"
                               "END:VCARD\r\n")
                    .arg(i)
                    .toUtf8();
        if (nExtraCards > 0 &&
            !writer.writeFile(QStringLiteral("iCloud Contacts/Extra/Extra.vcf"), byteCards))
            return QString();
        for (int i = 0; i < nExtraPhotos; ++i) {
            const QByteArray bytePhoto = SampleAccountWriter::image(
                QSize(1600, 1200), QColor::fromHsv((i * 37) % 360, 160, 200), "JPEG");
            if (!writer.writeFile(QStringLiteral("iCloud Photos/Photos/EXTRA_%1.JPG")
                                      .arg(i, 4, 10, QLatin1Char('0')),
                                  bytePhoto))
                return QString();
        }
        return strFolder;
    }

    RecoveryOptions optionsFor(const QString &strAccount, const QString &strOutput)
    {
        RecoveryOptions options;
        options.strAccount = strAccount;
        options.strAppleId = kAppleId;
        // A sign-in state of its own: a verification remembered from another run asks no code.
        const QString strState = newPath(QStringLiteral("state-"));
        options.strCookieDir = strState + QStringLiteral("/cookies");
        options.strCacheDir = strState + QStringLiteral("/cache");
        options.strOutput = strOutput;
        options.setCategories = {CategoryIds::Contacts, CategoryIds::Photos, CategoryIds::Notes,
                                 CategoryIds::Calendar, CategoryIds::Reminders};
        return options;
    }

    /** Right password, the first device, right code. */
    static void scriptSignIn(ScriptedPrompter &prompter, bool bLater = false)
    {
        prompter.script(Question::Password, SignInPrompter::Answer::given(kPassword), bLater);
        prompter.script(Question::Device, SignInPrompter::Answer::chosen(0, false), bLater);
        prompter.script(Question::Code, SignInPrompter::Answer::given(kCode), bLater);
    }

    /** The files an uninterrupted run writes for the account. */
    QStringList referenceFiles()
    {
        if (!m_listReference.isEmpty())
            return m_listReference;
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        const QString strOutput = newPath(QStringLiteral("reference-"));
        RecoveryRun run(optionsFor(m_strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(&run);
        run.start();
        if (log.waitForEnd() && run.outcome() == RecoveryOutcome::Done)
            m_listReference = filesBelow(strOutput);
        return m_listReference;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<RecoveryOutcome>();
        QVERIFY(m_dir.isValid());
        m_strAccount = makeAccount(QStringLiteral("account"));
        QVERIFY(!m_strAccount.isEmpty());
    }

    void wholeRun_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("answers at once") << false;
        QTest::newRow("answers from a timer") << true;
    }

    // A run from the sign-in to the finished output, with a wrong password, the second
    // device, a wrong code and a code sent again on the way.
    void wholeRun()
    {
        QFETCH(bool, later);
        ScriptedPrompter prompter;
        prompter.script(Question::Password, SignInPrompter::Answer::given("wrong"), later);
        prompter.script(Question::Password, SignInPrompter::Answer::given(kPassword), later);
        prompter.script(Question::Device, SignInPrompter::Answer::chosen(2, true), later);
        prompter.script(Question::Code, SignInPrompter::Answer::given("000000"), later);
        prompter.script(Question::Code, SignInPrompter::Answer::sendAgain(), later);
        prompter.script(Question::Code, SignInPrompter::Answer::given(kCode), later);
        const QString strOutput = newPath(QStringLiteral("whole-"));
        RecoveryRun run(optionsFor(m_strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(&run);
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(log.nFinished, 1);

        // The wrong password is asked again; the code sent again is asked again at the
        // same attempt.
        QCOMPARE(prompter.askedText(), QStringList({"password 0", "password 1", "device 0",
                                                    "code 0", "code 1", "code 1"}));
        QCOMPARE(namesOf(log.listStages), namesOf(kAllStages));
        QCOMPARE(log.listVerifications.size(), 1);
        const QList<SignInPrompter::Device> listDevices = log.listVerifications.first();
        QCOMPARE(listDevices.size(), 2);
        QCOMPARE(listDevices.at(0).phoneNumber, QStringLiteral("138****0000"));
        QCOMPARE(listDevices.at(1).phoneNumber, QStringLiteral("(***) ***-0042"));
        QCOMPARE(prompter.asked().at(2).listDevices.size(), 2);
        QCOMPARE(log.listProblems,
                 QStringList({SignInMessages::authResult(4), SignInMessages::codeResult(-21669)}));
        QVERIFY(log.listNotices.contains(SignInMessages::authResult(1)));
        QCOMPARE(log.listNotices.count(
                     QStringLiteral("A verification code was sent to SMS +1 (***) ***-0042.")),
                 2);
        QVERIFY(log.listNotices.contains(SignInMessages::authResult(0)));

        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        const QJsonObject result = run.result();
        QCOMPARE(result.value("status").toString(), QStringLiteral("done"));
        QCOMPARE(result.value("exitCode").toInt(-1), 0);
        QVERIFY(!result.contains("error"));
        for (const char *pszFile : {"contacts.vcf", "contacts.json", "photos.json", "index.html"})
            QVERIFY2(QFileInfo(QDir(strOutput).filePath(pszFile)).isFile(), pszFile);
        QCOMPARE(itemsIn(strOutput, "contacts.json"), 12);
        QCOMPARE(itemsIn(strOutput, "photos.json"), 12);
        QCOMPARE(photoCopiesProblem(m_strAccount, strOutput, true), QString());
        QVERIFY(!bytesOf(strOutput + "/index.html").contains("This recovery was stopped"));
    }

    // The run never blocks the thread it lives on: a timer of that thread keeps firing from
    // start() to finished(), in every stage.
    void eventLoopTurnsThroughout()
    {
        // Many more contacts and larger photos, so that each stage lasts many ticks; the
        // secrets hashed as icloud-recover --hash-secret hashes them, which takes a while to
        // check.
        const QString strAccount = makeAccount(QStringLiteral("large-account"), 3000, 120,
                                               cloud::SecretHash::kDefaultIterations);
        QVERIFY(!strAccount.isEmpty());
        ScriptedPrompter prompter;
        scriptSignIn(prompter, true);
        RecoveryRun run(optionsFor(strAccount, newPath(QStringLiteral("ticks-"))), &prompter);
        RunLog log;
        log.watch(&run);
        QMap<RecoveryRun::Stage, int> mapTicks;
        QElapsedTimer sinceTick;
        qint64 nLongestGap = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            nLongestGap = qMax(nLongestGap, sinceTick.restart());
            ++mapTicks[run.stage()];
        });
        connect(&run, &RecoveryRun::finished, &ticker, [&] {
            ticker.stop();
            nLongestGap = qMax(nLongestGap, sinceTick.elapsed());
        });
        sinceTick.start();
        ticker.start();
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        QCOMPARE(namesOf(log.listStages), namesOf(kAllStages));
        for (const RecoveryRun::Stage eStage : kAllStages) {
            if (eStage != RecoveryRun::Finished)
                QVERIFY2(mapTicks.value(eStage) > 0, qPrintable(nameOf(eStage)));
        }
        // Not a measure of speed: the bound is far above any gap a busy machine makes
        // between two ticks, and only a call that waits on this thread for the sign-in, the
        // job or the writing would reach it.
        QVERIFY2(nLongestGap < 2000, qPrintable(QString::number(nLongestGap)));
    }

    void stopAtEachStage_data()
    {
        QTest::addColumn<RecoveryRun::Stage>("stage");
        QTest::addColumn<bool>("folderExisted");
        QTest::addColumn<bool>("whileCounted");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("copies");
        // At a question nothing is written; a stop in the job writes what the job had; a stop
        // once the lists are written leaves the copies out. The photo items are made in the
        // update stage, but for the deleted one the download pass made available.
        QTest::newRow("signing in, at a question")
            << RecoveryRun::SigningIn << false << false << -1 << -1 << -1;
        QTest::newRow("signing in, into a folder of the user's")
            << RecoveryRun::SigningIn << true << false << -1 << -1 << -1;
        // A dry run, signed in, counts the account (over the network for a live one).
        QTest::newRow("dry run, signed in, while the account is counted")
            << RecoveryRun::SigningIn << false << true << -1 << -1 << -1;
        QTest::newRow("fetching") << RecoveryRun::Fetching << false << false << 0 << 0 << 0;
        QTest::newRow("downloading") << RecoveryRun::Downloading << false << false << 12 << 0 << 0;
        QTest::newRow("updating") << RecoveryRun::Updating << false << false << 12 << 1 << 1;
        QTest::newRow("writing, lists written")
            << RecoveryRun::Writing << false << false << 12 << 12 << 0;
    }

    void stopAtEachStage()
    {
        QFETCH(RecoveryRun::Stage, stage);
        QFETCH(bool, folderExisted);
        QFETCH(bool, whileCounted);
        QFETCH(int, contacts);
        QFETCH(int, photos);
        QFETCH(int, copies);
        ScriptedPrompter prompter;
        const QString strOutput = newPath(QStringLiteral("stop-"));
        const QByteArray byteOwn("the user's own notes\n");
        if (folderExisted)
            QVERIFY(SampleAccountWriter(strOutput).writeFile(QStringLiteral("mine.txt"), byteOwn));
        RecoveryOptions options = optionsFor(m_strAccount, strOutput);
        options.bDryRun = whileCounted;
        RecoveryRun run(options, &prompter);
        RunLog log;
        log.watch(&run);
        if (whileCounted) {
            scriptSignIn(prompter);
            // Queued, as a user's stop comes: after the sign-in has ended.
            connect(&run, &RecoveryRun::notice, &run, [&run](const QString &strText) {
                if (strText == SignInMessages::authResult(0))
                    QMetaObject::invokeMethod(&run, &RecoveryRun::stop, Qt::QueuedConnection);
            });
        } else if (stage == RecoveryRun::SigningIn) {
            // No code is scripted: the user stops while the code is asked for.
            prompter.script({"password=right", "device=~0"});
            prompter.setOnOpen([&run](Question) {
                QMetaObject::invokeMethod(&run, &RecoveryRun::stop, Qt::QueuedConnection);
            });
        } else if (stage == RecoveryRun::Writing) {
            scriptSignIn(prompter);
            connect(&run, &RecoveryRun::listsWritten, &run, &RecoveryRun::stop);
        } else {
            scriptSignIn(prompter);
            connect(&run, &RecoveryRun::stageChanged, &run,
                    [&run, stage](RecoveryRun::Stage eStage) {
                        if (eStage == stage)
                            run.stop();
                    });
        }
        run.start();
        QVERIFY(log.waitForEnd());

        QCOMPARE(run.outcome(), RecoveryOutcome::StoppedByUser);
        const QJsonObject result = run.result();
        QCOMPARE(result.value("status").toString(), QStringLiteral("stopped"));
        QCOMPARE(result.value("exitCode").toInt(-1), 3);
        if (stage == RecoveryRun::SigningIn) {
            QCOMPARE(namesOf(log.listStages), QStringList({"SigningIn", "Finished"}));
            QCOMPARE(result.value("error").toString(),
                     QStringLiteral("Interrupted: nothing was recovered."));
            // A folder the run made goes again, as nothing was written; one that was there
            // stays as it was.
            QCOMPARE(QFileInfo::exists(strOutput), folderExisted);
            if (folderExisted) {
                QCOMPARE(filesBelow(strOutput), QStringList{"mine.txt"});
                QCOMPARE(bytesOf(strOutput + "/mine.txt"), byteOwn);
            }
            return;
        }
        // The stages up to the stop, then the writing of what was recovered.
        QList<RecoveryRun::Stage> listStages = kAllStages.mid(0, kAllStages.indexOf(stage) + 1);
        for (const RecoveryRun::Stage eStage : {RecoveryRun::Writing, RecoveryRun::Finished}) {
            if (!listStages.contains(eStage))
                listStages.append(eStage);
        }
        QCOMPARE(namesOf(log.listStages), namesOf(listStages));
        if (stage == RecoveryRun::Writing) {
            QVERIFY(log.listProblems.contains(
                QStringLiteral("Stopped by the user while the output was written: every file in "
                               "it is whole, and a rerun writes the rest.")));
        } else {
            QVERIFY(log.listNotices.contains(
                QStringLiteral("Stopping: the items recovered so far will be written.")));
            QVERIFY(log.listProblems.contains(QStringLiteral(
                "Stopped by the user: the output holds what was recovered before the stop.")));
        }
        QCOMPARE(itemsIn(strOutput, "contacts.json"), contacts);
        QCOMPARE(itemsIn(strOutput, "photos.json"), photos);
        QVERIFY(QFileInfo(strOutput + "/contacts.vcf").isFile());
        QVERIFY(bytesOf(strOutput + "/index.html")
                    .contains("This recovery was stopped before it finished"));
        QCOMPARE(filesBelow(strOutput + "/photos").size(), copies);
        QCOMPARE(brokenOutput(m_strAccount, strOutput), QString());
    }

    void originalsCopiedDuringThePass_data()
    {
        QTest::addColumn<bool>("rerun");
        QTest::newRow("into a new folder") << false;
        QTest::newRow("a rerun into its own output") << true;
    }

    // Into a new folder the originals are copied while the download pass still runs, and the
    // writing renames each copy into its place; a rerun, whose copies are in place already,
    // copies nothing early. Either way the output holds the originals byte for byte and
    // nothing of the early copies is left.
    void originalsCopiedDuringThePass()
    {
        QFETCH(bool, rerun);
        const QString strAccount = makeAccount(QStringLiteral("early-copies-%1").arg(rerun), 0, 20);
        QVERIFY(!strAccount.isEmpty());
        const QString strOutput = newPath(QStringLiteral("early-"));
        if (rerun) {
            ScriptedPrompter prompter;
            scriptSignIn(prompter);
            RecoveryRun first(optionsFor(strAccount, strOutput), &prompter);
            RunLog log;
            log.watch(&first);
            first.start();
            QVERIFY(log.waitForEnd());
            QCOMPARE(first.outcome(), RecoveryOutcome::Done);
        }
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        RecoveryRun run(optionsFor(strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(&run);
        // Held once the pass has ended, before anything is written.
        bool bPassEnded = false;
        connect(&run, &RecoveryRun::stageChanged, &run, [&](RecoveryRun::Stage eStage) {
            if (eStage == RecoveryRun::Updating) {
                run.pause();
                bPassEnded = true;
            }
        });
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(bPassEnded, kRunMs);
        QSet<ino_t> setEarly;
        if (rerun) {
            QCOMPARE(earlyCopyFolders(strOutput), QStringList());
        } else {
            QCOMPARE(earlyCopyFolders(strOutput).size(), 1);
            const QDir early(QDir(strOutput).filePath(earlyCopyFolders(strOutput).first()));
            QTRY_VERIFY_WITH_TIMEOUT(!early.entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                     kRunMs);
            for (const QString &strName : early.entryList(QDir::Files | QDir::Hidden))
                setEarly.insert(inodeOf(early.filePath(strName)));
        }
        run.resume();
        QVERIFY(log.waitForEnd());
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        QCOMPARE(photoCopiesProblem(strAccount, strOutput, true), QString());
        QCOMPARE(brokenOutput(strAccount, strOutput), QString());
        int nRenamed = 0;
        for (const QString &strCopy : filesBelow(strOutput + QStringLiteral("/photos")))
            nRenamed +=
                setEarly.contains(inodeOf(strOutput + QStringLiteral("/photos/") + strCopy));
        if (rerun)
            QCOMPARE(nRenamed, 0);
        else
            QVERIFY2(nRenamed > 0, "no copy made during the pass was used");
    }

    void pauseAndResume_data()
    {
        QTest::addColumn<RecoveryRun::Stage>("stage");
        QTest::addColumn<RecoveryRun::Stage>("heldIn");
        QTest::addColumn<bool>("thenStop");
        QTest::newRow("fetching") << RecoveryRun::Fetching << RecoveryRun::Fetching << false;
        QTest::newRow("downloading")
            << RecoveryRun::Downloading << RecoveryRun::Downloading << false;
        QTest::newRow("updating") << RecoveryRun::Updating << RecoveryRun::Updating << false;
        QTest::newRow("writing") << RecoveryRun::Writing << RecoveryRun::Writing << false;
        // The sign-in goes on with its questions; the job then starts held.
        QTest::newRow("signing in, held as the job starts")
            << RecoveryRun::SigningIn << RecoveryRun::Fetching << false;
        // A stop lets a paused run go on to its end.
        QTest::newRow("fetching, then stopped")
            << RecoveryRun::Fetching << RecoveryRun::Fetching << true;
        QTest::newRow("downloading, then stopped")
            << RecoveryRun::Downloading << RecoveryRun::Downloading << true;
        QTest::newRow("writing, then stopped")
            << RecoveryRun::Writing << RecoveryRun::Writing << true;
    }

    // Paused as a stage begins, the run holds there; resumed, it finishes as if it never
    // paused.
    void pauseAndResume()
    {
        QFETCH(RecoveryRun::Stage, stage);
        QFETCH(RecoveryRun::Stage, heldIn);
        QFETCH(bool, thenStop);
        const QStringList listReference = referenceFiles();
        QVERIFY(!listReference.isEmpty());
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        const QString strOutput = newPath(QStringLiteral("pause-"));
        RecoveryRun run(optionsFor(m_strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(&run);
        connect(&run, &RecoveryRun::stageChanged, &run, [&run, stage](RecoveryRun::Stage eStage) {
            if (eStage == stage)
                run.pause();
        });
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(log.listPaused, QList<bool>{true}, kRunMs);
        QVERIFY(run.isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(run.stage()), nameOf(heldIn), kRunMs);
        // Holding still sends no signal, so this waits a bounded time and looks that nothing
        // moved: first for what was under way at the pause to end (a step of the stage, a
        // file being written), then for nothing more to happen.
        QTest::qWait(300);
        const int nPercentsBefore = log.listPercents.size();
        const int nPercent = log.listPercents.value(nPercentsBefore - 1, -1);
        const QStringList listFiles = filesBelow(strOutput);
        QTest::qWait(700);
        QCOMPARE(nameOf(run.stage()), nameOf(heldIn));
        QCOMPARE(log.nFinished, 0);
        for (int i = nPercentsBefore; i < log.listPercents.size(); ++i)
            QCOMPARE(log.listPercents.at(i), nPercent);
        QCOMPARE(filesBelow(strOutput), listFiles);

        if (thenStop)
            run.stop();
        else
            run.resume();
        QCOMPARE(log.listPaused, (QList<bool>{true, false}));
        QVERIFY(!run.isPaused());
        QVERIFY(log.waitForEnd());
        QVERIFY(!run.isPaused());
        if (thenStop) {
            QCOMPARE(run.outcome(), RecoveryOutcome::StoppedByUser);
            QCOMPARE(run.result().value("status").toString(), QStringLiteral("stopped"));
            QVERIFY(bytesOf(strOutput + "/index.html")
                        .contains("This recovery was stopped before it finished"));
            QCOMPARE(brokenOutput(m_strAccount, strOutput), QString());
            return;
        }
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        QCOMPARE(namesOf(log.listStages), namesOf(kAllStages));
        QCOMPARE(filesBelow(strOutput), listReference);
        QCOMPARE(photoCopiesProblem(m_strAccount, strOutput, true), QString());
    }

    void prompterEdgeCases_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("asked");
        const QString strWrongCode = SignInMessages::codeResult(-21669);
        QTest::newRow("no password") << QStringList{"password=!missing"}
                                     << int(RecoveryOutcome::UsageOrOutputError) << "usage error"
                                     << "No password was given." << QStringList{"password 0"};
        QTest::newRow("no password, from a timer")
            << QStringList{"password=!missing@later"} << int(RecoveryOutcome::UsageOrOutputError)
            << "usage error"
            << "No password was given." << QStringList{"password 0"};
        // A prompter that cannot ask again (a password file) has one attempt.
        QTest::newRow("wrong password, one attempt")
            << QStringList{"attempts=1", "password=wrong"} << int(RecoveryOutcome::SignInFailed)
            << "sign-in failed" << SignInMessages::authResult(4) << QStringList{"password 0"};
        QTest::newRow("three wrong passwords")
            << QStringList{"password=wrong", "password=wrong@later", "password=wrong"}
            << int(RecoveryOutcome::SignInFailed) << "sign-in failed"
            << SignInMessages::authResult(4)
            << QStringList{"password 0", "password 1", "password 2"};
        QTest::newRow("interrupted at the code")
            << QStringList{"password=right", "device=~0", "code=!interrupted"}
            << int(RecoveryOutcome::StoppedByUser) << "stopped"
            << "Interrupted: nothing was recovered."
            << QStringList{"password 0", "device 0", "code 0"};
        QTest::newRow("interrupted at the device, from a timer")
            << QStringList{"password=right@later", "device=!interrupted@later"}
            << int(RecoveryOutcome::StoppedByUser) << "stopped"
            << "Interrupted: nothing was recovered." << QStringList{"password 0", "device 0"};
        // A device typed outside the list is asked again, three times at most.
        QTest::newRow("typed devices outside the list, then one in it")
            << QStringList{"password=right", "device=5@later", "device=0", "device=2@later",
                           "code=right"}
            << int(RecoveryOutcome::Done) << "done"
            << "Choose a device from 1 to 2."
            << QStringList{"password 0", "device 0", "device 1", "device 2", "code 0"};
        QTest::newRow("three typed devices outside the list")
            << QStringList{"password=right", "device=5", "device=-1", "device=3"}
            << int(RecoveryOutcome::SignInFailed) << "sign-in failed"
            << "Choose a device from 1 to 2."
            << QStringList{"password 0", "device 0", "device 1", "device 2"};
        // A device given beforehand (an option) is not asked again.
        QTest::newRow("device not typed, outside the list")
            << QStringList{"password=right", "device=~5"} << int(RecoveryOutcome::SignInFailed)
            << "sign-in failed"
            << "There is no trusted device 5 (the account has 2)."
            << QStringList{"password 0", "device 0"};
        QTest::newRow("three wrong codes")
            << QStringList{"password=right", "device=~0", "code=000000", "code=111111@later",
                           "code=222222"}
            << int(RecoveryOutcome::SignInFailed) << "sign-in failed" << strWrongCode
            << QStringList{"password 0", "device 0", "code 0", "code 1", "code 2"};
        QTest::newRow("no code") << QStringList{"password=right", "device=~0", "code=!missing"}
                                 << int(RecoveryOutcome::SignInFailed) << "sign-in failed"
                                 << "No verification code was given."
                                 << QStringList{"password 0", "device 0", "code 0"};
    }

    void prompterEdgeCases()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, outcome);
        QFETCH(QString, status);
        QFETCH(QString, problem);
        QFETCH(QStringList, asked);
        ScriptedPrompter prompter;
        prompter.script(steps);
        const QString strOutput = newPath(QStringLiteral("edge-"));
        RecoveryRun run(optionsFor(m_strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(&run);
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(prompter.askedText(), asked);
        QCOMPARE(int(run.outcome()), outcome);
        const QJsonObject result = run.result();
        QCOMPARE(result.value("status").toString(), status);
        QCOMPARE(result.value("exitCode").toInt(-1), outcome);
        QVERIFY2(log.listProblems.contains(problem), qPrintable(log.listProblems.join('\n')));
        if (outcome == int(RecoveryOutcome::Done)) {
            QVERIFY(!result.contains("error"));
            QCOMPARE(filesBelow(strOutput), referenceFiles());
        } else {
            QCOMPARE(result.value("error").toString(), problem);
            QCOMPARE(namesOf(log.listStages), QStringList({"SigningIn", "Finished"}));
            QVERIFY(!QFileInfo::exists(strOutput));
        }
    }

    // A window host signs in once, sees the counts, chooses, browses the items as they come
    // and exports them later: the export is the output a writing run makes.
    void keptRunThenExport()
    {
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        RecoveryOptions options = optionsFor(m_strAccount, QString());
        options.bChooseCategories = true;
        RecoveryRun run(options, &prompter);
        RunLog log;
        log.watch(&run);
        QMap<QString, int> mapCounts;
        connect(&run, &RecoveryRun::countsKnown, this, [&](const QMap<QString, int> &mapHeld) {
            mapCounts = mapHeld;
            QCOMPARE(run.stage(), RecoveryRun::SigningIn);
            QCOMPARE(run.backup()->getContact()->count(MVData::All), 0);
            run.chooseCategories({CategoryIds::Contacts, CategoryIds::Photos, CategoryIds::Notes});
        });
        int nContactsConverted = -1;
        int nPhotosConverted = -1;
        connect(&run, &RecoveryRun::itemsConverted, this, [&] {
            nContactsConverted = run.backup()->getContact()->count(MVData::All);
            nPhotosConverted = run.backup()->getCamareRoll()->count(MVData::All);
        });
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(mapCounts.value(QStringLiteral("contacts")), 12);
        QCOMPARE(mapCounts.value(QStringLiteral("photos (album entries)")), 12);
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        QCOMPARE(run.categories(),
                 QSet<int>({CategoryIds::Contacts, CategoryIds::Photos, CategoryIds::Notes}));
        // Contacts came before the photos, which the update stage adds.
        QCOMPARE(nContactsConverted, 12);
        QCOMPARE(nPhotosConverted, 0);
        QCOMPARE(run.backup()->getCamareRoll()->count(MVData::All), 12);
        QCOMPARE(run.backup()->getReminder()->count(MVData::All), 0);
        QVERIFY(!run.result().contains("output"));
        QCOMPARE(log.nListsWritten, 0);

        const QString strOutput = newPath(QStringLiteral("exported-"));
        RecoveryExport exporter(*run.backup(), run.summary());
        QSignalSpy spyFinished(&exporter, &RecoveryExport::finished);
        exporter.start(strOutput, {CategoryIds::Contacts, CategoryIds::Photos});
        QVERIFY(spyFinished.wait(kRunMs));
        QCOMPARE(spyFinished.first().first().value<RecoveryOutcome>(), RecoveryOutcome::Done);
        QCOMPARE(exporter.reportFile(), QDir(strOutput).filePath("index.html"));
        QCOMPARE(itemsIn(strOutput, "contacts.json"), 12);
        QCOMPARE(itemsIn(strOutput, "photos.json"), 12);
        QVERIFY(!QFileInfo::exists(QDir(strOutput).filePath("notes.json")));
        QCOMPARE(photoCopiesProblem(m_strAccount, strOutput, true), QString());
    }

    // Every category kept and exported gives exactly the files of a run that wrote as it went.
    void exportMatchesWritingRun()
    {
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        RecoveryRun run(optionsFor(m_strAccount, QString()), &prompter);
        RunLog log;
        log.watch(&run);
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        const QString strOutput = newPath(QStringLiteral("export-all-"));
        RecoveryExport exporter(*run.backup(), run.summary());
        QSignalSpy spyFinished(&exporter, &RecoveryExport::finished);
        exporter.start(strOutput, run.categories());
        QVERIFY(spyFinished.wait(kRunMs));
        QCOMPARE(spyFinished.first().first().value<RecoveryOutcome>(), RecoveryOutcome::Done);
        QCOMPARE(filesBelow(strOutput), referenceFiles());
        QVERIFY(RecoveryExport::bytesNeeded(*run.backup(), {CategoryIds::Photos}) >
                RecoveryExport::bytesNeeded(*run.backup(), {CategoryIds::Contacts}));

        // Nothing chosen is refused before anything is made.
        const QString strNone = newPath(QStringLiteral("export-none-"));
        RecoveryExport none(*run.backup(), run.summary());
        QSignalSpy spyNone(&none, &RecoveryExport::finished);
        QSignalSpy spyProblem(&none, &RecoveryExport::problem);
        none.start(strNone, {});
        QVERIFY(spyNone.wait(kRunMs));
        QCOMPARE(spyNone.first().first().value<RecoveryOutcome>(),
                 RecoveryOutcome::UsageOrOutputError);
        QCOMPARE(spyProblem.size(), 1);
        QVERIFY(!QFileInfo::exists(strNone));
    }

    // A stop while the host shows the counts ends the run with nothing recovered.
    void stopWhileChoosing()
    {
        ScriptedPrompter prompter;
        scriptSignIn(prompter);
        RecoveryOptions options = optionsFor(m_strAccount, QString());
        options.bChooseCategories = true;
        RecoveryRun run(options, &prompter);
        RunLog log;
        log.watch(&run);
        connect(&run, &RecoveryRun::countsKnown, this, [&] { run.stop(); });
        run.start();
        QVERIFY(log.waitForEnd());
        QCOMPARE(run.outcome(), RecoveryOutcome::StoppedByUser);
        QCOMPARE(namesOf(log.listStages), QStringList({"SigningIn", "Finished"}));
        QCOMPARE(run.backup()->getContact()->count(MVData::All), 0);
        // A choice that comes too late starts nothing.
        run.chooseCategories({CategoryIds::Contacts});
        QCoreApplication::processEvents();
        QCOMPARE(run.stage(), RecoveryRun::Finished);
        QCOMPARE(log.nFinished, 1);
    }

    // A host may drop a run while a question is open (a window closed): the answer that
    // comes afterwards reaches nothing, and the next run starts afresh.
    void destroyedWhileQuestionOpen()
    {
        ScriptedPrompter prompter;
        prompter.script({"password=right", "device=~0"});
        const QString strOutput = newPath(QStringLiteral("dropped-"));
        auto *pRun = new RecoveryRun(optionsFor(m_strAccount, strOutput), &prompter);
        RunLog log;
        log.watch(pRun);
        pRun->start();
        QTRY_VERIFY_WITH_TIMEOUT(prompter.isOpen(), kRunMs);
        QCOMPARE(prompter.askedText().last(), QStringLiteral("code 0"));
        const SignInPrompter::Reply reply = prompter.takeOpen();
        delete pRun;
        bool bAnswered = false;
        QTimer::singleShot(kLaterMs, this, [&] {
            reply(SignInPrompter::Answer::given(kCode));
            bAnswered = true;
        });
        QTRY_VERIFY(bAnswered);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(log.nFinished, 0);
        QCOMPARE(prompter.asked().size(), 3);
        // Nothing was written: the output folder the run made is gone with it.
        QVERIFY(!QFileInfo::exists(strOutput));

        // The manager it held was let go: a new run signs in and recovers.
        ScriptedPrompter next;
        scriptSignIn(next);
        const QString strNextOutput = newPath(QStringLiteral("after-dropped-"));
        RecoveryRun run(optionsFor(m_strAccount, strNextOutput), &next);
        RunLog nextLog;
        nextLog.watch(&run);
        run.start();
        QVERIFY(nextLog.waitForEnd());
        QCOMPARE(run.outcome(), RecoveryOutcome::Done);
        QCOMPARE(filesBelow(strNextOutput), referenceFiles());
    }
};

QTEST_GUILESS_MAIN(RecoveryRunTest)
#include "tst_recovery_run.moc"
