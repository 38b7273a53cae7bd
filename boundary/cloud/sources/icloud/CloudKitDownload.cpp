#include "CloudKitDownload.h"

#include "AppleHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcCloudKitDownload, "icloud.live")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::CloudKitDownload", pszText);
}

/** "bytes FIRST-LAST/TOTAL" of a 206; false when it is not that. */
bool contentRange(const QByteArray &byteValue, qint64 *pFirst, qint64 *pTotal)
{
    static const QRegularExpression s_range(
        QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    const QRegularExpressionMatch match = s_range.match(QString::fromLatin1(byteValue));
    if (!match.hasMatch())
        return false;
    *pFirst = match.captured(1).toLongLong();
    *pTotal = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    return true;
}

bool isExpired(int nStatus)
{
    // Expired signed links answer 410; 403 and 404 have been seen too.
    return nStatus == 410 || nStatus == 403 || nStatus == 404;
}
} // namespace

CloudKitDownload::CloudKitDownload(AppleHttp &http, GoOn fnGoOn)
    : m_http(http), m_fnGoOn(std::move(fnGoOn))
{
}

QString CloudKitDownload::partFileOf(const QString &strFile)
{
    return strFile + QStringLiteral(".part");
}

CloudKitDownload::Result CloudKitDownload::fetch(QString strUrl, qint64 nSize,
                                                 const QString &strFile, const Refresh &fnRefresh)
{
    Result result;
    const QString strPart = partFileOf(strFile);
    if (nSize < 0) {
        // Without the size, a cut file cannot be told from a whole one.
        result.strWhy = tr("The asset's size is not known, so %1 could not be checked as "
                           "complete; it was not downloaded.")
                            .arg(strFile);
        return result;
    }
    if (QFileInfo::exists(strFile)) {
        result.strWhy = tr("%1 exists already; it is not written over.").arg(strFile);
        return result;
    }
    // A fresh link may come with another size: the asset changed, and what the .part holds
    // belongs to the old one.
    const auto adoptSize = [&](qint64 nNewSize) {
        if (nNewSize == nSize)
            return true;
        QFile::remove(strPart);
        nSize = nNewSize;
        if (nSize >= 0)
            return true;
        result.strWhy =
            tr("The asset's size is not known any more; %1 was not downloaded.").arg(strFile);
        return false;
    };
    for (;;) {
        QFile part(strPart);
        qint64 nHave = part.exists() ? part.size() : 0;
        if (nHave > nSize) {
            // Longer than the asset: not a beginning of it.
            part.remove();
            nHave = 0;
        }
        if (nHave == nSize) {
            if (!part.exists()) {
                if (!part.open(QIODevice::WriteOnly)) {
                    result.strWhy = tr("%1 cannot be written: %2").arg(strPart, part.errorString());
                    return result;
                }
                part.close();
            }
            if (!QFile::rename(strPart, strFile)) {
                result.strWhy = tr("%1 could not be renamed to %2.").arg(strPart, strFile);
                return result;
            }
            result.bDone = true;
            result.strWhy.clear();
            return result;
        }
        if (m_fnGoOn && !m_fnGoOn()) {
            result.bStopped = true;
            result.strWhy = tr("stopped");
            return result;
        }
        if (result.nTransfers >= m_nMaxTransfers) {
            result.strWhy = tr("%1 is still incomplete after %2 transfers (%3 of %4 bytes): %5")
                                .arg(strFile)
                                .arg(result.nTransfers)
                                .arg(nHave)
                                .arg(nSize)
                                .arg(result.strWhy);
            return result;
        }
        if (strUrl.isEmpty()) {
            // A record may come without a link (one not asked for, or withheld): ask for one.
            qint64 nNewSize = nSize;
            QString strWhy;
            if (!fnRefresh || result.nRefreshes >= m_nMaxRefreshes ||
                !fnRefresh(&strUrl, &nNewSize, &strWhy) || strUrl.isEmpty()) {
                result.strWhy =
                    tr("%1 was not downloaded: the asset has no download link%2")
                        .arg(strFile,
                             strWhy.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(strWhy));
                return result;
            }
            ++result.nRefreshes;
            if (!adoptSize(nNewSize))
                return result;
            continue;
        }
        if (!part.open(QIODevice::ReadWrite)) {
            result.strWhy = tr("%1 cannot be written: %2").arg(strPart, part.errorString());
            return result;
        }
        part.seek(nHave);

        AppleRequest request;
        request.url = QUrl(strUrl);
        // The CDN throttles as CloudKit does; its Retry-After is honoured, within bounds.
        request.bRetryBusy = true;
        if (nHave > 0)
            request.listHeaders.append(
                qMakePair(QByteArrayLiteral("Range"),
                          QByteArray("bytes=") + QByteArray::number(nHave) + '-'));
        QString strRefused;
        qint64 nAt = nHave;
        bool bStarted = false;
        request.fnSink = [&](const AppleReply &head, const QByteArray &bytePiece) {
            if (!bStarted) {
                bStarted = true;
                if (head.nStatus == 206) {
                    qint64 nFirst = -1;
                    qint64 nTotal = -1;
                    if (!contentRange(head.header("Content-Range"), &nFirst, &nTotal) ||
                        nFirst != nHave || (nTotal >= 0 && nTotal != nSize)) {
                        strRefused = tr("the server sent another part of the file than the "
                                        "one asked for");
                        return false;
                    }
                } else if (head.nStatus == 200) {
                    bool bKnown = false;
                    const qint64 nLength = head.header("Content-Length").toLongLong(&bKnown);
                    if (bKnown && nLength != nSize) {
                        strRefused = tr("the download link answered %1 bytes where the asset "
                                        "has %2 (an error answer, not the file)")
                                         .arg(nLength)
                                         .arg(nSize);
                        return false;
                    }
                    // The whole file: what the .part held is written over from the start.
                    part.resize(0);
                    part.seek(0);
                    nAt = 0;
                } else {
                    strRefused = tr("the download link answered HTTP %1").arg(head.nStatus);
                    return false;
                }
            }
            if (nAt + bytePiece.size() > nSize) {
                strRefused = tr("the server sent more bytes than the asset's %1").arg(nSize);
                return false;
            }
            if (part.write(bytePiece) != bytePiece.size()) {
                strRefused = part.errorString();
                return false;
            }
            nAt += bytePiece.size();
            if (m_fnProgress)
                m_fnProgress(bytePiece.size());
            return true;
        };
        const AppleReply reply = m_http.exchange(request);
        part.close();
        ++result.nTransfers;
        if (part.size() == 0)
            part.remove(); // nothing of the file came: no .part either

        if (reply.eError == AppleReply::Stopped) {
            result.bStopped = true;
            result.strWhy = tr("stopped");
            return result;
        }
        if (reply.eError == AppleReply::WriteFailed) {
            result.strWhy = tr("%1 was not downloaded: %2").arg(strFile, strRefused);
            return result;
        }
        if (reply.eError == AppleReply::ServerBusy) {
            result.bBusy = true;
            result.strWhy = tr("%1 was not downloaded: %2").arg(strFile, reply.strError);
            return result;
        }
        if (reply.eError == AppleReply::TlsError) {
            result.strWhy = reply.strError;
            return result;
        }
        if (reply.isTransferError()) {
            // Cut, or silent too long: go on from what arrived.
            qCInfo(lcCloudKitDownload, "A download was cut (%s); going on from byte %lld.",
                   qUtf8Printable(reply.strError), static_cast<long long>(nAt));
            result.strWhy = reply.strError;
            continue;
        }
        if (isExpired(reply.nStatus)) {
            if (!fnRefresh || result.nRefreshes >= m_nMaxRefreshes) {
                result.strWhy = tr("the download link of %1 has expired (HTTP %2), and %3 "
                                   "fresh links did not help")
                                    .arg(strFile)
                                    .arg(reply.nStatus)
                                    .arg(result.nRefreshes);
                return result;
            }
            ++result.nRefreshes;
            qint64 nNewSize = nSize;
            QString strWhy;
            if (!fnRefresh(&strUrl, &nNewSize, &strWhy)) {
                result.strWhy = tr("the download link of %1 has expired and no fresh one came: %2")
                                    .arg(strFile, strWhy);
                return result;
            }
            if (!adoptSize(nNewSize))
                return result;
            continue;
        }
        if (reply.nStatus == 416) {
            // The range asked for is not there: start over.
            QFile::remove(strPart);
            continue;
        }
        if (reply.nStatus == 200 || reply.nStatus == 206) {
            const qint64 nNow = QFileInfo(strPart).size();
            if (nNow == nSize)
                continue; // renamed at the top
            if (reply.nStatus == 200) {
                // A whole answer of another length is not the file.
                QFile::remove(strPart);
                result.strWhy = tr("%1 was not downloaded: the download link answered %2 bytes "
                                   "where the asset has %3")
                                    .arg(strFile)
                                    .arg(nNow)
                                    .arg(nSize);
                return result;
            }
            continue;
        }
        result.strWhy = tr("%1 was not downloaded: the download link answered HTTP %2")
                            .arg(strFile)
                            .arg(reply.nStatus);
        return result;
    }
}
} // namespace cloud
