#include "ZipArchive.h"

#include "ZipSalvage.h"

#include <QFile>
#include <QIODevice>

#include <zip.h>

namespace cloud
{
namespace
{
constexpr qint64 kChunkBytes = 256 * 1024;
// An archive lists its entries up front; beyond this many it is more likely hostile than an
// export (Apple's parts hold a few thousand files each).
constexpr zip_int64_t kMaxEntries = 2 * 1000 * 1000;

QString zipErrorText(zip_error_t *pError)
{
    return QString::fromUtf8(zip_error_strerror(pError));
}

QString codeText(int nCode)
{
    zip_error_t error;
    zip_error_init_with_code(&error, nCode);
    const QString strText = zipErrorText(&error);
    zip_error_fini(&error);
    return strText;
}

// Unix file types in the upper half of an entry's external attributes.
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixLink = 0120000;

/** Reads entry @p nIndex in chunks into @p sink; the sink answers false to stop. */
bool streamZip(struct zip *pZip, qint64 nIndex,
               const std::function<bool(const char *, qint64)> &sink, QString *pError,
               bool *pStopped)
{
    if (pStopped)
        *pStopped = false;
    zip_file_t *pFile = zip_fopen_index(pZip, zip_uint64_t(nIndex), 0);
    if (!pFile) {
        if (pError)
            *pError = zipErrorText(zip_get_error(pZip));
        return false;
    }
    QByteArray byteChunk(int(kChunkBytes), Qt::Uninitialized);
    bool bOk = true;
    for (;;) {
        const zip_int64_t nRead = zip_fread(pFile, byteChunk.data(), zip_uint64_t(kChunkBytes));
        if (nRead < 0) {
            if (pError)
                *pError = zipErrorText(zip_file_get_error(pFile));
            bOk = false;
            break;
        }
        if (nRead == 0)
            break;
        if (!sink(byteChunk.constData(), nRead)) {
            if (pStopped)
                *pStopped = true;
            bOk = false;
            break;
        }
    }
    zip_fclose(pFile);
    return bOk;
}
} // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive()
{
    if (m_pZip)
        zip_discard(m_pZip);
}

bool ZipArchive::stream(qint64 nIndex, const std::function<bool(const char *, qint64)> &sink,
                        QString *pError, bool *pStopped)
{
    if (m_pSalvage)
        return m_pSalvage->stream(int(nIndex), sink, pError, pStopped);
    return streamZip(m_pZip, nIndex, sink, pError, pStopped);
}

bool ZipArchive::looksLikeZip(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray byteMagic = file.read(4);
    // A local file header, or the end record of an empty archive.
    return byteMagic == QByteArray("PK\x03\x04", 4) || byteMagic == QByteArray("PK\x05\x06", 4);
}

bool ZipArchive::open(const QString &strPath, QString *pError)
{
    QMutexLocker locker(&m_mutex);
    m_strPath = strPath;
    int nCode = 0;
    m_pZip = zip_open(QFile::encodeName(strPath).constData(), ZIP_RDONLY, &nCode);
    if (!m_pZip) {
        if (pError)
            *pError = codeText(nCode);
        return salvage(strPath, codeText(nCode));
    }
    const zip_int64_t nEntries = zip_get_num_entries(m_pZip, 0);
    if (nEntries > kMaxEntries) {
        if (pError)
            *pError =
                QStringLiteral("it lists %1 entries, more than an export holds").arg(nEntries);
        zip_discard(m_pZip);
        m_pZip = nullptr;
        return false;
    }
    for (zip_int64_t i = 0; i < nEntries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_pZip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            continue;
        Entry entry;
        entry.strName = QString::fromUtf8(stat.name);
        entry.nIndex = i;
        entry.nSize = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        if (stat.valid & ZIP_STAT_MTIME)
            entry.modified = QDateTime::fromSecsSinceEpoch(qint64(stat.mtime));
        entry.bFolder = entry.strName.endsWith(QLatin1Char('/'));
        entry.bEncrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t nSystem = 0;
        zip_uint32_t nAttributes = 0;
        if (zip_file_get_external_attributes(m_pZip, zip_uint64_t(i), 0, &nSystem, &nAttributes) ==
                0 &&
            nSystem == ZIP_OPSYS_UNIX)
            entry.bLink = ((nAttributes >> 16) & kUnixTypeMask) == kUnixLink;
        m_listEntries.append(entry);
    }
    return true;
}

bool ZipArchive::salvage(const QString &strPath, const QString &strWhy)
{
    auto pSalvage = std::make_unique<ZipSalvage>();
    if (!pSalvage->open(strPath) || pSalvage->entries().size() > kMaxEntries)
        return false;
    m_strSalvaged = strWhy;
    if (!pSalvage->stopReason().isEmpty())
        m_strSalvaged += QStringLiteral("; read up to where %1").arg(pSalvage->stopReason());
    const QList<ZipSalvage::Entry> &listFound = pSalvage->entries();
    for (int i = 0; i < listFound.size(); ++i) {
        Entry entry;
        entry.strName = listFound.at(i).strName;
        entry.nIndex = i;
        entry.nSize = listFound.at(i).nSize;
        entry.modified = listFound.at(i).modified;
        entry.bFolder = entry.strName.endsWith(QLatin1Char('/'));
        entry.bEncrypted = listFound.at(i).bEncrypted;
        m_listEntries.append(entry);
    }
    m_pSalvage = std::move(pSalvage);
    return true;
}

bool ZipArchive::read(qint64 nIndex, qint64 nMaxBytes, QByteArray *pBytes, QString *pError)
{
    QMutexLocker locker(&m_mutex);
    pBytes->clear();
    bool bTooLarge = false;
    // The size the directory states is not trusted: the data decides when to stop.
    const bool bOk = stream(
        nIndex,
        [&](const char *pData, qint64 nLength) {
            if (pBytes->size() + nLength > nMaxBytes) {
                bTooLarge = true;
                return false;
            }
            pBytes->append(pData, int(nLength));
            return true;
        },
        pError, nullptr);
    if (bTooLarge && pError)
        *pError = QStringLiteral("larger than %1 bytes").arg(nMaxBytes);
    if (!bOk)
        pBytes->clear();
    return bOk;
}

QByteArray ZipArchive::readHead(qint64 nIndex, qint64 nBytes)
{
    QMutexLocker locker(&m_mutex);
    QByteArray byteHead;
    stream(
        nIndex,
        [&](const char *pData, qint64 nLength) {
            byteHead.append(pData, int(qMin(nLength, nBytes - byteHead.size())));
            return byteHead.size() < nBytes;
        },
        nullptr, nullptr);
    return byteHead;
}

bool ZipArchive::copyTo(qint64 nIndex, QIODevice *pDevice,
                        const std::function<bool(qint64)> &chunkDone, QString *pError,
                        bool *pStopped)
{
    QMutexLocker locker(&m_mutex);
    bool bWriteFailed = false;
    const bool bOk = stream(
        nIndex,
        [&](const char *pData, qint64 nLength) {
            if (pDevice->write(pData, nLength) != nLength) {
                bWriteFailed = true;
                return false;
            }
            return !chunkDone || chunkDone(nLength);
        },
        pError, pStopped);
    if (bWriteFailed) {
        if (pStopped)
            *pStopped = false;
        if (pError)
            *pError = pDevice->errorString();
    } else if (!bOk && pStopped && *pStopped && pError) {
        *pError = QStringLiteral("stopped");
    }
    return bOk;
}
} // namespace cloud
