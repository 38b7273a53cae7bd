#include "ZipSalvage.h"

#include <QtEndian>

#include <zlib.h>

namespace cloud
{
namespace
{
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kDescriptor = 0x08074b50;
constexpr int kLocalHeaderBytes = 30;
constexpr qint64 kChunkBytes = 256 * 1024;
constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kFlagDescriptor = 0x0008;
constexpr quint16 kFlagUtf8 = 0x0800;
constexpr int kStored = 0;
constexpr int kDeflated = 8;

quint16 le16(const QByteArray &byteData, int nAt)
{
    return qFromLittleEndian<quint16>(byteData.constData() + nAt);
}

quint32 le32(const QByteArray &byteData, int nAt)
{
    return qFromLittleEndian<quint32>(byteData.constData() + nAt);
}

quint64 le64(const QByteArray &byteData, int nAt)
{
    return qFromLittleEndian<quint64>(byteData.constData() + nAt);
}

QDateTime dosTime(quint16 nTime, quint16 nDate)
{
    const QDate date(1980 + (nDate >> 9), (nDate >> 5) & 0x0f, nDate & 0x1f);
    const QTime time(nTime >> 11, (nTime >> 5) & 0x3f, (nTime & 0x1f) * 2);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

/** Inflates raw deflate data from @p file, handing the output to @p sink; stops at the end
 *  of the deflate stream. @p pPacked gets the bytes the stream took. */
bool inflateFrom(QFile &file, qint64 nLimit, const std::function<bool(const char *, qint64)> &sink,
                 qint64 *pPacked, QString *pError, bool *pStopped)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        *pError = QStringLiteral("cannot start inflating");
        return false;
    }
    QByteArray byteIn;
    QByteArray byteOut(int(kChunkBytes), Qt::Uninitialized);
    qint64 nTaken = 0;
    int nResult = Z_OK;
    bool bOk = true;
    while (nResult != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            const qint64 nWant = nLimit < 0 ? kChunkBytes : qMin(kChunkBytes, nLimit - nTaken);
            byteIn = nWant > 0 ? file.read(nWant) : QByteArray();
            if (byteIn.isEmpty()) {
                *pError = QStringLiteral("its data is cut off");
                bOk = false;
                break;
            }
            nTaken += byteIn.size();
            stream.next_in = reinterpret_cast<Bytef *>(byteIn.data());
            stream.avail_in = uInt(byteIn.size());
        }
        stream.next_out = reinterpret_cast<Bytef *>(byteOut.data());
        stream.avail_out = uInt(byteOut.size());
        nResult = inflate(&stream, Z_NO_FLUSH);
        if (nResult != Z_OK && nResult != Z_STREAM_END) {
            *pError = QStringLiteral("its compressed data is damaged");
            bOk = false;
            break;
        }
        const qint64 nProduced = byteOut.size() - qint64(stream.avail_out);
        if (nProduced > 0 && !sink(byteOut.constData(), nProduced)) {
            if (pStopped)
                *pStopped = true;
            bOk = false;
            break;
        }
    }
    *pPacked = nTaken - qint64(stream.avail_in);
    inflateEnd(&stream);
    return bOk;
}
} // namespace

bool ZipSalvage::open(const QString &strPath)
{
    m_file.setFileName(strPath);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    qint64 nAt = 0;
    while (nAt + kLocalHeaderBytes <= m_file.size()) {
        Entry entry;
        bool bDescriptor = false;
        if (!readHeader(nAt, &entry, &bDescriptor))
            break;
        if (bDescriptor) {
            // The sizes follow the data; only a deflate stream tells where the data ends.
            if (entry.nMethod != kDeflated || entry.bEncrypted) {
                m_strStopReason = QStringLiteral("the length of %1 is not recorded before its "
                                                 "data")
                                      .arg(entry.strName);
                break;
            }
            if (!measureDeflated(&entry))
                break;
            qint64 nNext = entry.nData + entry.nPacked;
            m_file.seek(nNext);
            const QByteArray byteTail = m_file.read(24);
            const int nSkip = byteTail.size() >= 4 && le32(byteTail, 0) == kDescriptor ? 4 : 0;
            if (byteTail.size() >= nSkip + 12)
                entry.nCrc = le32(byteTail, nSkip);
            // Zip64 descriptors hold 8-byte sizes; the next header says which one it was.
            const int nSmall = nSkip + 12;
            const int nLarge = nSkip + 20;
            if (byteTail.size() >= nLarge + 4 && le32(byteTail, nLarge) == kLocalHeader)
                nNext += nLarge;
            else
                nNext += nSmall;
            m_listEntries.append(entry);
            nAt = nNext;
            continue;
        }
        if (entry.nData + entry.nPacked > m_file.size()) {
            m_strStopReason = QStringLiteral("%1 is cut off").arg(entry.strName);
            break;
        }
        m_listEntries.append(entry);
        nAt = entry.nData + entry.nPacked;
    }
    if (m_strStopReason.isEmpty() && nAt + kLocalHeaderBytes <= m_file.size()) {
        m_file.seek(nAt);
        const QByteArray byteSignature = m_file.read(4);
        if (byteSignature.size() < 4 || le32(byteSignature, 0) != kCentralHeader)
            m_strStopReason =
                QStringLiteral("unreadable data after %1 entries").arg(m_listEntries.size());
    }
    return !m_listEntries.isEmpty();
}

bool ZipSalvage::readHeader(qint64 nAt, Entry *pEntry, bool *pDescriptor)
{
    if (!m_file.seek(nAt))
        return false;
    const QByteArray byteHeader = m_file.read(kLocalHeaderBytes);
    if (byteHeader.size() < kLocalHeaderBytes || le32(byteHeader, 0) != kLocalHeader)
        return false;
    const quint16 nFlags = le16(byteHeader, 6);
    const int nNameLength = le16(byteHeader, 26);
    const int nExtraLength = le16(byteHeader, 28);
    const QByteArray byteName = m_file.read(nNameLength);
    const QByteArray byteExtra = m_file.read(nExtraLength);
    if (byteName.size() < nNameLength || byteExtra.size() < nExtraLength) {
        m_strStopReason = QStringLiteral("a header is cut off");
        return false;
    }
    pEntry->strName =
        (nFlags & kFlagUtf8) ? QString::fromUtf8(byteName) : QString::fromLatin1(byteName);
    pEntry->nHeader = nAt;
    pEntry->nData = nAt + kLocalHeaderBytes + nNameLength + nExtraLength;
    pEntry->nMethod = le16(byteHeader, 8);
    pEntry->modified = dosTime(le16(byteHeader, 10), le16(byteHeader, 12));
    pEntry->nCrc = le32(byteHeader, 14);
    pEntry->nPacked = le32(byteHeader, 18);
    pEntry->nSize = le32(byteHeader, 22);
    pEntry->bEncrypted = nFlags & kFlagEncrypted;
    // Zip64: the real sizes are in the extra field when the 32-bit ones are saturated.
    for (int nField = 0; nField + 4 <= byteExtra.size();) {
        const quint16 nId = le16(byteExtra, nField);
        const int nLength = le16(byteExtra, nField + 2);
        if (nId == 0x0001 && nField + 4 + nLength <= byteExtra.size()) {
            int nValue = nField + 4;
            if (pEntry->nSize == 0xffffffffLL && nValue + 8 <= nField + 4 + nLength) {
                pEntry->nSize = qint64(le64(byteExtra, nValue));
                nValue += 8;
            }
            if (pEntry->nPacked == 0xffffffffLL && nValue + 8 <= nField + 4 + nLength)
                pEntry->nPacked = qint64(le64(byteExtra, nValue));
        }
        nField += 4 + nLength;
    }
    *pDescriptor = (nFlags & kFlagDescriptor) && pEntry->nPacked == 0;
    if (pEntry->nPacked < 0 || pEntry->nSize < 0) {
        m_strStopReason = QStringLiteral("%1 has an impossible size").arg(pEntry->strName);
        return false;
    }
    return true;
}

bool ZipSalvage::measureDeflated(Entry *pEntry)
{
    m_file.seek(pEntry->nData);
    qint64 nSize = 0;
    quint32 nCrc = quint32(crc32(0, nullptr, 0));
    QString strError;
    const bool bOk = inflateFrom(
        m_file, -1,
        [&](const char *pData, qint64 nLength) {
            nSize += nLength;
            nCrc = quint32(crc32(nCrc, reinterpret_cast<const Bytef *>(pData), uInt(nLength)));
            return true;
        },
        &pEntry->nPacked, &strError, nullptr);
    if (!bOk) {
        m_strStopReason = QStringLiteral("%1: %2").arg(pEntry->strName, strError);
        return false;
    }
    pEntry->nSize = nSize;
    return true;
}

bool ZipSalvage::stream(int nEntry, const std::function<bool(const char *, qint64)> &sink,
                        QString *pError, bool *pStopped)
{
    if (pStopped)
        *pStopped = false;
    QString strError;
    const Entry &entry = m_listEntries.at(nEntry);
    if (entry.bEncrypted || (entry.nMethod != kStored && entry.nMethod != kDeflated)) {
        if (pError)
            *pError = entry.bEncrypted ? QStringLiteral("encrypted")
                                       : QStringLiteral("compressed by method %1, which is not "
                                                        "read")
                                             .arg(entry.nMethod);
        return false;
    }
    if (!m_file.seek(entry.nData)) {
        if (pError)
            *pError = m_file.errorString();
        return false;
    }
    qint64 nSize = 0;
    quint32 nCrc = quint32(crc32(0, nullptr, 0));
    const auto checked = [&](const char *pData, qint64 nLength) {
        nSize += nLength;
        nCrc = quint32(crc32(nCrc, reinterpret_cast<const Bytef *>(pData), uInt(nLength)));
        return sink(pData, nLength);
    };
    bool bOk = true;
    if (entry.nMethod == kStored) {
        for (qint64 nLeft = entry.nPacked; nLeft > 0 && bOk;) {
            const QByteArray byteChunk = m_file.read(qMin(nLeft, kChunkBytes));
            if (byteChunk.isEmpty()) {
                strError = QStringLiteral("its data is cut off");
                bOk = false;
            } else if (!checked(byteChunk.constData(), byteChunk.size())) {
                if (pStopped)
                    *pStopped = true;
                bOk = false;
            }
            nLeft -= byteChunk.size();
        }
    } else {
        qint64 nPacked = 0;
        bOk = inflateFrom(m_file, entry.nPacked, checked, &nPacked, &strError, pStopped);
    }
    if (bOk && (nSize != entry.nSize || nCrc != entry.nCrc)) {
        strError = QStringLiteral("CRC error");
        bOk = false;
    }
    if (!bOk && pError && !(pStopped && *pStopped))
        *pError = strError;
    return bOk;
}
} // namespace cloud
