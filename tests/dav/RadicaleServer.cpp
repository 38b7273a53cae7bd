#include "RadicaleServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace
{
const QString kPython = QStringLiteral("/usr/bin/python3");

bool writeFile(const QString &strPath, const QByteArray &byteData)
{
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(byteData) == byteData.size();
}
} // namespace

RadicaleServer::RadicaleServer()
{
    m_strUser = QStringLiteral("alice");
    m_strPassword = QStringLiteral("correct horse battery");
}

bool RadicaleServer::run(const QString &strProgram, const QStringList &listArguments,
                         QByteArray *pOutput, QString *pWhy)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(strProgram, listArguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *pWhy = QStringLiteral("%1 %2 failed: %3")
                    .arg(strProgram, listArguments.join(QLatin1Char(' ')),
                         QString::fromUtf8(process.readAll()).trimmed());
        return false;
    }
    if (pOutput)
        *pOutput = process.readAll();
    return true;
}

bool RadicaleServer::start(const QString &strFolder, QString *pWhy)
{
    m_strFolder = strFolder;
    QDir().mkpath(strFolder);
    const QDir dir(strFolder);
    if (!QFile::exists(kPython) ||
        !run(kPython, {QStringLiteral("-c"), QStringLiteral("import radicale, bcrypt")}, nullptr,
             pWhy)) {
        *pWhy = QStringLiteral("Radicale cannot run here (install Debian's radicale and "
                               "python3-bcrypt: scripts/test.sh does): %1")
                    .arg(*pWhy);
        return false;
    }
    // A certificate for the loopback, made for this run: the tests trust it by --ca-file.
    m_strCaFile = dir.filePath(QStringLiteral("cert.pem"));
    const QString strKey = dir.filePath(QStringLiteral("key.pem"));
    if (!run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
              strKey, QStringLiteral("-out"), m_strCaFile, QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
              QStringLiteral("-addext"),
              QStringLiteral("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost")},
             nullptr, pWhy)) {
        *pWhy = QStringLiteral("No certificate for Radicale (install openssl): %1").arg(*pWhy);
        return false;
    }
    // bcrypt at its lowest cost: the server checks the password on every request.
    QByteArray byteUsers;
    for (const QString &strUser : {m_strUser, refusedUser()}) {
        QByteArray byteHash;
        if (!run(kPython,
                 {QStringLiteral("-c"),
                  QStringLiteral("import bcrypt, sys; "
                                 "print(bcrypt.hashpw(sys.argv[1].encode(), "
                                 "bcrypt.gensalt(4)).decode())"),
                  m_strPassword},
                 &byteHash, pWhy))
            return false;
        byteUsers += strUser.toUtf8() + ':' + byteHash.trimmed() + '\n';
    }
    const QString strRights = QStringLiteral("[root]\nuser: %1\ncollection:\npermissions: R\n"
                                             "[principal]\nuser: %1\ncollection: {user}\n"
                                             "permissions: RW\n"
                                             "[collections]\nuser: %1\n"
                                             "collection: {user}/[^/]+\npermissions: rw\n")
                                  .arg(m_strUser);
    const QString strConfig =
        QStringLiteral("[server]\nhosts = 127.0.0.1:0\nssl = True\ncertificate = %1\n"
                       "key = %2\n"
                       "[auth]\ntype = htpasswd\nhtpasswd_filename = %3\n"
                       "htpasswd_encryption = bcrypt\n"
                       "[rights]\ntype = from_file\nfile = %4\n"
                       "[storage]\nfilesystem_folder = %5\n"
                       "[logging]\nlevel = %6\nmask_passwords = True\n")
            .arg(m_strCaFile, strKey, dir.filePath(QStringLiteral("users")),
                 dir.filePath(QStringLiteral("rights")), dir.filePath(QStringLiteral("storage")),
                 m_strLogLevel);
    if (!writeFile(dir.filePath(QStringLiteral("users")), byteUsers) ||
        !writeFile(dir.filePath(QStringLiteral("rights")), strRights.toUtf8()) ||
        !writeFile(dir.filePath(QStringLiteral("config")), strConfig.toUtf8())) {
        *pWhy = QStringLiteral("Cannot write Radicale's configuration in %1").arg(strFolder);
        return false;
    }
    if (!startProcess(kPython,
                      {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                       dir.filePath(QStringLiteral("config"))},
                      pWhy))
        return false;
    // The port it chose is in its first lines.
    static const QRegularExpression kListening(
        QStringLiteral("Listening on '\\[?[0-9.:]+\\]?:(\\d+)'"));
    int nPort = 0;
    const bool bListening = waitUntil(
        [&] {
            const QRegularExpressionMatch match = kListening.match(QString::fromUtf8(log()));
            nPort = match.hasMatch() ? match.captured(1).toInt() : 0;
            return nPort > 0;
        },
        30000);
    if (!bListening) {
        *pWhy =
            QStringLiteral("Radicale did not start: %1").arg(QString::fromUtf8(log().right(2000)));
        return false;
    }
    m_url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(nPort));
    return true;
}

QUrl RadicaleServer::home(cloud::DavService) const
{
    return m_url.resolved(QUrl(m_strUser + QLatin1Char('/')));
}

bool RadicaleServer::putCollection(cloud::DavService eService, const QString &strSlug,
                                   const QByteArray &byteBody)
{
    const QByteArray byteType = eService == cloud::DavService::CardDav
                                    ? "text/vcard; charset=utf-8"
                                    : "text/calendar; charset=utf-8";
    const int nStatus = send("PUT", collectionUrl(eService, strSlug), byteBody, byteType);
    return nStatus == 201 || nStatus == 204;
}

int RadicaleServer::requests(const QByteArray &byteMethod, const QByteArray &bytePath,
                             qint64 nFrom) const
{
    // One line as each request comes in ("PROPFIND request for '/' with depth '0' ...") and
    // one as it is answered ("PROPFIND response status for '/' ...: 301 Moved Permanently").
    // Radicale answers a redirect without reading the request's body and closes the
    // connection; the unread body makes the close a reset, which can destroy the answer
    // before the client has read it, and Qt's network stack then sends the request once
    // more. Such a resend comes right after the answer to the same request, with no other
    // request between: it is not counted, as the client sent the request once.
    const QByteArray byteKey = byteMethod + " '" + bytePath + "'";
    QByteArray byteLastKey;
    bool bLastAnswered = false;
    int nRequests = 0;
    for (const QByteArray &byteLine : log().mid(nFrom).split('\n')) {
        const int nRequest = byteLine.indexOf(" request for '");
        const int nAnswer = byteLine.indexOf(" response status for '");
        const int nAt = nRequest >= 0 ? nRequest : nAnswer;
        if (nAt < 0)
            continue;
        const int nMethod = byteLine.lastIndexOf(' ', nAt - 1) + 1;
        const int nPath = byteLine.indexOf('\'', nAt) + 1;
        const int nPathEnd = byteLine.indexOf('\'', nPath);
        if (nPathEnd < 0)
            continue;
        const QByteArray byteLineKey = byteLine.mid(nMethod, nAt - nMethod) + " '" +
                                       byteLine.mid(nPath, nPathEnd - nPath) + "'";
        if (nRequest < 0) {
            bLastAnswered = bLastAnswered || byteLineKey == byteLastKey;
            continue;
        }
        const bool bResend = byteLineKey == byteLastKey && bLastAnswered;
        if (byteLineKey == byteKey && !bResend)
            ++nRequests;
        byteLastKey = byteLineKey;
        bLastAnswered = false;
    }
    return nRequests;
}

int RadicaleServer::multigetHrefs(qint64 nFrom) const
{
    // At debug level every request body is logged, re-serialised, after "Request content:"
    // and up to the next entry of the log.
    const QByteArray byteLog = log().mid(nFrom);
    const QByteArray byteMark = "Request content:\n";
    int nHrefs = 0;
    for (int nAt = byteLog.indexOf(byteMark); nAt >= 0; nAt = byteLog.indexOf(byteMark, nAt + 1)) {
        const int nStart = nAt + byteMark.size();
        int nEnd = byteLog.indexOf("\n[", nStart);
        if (nEnd < 0)
            nEnd = byteLog.size();
        nHrefs += multigetHrefsIn(byteLog.mid(nStart, nEnd - nStart));
    }
    return nHrefs;
}
