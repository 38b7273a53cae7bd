#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

/**
 * The iCloud stand-in (icloud_standin.py) that a test runs on the loopback: Apple's sign-in,
 * setup and CloudKit services behind one HTTPS service root. start() makes a CA and a server
 * certificate for the run with the openssl command, writes the configuration, and starts
 * python3 with the script; the server logs to a file of its folder, never to a pipe, so that
 * it never waits for a reader. The client trusts the server through caFile().
 */
class ICloudStandIn
{
public:
    ICloudStandIn() = default;
    ~ICloudStandIn();
    ICloudStandIn(const ICloudStandIn &) = delete;
    ICloudStandIn &operator=(const ICloudStandIn &) = delete;

    /** Starts the stand-in in @p strFolder (made if missing) with @p config (accounts, zones
     *  and switches; empty for the stand-in's own default account). Asset files the config
     *  names are read from @p strFolder. False with the reason in @p pWhy. */
    bool start(const QString &strFolder, const QJsonObject &config, QString *pWhy);
    /** "https://127.0.0.1:PORT": every Apple URL maps to ROOT/<host><path>?<query>. */
    QString serviceRoot() const { return m_strRoot; }
    /** The CA that signed the server's certificate, for the client to trust. */
    QString caFile() const { return m_strCaFile; }
    /** Sets one switch at run time (POST /_control/<name>); true when the stand-in took it. */
    bool setSwitch(const QString &strName, const QJsonValue &value);
    /** The request log: method, host, path, query names, status, and which credentials came
     *  along (never their values). */
    QJsonArray requests();
    /** What the stand-in printed (its readiness line and any error of its own). */
    QByteArray log() const;
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    /** Ends the stand-in at once. */
    void kill();

    /** Where the stand-in's scripts live (the driver scripts of the tests too). */
    static QString scriptFolder();

private:
    bool run(const QString &strProgram, const QStringList &listArguments, QString *pWhy);
    bool makeCertificates(QString *pWhy);
    QByteArray control(const QByteArray &byteMethod, const QString &strName,
                       const QByteArray &byteBody, int *pStatus);

    QProcess m_process;
    QString m_strFolder;
    QString m_strLogFile;
    QString m_strRoot;
    QString m_strCaFile;
    QString m_strCertFile;
    QString m_strKeyFile;
};
