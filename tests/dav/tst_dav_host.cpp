// icloud-recover end to end on live accounts: real CardDAV/CalDAV servers started by the test
// on the loopback (Radicale over TLS with its own authority, Xandikos on plain http).
#include "DavFixtures.h"
#include "HostRun.h"
#include "RadicaleServer.h"
#include "RequireAll.h"
#include "ScriptedHttpServer.h"
#include "SignInMessages.h"
#include "XandikosServer.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdio>

#include <memory>

#include <csignal>
#include <sys/types.h>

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

/** A multistatus of one response per href, each with the property XML given. */
QByteArray multistatus(const QList<QPair<QByteArray, QByteArray>> &listResponses)
{
    QByteArray byteXml = "<d:multistatus xmlns:d=\"DAV:\" "
                         "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">";
    for (const auto &response : listResponses)
        byteXml += "<d:response><d:href>" + response.first + "</d:href><d:propstat><d:prop>" +
                   response.second +
                   "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    return byteXml + "</d:multistatus>";
}

/**
 * A CardDAV account of @p nCards cards in one address book (/home/book/, listed by etags),
 * played by a scripted server: the first @p nAnswered multigets are answered, the later ones
 * are read and left without an answer, so that a fetch is still under way while the test
 * acts. @p pnMultigets counts the multigets asked for. A multiget that asks for
 * @p byteDeleted (listed, then deleted) is answered with one 404 for the whole batch, as
 * some servers do.
 */
ScriptedHttpServer::Responder cardAccount(int nCards, int nAnswered, int *pnMultigets,
                                          const QByteArray &byteDeleted = QByteArray())
{
    return [nCards, nAnswered, pnMultigets,
            byteDeleted](const ScriptedHttpServer::Request &request) {
        ScriptedHttpServer::Answer answer;
        answer.nStatus = 207;
        answer.byteHeaders = "Content-Type: application/xml; charset=utf-8\r\n";
        if (request.byteMethod == "REPORT") {
            if (++*pnMultigets > nAnswered) {
                answer.bSilent = true;
                return answer;
            }
            if (!byteDeleted.isEmpty() && request.byteBody.contains(byteDeleted)) {
                answer.nStatus = 404;
                answer.byteHeaders.clear();
                return answer;
            }
            QList<QPair<QByteArray, QByteArray>> listCards;
            QXmlStreamReader reader(request.byteBody);
            while (!reader.atEnd()) {
                if (reader.readNext() != QXmlStreamReader::StartElement ||
                    reader.name() != QLatin1String("href"))
                    continue;
                const QByteArray byteHref = reader.readElementText().toUtf8();
                const QByteArray byteUid = byteHref.mid(byteHref.lastIndexOf('/') + 1);
                listCards.append({byteHref, "<d:getetag>\"1\"</d:getetag><card:address-data>"
                                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" +
                                                byteUid + "\r\nFN:Card " + byteUid + "\r\nN:Card;" +
                                                byteUid +
                                                ";;;\r\nEND:VCARD\r\n</card:address-data>"});
            }
            answer.byteBody = multistatus(listCards);
        } else if (request.bytePath == "/principal/") {
            answer.byteBody =
                multistatus({{"/principal/", "<card:addressbook-home-set><d:href>/home/</d:href></"
                                             "card:addressbook-home-set>"}});
        } else if (request.bytePath == "/home/") {
            answer.byteBody = multistatus(
                {{"/home/", "<d:resourcetype><d:collection/></d:resourcetype>"},
                 {"/home/book/", "<d:resourcetype><d:collection/><card:addressbook/>"
                                 "</d:resourcetype><d:displayname>Book</d:displayname>"}});
        } else if (request.bytePath == "/home/book/") {
            QList<QPair<QByteArray, QByteArray>> listMembers;
            for (int i = 0; i < nCards; ++i)
                listMembers.append({"/home/book/card-" + QByteArray::number(10000 + i) + ".vcf",
                                    "<d:getetag>\"1\"</d:getetag>"});
            answer.byteBody = multistatus(listMembers);
        } else {
            answer.byteBody = multistatus(
                {{request.bytePath, "<d:current-user-principal><d:href>/principal/</d:href>"
                                    "</d:current-user-principal>"}});
        }
        return answer;
    };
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
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(server)));
        const QString strOutput = m_dir.filePath(server + "-every-out");
        const QString strLog = m_dir.filePath(server + "-every.log");
        const Run result = run(arguments(*pServer, strOutput, m_dir.filePath(server + "-every"))
                                   << "--log-file" << strLog << "--json",
                               pServer->password());
        // Photos and notes are not served over DAV: asked for (all categories, the default),
        // they are shown as not served, which is no loss: the run is done.
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr + result.strOut));
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        QCOMPARE(summary.value("status").toString(), QStringLiteral("done"));
        QVERIFY(summary.value("notRecovered").toArray().isEmpty());
        const QJsonObject categories = summary.value("categories").toObject();
        for (const char *pszCategory :
             {"notes", "note attachments", "photos (album entries)", "photo files"}) {
            const QJsonObject category = categories.value(pszCategory).toObject();
            QCOMPARE(category.value("served"), QJsonValue(false));
            QCOMPARE(category.value("note").toString(),
                     QStringLiteral("not served by this source"));
            QVERIFY(category.value("inAccount").isNull());
        }
        // What the account holds is what its collections listed.
        const QList<QPair<const char *, int>> listHeld{
            {"contacts", DavFixtures::count("addressbooks")},
            {"calendar", DavFixtures::count("calendars")},
            {"reminders", DavFixtures::count("reminders")}};
        for (const auto &held : listHeld) {
            const QJsonObject category = categories.value(held.first).toObject();
            QCOMPARE(category.value("inAccount").toInt(-1), held.second);
            QCOMPARE(category.value("recovered").toInt(-1), held.second);
            QVERIFY(!category.contains("served"));
        }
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
        // Not served is no loss: it is not among the warnings.
        QVERIFY(!warningsIn(result, strLog).contains(QLatin1String("not served")));
        QVERIFY(!byteLog.contains(pServer->password().toUtf8()));
        QVERIFY(!result.strErr.contains(pServer->password()));
    }

    void signsInOnce_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("dryRun");
        for (const QString &strServer : {m_radicale.name(), m_xandikos.name()}) {
            QTest::addRow("%s, recovery", qPrintable(strServer)) << strServer << false;
            QTest::addRow("%s, dry run", qPrintable(strServer)) << strServer << true;
        }
    }

    // A whole run signs in once: the counts of what the account holds come from the run's
    // own sign-in (a second one may ask an Apple ID holder for a second code), and its
    // collections are listed once. Calendars and reminders only, so that nothing but the
    // sign-in looks for the account's CardDAV principal (at /.well-known/carddav first);
    // the calendars are found from /.well-known/caldav, once per listing.
    void signsInOnce()
    {
        QFETCH(QString, server);
        QFETCH(bool, dryRun);
        DavTestServer *pServer = this->server(server);
        if (!pServer)
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(server)));
        const QString strName = server + (dryRun ? "-once-dry" : "-once");
        QStringList listArguments =
            arguments(*pServer, m_dir.filePath(strName + "-out"), m_dir.filePath(strName))
            << "--categories"
            << "calendar,reminders"
            << "--json";
        if (dryRun)
            listArguments << "--dry-run";
        const qint64 nLog = pServer->log().size();
        const Run result = run(listArguments, pServer->password());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        const int nCardDav = pServer->requests("PROPFIND", "/.well-known/carddav", nLog);
        const int nCalDav = pServer->requests("PROPFIND", "/.well-known/caldav", nLog);
        if (nCardDav != 1 || nCalDav != 1) {
            // The server's own account of the run, a line per event (its header dumps left
            // out), for a failure: a request it logged twice may have been sent twice by the
            // run or once more by the network stack, on a connection of its own or not.
            for (const QByteArray &byteLine : pServer->log().mid(nLog).split('\n')) {
                if (byteLine.startsWith('[') && !byteLine.contains("[DEBUG]"))
                    std::fprintf(stderr, "server: %s\n", byteLine.left(240).constData());
            }
            std::fprintf(stderr, "run's standard error:\n%s\n", qPrintable(result.strErr));
        }
        QCOMPARE(nCardDav, 1);
        QCOMPARE(nCalDav, 1);
        // What the account holds is still all of it.
        const QJsonObject categories =
            QJsonDocument::fromJson(result.strOut.toUtf8()).object().value("categories").toObject();
        QCOMPARE(categories.value("calendar").toObject().value("inAccount").toInt(-1),
                 DavFixtures::count("calendars"));
        QCOMPARE(categories.value("reminders").toObject().value("inAccount").toInt(-1),
                 DavFixtures::count("reminders"));
    }

    void secondRunFetchesOnlyTheChange_data() { addServerRows(); }

    void secondRunFetchesOnlyTheChange()
    {
        QFETCH(QString, server);
        DavTestServer *pServer = this->server(server);
        if (!pServer)
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(server)));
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
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(m_radicale.name())));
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
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(m_radicale.name())));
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

    // Ctrl-C while the bodies are on their way: the run stops, and the output holds exactly
    // the cards that had arrived, as the stop message promises.
    void interruptMidFetchKeepsWhatArrived()
    {
        // Batches of 100, four at a time: two answered, the rest held by the server.
        const int nCards = 1000;
        int nMultigets = 0;
        ScriptedHttpServer server(cardAccount(nCards, 2, &nMultigets));
        QVERIFY(server.listen());
        const QString strOutput = m_dir.filePath("interrupted-out");
        QProcess process;
        start(process,
              {"--account", server.url().toString(), "--apple-id", "someone", "--output", strOutput,
               "--cookie-dir", m_dir.filePath("interrupted"), "--password-stdin", "--quiet",
               "--json", "--categories", "contacts"},
              QStringLiteral("secret"));
        // Two answers in, each followed by the next request: six multigets asked for, four
        // of them held.
        QTRY_VERIFY_WITH_TIMEOUT(nMultigets >= 6, 60000);
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000);
        const Run result = finish(process);
        QVERIFY2(result.nExit == 3, qPrintable(result.strErr));
        const QJsonArray contacts = items(strOutput, "contacts.json");
        QCOMPARE(contacts.size(), 200);
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        QCOMPARE(summary.value("status").toString(), QStringLiteral("stopped"));
        const QJsonObject category =
            summary.value("categories").toObject().value("contacts").toObject();
        QCOMPARE(category.value("recovered").toInt(), 200);
        // The account's count came from the listing.
        QCOMPARE(category.value("inAccount").toInt(), nCards);
        QVERIFY(QFileInfo::exists(QDir(strOutput).filePath("contacts.vcf")));
    }

    // A card deleted between the listing and the fetch, on a server that answers the whole
    // multiget with a 404: that card alone is missing, and named.
    void cardDeletedBeforeItsFetchCostsOnlyItself()
    {
        const int nCards = 250;
        int nMultigets = 0;
        ScriptedHttpServer server(
            cardAccount(nCards, 1000, &nMultigets, "/home/book/card-10123.vcf"));
        QVERIFY(server.listen());
        const QString strOutput = m_dir.filePath("deleted-out");
        // The server answers from this process's event loop: the run is waited for with it.
        QProcess process;
        start(process,
              {"--account", server.url().toString(), "--apple-id", "someone", "--output", strOutput,
               "--cookie-dir", m_dir.filePath("deleted"), "--password-stdin", "--quiet", "--json",
               "--categories", "contacts"},
              QStringLiteral("secret"));
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 120000);
        const Run result = finish(process);
        QVERIFY2(result.nExit == 4, qPrintable(result.strErr));
        const QJsonArray contacts = items(strOutput, "contacts.json");
        QCOMPARE(contacts.size(), nCards - 1);
        const QByteArray byteContacts = QJsonDocument(contacts).toJson();
        QVERIFY(!byteContacts.contains("card-10123.vcf"));
        QVERIFY(byteContacts.contains("card-10122.vcf") && byteContacts.contains("card-10124.vcf"));
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        const QJsonArray notRecovered = summary.value("notRecovered").toArray();
        QCOMPARE(notRecovered.size(), 1);
        QVERIFY2(notRecovered.first().toString().contains(QLatin1String("card-10123.vcf: gone")),
                 qPrintable(notRecovered.first().toString()));
        const QJsonObject category =
            summary.value("categories").toObject().value("contacts").toObject();
        QCOMPARE(category.value("inAccount").toInt(), nCards);
        QCOMPARE(category.value("recovered").toInt(), nCards - 1);
    }

    // The server goes away in the middle of the fetch: what came is recovered, the rest is
    // reported as not transferred, and nothing crashes.
    void serverStoppedMidFetch()
    {
        RadicaleServer radicale;
        QString strWhy;
        if (!radicale.start(m_dir.filePath("radicale-stopped"), &strWhy))
            REQUIRE_OR_SKIP(qPrintable(strWhy));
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
