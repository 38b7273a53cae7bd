#include "ICloudStandIn.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

namespace
{
// Bounds for the stand-in's own tools: a step that takes longer has hung.
constexpr int kToolLimitMs = 60000;
constexpr int kReadyLimitMs = 30000;
constexpr int kControlLimitMs = 30000;

bool writeFile(const QString &strPath, const QByteArray &byteData)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(byteData) == byteData.size();
}
} // namespace

ICloudStandIn::~ICloudStandIn()
{
    kill();
}

QString ICloudStandIn::scriptFolder()
{
    return QStringLiteral(ICLOUD_STANDIN_DIR);
}

void ICloudStandIn::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

QByteArray ICloudStandIn::log() const
{
    QFile file(m_strLogFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ICloudStandIn::run(const QString &strProgram, const QStringList &listArguments, QString *pWhy)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_strFolder);
    process.start(strProgram, listArguments);
    if (!process.waitForFinished(kToolLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *pWhy = QStringLiteral("%1 %2 failed: %3 %4")
                    .arg(strProgram, listArguments.join(QLatin1Char(' ')), process.errorString(),
                         QString::fromUtf8(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool ICloudStandIn::makeCertificates(QString *pWhy)
{
    const QString strOpenssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (strOpenssl.isEmpty()) {
        *pWhy = QStringLiteral("openssl is missing: the stand-in's certificates are made with it");
        return false;
    }
    const QDir dir(m_strFolder);
    m_strCaFile = dir.filePath(QStringLiteral("ca.pem"));
    const QString strCaKey = dir.filePath(QStringLiteral("ca-key.pem"));
    m_strCertFile = dir.filePath(QStringLiteral("server.pem"));
    m_strKeyFile = dir.filePath(QStringLiteral("server-key.pem"));
    const QString strRequest = dir.filePath(QStringLiteral("server.csr"));
    const QString strExtensions = dir.filePath(QStringLiteral("server.ext"));
    // A CA of its own for the run, so that the client trusts exactly that one as it would
    // trust Apple's chain, and a server certificate it signed for the loopback names.
    if (!writeFile(strExtensions, "basicConstraints=critical,CA:FALSE\n"
                                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                  "extendedKeyUsage=serverAuth\n"
                                  "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n")) {
        *pWhy = QStringLiteral("Cannot write %1").arg(strExtensions);
        return false;
    }
    return run(strOpenssl,
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                strCaKey, QStringLiteral("-out"), m_strCaFile, QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=iCloud stand-in test CA"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
               pWhy) &&
           run(strOpenssl,
               {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), m_strKeyFile,
                QStringLiteral("-out"), strRequest, QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1")},
               pWhy) &&
           run(strOpenssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), strRequest,
                QStringLiteral("-CA"), m_strCaFile, QStringLiteral("-CAkey"), strCaKey,
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), m_strCertFile,
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                strExtensions},
               pWhy);
}

bool ICloudStandIn::start(const QString &strFolder, const QJsonObject &config, QString *pWhy)
{
    kill();
    m_strFolder = strFolder;
    m_strRoot.clear();
    QDir().mkpath(strFolder);
    const QDir dir(strFolder);
    const QString strPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (strPython.isEmpty()) {
        *pWhy = QStringLiteral("python3 is missing: the iCloud stand-in is a Python script");
        return false;
    }
    if (!makeCertificates(pWhy))
        return false;
    QStringList listArguments = {QDir(scriptFolder()).filePath(QStringLiteral("icloud_standin.py")),
                                 QStringLiteral("--cert"), m_strCertFile, QStringLiteral("--key"),
                                 m_strKeyFile};
    if (config.isEmpty()) {
        listArguments << QStringLiteral("--folder") << strFolder;
    } else {
        const QString strConfig = dir.filePath(QStringLiteral("standin.json"));
        if (!writeFile(strConfig, QJsonDocument(config).toJson())) {
            *pWhy = QStringLiteral("Cannot write the stand-in's configuration %1").arg(strConfig);
            return false;
        }
        listArguments << QStringLiteral("--config") << strConfig;
    }
    m_strLogFile = dir.filePath(QStringLiteral("standin.log"));
    QFile::remove(m_strLogFile);
    m_process.setStandardOutputFile(m_strLogFile, QIODevice::Append);
    m_process.setStandardErrorFile(m_strLogFile, QIODevice::Append);
    m_process.setWorkingDirectory(strFolder);
    // The scripts stay as checked out: no byte-code cache beside them in the source tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.start(strPython, listArguments);
    if (!m_process.waitForStarted(kToolLimitMs)) {
        *pWhy = QStringLiteral("python3 did not start: %1").arg(m_process.errorString());
        return false;
    }
    // The port it chose comes in its first line.
    static const QRegularExpression kReady(QStringLiteral("^ready (\\d+)$"),
                                           QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(kReadyLimitMs);
    int nPort = 0;
    while (nPort == 0) {
        const QRegularExpressionMatch match = kReady.match(QString::fromUtf8(log()));
        if (match.hasMatch()) {
            nPort = match.captured(1).toInt();
            break;
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            *pWhy = QStringLiteral("The iCloud stand-in did not start: %1")
                        .arg(QString::fromUtf8(log().right(2000)));
            kill();
            return false;
        }
        // The server's own end is what is waited for between the looks at its log.
        m_process.waitForFinished(50);
    }
    m_strRoot = QStringLiteral("https://127.0.0.1:%1").arg(nPort);
    return true;
}

QByteArray ICloudStandIn::control(const QByteArray &byteMethod, const QString &strName,
                                  const QByteArray &byteBody, int *pStatus)
{
    *pStatus = 0;
    if (m_strRoot.isEmpty())
        return QByteArray();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_strRoot + QStringLiteral("/_control/") + strName));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(m_strCaFile));
    request.setSslConfiguration(configuration);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *pReply = manager.sendCustomRequest(request, byteMethod, byteBody);
    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kControlLimitMs, pReply, &QNetworkReply::abort);
    if (!pReply->isFinished())
        loop.exec();
    *pStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray byteReply = pReply->readAll();
    delete pReply;
    return byteReply;
}

bool ICloudStandIn::setSwitch(const QString &strName, const QJsonValue &value)
{
    // Qt 5's QJsonDocument holds no bare value: the value travels as the only array item.
    QByteArray byteBody = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    byteBody = byteBody.mid(1, byteBody.size() - 2);
    int nStatus = 0;
    control("POST", strName, byteBody, &nStatus);
    return nStatus == 200;
}

QJsonArray ICloudStandIn::requests()
{
    int nStatus = 0;
    const QByteArray byteReply = control("GET", QStringLiteral("requests"), QByteArray(), &nStatus);
    return nStatus == 200 ? QJsonDocument::fromJson(byteReply).array() : QJsonArray();
}
