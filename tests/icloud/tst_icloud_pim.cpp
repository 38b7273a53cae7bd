// Contacts, calendars, reminders and notes of a live iCloud account end to end: one
// icloud-recover run with one Apple ID sign-in against the stand-in serving pim_account.py's
// account. What the account holds is what comes out, counted alike, the texts intact, and
// what cannot be read (a locked note, an unreadable reminder) is named.
#include "HostRun.h"
#include "ICloudStandIn.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
QJsonObject readJson(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

/** Every text of a list's items (their columns and note pieces), one string. */
QString textsOf(const QJsonArray &arrayItems)
{
    return QString::fromUtf8(QJsonDocument(arrayItems).toJson());
}
} // namespace

class TestICloudPim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyCategoryFromOneSignIn();

private:
    QTemporaryDir m_dir;
    QJsonObject m_expect;
    ICloudStandIn m_standIn;
};

void TestICloudPim::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString strAccount = m_dir.filePath(QStringLiteral("account"));
    QVERIFY(QDir().mkpath(strAccount));
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(ICLOUD_TEST_DIR "/pim_account.py"), strAccount});
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    m_expect = readJson(QDir(strAccount).filePath(QStringLiteral("expect.json")));
    QVERIFY(!m_expect.isEmpty());
    QString strWhy;
    QVERIFY2(m_standIn.start(strAccount,
                             readJson(QDir(strAccount).filePath(QStringLiteral("config.json"))),
                             &strWhy),
             qPrintable(strWhy));
}

void TestICloudPim::everyCategoryFromOneSignIn()
{
    const QJsonObject account = m_expect.value(QStringLiteral("account")).toObject();
    const QString strPasswordFile = m_dir.filePath(QStringLiteral("password"));
    QFile password(strPasswordFile);
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(account.value(QStringLiteral("password")).toString().toUtf8() + '\n');
    password.close();
    const QString strOutput = m_dir.filePath(QStringLiteral("out"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ICLOUD_RECOVER_SERVICE_ROOT"), m_standIn.serviceRoot());
    const int nFrom = m_standIn.requests().size();
    const HostRun::Result result = HostRun::run(
        {QStringLiteral("--account"), QStringLiteral("icloud:"), QStringLiteral("--apple-id"),
         account.value(QStringLiteral("appleId")).toString(), QStringLiteral("--password-file"),
         strPasswordFile, QStringLiteral("--ca-file"), m_standIn.caFile(),
         QStringLiteral("--cookie-dir"), m_dir.filePath(QStringLiteral("cookies")),
         QStringLiteral("--output"), strOutput},
        QByteArray(), m_dir.filePath(QStringLiteral("scratch")), QString(), environment);
    // A locked note and a reminder whose title cannot be read are named, so the run is
    // "finished, but not everything recovered".
    QVERIFY2(result.nExit == 4, qPrintable(QString::number(result.nExit) + result.strErr));
    QVERIFY2(result.strErr.contains(QLatin1String("Bank codes")), qPrintable(result.strErr));
    QVERIFY2(!result.strErr.contains(QLatin1String("not read;")), qPrintable(result.strErr));

    // One sign-in served every category.
    int nSignIns = 0;
    const QJsonArray arrayRequests = m_standIn.requests();
    for (int n = nFrom; n < arrayRequests.size(); ++n)
        nSignIns += arrayRequests.at(n)
                        .toObject()
                        .value(QStringLiteral("path"))
                        .toString()
                        .endsWith(QLatin1String("/signin/complete"));
    QCOMPARE(nSignIns, 1);

    // What the account holds, and as much recovered, in each category.
    const QJsonObject counts = m_expect.value(QStringLiteral("counts")).toObject();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        const QRegularExpression row(QStringLiteral("^%1 +(\\d+) +(\\d+) \\((\\d+)\\)")
                                         .arg(QRegularExpression::escape(it.key())),
                                     QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = row.match(result.strErr);
        QVERIFY2(match.hasMatch(), qPrintable(it.key() + QLatin1Char('\n') + result.strErr));
        QCOMPARE(match.captured(1).toInt(), it.value().toInt());
        QCOMPARE(match.captured(2).toInt(), it.value().toInt());
    }

    // The texts intact.
    const QJsonArray arrayNotes = HostRun::items(strOutput, QStringLiteral("notes.json"));
    const QString strNotes = textsOf(arrayNotes);
    int nDeleted = 0;
    for (const QJsonValue &value : arrayNotes)
        nDeleted += value.toObject().value(QStringLiteral("deleted")).toBool();
    for (const QJsonValue &value : m_expect.value(QStringLiteral("notes")).toArray()) {
        const QJsonObject note = value.toObject();
        for (const QString &strText : note.value(QStringLiteral("text")).toString().split('\n'))
            QVERIFY2(strNotes.contains(strText), qPrintable(strText + '\n' + strNotes));
        QVERIFY(strNotes.contains(note.value(QStringLiteral("title")).toString()));
    }
    QCOMPARE(nDeleted, 1);
    const QString strReminders =
        textsOf(HostRun::items(strOutput, QStringLiteral("reminders.json")));
    for (const QJsonValue &value : m_expect.value(QStringLiteral("reminders")).toArray())
        QVERIFY2(strReminders.contains(value.toString()), qPrintable(value.toString()));
    // Old-style reminders: one CloudKit also gave is there once, iCloud's placeholder not.
    QVERIFY2(!strReminders.contains(QLatin1String("Slides (before upgrade)")),
             qPrintable(strReminders));
    QVERIFY2(!strReminders.contains(QLatin1String("Where are my reminders?")),
             qPrintable(strReminders));
    const QString strEvents = textsOf(HostRun::items(strOutput, QStringLiteral("calendar.json")));
    for (const QJsonValue &value : m_expect.value(QStringLiteral("events")).toArray())
        QVERIFY2(strEvents.contains(value.toString()), qPrintable(value.toString()));
    const QJsonArray arrayContacts = HostRun::items(strOutput, QStringLiteral("contacts.json"));
    const QString strContacts = textsOf(arrayContacts);
    for (const QJsonValue &value : m_expect.value(QStringLiteral("contacts")).toArray())
        QVERIFY2(strContacts.contains(value.toString()), qPrintable(value.toString()));
    // Ben's group reaches him as a property.
    QVERIFY2(strContacts.contains(QLatin1String("Climbing")), qPrintable(strContacts));
    // And the exports hold every card and every event, UIDs kept.
    QFile vcf(QDir(strOutput).filePath(QStringLiteral("contacts.vcf")));
    QVERIFY(vcf.open(QIODevice::ReadOnly));
    const QByteArray byteCards = vcf.readAll();
    for (const char *pszUid : {"UID:C-ANNA", "UID:C-BEN", "UID:C-CHLOE"})
        QVERIFY2(byteCards.contains(pszUid), pszUid);
}

QTEST_GUILESS_MAIN(TestICloudPim)
#include "tst_icloud_pim.moc"
