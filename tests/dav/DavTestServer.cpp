#include "DavTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <QXmlStreamReader>

#include <functional>

using cloud::DavService;

namespace
{
// A request to the test's own server that takes longer than this has hung. Generous: a
// bulk upload to Radicale on a loaded machine once took longer than a minute.
constexpr int kRequestLimitMs = 180000;

QString slugOf(const QString &strName)
{
    QString strSlug;
    for (const QChar ch : strName.toLower())
        strSlug += ch.isLetterOrNumber() ? ch : QLatin1Char('-');
    return strSlug;
}
} // namespace

DavTestServer::~DavTestServer()
{
    kill();
}

void DavTestServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

QByteArray DavTestServer::log() const
{
    QFile file(m_strLogFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool DavTestServer::startProcess(const QString &strProgram, const QStringList &listArguments,
                                 QString *pWhy)
{
    m_strLogFile = QDir(m_strFolder).filePath(QStringLiteral("server.log"));
    QFile::remove(m_strLogFile);
    m_process.setStandardOutputFile(m_strLogFile, QIODevice::Append);
    m_process.setStandardErrorFile(m_strLogFile, QIODevice::Append);
    m_process.setWorkingDirectory(m_strFolder);
    m_process.start(strProgram, listArguments);
    if (!m_process.waitForStarted(30000)) {
        *pWhy = QStringLiteral("%1 did not start: %2").arg(strProgram, m_process.errorString());
        return false;
    }
    return true;
}

bool DavTestServer::waitUntil(const std::function<bool()> &isReady, int nMs)
{
    QDeadlineTimer deadline(nMs);
    while (!isReady()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // The server's own end is what is waited for between the checks.
        m_process.waitForFinished(50);
    }
    return true;
}

int DavTestServer::send(const QByteArray &byteMethod, const QUrl &url, const QByteArray &byteBody,
                        const QByteArray &byteType, QByteArray *pReply)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization",
                         "Basic " +
                             (m_strUser + QLatin1Char(':') + m_strPassword).toUtf8().toBase64());
    if (!byteType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, byteType);
    if (!m_strCaFile.isEmpty()) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(m_strCaFile));
        request.setSslConfiguration(configuration);
    }
    QNetworkReply *pReplyObject = manager.sendCustomRequest(request, byteMethod, byteBody);
    QEventLoop loop;
    QObject::connect(pReplyObject, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kRequestLimitMs, pReplyObject, &QNetworkReply::abort);
    if (!pReplyObject->isFinished())
        loop.exec();
    const int nStatus = pReplyObject->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (pReply)
        *pReply = pReplyObject->readAll();
    delete pReplyObject;
    return nStatus;
}

QUrl DavTestServer::collectionUrl(DavService eService, const QString &strSlug) const
{
    return home(eService).resolved(QUrl(strSlug + QLatin1Char('/')));
}

bool DavTestServer::makeCollection(DavService eService, const QString &strSlug,
                                   const QString &strName, const QString &strComponent)
{
    const QUrl url = collectionUrl(eService, strSlug);
    QByteArray byteBody;
    if (eService == DavService::CardDav) {
        byteBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<d:mkcol xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">"
                   "<d:set><d:prop><d:resourcetype><d:collection/><card:addressbook/>"
                   "</d:resourcetype><d:displayname>" +
                   strName.toHtmlEscaped().toUtf8() + "</d:displayname></d:prop></d:set></d:mkcol>";
        return send("MKCOL", url, byteBody, "application/xml; charset=utf-8") == 201;
    }
    byteBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<cal:mkcalendar xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">"
               "<d:set><d:prop><d:displayname>" +
               strName.toHtmlEscaped().toUtf8() +
               "</d:displayname><cal:supported-calendar-component-set><cal:comp name=\"" +
               strComponent.toUtf8() +
               "\"/></cal:supported-calendar-component-set></d:prop></d:set></cal:mkcalendar>";
    return send("MKCALENDAR", url, byteBody, "application/xml; charset=utf-8") == 201;
}

bool DavTestServer::put(const QUrl &url, const QByteArray &byteBody)
{
    const QByteArray byteType = byteBody.contains("BEGIN:VCARD") ? "text/vcard; charset=utf-8"
                                                                 : "text/calendar; charset=utf-8";
    const int nStatus = send("PUT", url, byteBody, byteType);
    return nStatus == 201 || nStatus == 204;
}

bool DavTestServer::loadAccount(const QString &strFixtures, QString *pWhy)
{
    struct Kind {
        const char *pszFolder;
        DavService eService;
        const char *pszComponent;
        const char *pszPrefix;
    };
    const Kind kinds[] = {{"addressbooks", DavService::CardDav, "", "book-"},
                          {"calendars", DavService::CalDav, "VEVENT", "cal-"},
                          {"reminders", DavService::CalDav, "VTODO", "todo-"}};
    for (const Kind &kind : kinds) {
        const QDir folder(QDir(strFixtures).filePath(QLatin1String(kind.pszFolder)));
        for (const QString &strName :
             folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString strSlug = QLatin1String(kind.pszPrefix) + slugOf(strName);
            if (!makeCollection(kind.eService, strSlug, strName,
                                QLatin1String(kind.pszComponent))) {
                *pWhy = QStringLiteral("%1 did not make the collection %2").arg(name(), strName);
                return false;
            }
            const QDir collection(folder.filePath(strName));
            for (const QString &strFile : collection.entryList(QDir::Files, QDir::Name)) {
                QFile file(collection.filePath(strFile));
                if (!file.open(QIODevice::ReadOnly) ||
                    !put(collectionUrl(kind.eService, strSlug).resolved(QUrl(strFile)),
                         file.readAll())) {
                    *pWhy = QStringLiteral("%1 did not take %2/%3").arg(name(), strName, strFile);
                    return false;
                }
            }
        }
    }
    return true;
}

int DavTestServer::multigetHrefsIn(const QByteArray &byteBody)
{
    QXmlStreamReader reader(byteBody);
    if (!reader.readNextStartElement() || !reader.name().endsWith(QLatin1String("-multiget")))
        return 0;
    int nHrefs = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.namespaceUri() == QLatin1String("DAV:") &&
            reader.name() == QLatin1String("href"))
            ++nHrefs;
    }
    return nHrefs;
}
