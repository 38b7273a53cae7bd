/*
 * Runs a Xandikos process on a loopback port chosen here and reads its output as the log from
 * which requests and multiget hrefs are counted. start() sets m_url only on success, and home()
 * resolves against it, so start() must succeed first. Each count takes a byte offset into the log,
 * taken before a run, so that earlier traffic is skipped.
 */
#include "XandikosServer.h"

#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

XandikosServer::XandikosServer()
{
    m_strUser = QStringLiteral("user");
    // The client still sends these credentials, which Xandikos does not check.
    m_strPassword = QStringLiteral("ignored by the server");
}

bool XandikosServer::start(const QString &strFolder, QString *pWhy)
{
    m_strFolder = strFolder;
    QDir().mkpath(strFolder);
    const QString strProgram = QStandardPaths::findExecutable(QStringLiteral("xandikos"));
    if (strProgram.isEmpty()) {
        *pWhy = QStringLiteral("Xandikos is not installed (Debian's xandikos; scripts/test.sh "
                               "installs it)");
        return false;
    }
    // Xandikos does not say which port it got for port 0: a free one is chosen here, and
    // chosen again should another program take it first.
    for (int nAttempt = 0; nAttempt < 5; ++nAttempt) {
        quint16 nPort = 0;
        {
            // The probe closes at the end of this block, which frees the port for Xandikos.
            // Another program may take it in between, hence the retries.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                *pWhy = QStringLiteral("No free port on the loopback");
                return false;
            }
            nPort = probe.serverPort();
        }
        // --dump-dav-xml puts each incoming request body into the output, which multigetHrefs()
        // reads.
        if (!startProcess(strProgram,
                          {QStringLiteral("-d"), QDir(strFolder).filePath(QStringLiteral("data")),
                           QStringLiteral("--defaults"), QStringLiteral("-l"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(nPort), QStringLiteral("--dump-dav-xml")},
                          pWhy))
            return false;
        // Polls with 200 ms connection attempts for up to 30 seconds until something accepts on
        // the port.
        const bool bListening = waitUntil(
            [nPort] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, nPort);
                return socket.waitForConnected(200);
            },
            30000);
        if (bListening) {
            m_url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(nPort));
            return true;
        }
        // The process is stopped before the next port is tried. After five failures, the last 2000
        // bytes of the log explain why.
        kill();
    }
    *pWhy = QStringLiteral("Xandikos did not start: %1").arg(QString::fromUtf8(log().right(2000)));
    return false;
}

QUrl XandikosServer::home(cloud::DavService eService) const
{
    return m_url.resolved(QUrl(eService == cloud::DavService::CardDav
                                   ? QStringLiteral("/user/contacts/")
                                   : QStringLiteral("/user/calendars/")));
}

int XandikosServer::requests(const QByteArray &byteMethod, const QByteArray &bytePath,
                             qint64 nFrom) const
{
    // One access line as each request is answered: ... "PROPFIND / HTTP/1.1" 207 ...
    return log().mid(nFrom).count('"' + byteMethod + ' ' + bytePath + " HTTP/");
}

int XandikosServer::multigetHrefs(qint64 nFrom) const
{
    // Each request body is dumped on a line of its own after "IN: ".
    int nHrefs = 0;
    for (const QByteArray &byteLine : log().mid(nFrom).split('\n')) {
        // Lines without the prefix are skipped; the href count that multigetHrefsIn returns for
        // each dumped body is added up.
        if (byteLine.startsWith("IN: "))
            nHrefs += multigetHrefsIn(byteLine.mid(4));
    }
    return nHrefs;
}
