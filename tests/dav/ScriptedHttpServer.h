#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

/**
 * An HTTP server on the loopback that answers from a script, for the answers a real DAV
 * server does not give on demand: busy (429, 503 with Retry-After), silent, redirects.
 * Each request gets the next answer of the script, once. A request beyond the script, or an
 * answer of it nobody asked for by the end of the test, fails the test when the server goes
 * away: a client that retries too often or too seldom cannot pass by accident. Or a responder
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
        QList<QPair<QByteArray, QByteArray>> listHeaders; // every header, names in lower case

        /** The first header of that name (lower case); empty when none. */
        QByteArray header(const QByteArray &byteName) const
        {
            for (const auto &pair : listHeaders) {
                if (pair.first == byteName)
                    return pair.second;
            }
            return QByteArray();
        }
    };

    using Responder = std::function<Answer(const Request &request)>;

    explicit ScriptedHttpServer(QList<Answer> listAnswers, QObject *pParent = nullptr);
    explicit ScriptedHttpServer(Responder responder, QObject *pParent = nullptr);
    /** Fails the running test when the script was not played exactly (see surprises()),
     *  unless it has failed already. */
    ~ScriptedHttpServer() override;

    bool listen();
    QUrl url() const;
    QList<Request> requests() const { return m_listRequests; }
    /** What went otherwise than scripted: requests beyond the script and answers never
     *  asked for; empty when the script was played exactly, and always for a responder. */
    QString surprises() const;
    /** For a test that checks surprises() itself: they no longer fail it at the end. */
    void acceptSurprises() { m_bSurprisesAccepted = true; }

private:
    void onConnection();
    void onReadable(QTcpSocket *pSocket);

    QTcpServer m_server;
    QList<Answer> m_listAnswers;
    Responder m_responder;
    QList<Request> m_listRequests;
    QList<Request> m_listUnexpected; // beyond the script, answered with 500
    bool m_bSurprisesAccepted = false;
};
