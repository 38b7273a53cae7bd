#pragma once

#include "DavTestServer.h"

/**
 * Xandikos (Debian's xandikos). It has neither authentication nor TLS of its own (it is
 * meant to sit behind a web server that does both), so it runs on plain http on the
 * loopback, where the client still sends its credentials and the server ignores them. Its
 * dump of the DAV XML it receives is the log.
 */
class XandikosServer : public DavTestServer
{
public:
    XandikosServer();

    bool start(const QString &strFolder, QString *pWhy) override;
    QString name() const override { return QStringLiteral("Xandikos"); }
    QUrl home(cloud::DavService eService) const override;
    int multigetHrefs(qint64 nFrom) const override;
    int requests(const QByteArray &byteMethod, const QByteArray &bytePath,
                 qint64 nFrom) const override;
};
