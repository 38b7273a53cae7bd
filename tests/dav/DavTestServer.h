#pragma once

#include "DavService.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <functional>

/**
 * A real CardDAV/CalDAV server that a test runs on the loopback as a child process, with
 * what the tests need to fill it and to watch it. The server logs to a file of its folder,
 * never to a pipe, so that it never waits for a reader.
 *
 * The fixture account is a folder of folders, one collection each, named after it: under
 * addressbooks/ the address books (.vcf files), under calendars/ the calendars with events
 * and under reminders/ those with to-dos (.ics files), one resource a file.
 */
class DavTestServer
{
public:
    virtual ~DavTestServer();

    /** Starts the server in @p strFolder (made if missing). False with the reason in
     *  @p pWhy when it cannot run here (not installed, cannot start). */
    virtual bool start(const QString &strFolder, QString *pWhy) = 0;
    virtual QString name() const = 0;
    /** Where the tests make address books and calendars. */
    virtual QUrl home(cloud::DavService eService) const = 0;
    /** How many resources the multiget requests the server logged after the first
     *  @p nFrom bytes of its log asked for. */
    virtual int multigetHrefs(qint64 nFrom) const = 0;
    /** How many @p byteMethod requests for the path @p bytePath the server logged after the
     *  first @p nFrom bytes of its log. */
    virtual int requests(const QByteArray &byteMethod, const QByteArray &bytePath,
                         qint64 nFrom) const = 0;

    /** The account's address: what icloud-recover takes as --account. */
    QUrl url() const { return m_url; }
    /** The certificate the server's TLS uses (to pass as --ca-file); empty for plain http. */
    QString caFile() const { return m_strCaFile; }
    QString user() const { return m_strUser; }
    QString password() const { return m_strPassword; }

    /** Everything the server has logged so far. */
    QByteArray log() const;
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    /** Ends the server at once, as a crash or a pulled cable would. */
    void kill();

    /** Makes an address book or a calendar (VEVENT or VTODO) named @p strName. */
    bool makeCollection(cloud::DavService eService, const QString &strSlug, const QString &strName,
                        const QString &strComponent = QString());
    QUrl collectionUrl(cloud::DavService eService, const QString &strSlug) const;
    /** Writes one resource; true when the server took it. */
    bool put(const QUrl &url, const QByteArray &byteBody);
    /** Loads the fixture account of @p strFixtures; false with the reason in @p pWhy. */
    bool loadAccount(const QString &strFixtures, QString *pWhy);
    /** Sends one request with the account's credentials; the HTTP status, 0 for none. */
    int send(const QByteArray &byteMethod, const QUrl &url, const QByteArray &byteBody,
             const QByteArray &byteType, QByteArray *pReply = nullptr);

protected:
    /** The hrefs a logged request body asks for when it is a multiget; 0 for any other. */
    static int multigetHrefsIn(const QByteArray &byteBody);
    /** Starts @p strProgram with its output going to the log file. */
    bool startProcess(const QString &strProgram, const QStringList &listArguments, QString *pWhy);
    /** Waits until @p isReady holds or the server ends, for at most @p nMs. */
    bool waitUntil(const std::function<bool()> &isReady, int nMs);

    QProcess m_process;
    QString m_strFolder;
    QString m_strLogFile;
    QUrl m_url;
    QString m_strCaFile;
    QString m_strUser;
    QString m_strPassword;
};
