// iCloud's contact and reminder quirks through icloud-recover on live accounts (Radicale over
// TLS, Xandikos on plain http): group cards, photos given as links on another host, and the
// placeholder to-dos iCloud leaves in upgraded reminder lists.
#include "HostRun.h"
#include "RadicaleServer.h"
#include "RequireAll.h"
#include "XandikosServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using cloud::DavService;

namespace
{
struct Run {
    int nExit = -1;
    QString strOut;
    QString strErr;
};

QByteArray card(const QByteArray &byteUid, const QByteArray &byteLines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iOS 17.0//EN\r\nUID:" + byteUid +
           "\r\n" + byteLines + "END:VCARD\r\n";
}

QByteArray group(const QByteArray &byteUid, const QByteArray &byteName,
                 const QList<QByteArray> &listMembers)
{
    QByteArray byteLines =
        "N:" + byteName + ";;;;\r\nFN:" + byteName + "\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n";
    for (const QByteArray &byteMember : listMembers)
        byteLines += "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:" + byteMember + "\r\n";
    return card(byteUid, byteLines);
}

QByteArray todo(const QByteArray &byteUid, const QByteArray &byteSummary,
                const QByteArray &byteDescription)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Apple Inc.//iOS 12.0//EN\r\n"
           "BEGIN:VTODO\r\nUID:" +
           byteUid + "\r\nDTSTAMP:20190901T120000Z\r\nSUMMARY:" + byteSummary +
           "\r\nDESCRIPTION:" + byteDescription + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

const QByteArray kPlaceholderTitle = "Where are my reminders?";
const QByteArray kPlaceholderText = "The creator of this list has upgraded these reminders.";

bool writeFile(const QString &strPath, const QByteArray &byteData)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(byteData) == byteData.size();
}

QByteArray readFile(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The unfolded lines of a vCard text. */
QSet<QByteArray> unfoldedLines(QByteArray byteText)
{
    byteText.replace("\r\n ", "").replace("\r\n\t", "");
    const QList<QByteArray> listLines = byteText.split('\n');
    QSet<QByteArray> setLines;
    for (const QByteArray &byteLine : listLines)
        setLines.insert(byteLine.trimmed());
    return setLines;
}

/** Whether every property of @p byteCard is in @p byteFile: the server may order a card's
 *  lines and fold them anew, but it keeps every one, and so must the output. */
bool holds(const QByteArray &byteFile, const QByteArray &byteCard)
{
    const QSet<QByteArray> setFile = unfoldedLines(byteFile);
    for (const QByteArray &byteLine : unfoldedLines(byteCard)) {
        if (!setFile.contains(byteLine)) {
            qWarning("missing: %s", byteLine.constData());
            return false;
        }
    }
    return true;
}

/** The item of @p listItems whose column 0 is @p strName. */
QJsonObject itemNamed(const QJsonArray &listItems, const QString &strName)
{
    for (const QJsonValue &item : listItems) {
        if (item.toObject().value("columns").toArray().at(0).toString() == strName)
            return item.toObject();
    }
    return QJsonObject();
}

/** The values of a contact item's properties of type @p nType. */
QStringList propertyValues(const QJsonObject &item, int nType)
{
    QStringList listValues;
    for (const QJsonValue &property : item.value("properties").toArray()) {
        if (property.toObject().value("type").toInt() == nType)
            listValues.append(property.toObject().value("value").toString());
    }
    return listValues;
}

// A small HTTPS server for the photos: it serves /photo/<name> from its folder and logs each
// request's path with whether it carried the account's credentials.
const char *const kPhotoServer = R"(
import base64, os, ssl, sys
from http.server import HTTPServer, BaseHTTPRequestHandler
folder, cert, key, auth = sys.argv[1:5]
class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, 'requests.log'), 'a') as log:
            log.write('%s %d\n' % (self.path,
                      self.headers.get('Authorization') == 'Basic ' + auth))
        name = os.path.join(folder, os.path.basename(self.path))
        if self.headers.get('Authorization') != 'Basic ' + auth:
            self.send_response(401)
            self.send_header('WWW-Authenticate', 'Basic realm="photos"')
            self.send_header('Content-Length', '0')
            self.end_headers()
        elif self.path.startswith('/photo/') and os.path.isfile(name):
            data = open(name, 'rb').read()
            self.send_response(200)
            self.send_header('Content-Type', 'image/jpeg')
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        else:
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
    def log_message(self, *args):
        pass
server = HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";
} // namespace

class DavQuirksTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RadicaleServer m_radicale;
    XandikosServer m_xandikos;
    QMap<QString, QString> m_mapSkip; // why a server is not there, by name
    QProcess m_photoServer;

    DavTestServer *server(const QString &strName)
    {
        if (m_mapSkip.contains(strName))
            return nullptr;
        return strName == m_radicale.name() ? static_cast<DavTestServer *>(&m_radicale)
                                            : &m_xandikos;
    }

    Run run(const DavTestServer &server, const QString &strName, const QStringList &listMore)
    {
        QStringList listArguments{"--account",
                                  server.url().toString(),
                                  "--apple-id",
                                  server.user(),
                                  "--output",
                                  m_dir.filePath(strName + "-out"),
                                  "--cookie-dir",
                                  m_dir.filePath(strName + "-cookies"),
                                  "--log-file",
                                  m_dir.filePath(strName + ".log"),
                                  "--password-stdin",
                                  "--quiet",
                                  "--json"};
        if (!server.caFile().isEmpty())
            listArguments << "--ca-file" << server.caFile();
        listArguments << listMore;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath("xdg-cache"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ICLOUD_RECOVER), listArguments);
        process.waitForStarted();
        process.write((server.password() + QLatin1Char('\n')).toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(240000);
        Run result;
        result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.strOut = QString::fromUtf8(process.readAllStandardOutput());
        result.strErr = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // An account of an address book with three group cards (one with a member that no
        // card has, one without members) and two reminder lists holding iCloud's
        // placeholders, one of them beside a reminder of the user's own.
        const QString strFixtures = m_dir.filePath("fixtures");
        const QString strBook = strFixtures + "/addressbooks/Family/";
        QVERIFY(writeFile(strBook + "ann.vcf", card("ann-1", "N:Ash;Ann;;;\r\nFN:Ann Ash\r\n")));
        QVERIFY(
            writeFile(strBook + "bob.vcf", card("bob-2", "N:Birch;Bob;;;\r\nFN:Bob Birch\r\n")));
        QVERIFY(writeFile(strBook + "family.vcf",
                          group("group-family", "Family", {"ann-1", "bob-2", "gone-9"})));
        QVERIFY(writeFile(strBook + "club.vcf", group("group-club", "Book Club", {"ann-1"})));
        QVERIFY(writeFile(strBook + "empty.vcf", group("group-empty", "Nobody Yet", {})));
        QVERIFY(writeFile(strFixtures + "/reminders/Old List/placeholder.ics",
                          todo("ph-1", kPlaceholderTitle, kPlaceholderText)));
        QVERIFY(writeFile(strFixtures + "/reminders/Errands/placeholder.ics",
                          todo("ph-2", kPlaceholderTitle, kPlaceholderText)));
        // The user's own to-do with Apple's title but a text of its own is a reminder.
        QVERIFY(writeFile(strFixtures + "/reminders/Errands/own.ics",
                          todo("own-3", kPlaceholderTitle, "In the garage")));
        QVERIFY(writeFile(strFixtures + "/reminders/Errands/milk.ics",
                          todo("milk-4", "Buy milk", "Two litres")));
        for (DavTestServer *pServer : {static_cast<DavTestServer *>(&m_radicale),
                                       static_cast<DavTestServer *>(&m_xandikos)}) {
            QString strWhy;
            if (!pServer->start(m_dir.filePath(pServer->name()), &strWhy)) {
                m_mapSkip.insert(pServer->name(), strWhy);
                continue;
            }
            QVERIFY2(pServer->loadAccount(strFixtures, &strWhy), qPrintable(strWhy));
        }
    }

    void cleanupTestCase()
    {
        if (m_photoServer.state() != QProcess::NotRunning) {
            m_photoServer.kill();
            m_photoServer.waitForFinished();
        }
    }

    void groupsAndPlaceholders_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("Radicale over TLS") << m_radicale.name();
        QTest::newRow("Xandikos on plain http") << m_xandikos.name();
    }

    void groupsAndPlaceholders()
    {
        QFETCH(QString, server);
        DavTestServer *pServer = this->server(server);
        if (!pServer)
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(server)));
        const QString strName = server + "-groups";
        const Run result = run(*pServer, strName, {"--categories", "contacts,reminders"});
        // Group cards and placeholders are no loss: the run is done.
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr + result.strOut));
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        const QJsonObject categories = summary.value("categories").toObject();
        // Two contacts held and recovered: the group cards are no contacts.
        QCOMPARE(categories.value("contacts").toObject().value("inAccount").toInt(-1), 2);
        QCOMPARE(categories.value("contacts").toObject().value("recovered").toInt(-1), 2);
        // Two reminders: the placeholders are none of the user's.
        QCOMPARE(categories.value("reminders").toObject().value("inAccount").toInt(-1), 2);
        QCOMPARE(categories.value("reminders").toObject().value("recovered").toInt(-1), 2);

        const QString strOutput = m_dir.filePath(strName + "-out");
        const QJsonArray contacts = HostRun::items(strOutput, "contacts.json");
        QCOMPARE(contacts.size(), 2);
        // Each member carries the names of its groups.
        QStringList listAnn = propertyValues(itemNamed(contacts, "Ann Ash"), 31);
        listAnn.sort();
        QCOMPARE(listAnn, (QStringList{"Book Club", "Family"}));
        QCOMPARE(propertyValues(itemNamed(contacts, "Bob Birch"), 31), QStringList{"Family"});

        // Every card as it came, the group cards too.
        const QByteArray byteVcf = readFile(strOutput + "/contacts.vcf");
        for (const QByteArray &byteCard :
             {group("group-family", "Family", {"ann-1", "bob-2", "gone-9"}),
              group("group-club", "Book Club", {"ann-1"}), group("group-empty", "Nobody Yet", {}),
              card("ann-1", "N:Ash;Ann;;;\r\nFN:Ann Ash\r\n")})
            QVERIFY(holds(byteVcf, byteCard));

        const QJsonArray reminders = HostRun::items(strOutput, "reminders.json");
        QStringList listTitles;
        for (const QJsonValue &item : reminders)
            listTitles.append(item.toObject().value("columns").toArray().at(0).toString());
        listTitles.sort();
        QCOMPARE(listTitles, (QStringList{"Buy milk", QString::fromUtf8(kPlaceholderTitle)}));

        // Named once each, however many there were.
        const QString strLog = QString::fromUtf8(readFile(m_dir.filePath(strName + ".log")));
        QCOMPARE(strLog.count(QStringLiteral("placeholder to-do")), 1);
        QVERIFY2(strLog.contains(QStringLiteral("2 placeholder to-do(s)")) &&
                     strLog.contains(QStringLiteral("\"Errands\"")) &&
                     strLog.contains(QStringLiteral("\"Old List\"")),
                 qPrintable(strLog));
        QCOMPARE(strLog.count(QStringLiteral("gone-9")), 1);
        QVERIFY(!strLog.contains(QStringLiteral("ann-1")));
    }

    // Photos given as links: the one on another port of the account's host is fetched with
    // the account's credentials, the one on another host name is not asked for (the
    // password goes nowhere else), one that is not there is named; every contact is
    // delivered, every card's text kept with its link as it came.
    void photoLinks()
    {
        if (m_mapSkip.contains(m_radicale.name()))
            REQUIRE_OR_SKIP(qPrintable(m_mapSkip.value(m_radicale.name())));
        const QString strPhotos = m_dir.filePath("photos");
        const QByteArray bytePicture = QByteArray("\xFF\xD8\xFF\xE0 a small picture \xFF\xD9", 22);
        QVERIFY(writeFile(strPhotos + "/carol.jpg", bytePicture));
        QVERIFY(writeFile(strPhotos + "/dave.jpg", bytePicture));
        QVERIFY(writeFile(strPhotos + "/server.py", kPhotoServer));
        const QString strKey = QFileInfo(m_radicale.caFile()).absolutePath() + "/key.pem";
        m_photoServer.start(
            "python3",
            {strPhotos + "/server.py", strPhotos, m_radicale.caFile(), strKey,
             QString::fromLatin1(
                 (m_radicale.user() + ":" + m_radicale.password()).toUtf8().toBase64())});
        QVERIFY2(m_photoServer.waitForStarted(), "python3 did not start");
        QTRY_VERIFY_WITH_TIMEOUT(m_photoServer.canReadLine(), 20000);
        const QByteArray bytePort = m_photoServer.readLine().trimmed();
        QVERIFY(bytePort.toInt() > 0);

        const QByteArray byteOwnHost = "https://127.0.0.1:" + bytePort;
        const QByteArray byteOtherHost = "https://localhost:" + bytePort;
        // Folded across lines as iCloud writes it.
        const QByteArray byteCarol =
            card("carol-5",
                 "N:Cole;Carol;;;\r\nFN:Carol Cole\r\nPHOTO;VALUE=uri:" + byteOwnHost.left(18) +
                     "\r\n " + byteOwnHost.mid(18) + "/photo/car\r\n ol.jpg\r\n");
        const QByteArray byteDave = card("dave-6", "N:Dunn;Dave;;;\r\nFN:Dave Dunn\r\n"
                                                   "PHOTO;VALUE=uri:" +
                                                       byteOtherHost + "/photo/dave.jpg\r\n");
        const QByteArray byteErin = card("erin-7", "N:Ek;Erin;;;\r\nFN:Erin Ek\r\n"
                                                   "PHOTO;VALUE=uri:" +
                                                       byteOwnHost + "/photo/erin.jpg\r\n");
        QVERIFY(m_radicale.makeCollection(DavService::CardDav, "book-photos", "Photos"));
        const QUrl urlBook = m_radicale.collectionUrl(DavService::CardDav, "book-photos");
        QVERIFY(m_radicale.put(urlBook.resolved(QUrl("carol.vcf")), byteCarol));
        QVERIFY(m_radicale.put(urlBook.resolved(QUrl("dave.vcf")), byteDave));
        QVERIFY(m_radicale.put(urlBook.resolved(QUrl("erin.vcf")), byteErin));

        const QString strName = "photos";
        const Run result = run(m_radicale, strName, {"--categories", "contacts"});
        // Two photos were not recovered: the run says so.
        QVERIFY2(result.nExit == 4, qPrintable(result.strErr + result.strOut));
        const QJsonObject summary = QJsonDocument::fromJson(result.strOut.toUtf8()).object();
        const QString strNotRecovered =
            QString::fromUtf8(QJsonDocument(summary.value("notRecovered").toArray()).toJson());
        QVERIFY2(strNotRecovered.contains("Dave Dunn") && strNotRecovered.contains("localhost") &&
                     strNotRecovered.contains("Erin Ek") && strNotRecovered.contains("404") &&
                     !strNotRecovered.contains("Carol Cole"),
                 qPrintable(strNotRecovered));

        const QString strOutput = m_dir.filePath(strName + "-out");
        const QJsonArray contacts = HostRun::items(strOutput, "contacts.json");
        const QJsonObject carol = itemNamed(contacts, "Carol Cole");
        QCOMPARE(QByteArray::fromBase64(
                     carol.value("details").toObject().value("photo").toString().toLatin1()),
                 bytePicture);
        for (const char *pszName : {"Dave Dunn", "Erin Ek"}) {
            const QJsonObject item = itemNamed(contacts, pszName);
            QVERIFY2(!item.isEmpty(), pszName);
            QVERIFY(!item.value("details").toObject().contains("photo"));
        }
        const QByteArray byteVcf = readFile(strOutput + "/contacts.vcf");
        for (const QByteArray &byteCard : {byteCarol, byteDave, byteErin})
            QVERIFY(holds(byteVcf, byteCard));

        // Asked for with the credentials on the account's host; never on the other one.
        const QByteArray byteRequests = readFile(strPhotos + "/requests.log");
        QVERIFY2(byteRequests.contains("/photo/carol.jpg 1\n"), byteRequests.constData());
        QVERIFY2(byteRequests.contains("/photo/erin.jpg 1\n"), byteRequests.constData());
        QVERIFY2(!byteRequests.contains("dave"), byteRequests.constData());
    }
};

QTEST_GUILESS_MAIN(DavQuirksTest)
#include "tst_dav_quirks.moc"
