#pragma once

#include "DavTestServer.h"

/**
 * Radicale (Debian's radicale, run by /usr/bin/python3) over TLS with a certificate made for
 * the run by openssl, bcrypt passwords, and two users: the account's, and one the server
 * knows but refuses everything (refusedUser()). The log is at debug level, so that the
 * requests' bodies can be read back.
 */
class RadicaleServer : public DavTestServer
{
public:
    RadicaleServer();

    bool start(const QString &strFolder, QString *pWhy) override;
    QString name() const override { return QStringLiteral("Radicale"); }
    QUrl home(cloud::DavService eService) const override;
    int multigetHrefs(qint64 nFrom) const override;
    int requests(const QByteArray &byteMethod, const QByteArray &bytePath,
                 qint64 nFrom) const override;

    /** The log's level (before start()): "debug" by default, which multigetHrefs() needs;
     *  "info" (the lowest that still names the port) keeps the log out of a measurement. */
    void setLogLevel(const QString &strLevel) { m_strLogLevel = strLevel; }

    /** A user with a right password whom the server refuses (403). */
    static QString refusedUser() { return QStringLiteral("mallory"); }
    /** Puts a whole address book or calendar in one request (Radicale's upload of a
     *  collection): @p byteBody holds every card, or one calendar with every component. */
    bool putCollection(cloud::DavService eService, const QString &strSlug,
                       const QByteArray &byteBody);

private:
    QString m_strLogLevel = QStringLiteral("debug");

    bool run(const QString &strProgram, const QStringList &listArguments, QByteArray *pOutput,
             QString *pWhy);
};
