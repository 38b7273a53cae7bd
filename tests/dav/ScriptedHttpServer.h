#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/**
 * An HTTP server on the loopback that answers from a script, for the answers a real DAV
 * server does not give on demand: busy (429, 503 with Retry-After), silent, redirects.
 * Each request gets the next answer of the script; the last one repeats. Serves from the
 * thread's event loop, so the client under test must run one (DavClient does while waiting).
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

    explicit ScriptedHttpServer(QList<Answer> listAnswers, QObject *pParent = nullptr);

    bool listen();
    QUrl url() const;
    QList<Request> requests() const { return m_listRequests; }

private:
    void onConnection();
    void onReadable(QTcpSocket *pSocket);

    QTcpServer m_server;
    QList<Answer> m_listAnswers;
    QList<Request> m_listRequests;
};
