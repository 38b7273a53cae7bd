/*
 * A loopback HTTP test server that reads one request per connection, parses its method, path,
 * headers and body, and answers it either from a fixed list or from a responder function. Every
 * parsed request is recorded. In script mode, the number of requests recorded so far picks the
 * next answer, so any request beyond the list gets a 500 and is also kept as unexpected. The
 * destructor compares the script with the record through surprises() and fails the running Qt test
 * when they differ. listen() must come before url(), because the system chooses the port.
 */
#include "ScriptedHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

ScriptedHttpServer::ScriptedHttpServer(QList<Answer> listAnswers, QObject *pParent)
    : QObject(pParent), m_listAnswers(std::move(listAnswers))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

ScriptedHttpServer::ScriptedHttpServer(Responder responder, QObject *pParent)
    : QObject(pParent), m_responder(std::move(responder))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Surprises are worked out only when not accepted, and qFail fires only inside a test function
    // that has not failed already, so one fault is not reported twice.
    const QString strSurprises = m_bSurprisesAccepted ? QString() : surprises();
    if (!strSurprises.isEmpty() && QTest::currentTestFunction() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("The scripted server: ") + strSurprises), __FILE__,
                     __LINE__);
}

QString ScriptedHttpServer::surprises() const
{
    // A responder has no script to compare with.
    if (m_responder)
        return QString();
    QStringList listSurprises;
    for (const Request &request : m_listUnexpected)
        listSurprises.append(
            QStringLiteral("unexpected request %1 %2 beyond the script's %3 answers")
                .arg(QString::fromLatin1(request.byteMethod), QString::fromLatin1(request.bytePath))
                .arg(m_listAnswers.size()));
    // Unexpected requests are recorded too. With 3 answers and 5 requests this is -2, so only the
    // two unexpected ones are named; with 3 answers and 1 request it is 2.
    const int nUnused = m_listAnswers.size() - m_listRequests.size();
    if (nUnused > 0)
        listSurprises.append(QStringLiteral("%1 of the script's %2 answers never asked for")
                                 .arg(nUnused)
                                 .arg(m_listAnswers.size()));
    return listSurprises.join(QStringLiteral("; "));
}

bool ScriptedHttpServer::listen()
{
    // Port 0 lets the system pick a free port, which url() reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl ScriptedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket *pSocket = m_server.nextPendingConnection()) {
        // Parenting ties each open socket's lifetime to the server; deleteLater frees it once the
        // client disconnects.
        pSocket->setParent(this);
        connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket] { onReadable(pSocket); });
        connect(pSocket, &QTcpSocket::disconnected, pSocket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::onReadable(QTcpSocket *pSocket)
{
    // One request a connection: the whole head, then as much body as it announces.
    QByteArray byteData = pSocket->property("buffer").toByteArray() + pSocket->readAll();
    pSocket->setProperty("buffer", byteData);
    const int nHeadEnd = byteData.indexOf("\r\n\r\n");
    if (nHeadEnd < 0)
        return;
    Request request;
    qint64 nLength = 0;
    const QList<QByteArray> listLines = byteData.left(nHeadEnd).split('\n');
    const QList<QByteArray> listFirst = listLines.value(0).trimmed().split(' ');
    request.byteMethod = listFirst.value(0);
    request.bytePath = listFirst.value(1);
    for (const QByteArray &byteLine : listLines.mid(1)) {
        const int nColon = byteLine.indexOf(':');
        const QByteArray byteName = byteLine.left(nColon).trimmed().toLower();
        const QByteArray byteValue = byteLine.mid(nColon + 1).trimmed();
        // Lines with no colon, or one at position 0, are left out of listHeaders.
        if (nColon > 0)
            request.listHeaders.append(qMakePair(byteName, byteValue));
        if (byteName == "content-length")
            nLength = byteValue.toLongLong();
        else if (byteName == "authorization")
            request.byteAuthorization = byteValue;
        else if (byteName == "depth")
            request.byteDepth = byteValue;
    }
    // Example: with the head ending at 100, the body starts at 104, and Content-Length 50 needs at
    // least 154 bytes. Without a Content-Length header, nLength is 0 and the request is complete
    // at the head.
    if (byteData.size() - nHeadEnd - 4 < nLength)
        return;
    request.byteBody = byteData.mid(nHeadEnd + 4, int(nLength));
    pSocket->setProperty("buffer", QByteArray());
    Answer answer;
    if (m_responder) {
        answer = m_responder(request);
    } else if (m_listRequests.size() < m_listAnswers.size()) {
        answer = m_listAnswers.at(m_listRequests.size());
    } else {
        answer.nStatus = 500;
        answer.byteBody = "not in the script";
        m_listUnexpected.append(request);
    }
    m_listRequests.append(request);
    // The request still counts, but nothing is written and the connection stays open, so the
    // client waits.
    if (answer.bSilent)
        return;
    // byteHeaders must end each of its lines in \r\n, so that the single \r\n after it closes the
    // head.
    pSocket->write("HTTP/1.1 " + QByteArray::number(answer.nStatus) + " Scripted\r\n" +
                   "Content-Length: " + QByteArray::number(answer.byteBody.size()) + "\r\n" +
                   "Connection: close\r\n" + answer.byteHeaders + "\r\n" + answer.byteBody);
    pSocket->disconnectFromHost();
}
