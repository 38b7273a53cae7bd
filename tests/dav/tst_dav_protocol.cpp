// The DAV source's parts that need no real server: the multistatus reader, the local copy,
// the server address, and the client and sign-in against scripted answers for what a real
// server does not do on demand (busy, silent, redirects).
#include "CloudData.h"
#include "DavClient.h"
#include "DavCollectionSync.h"
#include "DavLocalCopy.h"
#include "DavMultiStatus.h"
#include "DavNames.h"
#include "DavRequestBody.h"
#include "DavSignIn.h"
#include "DavSource.h"
#include "ScriptedHttpServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace cloud;

Q_DECLARE_METATYPE(DavReply::Error)
Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)

namespace
{
const QString kAppleId = QStringLiteral("someone@example.com");
const QString kPassword = QStringLiteral("abcd-efgh-ijkl-mnop");

const QByteArray kPrincipalAnswer =
    "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/</d:href><d:propstat><d:prop>"
    "<d:current-user-principal><d:href>/123/principal/</d:href></d:current-user-principal>"
    "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";

ScriptedHttpServer::Answer answer(int nStatus, const QByteArray &byteHeaders = QByteArray(),
                                  const QByteArray &byteBody = QByteArray())
{
    ScriptedHttpServer::Answer result;
    result.nStatus = nStatus;
    result.byteHeaders = byteHeaders;
    result.byteBody = byteBody;
    return result;
}

ScriptedHttpServer::Answer silence()
{
    ScriptedHttpServer::Answer result;
    result.bSilent = true;
    return result;
}

DavRequest propfind(const QUrl &url)
{
    DavRequest request;
    request.byteMethod = "PROPFIND";
    request.url = url;
    request.nDepth = 0;
    request.byteBody = DavRequestBody::currentUserPrincipal();
    return request;
}

DavClient::Settings quickSettings()
{
    DavClient::Settings settings;
    settings.auth = DavAuth(kAppleId, kPassword);
    settings.nTimeoutMs = 500;
    return settings;
}

/** A multistatus answer of a collection's members: each href with its etag, or "404". */
QByteArray members(const QList<QPair<QByteArray, QByteArray>> &listMembers,
                   const QByteArray &byteToken = QByteArray(), bool bTruncated = false)
{
    QByteArray byteXml = "<d:multistatus xmlns:d=\"DAV:\">";
    if (bTruncated)
        byteXml += "<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 Insufficient "
                   "Storage</d:status></d:response>";
    for (const auto &member : listMembers) {
        byteXml += "<d:response><d:href>" + member.first + "</d:href>";
        if (member.second == "404")
            byteXml += "<d:status>HTTP/1.1 404 Not Found</d:status>";
        else
            byteXml += "<d:propstat><d:prop><d:getetag>" + member.second +
                       "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
        byteXml += "</d:response>";
    }
    if (!byteToken.isEmpty())
        byteXml += "<d:sync-token>" + byteToken + "</d:sync-token>";
    return byteXml + "</d:multistatus>";
}

/** A multiget answer: each href with its etag and a card named after it. */
QByteArray cards(const QList<QPair<QByteArray, QByteArray>> &listCards)
{
    QByteArray byteXml = "<d:multistatus xmlns:d=\"DAV:\" "
                         "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">";
    for (const auto &card : listCards)
        byteXml += "<d:response><d:href>" + card.first +
                   "</d:href><d:propstat><d:prop>"
                   "<d:getetag>" +
                   card.second +
                   "</d:getetag><card:address-data>"
                   "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" +
                   card.first +
                   "\r\nEND:VCARD\r\n</card:address-data></d:prop><d:status>HTTP/1.1 200 OK"
                   "</d:status></d:propstat></d:response>";
    return byteXml + "</d:multistatus>";
}

/** The hrefs a multiget request asked for. */
QStringList askedFor(const ScriptedHttpServer::Request &request)
{
    QStringList listHrefs;
    QXmlStreamReader reader(request.byteBody);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("href"))
            listHrefs.append(reader.readElementText());
    }
    return listHrefs;
}

/** The parameters of an Authorization header of the Digest scheme; empty for another. */
QHash<QByteArray, QByteArray> digestParams(const QByteArray &byteAuthorization)
{
    QHash<QByteArray, QByteArray> hashParams;
    if (!byteAuthorization.startsWith("Digest "))
        return hashParams;
    const QRegularExpression pattern(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    auto it = pattern.globalMatch(QString::fromUtf8(byteAuthorization.mid(7)));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        hashParams.insert(
            match.captured(1).toLower().toUtf8(),
            (match.capturedStart(2) >= 0 ? match.captured(2) : match.captured(3)).toUtf8());
    }
    return hashParams;
}

/** True when @p request carries the Digest response that @p strPassword gives for
 *  @p byteNonce, computed here as RFC 7616 (and 2617 before it) define it. */
bool digestIsRight(const ScriptedHttpServer::Request &request, const QByteArray &byteAlgorithm,
                   const QByteArray &byteNonce, const QString &strPassword)
{
    const QHash<QByteArray, QByteArray> hashParams = digestParams(request.byteAuthorization);
    if (hashParams.value("username") != kAppleId.toUtf8() || hashParams.value("realm") != "dav" ||
        hashParams.value("nonce") != byteNonce || hashParams.value("uri") != request.bytePath)
        return false;
    const QCryptographicHash::Algorithm eHash =
        byteAlgorithm.startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    const auto hash = [eHash](const QByteArray &byteData) {
        return QCryptographicHash::hash(byteData, eHash).toHex();
    };
    const QByteArray byteClientNonce = hashParams.value("cnonce");
    QByteArray byteHa1 = hash(kAppleId.toUtf8() + ":dav:" + strPassword.toUtf8());
    if (byteAlgorithm.endsWith("-sess"))
        byteHa1 = hash(byteHa1 + ':' + byteNonce + ':' + byteClientNonce);
    const QByteArray byteHa2 = hash(request.byteMethod + ':' + hashParams.value("uri"));
    const QByteArray byteExpected =
        hashParams.contains("qop")
            ? hash(byteHa1 + ':' + byteNonce + ':' + hashParams.value("nc") + ':' +
                   byteClientNonce + ':' + hashParams.value("qop") + ':' + byteHa2)
            : hash(byteHa1 + ':' + byteNonce + ':' + byteHa2);
    return hashParams.value("response") == byteExpected;
}

/** A server that takes only Digest with @p byteAlgorithm and kPassword, and answers the
 *  principal to whoever gives it. */
ScriptedHttpServer::Responder digestServer(const QByteArray &byteAlgorithm,
                                           const QByteArray &byteQop)
{
    return [byteAlgorithm, byteQop](const ScriptedHttpServer::Request &request) {
        const QByteArray byteNonce = "7c1f0b9e4d";
        if (digestIsRight(request, byteAlgorithm, byteNonce, kPassword))
            return answer(207, {}, kPrincipalAnswer);
        QByteArray byteChallenge = "WWW-Authenticate: Digest realm=\"dav\", nonce=\"" + byteNonce +
                                   "\", algorithm=" + byteAlgorithm;
        if (!byteQop.isEmpty())
            byteChallenge += ", qop=\"" + byteQop + '"';
        return answer(401, byteChallenge + "\r\n");
    };
}

/** Lists and fetches @p copy's collection at @p server once, as a fetch does. */
bool syncOnce(const ScriptedHttpServer &server, bool bSync, DavLocalCopy &copy)
{
    DavCollection collection;
    collection.url = server.url().resolved(QUrl(QStringLiteral("/book/")));
    collection.bSync = bSync;
    DavClient client(quickSettings());
    DavCollectionSync sync(collection, copy);
    sync.list(client);
    if (!client.wait())
        return false;
    sync.fetch(client, 100, {});
    if (!client.wait())
        return false;
    sync.commit();
    return sync.isComplete();
}
} // namespace

class DavProtocolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void multiStatusIsRead_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QStringList>("hrefs");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        const QString strHomeSet = DavNames::key(DavNames::kCardDav, "addressbook-home-set");
        const QString strReports = DavNames::key(DavNames::kDav, "supported-report-set");
        const QString strSync = DavNames::key(DavNames::kDav, "sync-collection");
        const QString strData = DavNames::key(DavNames::kCalDav, "calendar-data");
        QTest::newRow("home set on another host")
            << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/123/principal/</href>"
                          "<propstat><prop><C:addressbook-home-set "
                          "xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><href>https://"
                          "p42-contacts.icloud.com:443/123/carddavhome/</href>"
                          "</C:addressbook-home-set></prop><status>HTTP/1.1 200 OK</status>"
                          "</propstat></response></multistatus>")
            << strHomeSet << QStringList{"https://p42-contacts.icloud.com:443/123/carddavhome/"}
            << QString() << QString();
        QTest::newRow("report names nested in report elements")
            << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a/b/</href><propstat>"
                          "<prop><supported-report-set><supported-report><report>"
                          "<sync-collection/></report></supported-report></supported-report-set>"
                          "</prop><status>HTTP/1.1 200 OK</status></propstat></response>"
                          "</multistatus>")
            << strReports << QStringList() << strSync << QString();
        QTest::newRow("report names straight in supported-report")
            << QByteArray(
                   "<ns0:multistatus xmlns:ns0=\"DAV:\"><ns0:response><ns0:href>/a/b/"
                   "</ns0:href><ns0:propstat><ns0:status>HTTP/1.1 200 OK</ns0:status>"
                   "<ns0:prop><ns0:supported-report-set><ns0:supported-report>"
                   "<ns0:sync-collection /></ns0:supported-report></ns0:supported-report-set>"
                   "</ns0:prop></ns0:propstat></ns0:response></ns0:multistatus>")
            << strReports << QStringList() << strSync << QString();
        QTest::newRow("calendar data in CDATA keeps its lines")
            << QByteArray("<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:"
                          "caldav\"><d:response><d:href>/cal/e1.ics</d:href><d:propstat><d:prop>"
                          "<c:calendar-data><![CDATA[BEGIN:VCALENDAR\r\nSUMMARY:a <b> & c\r\n"
                          "END:VCALENDAR\r\n]]></c:calendar-data></d:prop><d:status>HTTP/1.1 200 "
                          "OK</d:status></d:propstat></d:response></d:multistatus>")
            << strData << QStringList() << QString()
            << QStringLiteral("BEGIN:VCALENDAR\nSUMMARY:a <b> & c\nEND:VCALENDAR\n");
        QTest::newRow("escaped calendar data")
            << QByteArray("<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:"
                          "caldav\"><d:response><d:href>/cal/e1.ics</d:href><d:propstat><d:prop>"
                          "<c:calendar-data>SUMMARY:a &lt;b&gt; &amp; c&#13;\n</c:calendar-data>"
                          "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                          "</d:response></d:multistatus>")
            << strData << QStringList() << QString() << QStringLiteral("SUMMARY:a <b> & c\r\n");
    }

    void multiStatusIsRead()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, property);
        QFETCH(QStringList, hrefs);
        QFETCH(QString, element);
        QFETCH(QString, text);
        DavMultiStatus answer;
        QString strError;
        QVERIFY2(DavMultiStatus::parse(xml, &answer, &strError), qPrintable(strError));
        QCOMPARE(answer.responses().size(), 1);
        const DavResponse response = answer.responses().first();
        QVERIFY(response.has(property));
        QCOMPARE(response.property(property).listHrefs, hrefs);
        if (!element.isEmpty())
            QVERIFY(response.property(property).setElements.contains(element));
        if (!text.isEmpty())
            QCOMPARE(response.property(property).strText, text);
    }

    void missingPropertiesAndStatusesAreKeptApart()
    {
        const QByteArray xml =
            "<multistatus xmlns=\"DAV:\"><sync-token>http://x/ns/sync/42</sync-token>"
            "<response><href>/book/gone.vcf</href><status>HTTP/1.1 404 Not Found</status>"
            "</response><response><href>/book/</href><status>HTTP/1.1 507 Insufficient "
            "Storage</status></response><response><href>/book/a.vcf</href><propstat><prop>"
            "<getetag>\"1\"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat>"
            "<propstat><prop><displayname/></prop><status>HTTP/1.1 404 Not Found</status>"
            "</propstat></response></multistatus>";
        DavMultiStatus answer;
        QString strError;
        QVERIFY(DavMultiStatus::parse(xml, &answer, &strError));
        QCOMPARE(answer.syncToken(), QStringLiteral("http://x/ns/sync/42"));
        QCOMPARE(answer.responses().size(), 3);
        QCOMPARE(answer.responses().at(0).nStatus, 404);
        QCOMPARE(answer.responses().at(1).nStatus, 507);
        const DavResponse found = answer.responses().at(2);
        QCOMPARE(found.property(DavNames::key(DavNames::kDav, "getetag")).strText,
                 QStringLiteral("\"1\""));
        QVERIFY(!found.has(DavNames::key(DavNames::kDav, "displayname")));
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        QTest::newRow("found") << QStringLiteral("HTTP/1.1 200 OK") << 200;
        QTest::newRow("code alone, spaced") << QStringLiteral(" HTTP/2  507") << 507;
        QTest::newRow("lowest") << QStringLiteral("HTTP/1.1 100 Continue") << 100;
        QTest::newRow("leading zero") << QStringLiteral("HTTP/1.1 099 X") << 0;
        QTest::newRow("four digits") << QStringLiteral("HTTP/1.1 2000 OK") << 0;
        QTest::newRow("no protocol") << QStringLiteral("200 OK") << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void statusLines()
    {
        QFETCH(QString, line);
        QFETCH(int, status);
        QCOMPARE(DavMultiStatus::statusOf(line), status);
    }

    void propertiesUnderAnUnreadableStatusAreDropped()
    {
        const QByteArray xml = "<multistatus xmlns=\"DAV:\"><response><href>/book/a.vcf</href>"
                               "<propstat><prop><getetag>\"1\"</getetag></prop>"
                               "<status>HTTP/1.1 099 X</status></propstat>"
                               "<propstat><prop><displayname>A</displayname></prop></propstat>"
                               "</response></multistatus>";
        DavMultiStatus answer;
        QString strError;
        QVERIFY(DavMultiStatus::parse(xml, &answer, &strError));
        QCOMPARE(answer.responses().size(), 1);
        QVERIFY(!answer.responses().first().has(DavNames::key(DavNames::kDav, "getetag")));
        QVERIFY(answer.responses().first().has(DavNames::key(DavNames::kDav, "displayname")));
    }

    void unusableAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html error page") << QByteArray("<html><body>Bad gateway</body></html>");
        QTest::newRow("cut off") << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a");
        QTest::newRow("multistatus without its namespace")
            << QByteArray("<multistatus><response><href>/a</href></response></multistatus>");
    }

    void unusableAnswersAreRefused()
    {
        QFETCH(QByteArray, xml);
        DavMultiStatus answer;
        QString strError;
        QVERIFY(!DavMultiStatus::parse(xml, &answer, &strError));
        QVERIFY(!strError.isEmpty());
        QVERIFY(answer.responses().isEmpty());
    }

    void externalEntitiesAreNeverLoaded()
    {
        QTemporaryDir dir;
        const QString strSecret = dir.filePath(QStringLiteral("secret.txt"));
        QFile file(strSecret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the secret");
        file.close();
        const QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"" +
                               QUrl::fromLocalFile(strSecret).toEncoded() +
                               "\">]><multistatus xmlns=\"DAV:\"><response><href>&x;</href>"
                               "</response></multistatus>";
        DavMultiStatus answer;
        QString strError;
        const bool bRead = DavMultiStatus::parse(xml, &answer, &strError);
        QVERIFY(bRead || !strError.isEmpty());
        for (const DavResponse &response : answer.responses())
            QVERIFY(!response.href().contains(QLatin1String("secret")));
    }

    void errorBodyNamesItsCondition()
    {
        const QSet<QString> setConditions = DavMultiStatus::errorConditions(
            "<?xml version=\"1.0\"?><D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>");
        QCOMPARE(setConditions, QSet<QString>{DavNames::key(DavNames::kDav, "valid-sync-token")});
        QVERIFY(DavMultiStatus::errorConditions("<html/>").isEmpty());
    }

    void requestBodiesAreWellFormed()
    {
        const QByteArray byteBody =
            DavRequestBody::multiget(DavService::CardDav, {"/a/1.vcf", "/a/b&c.vcf"});
        QXmlStreamReader reader(byteBody);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.namespaceUri().toString(), QLatin1String(DavNames::kCardDav));
        QCOMPARE(reader.name().toString(), QStringLiteral("addressbook-multiget"));
        QStringList listHrefs;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement &&
                reader.name() == QLatin1String("href"))
                listHrefs.append(reader.readElementText());
        }
        QVERIFY(!reader.hasError());
        QCOMPARE(listHrefs, (QStringList{"/a/1.vcf", "/a/b&c.vcf"}));
        QVERIFY(
            DavRequestBody::syncCollection(QStringLiteral("tok<en>")).contains("tok&lt;en&gt;"));
    }

    void localCopyRoundTrip()
    {
        QTemporaryDir dir;
        const QUrl url(QStringLiteral("https://dav.example.org/book/"));
        const QString strFile = DavLocalCopy::fileFor(dir.filePath("copies"), url);
        DavCollection collection;
        collection.eService = DavService::CalDav;
        collection.url = url;
        collection.strName = QStringLiteral("Home & Garden");
        collection.bEvents = false;
        collection.bSync = true;
        DavLocalCopy copy;
        copy.setCollection(collection);
        copy.setSyncToken(QStringLiteral("token-1"));
        copy.put(QStringLiteral("/book/a b.vcf"), {"/book/a%20b.vcf", "\"e1\"", "BEGIN:VCARD\r\n"});
        copy.put(QStringLiteral("/book/c.vcf"), {"/book/c.vcf", "\"e2\"", QByteArray(70000, 'x')});
        QString strError;
        QVERIFY2(copy.save(strFile, &strError), qPrintable(strError));
#ifdef Q_OS_UNIX
        QCOMPARE(QFileInfo(strFile).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
#endif
        DavLocalCopy again;
        QVERIFY(again.load(strFile, url));
        QCOMPARE(again.collection().eService, DavService::CalDav);
        QCOMPARE(again.collection().url, url);
        QCOMPARE(again.collection().strName, QStringLiteral("Home & Garden"));
        QVERIFY(!again.collection().bEvents && again.collection().bTodos);
        QVERIFY(again.collection().bSync);
        QCOMPARE(again.syncToken(), QStringLiteral("token-1"));
        QCOMPARE(again.keys(), (QStringList{"/book/a b.vcf", "/book/c.vcf"}));
        QCOMPARE(again.items().value("/book/a b.vcf").strHref, QStringLiteral("/book/a%20b.vcf"));
        QCOMPARE(again.items().value("/book/c.vcf").byteBody, QByteArray(70000, 'x'));
        QCOMPARE(again.etagOf("/book/a b.vcf"), QStringLiteral("\"e1\""));
    }

    void unusableLocalCopyReadsEmpty_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("other bytes") << "garbage";
        QTest::newRow("another collection's") << "other";
        QTest::newRow("missing") << "missing";
    }

    void unusableLocalCopyReadsEmpty()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QUrl url(QStringLiteral("https://dav.example.org/cal/"));
        const QString strFile = dir.filePath("copy.davcopy");
        DavCollection collection;
        collection.url = damage == "other" ? QUrl("https://dav.example.org/other/") : url;
        DavLocalCopy copy;
        copy.setCollection(collection);
        copy.setSyncToken(QStringLiteral("t"));
        copy.put(QStringLiteral("/cal/1.ics"), {"/cal/1.ics", "\"1\"", QByteArray(5000, 'v')});
        QString strError;
        QVERIFY(copy.save(strFile, &strError));
        QFile file(strFile);
        if (damage == "cut") {
            QVERIFY(file.resize(file.size() - 100));
        } else if (damage == "garbage") {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(300, '\xff'));
            file.close();
        } else if (damage == "missing") {
            QVERIFY(file.remove());
        }
        DavLocalCopy again;
        QVERIFY(!again.load(strFile, url));
        QVERIFY(again.keys().isEmpty());
        QVERIFY(again.syncToken().isEmpty());
        QVERIFY(again.collection().url.isEmpty());
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("iCloud contacts") << "https://contacts.icloud.com" << true;
        QTest::newRow("private server with a path") << "https://dav.example.org/dav/" << true;
        QTest::newRow("plain http to 127.0.0.1") << "http://127.0.0.1:5232/" << true;
        QTest::newRow("plain http to ::1") << "http://[::1]:5232/" << true;
        QTest::newRow("plain http to localhost") << "http://localhost:5232/" << true;
        QTest::newRow("plain http to another host") << "http://dav.example.org/" << false;
        QTest::newRow("plain http to a LAN address") << "http://192.168.1.10/" << false;
        QTest::newRow("password in the address") << "https://me:s3cret@dav.example.org/" << false;
        QTest::newRow("no host") << "https://" << false;
    }

    void serverAddress()
    {
        QFETCH(QString, param);
        QFETCH(bool, accepted);
        QString strError;
        QCOMPARE(!DavSource::serverOf(param, &strError).isEmpty(), accepted);
        QCOMPARE(strError.isEmpty(), accepted);
        QVERIFY(!strError.contains(QLatin1String("s3cret")));
        // The same decides which source the parameter text selects.
        CloudData cloud;
        cloud.setPrarm(param, nullptr, nullptr);
        if (!accepted) {
            QCOMPARE(cloud.auth(kAppleId, kPassword, nullptr), CloudData::kUnreachable);
            QVERIFY(!cloud.authFailedInfo().isEmpty());
            QVERIFY(!cloud.authFailedInfo().contains(QLatin1String("s3cret")));
        }
    }

    void iCloudServesEachServiceOnItsHost_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("cardDav");
        QTest::addColumn<QString>("calDav");
        QTest::newRow("contacts.icloud.com") << "https://contacts.icloud.com"
                                             << "https://contacts.icloud.com/"
                                             << "https://caldav.icloud.com/";
        QTest::newRow("caldav.icloud.com") << "https://caldav.icloud.com/"
                                           << "https://contacts.icloud.com/"
                                           << "https://caldav.icloud.com/";
        QTest::newRow("private server") << "https://dav.example.org/x/"
                                        << "https://dav.example.org/x/"
                                        << "https://dav.example.org/x/";
    }

    void iCloudServesEachServiceOnItsHost()
    {
        QFETCH(QString, server);
        QFETCH(QString, cardDav);
        QFETCH(QString, calDav);
        const DavSource source{QUrl(server)};
        QCOMPARE(source.serviceUrl(DavService::CardDav), QUrl(cardDav));
        QCOMPARE(source.serviceUrl(DavService::CalDav), QUrl(calDav));
    }

    void busyServerIsWaitedForWithinBounds_data()
    {
        QTest::addColumn<QList<ScriptedHttpServer::Answer>>("script");
        QTest::addColumn<DavReply::Error>("error");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("wait"); // the wait the error names; -1 when it names none
        // Retry-After as an HTTP date (RFC 7231 IMF-fixdate), @p nSecs from now.
        const auto retryAt = [](int nSecs) {
            return "Retry-After: " +
                   QLocale::c()
                       .toString(QDateTime::currentDateTimeUtc().addSecs(nSecs),
                                 QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                       .toLatin1() +
                   "\r\n";
        };
        QTest::newRow("503, retry at once, then an answer")
            << QList<ScriptedHttpServer::Answer>{answer(503, "Retry-After: 0\r\n"),
                                                 answer(207, {}, kPrincipalAnswer)}
            << DavReply::NoError << 2 << -1;
        QTest::newRow("429, retry after a second, then an answer")
            << QList<ScriptedHttpServer::Answer>{answer(429, "Retry-After: 1\r\n"),
                                                 answer(207, {}, kPrincipalAnswer)}
            << DavReply::NoError << 2 << -1;
        QTest::newRow("503, retry at an HTTP date, then an answer")
            << QList<ScriptedHttpServer::Answer>{answer(503, retryAt(1)),
                                                 answer(207, {}, kPrincipalAnswer)}
            << DavReply::NoError << 2 << -1;
        // Asked to wait longer than the client waits: busy at once, never a retry before
        // the time the server named.
        QTest::newRow("503 asking for an hour")
            << QList<ScriptedHttpServer::Answer>{answer(503, "Retry-After: 3600\r\n")}
            << DavReply::ServerBusy << 1 << 3600;
        QTest::newRow("429 asking for an hour")
            << QList<ScriptedHttpServer::Answer>{answer(429, "Retry-After: 3600\r\n")}
            << DavReply::ServerBusy << 1 << 3600;
        QTest::newRow("503 asking until an HTTP date an hour ahead")
            << QList<ScriptedHttpServer::Answer>{answer(503, retryAt(3600))} << DavReply::ServerBusy
            << 1 << 3600;
        QTest::newRow("429 asking until an HTTP date an hour ahead")
            << QList<ScriptedHttpServer::Answer>{answer(429, retryAt(3600))} << DavReply::ServerBusy
            << 1 << 3600;
        QTest::newRow("429 every time")
            << QList<ScriptedHttpServer::Answer>{answer(429, "Retry-After: 0\r\n"),
                                                 answer(429, "Retry-After: 0\r\n"),
                                                 answer(429, "Retry-After: 0\r\n"),
                                                 answer(429, "Retry-After: 0\r\n")}
            << DavReply::ServerBusy << 4 << -1;
    }

    void busyServerIsWaitedForWithinBounds()
    {
        QFETCH(QList<ScriptedHttpServer::Answer>, script);
        QFETCH(DavReply::Error, error);
        QFETCH(int, requests);
        QFETCH(int, wait);
        ScriptedHttpServer server(script);
        QVERIFY(server.listen());
        DavClient client(quickSettings());
        const DavReply reply = client.exchange(propfind(server.url()));
        QCOMPARE(reply.eError, error);
        QCOMPARE(server.requests().size(), requests);
        QVERIFY2(server.surprises().isEmpty(), qPrintable(server.surprises()));
        if (error == DavReply::NoError) {
            QCOMPARE(reply.nStatus, 207);
            return;
        }
        QVERIFY2(reply.strError.contains(QLatin1String("busy")), qPrintable(reply.strError));
        if (wait < 0)
            return;
        // The wait read from the header, a date a second or so nearer than when it was made.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("asks to wait (\\d+) seconds")).match(reply.strError);
        QVERIFY2(match.hasMatch(), qPrintable(reply.strError));
        const int nNamed = match.captured(1).toInt();
        QVERIFY2(nNamed <= wait && nNamed >= wait - 60, qPrintable(reply.strError));
    }

    // The scripted server itself: an answer never asked for and a request beyond the script
    // are both named, so that a client retrying too seldom or too often fails its test.
    void scriptedServerNamesWhatWentOtherwise()
    {
        ScriptedHttpServer server({answer(207, {}, kPrincipalAnswer), answer(404)});
        QVERIFY(server.listen());
        DavClient client(quickSettings());
        QCOMPARE(client.exchange(propfind(server.url())).nStatus, 207);
        QCOMPARE(server.surprises(), QStringLiteral("1 of the script's 2 answers never asked for"));
        QCOMPARE(client.exchange(propfind(server.url())).nStatus, 404);
        QVERIFY2(server.surprises().isEmpty(), qPrintable(server.surprises()));
        QCOMPARE(client.exchange(propfind(server.url())).nStatus, 500);
        QCOMPARE(server.surprises(),
                 QStringLiteral("unexpected request PROPFIND / beyond the script's 2 answers"));
        server.acceptSurprises();
    }

    void silentServerTimesOut()
    {
        ScriptedHttpServer server({silence()});
        QVERIFY(server.listen());
        DavClient client(quickSettings());
        const DavReply reply = client.exchange(propfind(server.url()));
        QCOMPARE(reply.eError, DavReply::TimedOut);
        QCOMPARE(reply.nStatus, 0);
        QCOMPARE(server.requests().size(), 1);
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<DavReply::Error>("error");
        QTest::addColumn<int>("requests");
        QTest::newRow("to another path of the same server")
            << QByteArray("/dav/") << DavReply::NoError << 2;
        QTest::newRow("to plain http on another host")
            << QByteArray("http://dav.example.org/") << DavReply::NotAllowed << 1;
        QTest::newRow("to itself, over and over") << QByteArray("/") << DavReply::NotAllowed << 6;
    }

    void redirects()
    {
        QFETCH(QByteArray, location);
        QFETCH(DavReply::Error, error);
        QFETCH(int, requests);
        const bool bLoop = location == "/";
        // A loop is redirected as often as the client follows; otherwise once, to the answer.
        QList<ScriptedHttpServer::Answer> listScript;
        for (int i = 0; i < (bLoop ? requests : 1); ++i)
            listScript.append(answer(301, "Location: " + location + "\r\n"));
        if (!bLoop && error == DavReply::NoError)
            listScript.append(answer(207, {}, kPrincipalAnswer));
        ScriptedHttpServer server(listScript);
        QVERIFY(server.listen());
        DavClient client(quickSettings());
        const DavReply reply = client.exchange(propfind(server.url()));
        QCOMPARE(reply.eError, error);
        QCOMPARE(server.requests().size(), requests);
        // A redirect is followed with the same request, credentials and all.
        for (const ScriptedHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.byteMethod, QByteArray("PROPFIND"));
            QCOMPARE(request.byteDepth, QByteArray("0"));
            QCOMPARE(request.byteBody, DavRequestBody::currentUserPrincipal());
            QCOMPARE(request.byteAuthorization, DavClient::basicAuthorization(kAppleId, kPassword));
        }
        if (error == DavReply::NoError)
            QCOMPARE(reply.url, server.url().resolved(QUrl("/dav/")));
    }

    void signInAnswers_data()
    {
        QTest::addColumn<QList<ScriptedHttpServer::Answer>>("script");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("principal found")
            << QList<ScriptedHttpServer::Answer>{answer(207, {}, kPrincipalAnswer)} << 0 << 0;
        QTest::newRow("401: wrong Apple ID or password")
            << QList<ScriptedHttpServer::Answer>{answer(401, "WWW-Authenticate: Basic "
                                                             "realm=\"x\"\r\n")}
            << int(SignIn::Refused) << int(SignIn::PasswordIncorrect);
        QTest::newRow("403: refused")
            << QList<ScriptedHttpServer::Answer>{answer(403)} << 403 << int(SignIn::AccessRefused);
        QTest::newRow("503 beyond the wait")
            << QList<ScriptedHttpServer::Answer>{answer(503, "Retry-After: 86400\r\n")}
            << int(DavSignIn::ServerBusy) << 0;
        QTest::newRow("no answer")
            << QList<ScriptedHttpServer::Answer>{silence()} << int(DavSignIn::TimedOut) << 0;
        // The well-known address of each service and the server's root, each asked once.
        QTest::newRow("no DAV anywhere")
            << QList<ScriptedHttpServer::Answer>{answer(404), answer(404), answer(404)}
            << int(DavSignIn::NoDavAccount) << 0;
    }

    void signInAnswers()
    {
        QFETCH(QList<ScriptedHttpServer::Answer>, script);
        QFETCH(int, result);
        QFETCH(int, code);
        ScriptedHttpServer server(script);
        QVERIFY(server.listen());
        DavSource source(server.url());
        source.setTimeout(500);
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), result);
        QCOMPARE(source.signIn().failedCode(), code);
        QCOMPARE(source.signIn().isSignedIn(), result == 0);
        QCOMPARE(source.signIn().failedInfo().isEmpty(), result == 0);
        QVERIFY(!source.signIn().failedInfo().contains(kPassword));
        QVERIFY(!source.signIn().requires2sa());
        // Basic authentication from the first request on; the password never in a URL.
        QVERIFY(!server.requests().isEmpty());
        for (const ScriptedHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.byteAuthorization, DavClient::basicAuthorization(kAppleId, kPassword));
            QVERIFY(!request.bytePath.contains(kPassword.toUtf8()));
        }
    }

    void digestSignIn_data()
    {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<QByteArray>("qop");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("code");
        const int nRefused = int(SignIn::Refused);
        const int nIncorrect = int(SignIn::PasswordIncorrect);
        QTest::newRow("MD5") << QByteArray("MD5") << QByteArray("auth") << kPassword << 0 << 0;
        QTest::newRow("MD5, wrong password") << QByteArray("MD5") << QByteArray("auth")
                                             << "wrong-password" << nRefused << nIncorrect;
        QTest::newRow("SHA-256") << QByteArray("SHA-256") << QByteArray("auth,auth-int")
                                 << kPassword << 0 << 0;
        QTest::newRow("SHA-256, wrong password") << QByteArray("SHA-256") << QByteArray("auth")
                                                 << "wrong-password" << nRefused << nIncorrect;
        QTest::newRow("MD5-sess") << QByteArray("MD5-sess") << QByteArray("auth") << kPassword << 0
                                  << 0;
        QTest::newRow("MD5 without qop (RFC 2069)")
            << QByteArray("MD5") << QByteArray() << kPassword << 0 << 0;
    }

    // A server that asks for Digest gets it; a wrong password under Digest is a wrong
    // password, not a transfer error.
    void digestSignIn()
    {
        QFETCH(QByteArray, algorithm);
        QFETCH(QByteArray, qop);
        QFETCH(QString, password);
        QFETCH(int, result);
        QFETCH(int, code);
        ScriptedHttpServer server(digestServer(algorithm, qop));
        QVERIFY(server.listen());
        DavSource source(server.url());
        source.setTimeout(2000);
        QCOMPARE(source.signIn().auth(kAppleId, password), result);
        QCOMPARE(source.signIn().failedCode(), code);
        QCOMPARE(source.signIn().isSignedIn(), result == 0);
        // The Digest answers never carry the password.
        const QList<ScriptedHttpServer::Request> listRequests = server.requests();
        QVERIFY(listRequests.size() >= 2);
        for (const ScriptedHttpServer::Request &request : listRequests.mid(1)) {
            QVERIFY2(request.byteAuthorization.startsWith("Digest "), request.byteAuthorization);
            QVERIFY(!request.byteAuthorization.contains(password.toUtf8()));
            QVERIFY(!request.byteAuthorization.contains(password.toUtf8().toBase64()));
        }
        if (result != 0)
            return;

        // The fetch's client answers in Digest too: no request of it carries Basic.
        const int nBefore = server.requests().size();
        auto &signIn = static_cast<DavSignIn &>(source.signIn());
        QString strError;
        const std::unique_ptr<DavClient> pClient =
            source.makeClient(signIn.credentials(), DavClient::GoOn(), &strError);
        QVERIFY2(pClient, qPrintable(strError));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pClient->exchange(propfind(server.url())).nStatus, 207);
        const QList<ScriptedHttpServer::Request> listFetch = server.requests().mid(nBefore);
        QVERIFY(listFetch.size() >= 3);
        for (const ScriptedHttpServer::Request &request : listFetch)
            QVERIFY2(!request.byteAuthorization.startsWith("Basic"), request.byteAuthorization);
        // Once the nonce is known, each request is answered at the first try.
        QVERIFY(listFetch.size() <= 4);
    }

    // Two requests in flight when the nonce goes stale: both are sent again with the new one.
    void staleNonceIsRenewed()
    {
        int nRequests = 0;
        ScriptedHttpServer server([&nRequests](const ScriptedHttpServer::Request &request) {
            const QByteArray byteNonce = ++nRequests <= 3 ? "first-nonce" : "second-nonce";
            if (digestIsRight(request, "MD5", byteNonce, kPassword))
                return answer(207, {}, kPrincipalAnswer);
            const bool bStale =
                digestParams(request.byteAuthorization).value("nonce") == "first-nonce";
            return answer(401, "WWW-Authenticate: Digest realm=\"dav\", qop=\"auth\", nonce=\"" +
                                   byteNonce + '"' + (bStale ? ", stale=true" : "") + "\r\n");
        });
        QVERIFY(server.listen());
        DavClient::Settings settings = quickSettings();
        settings.nTimeoutMs = 2000;
        DavClient client(settings);
        int nAnswered = 0;
        for (int i = 0; i < 5; ++i)
            client.send(propfind(server.url()), [&nAnswered](const DavReply &reply) {
                nAnswered += reply.nStatus == 207 ? 1 : 0;
            });
        QVERIFY(client.wait());
        QCOMPARE(nAnswered, 5);
        QVERIFY(client.auth().isDigest());
    }

    void unspokenSchemeIsNamed_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QString>("named");
        QTest::newRow("Negotiate") << QByteArray("Negotiate") << "Negotiate";
        QTest::newRow("Bearer") << QByteArray("Bearer realm=\"dav\", scope=\"a b\"") << "Bearer";
        QTest::newRow("Negotiate and NTLM") << QByteArray("Negotiate, NTLM") << "Negotiate or NTLM";
        QTest::newRow("Digest of an unknown algorithm")
            << QByteArray("Digest realm=\"dav\", nonce=\"n\", qop=\"auth\", "
                          "algorithm=SHA-512-256")
            << "Digest (SHA-512-256)";
    }

    // A server that asks only for schemes not spoken here is named as such, never taken for
    // a wrong password.
    void unspokenSchemeIsNamed()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QString, named);
        // Refused at the first request, once for the source and once through the library.
        const ScriptedHttpServer::Answer refusal =
            answer(401, "WWW-Authenticate: " + challenge + "\r\n");
        ScriptedHttpServer server({refusal, refusal});
        QVERIFY(server.listen());
        DavSource source(server.url());
        source.setTimeout(2000);
        QCOMPARE(source.signIn().auth(kAppleId, kPassword), int(SignIn::Refused));
        QCOMPARE(source.signIn().failedCode(), int(SignIn::UnsupportedAuth));
        const QString strInfo = source.signIn().failedInfo();
        QVERIFY2(strInfo.contains(QStringLiteral("the server asks for %1 authentication, which "
                                                 "this tool does not speak")
                                      .arg(named),
                                  Qt::CaseInsensitive),
                 qPrintable(strInfo));
        QVERIFY(!strInfo.contains(QLatin1String("incorrect")));
        // Through the whole library: refused, not a wrong password.
        CloudData cloud;
        cloud.setPrarm(server.url().toString(), nullptr, nullptr);
        QCOMPARE(cloud.auth(kAppleId, kPassword, nullptr), int(SignIn::Refused));
        QCOMPARE(cloud.authFailedCode(), int(SignIn::UnsupportedAuth));
    }

    // Several challenges in one header, commas inside quoted values: Digest is chosen over
    // Basic and the schemes not spoken.
    void severalChallengesInOneHeader()
    {
        DavAuth auth(kAppleId, kPassword);
        const QByteArray byteBasicState = auth.state();
        QCOMPARE(auth.challenge("Negotiate, Digest realm=\"a, b\", nonce=\"x,y\", "
                                "qop=\"auth,auth-int\", Basic realm=\"c\"",
                                byteBasicState),
                 DavAuth::Retry);
        QVERIFY(auth.isDigest());
        const QHash<QByteArray, QByteArray> hashParams =
            digestParams(auth.authorization("PROPFIND", QUrl("https://h.example/a%20b/?q=1"), {}));
        QCOMPARE(hashParams.value("realm"), QByteArray("a, b"));
        QCOMPARE(hashParams.value("nonce"), QByteArray("x,y"));
        QCOMPARE(hashParams.value("qop"), QByteArray("auth"));
        QCOMPARE(hashParams.value("nc"), QByteArray("00000001"));
        QCOMPARE(hashParams.value("uri"), QByteArray("/a%20b/?q=1"));
        // Refused under the same nonce: the password is wrong.
        QCOMPARE(auth.challenge("Digest realm=\"a, b\", nonce=\"z\"", auth.state()),
                 DavAuth::Refused);
        // Basic refused under Basic.
        DavAuth basic(kAppleId, kPassword);
        QCOMPARE(basic.challenge("Basic realm=\"c\"", basic.state()), DavAuth::Refused);
    }

    void wholeBatchErrorIsSplit_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404 for the batch") << 404;
        QTest::newRow("500 for the batch") << 500;
    }

    // A multiget answered with one error for the whole batch, because of one resource in it,
    // is asked again in halves down to that resource alone: only that one is lost.
    void wholeBatchErrorIsSplit()
    {
        QFETCH(int, status);
        const QList<QPair<QByteArray, QByteArray>> listMembers{{"/book/a.vcf", "\"1\""},
                                                               {"/book/b.vcf", "\"1\""},
                                                               {"/book/c.vcf", "\"1\""},
                                                               {"/book/d.vcf", "\"1\""},
                                                               {"/book/e.vcf", "\"1\""}};
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request &request) {
            if (request.byteMethod == "PROPFIND")
                return answer(207, {}, members(listMembers));
            const QStringList listHrefs = askedFor(request);
            if (listHrefs.contains(QStringLiteral("/book/c.vcf")))
                return answer(status);
            QList<QPair<QByteArray, QByteArray>> listCards;
            for (const QString &strHref : listHrefs)
                listCards.append({strHref.toUtf8(), "\"1\""});
            return answer(207, {}, cards(listCards));
        });
        QVERIFY(server.listen());
        DavCollection collection;
        collection.url = server.url().resolved(QUrl(QStringLiteral("/book/")));
        DavLocalCopy copy;
        DavClient client(quickSettings());
        DavCollectionSync sync(collection, copy);
        sync.list(client);
        QVERIFY(client.wait());
        int nAsked = 0;
        QStringList listStored;
        sync.fetch(client, 100, [&](int nBatch, const QStringList &listKeys) {
            nAsked += nBatch;
            listStored += listKeys;
        });
        QVERIFY(client.wait());
        QCOMPARE(copy.keys(),
                 (QStringList{"/book/a.vcf", "/book/b.vcf", "/book/d.vcf", "/book/e.vcf"}));
        listStored.sort();
        QCOMPARE(listStored, copy.keys());
        // Every resource is accounted for once in the progress.
        QCOMPARE(nAsked, listMembers.size());
        // The lost one alone is named, the rest came.
        if (status == 404) {
            QVERIFY(sync.isComplete());
            QCOMPARE(sync.warnings().size(), 1);
            QVERIFY2(sync.warnings().first().startsWith(QLatin1String("c.vcf: gone")),
                     qPrintable(sync.warnings().first()));
        } else {
            QVERIFY(!sync.isComplete());
            QVERIFY2(sync.failure().startsWith(QLatin1String("c.vcf: ")),
                     qPrintable(sync.failure()));
            QVERIFY(sync.warnings().isEmpty());
        }
        // The halves: {a..e}, {a,b}, {c,d,e}, {c}, {d,e}.
        int nMultigets = 0;
        for (const ScriptedHttpServer::Request &request : server.requests())
            nMultigets += request.byteMethod == "REPORT" ? 1 : 0;
        QCOMPARE(nMultigets, 5);
    }

    // Where the sync report is not offered, the etags tell what to fetch and what is gone.
    void collectionWithoutSyncIsListedByEtags()
    {
        ScriptedHttpServer first(
            {answer(207, {},
                    members({{"/book/", "\"c\""},
                             {"/book/a.vcf", "\"1\""},
                             {"/book/b.vcf", "\"1\""},
                             {"/book/sub/", "\"s\""}})),
             answer(207, {}, cards({{"/book/a.vcf", "\"1\""}, {"/book/b.vcf", "\"1\""}}))});
        QVERIFY(first.listen());
        DavLocalCopy copy;
        QVERIFY(syncOnce(first, false, copy));
        QCOMPARE(first.requests().size(), 2);
        QCOMPARE(first.requests().at(0).byteMethod, QByteArray("PROPFIND"));
        QCOMPARE(first.requests().at(0).byteDepth, QByteArray("1"));
        QCOMPARE(askedFor(first.requests().at(1)), (QStringList{"/book/a.vcf", "/book/b.vcf"}));
        QCOMPARE(copy.keys(), (QStringList{"/book/a.vcf", "/book/b.vcf"}));
        QVERIFY(copy.syncToken().isEmpty());

        // b changed, a is gone, c is new.
        ScriptedHttpServer second(
            {answer(207, {}, members({{"/book/b.vcf", "\"2\""}, {"/book/c.vcf", "\"1\""}})),
             answer(207, {}, cards({{"/book/b.vcf", "\"2\""}, {"/book/c.vcf", "\"1\""}}))});
        QVERIFY(second.listen());
        QVERIFY(syncOnce(second, false, copy));
        QCOMPARE(askedFor(second.requests().at(1)), (QStringList{"/book/b.vcf", "/book/c.vcf"}));
        QCOMPARE(copy.keys(), (QStringList{"/book/b.vcf", "/book/c.vcf"}));
        QCOMPARE(copy.etagOf("/book/b.vcf"), QStringLiteral("\"2\""));
    }

    // A server that no longer knows the copy's token: the whole collection, as the first time.
    void forgottenSyncTokenStartsOver()
    {
        ScriptedHttpServer server(
            {answer(403, "Content-Type: application/xml\r\n",
                    "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\"><d:valid-sync-token/>"
                    "</d:error>"),
             answer(207, {},
                    members({{"/book/a.vcf", "\"1\""}, {"/book/b.vcf", "\"7\""}}, "token-2")),
             answer(207, {}, cards({{"/book/b.vcf", "\"7\""}}))});
        QVERIFY(server.listen());
        DavLocalCopy copy;
        copy.setSyncToken(QStringLiteral("token-1"));
        copy.put("/book/a.vcf", {"/book/a.vcf", "\"1\"", "BEGIN:VCARD\r\nEND:VCARD\r\n"});
        copy.put("/book/gone.vcf", {"/book/gone.vcf", "\"1\"", "BEGIN:VCARD\r\nEND:VCARD\r\n"});
        QVERIFY(syncOnce(server, true, copy));
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(server.requests().at(0).byteBody.contains("token-1"));
        QVERIFY(!server.requests().at(1).byteBody.contains("token-1"));
        QCOMPARE(server.requests().at(1).byteDepth, QByteArray("0"));
        QCOMPARE(askedFor(server.requests().at(2)), QStringList{"/book/b.vcf"});
        QCOMPARE(copy.keys(), (QStringList{"/book/a.vcf", "/book/b.vcf"}));
        QCOMPARE(copy.syncToken(), QStringLiteral("token-2"));
    }

    // A truncated sync answer (507 on the collection) is followed from the token it gave.
    void truncatedSyncIsFollowed()
    {
        ScriptedHttpServer server(
            {answer(207, {}, members({{"/book/a.vcf", "\"1\""}}, "page-2", true)),
             answer(207, {}, members({{"/book/b.vcf", "\"1\""}, {"/book/x.vcf", "404"}}, "done")),
             answer(207, {}, cards({{"/book/a.vcf", "\"1\""}, {"/book/b.vcf", "\"1\""}}))});
        QVERIFY(server.listen());
        DavLocalCopy copy;
        copy.put("/book/x.vcf", {"/book/x.vcf", "\"1\"", "BEGIN:VCARD\r\nEND:VCARD\r\n"});
        QVERIFY(syncOnce(server, true, copy));
        QCOMPARE(server.requests().size(), 3);
        QVERIFY(server.requests().at(1).byteBody.contains("page-2"));
        QCOMPARE(askedFor(server.requests().at(2)), (QStringList{"/book/a.vcf", "/book/b.vcf"}));
        QCOMPARE(copy.keys(), (QStringList{"/book/a.vcf", "/book/b.vcf"}));
        QCOMPARE(copy.syncToken(), QStringLiteral("done"));
    }

    // Bodies the server leaves out are asked for again next time: the token stays.
    void missingBodiesKeepTheOldToken()
    {
        ScriptedHttpServer server(
            {answer(207, {},
                    members({{"/book/a.vcf", "\"1\""}, {"/book/b.vcf", "\"1\""}}, "token-2")),
             answer(207, {}, cards({{"/book/a.vcf", "\"1\""}}))});
        QVERIFY(server.listen());
        DavLocalCopy copy;
        copy.setSyncToken(QStringLiteral("token-1"));
        QVERIFY(!syncOnce(server, true, copy));
        QCOMPARE(copy.keys(), QStringList{"/book/a.vcf"});
        QCOMPARE(copy.syncToken(), QStringLiteral("token-1"));
    }

    void caFileIsKeptAndRefusedDuringAJob()
    {
        CloudData cloud;
        cloud.setCaFile(QStringLiteral("/etc/first.pem"));
        cloud.lockForJob();
        cloud.setCaFile(QStringLiteral("/etc/second.pem"));
        QCOMPARE(cloud.caFile(), QStringLiteral("/etc/first.pem"));
        cloud.unlockForJob();
        cloud.setCaFile(QStringLiteral("/etc/second.pem"));
        QCOMPARE(cloud.caFile(), QStringLiteral("/etc/second.pem"));
    }

    void nothingListeningIsATransferError()
    {
        quint16 nPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            nPort = probe.serverPort();
        }
        CloudData cloud;
        cloud.setPrarm(QStringLiteral("http://127.0.0.1:%1/").arg(nPort), nullptr, nullptr);
        QCOMPARE(cloud.auth(kAppleId, kPassword, nullptr), int(DavSignIn::Unreachable));
        QVERIFY(!cloud.isSignedIn());
    }
};

QTEST_GUILESS_MAIN(DavProtocolTest)
#include "tst_dav_protocol.moc"
