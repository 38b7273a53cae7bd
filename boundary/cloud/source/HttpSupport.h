#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace cloud
{
/** What the live sources' HTTP clients share: the certificates they trust and how long a
 *  busy server asks them to wait. */
class HttpSupport
{
public:
    /** The system's certificate authorities, read once per process: reading them takes a
     *  good part of a second. */
    static QList<QSslCertificate> systemAuthorities();
    /** The certificates of a PEM or DER file; false with the reason in @p pError when it
     *  cannot be read or holds none. */
    static bool readCaFile(const QString &strFile, QList<QSslCertificate> *pCertificates,
                           QString *pError);
    /** Seconds until the time a Retry-After header names (a number or an HTTP date); -1 when
     *  it names none. */
    static qint64 retryAfterSecs(const QByteArray &byteValue);
};
} // namespace cloud
