#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

/**
 * An HTTP server on the loopback that answers from a script, for the answers a real DAV
 * server does not give on demand: busy (429, 503 with Retry-After), silent, redirects.
 * Each request gets the next answer of the script; the last one repeats. Or a responder
 * answers each request from what it asks (a server that checks a Digest response, or plays
 * a whole account). Serves from the thread's event loop, so the client under test must run
 * one (DavClient does while waiting).
 */
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        int nStatus = 200;
        QByteArray byteHeaders; // extra header lines, each ending in \r\n
        QByteArray byteBody;
        bool bSilent = false; // read the request, answer nothing, keep the connection
    };
    struct Request {
        QByteArray byteMethod;
        QByteArray bytePath;
        QByteArray byteAuthorization;
        QByteArray byteDepth;
        QByteArray byteBody;
    };

    using Responder = std::function<Answer(const Request &request)>;

    explicit ScriptedHttpServer(QList<Answer> listAnswers, QObject *pParent = nullptr);
    explicit ScriptedHttpServer(Responder responder, QObject *pParent = nullptr);

    bool listen();
    QUrl url() const;
    QList<Request> requests() const { return m_listRequests; }

private:
    void onConnection();
    void onReadable(QTcpSocket *pSocket);

    QTcpServer m_server;
    QList<Answer> m_listAnswers;
    Responder m_responder;
    QList<Request> m_listRequests;
};
