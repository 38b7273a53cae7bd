/*
 * Helpers for the HTTP clients: a process-wide cached list of system authorities, reading a CA
 * file as PEM and then as DER, and turning a Retry-After value into a wait in seconds.
 */
#include "HttpSupport.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSslConfiguration>

namespace cloud
{
QList<QSslCertificate> HttpSupport::systemAuthorities()
{
    // A function-local static, filled on the first call and shared by every later call.
    static const QList<QSslCertificate> s_listAuthorities =
        QSslConfiguration::systemCaCertificates();
    return s_listAuthorities;
}

bool HttpSupport::readCaFile(const QString &strFile, QList<QSslCertificate> *pCertificates,
                             QString *pError)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *pError = QStringLiteral("The certificate file %1 cannot be read: %2")
                      .arg(strFile, file.errorString());
        return false;
    }
    // At most 16 MiB is read.
    const QByteArray byteData = file.read(16 * 1024 * 1024);
    *pCertificates = QSslCertificate::fromData(byteData, QSsl::Pem);
    if (pCertificates->isEmpty())
        *pCertificates = QSslCertificate::fromData(byteData, QSsl::Der);
    if (pCertificates->isEmpty()) {
        *pError = QStringLiteral("The certificate file %1 holds no certificate (PEM or DER).")
                      .arg(strFile);
        return false;
    }
    return true;
}

qint64 HttpSupport::retryAfterSecs(const QByteArray &byteValue)
{
    const QByteArray byteTrimmed = byteValue.trimmed();
    if (byteTrimmed.isEmpty())
        return -1;
    bool bNumber = false;
    const qint64 nSecs = byteTrimmed.toLongLong(&bNumber);
    if (bNumber)
        return nSecs < 0 ? -1 : nSecs;
    QDateTime when = QDateTime::fromString(QString::fromLatin1(byteTrimmed), Qt::RFC2822Date);
    if (!when.isValid())
        when = QLocale::c().toDateTime(QString::fromLatin1(byteTrimmed),
                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    // An HTTP date is always in GMT.
    if (when.timeSpec() == Qt::LocalTime)
        when.setTimeSpec(Qt::UTC);
    // A date already past gives 0, never a negative wait.
    return qMax<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when));
}
} // namespace cloud
