// icloud-recover end to end on live accounts: real CardDAV/CalDAV servers started by the test
// on the loopback (Radicale over TLS with its own authority, Xandikos on plain http).
#include "DavFixtures.h"
#include "HostRun.h"
#include "RadicaleServer.h"
#include "SignInMessages.h"
#include "XandikosServer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using cloud::DavService;

namespace
{
const QString &kFixtures = DavFixtures::kAccount;

struct Run {
    int nExit = -1;
    QString strOut;
    QString strErr;
};

using HostRun::items;

/** The distinct texts of column @p nColumn of a list's items. */
QSet<QString> distinct(const QStringList &listTexts)
{
    return QSet<QString>(listTexts.cbegin(), listTexts.cend());
}

/** The texts of column @p nColumn of a list's items. */
QStringList column(const QJsonArray &listItems, int nColumn)
{
    QStringList listTexts;
    for (const QJsonValue &item : listItems)
        listTexts.append(item.toObject().value("columns").toArray().at(nColumn).toString());
    return listTexts;
}

QByteArray fixture(const QString &strPath)
{
    QFile file(kFixtures + QLatin1Char('/') + strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class DavHostTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RadicaleServer m_radicale;
    XandikosServer m_xandikos;
    QMap<QString, QString> m_mapSkip; // why a server is not there, by name

    DavTestServer *server(const QString &strName)
    {
        if (m_mapSkip.contains(strName))
            return nullptr;
        return strName == m_radicale.name() ? static_cast<DavTestServer *>(&m_radicale)
                                            : &m_xandikos;
    }

    QStringList arguments(const DavTestServer &server, const QString &strOutput,
                          const QString &strCookies)
    {
        QStringList listArguments{
            "--account", server.url().toString(), "--apple-id", server.user(),      "--output",
            strOutput,   "--cookie-dir",          strCookies,   "--password-stdin", "--quiet"};
        if (!server.caFile().isEmpty())
            listArguments << "--ca-file" << server.caFile();
        return listArguments;
    }

    void start(QProcess &process, const QStringList &listArguments, const QString &strPassword)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath("xdg-cache"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ICLOUD_RECOVER), listArguments);
        process.waitForStarted();
        process.write((strPassword + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
    }

    Run finish(QProcess &process)
    {
        process.waitForFinished(240000);
        Run result;
        result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.strOut = QString::fromUtf8(process.readAllStandardOutput());
        result.strErr = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    /** The warnings a quiet run left in its log, which the terminal names. */
    static QString warningsIn(const Run &result, const QString &strLog)
    {
        if (!result.strErr.contains(QStringLiteral("all of them in ") + strLog))
            return QString();
        QFile log(strLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    Run run(const QStringList &listArguments, const QString &strPassword)
    {
        QProcess process;
        start(process, listArguments, strPassword);
        return finish(process);
    }

    void addServerRows()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("Radicale over TLS") << m_radicale.name();
        QTest::newRow("Xandikos on plain http") << m_xandikos.name();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (DavTestServer *pServer : {static_cast<DavTestServer *>(&m_radicale),
                                       static_cast<DavTestServer *>(&m_xandikos)}) {
            QString strWhy;
            if (!pServer->start(m_dir.filePath(pServer->name()), &strWhy)) {
                m_mapSkip.insert(pServer->name(), strWhy);
                continue;
            }
            QVERIFY2(pServer->loadAccount(kFixtures, &strWhy), qPrintable(strWhy));
        }
    }

    void everyRecordIsRecovered_data() { addServerRows(); }

    void everyRecordIsRecovered()
    {
        QFETCH(QString, server);
        DavTestServer *pServer = this->server(server);
        if (!pServer)
            QSKIP(qPrintable(m_mapSkip.value(server)));
        const QString strOutput = m_dir.filePath(server + "-every-out");
        const QString strLog = m_dir.filePath(server + "-every.log");
        const Run result = run(arguments(*pServer, strOutput, m_dir.filePath(server + "-every"))
                                   << "--log-file" << strLog,
                               pServer->password());
        // Photos and notes are not served over DAV: asked for (all categories, the default),
        // they are named as not recovered, and the run says so by its status.
        QVERIFY2(result.nExit == 4, qPrintable(result.strErr));
        QVERIFY2(
            warningsIn(result, strLog).contains(QLatin1String("Photos and notes are not served")),
            qPrintable(result.strErr));
        const QJsonArray contacts = items(strOutput, "contacts.json");
        const QJsonArray events = items(strOutput, "calendar.json");
        const QJsonArray reminders = items(strOutput, "reminders.json");
        QCOMPARE(contacts.size(), DavFixtures::count("addressbooks"));
        QCOMPARE(events.size(), DavFixtures::count("calendars"));
        QCOMPARE(reminders.size(), DavFixtures::count("reminders"));
        QVERIFY(column(contacts, 0).contains(QStringLiteral("Dr. Anna Maria Müller")));
        QVERIFY(column(events, 0).contains(QStringLiteral("Flight LX 318 to London")));
        QCOMPARE(distinct(column(events, 10)), (QSet<QString>{"Home", "Work"}));
        QCOMPARE(distinct(column(reminders, 1)), (QSet<QString>{"Errands", "Groceries"}));
        QCOMPARE(column(reminders, 1).count(QStringLiteral("Groceries")), 3);
        QVERIFY(items(strOutput, "photos.json").isEmpty());
        QVERIFY(items(strOutput, "notes.json").isEmpty());
        QFile log(strLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray byteLog = log.readAll();
        // Photos and notes are not served over DAV: said once (in the log: the run is quiet).
        QCOMPARE(QString::fromUtf8(byteLog).count(QLatin1String("Photos and notes are not served")),
                 1);
        QVERIFY(!byteLog.contains(pServer->password().toUtf8()));
        QVERIFY(!result.strErr.contains(pServer->password()));
    }

    void secondRunFetchesOnlyTheChange_data() { addServerRows(); }

    void secondRunFetchesOnlyTheChange()
    {
        QFETCH(QString, server);
        DavTestServer *pServer = this->server(server);
        if (!pServer)
            QSKIP(qPrintable(m_mapSkip.value(server)));
        const QString strCookies = m_dir.filePath(server + "-twice");
        const QString strOutput = m_dir.filePath(server + "-twice-out");
        const QStringList listArguments = arguments(*pServer, strOutput, strCookies)
                                          << "--categories"
                                          << "contacts,calendar,reminders";
        const int nAll = DavFixtures::count("addressbooks") + DavFixtures::count("calendars") +
                         DavFixtures::count("reminders");
        qint64 nLog = pServer->log().size();
        Run result = run(listArguments, pServer->password());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        QCOMPARE(pServer->multigetHrefs(nLog), nAll);

        const QUrl urlCard = pServer->collectionUrl(DavService::CardDav, "book-contacts")
                                 .resolved(QUrl("bob-smith.vcf"));
        const QByteArray byteOriginal = fixture("addressbooks/Contacts/bob-smith.vcf");
        QByteArray byteChanged = byteOriginal;
        byteChanged.replace("(555) 877-0101", "(555) 877-9999");
        QVERIFY(pServer->put(urlCard, byteChanged));
        nLog = pServer->log().size();
        result = run(listArguments, pServer->password());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        QCOMPARE(pServer->multigetHrefs(nLog), 1);
        // Everything is still recovered, the change included.
        const QJsonArray contacts = items(strOutput, "contacts.json");
        QCOMPARE(contacts.size(), DavFixtures::count("addressbooks"));
        QCOMPARE(items(strOutput, "calendar.json").size(), DavFixtures::count("calendars"));
        QCOMPARE(items(strOutput, "reminders.json").size(), DavFixtures::count("reminders"));
        const QString strPhones = column(contacts, 2).join(QLatin1Char('\n'));
        QVERIFY2(strPhones.contains(QLatin1String("877-9999")), qPrintable(strPhones));
        QVERIFY(!strPhones.contains(QLatin1String("877-0101")));
        QVERIFY(pServer->put(urlCard, byteOriginal));
    }

    void wrongPasswordIsRefused()
    {
        if (!server(m_radicale.name()))
            QSKIP(qPrintable(m_mapSkip.value(m_radicale.name())));
        const QString strOutput = m_dir.filePath("wrong-out");
        const QString strWrong = QStringLiteral("not-the-password");
        const Run result = run(arguments(m_radicale, strOutput, m_dir.filePath("wrong")), strWrong);
        QCOMPARE(result.nExit, 2);
        QVERIFY2(result.strErr.contains(SignInMessages::authResult(4)), qPrintable(result.strErr));
        QVERIFY(!result.strErr.contains(strWrong) && !result.strOut.contains(strWrong));
        QVERIFY(!QFileInfo::exists(QDir(strOutput).filePath("index.html")));
    }

    void untrustedServerIsATransferError()
    {
        if (!server(m_radicale.name()))
            QSKIP(qPrintable(m_mapSkip.value(m_radicale.name())));
        QStringList listArguments =
            arguments(m_radicale, m_dir.filePath("untrusted-out"), m_dir.filePath("untrusted"));
        const int nCa = listArguments.indexOf("--ca-file");
        listArguments.removeAt(nCa + 1);
        listArguments.removeAt(nCa);
        const Run result = run(listArguments, m_radicale.password());
        QCOMPARE(result.nExit, 2);
        QVERIFY2(result.strErr.contains(SignInMessages::authResult(3)), qPrintable(result.strErr));
        QVERIFY(warningsIn(result, m_dir.filePath("untrusted/last-run.log"))
                    .contains(QLatin1String("TLS")));
    }

    // The server goes away in the middle of the fetch: what came is recovered, the rest is
    // reported as not transferred, and nothing crashes.
    void serverStoppedMidFetch()
    {
        RadicaleServer radicale;
        QString strWhy;
        if (!radicale.start(m_dir.filePath("radicale-stopped"), &strWhy))
            QSKIP(qPrintable(strWhy));
        const int nCards = 2000;
        QByteArray byteCards;
        for (int i = 0; i < nCards; ++i)
            byteCards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bulk-%1\r\n"
                                        "N:Bulk;Person %1;;;\r\nFN:Person %1 Bulk\r\n"
                                        "TEL;type=CELL:+1 555 %2\r\nEND:VCARD\r\n")
                             .arg(i)
                             .arg(1000000 + i)
                             .toUtf8();
        QVERIFY(radicale.putCollection(DavService::CardDav, "bulk", byteCards));

        const QString strOutput = m_dir.filePath("stopped-out");
        QProcess process;
        start(process,
              arguments(radicale, strOutput, m_dir.filePath("stopped")) << "--categories"
                                                                        << "contacts",
              radicale.password());
        // At most four requests are open at once: the fifth multiget means the client has
        // read at least one answer whole. Then the server is gone.
        const QByteArray byteMultiget = "REPORT request for '/alice/bulk/' with depth '1'";
        QTRY_VERIFY_WITH_TIMEOUT(radicale.log().count(byteMultiget) >= 5, 180000);
        radicale.kill();
        const Run result = finish(process);
        // Finished with what arrived, and a status that says records were left out.
        QVERIFY2(result.nExit == 4, qPrintable(result.strErr));
        const int nRecovered = items(strOutput, "contacts.json").size();
        QVERIFY2(nRecovered >= 100 && nRecovered < nCards, qPrintable(QString::number(nRecovered)));
        QVERIFY2(warningsIn(result, m_dir.filePath("stopped/last-run.log"))
                     .contains(QLatin1String("bulk: 127.0.0.1: ")),
                 qPrintable(result.strErr));
    }
};

QTEST_GUILESS_MAIN(DavHostTest)
#include "tst_dav_host.moc"
