#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
struct zip;

namespace cloud
{
class ZipSalvage;

/**
 * One zip archive opened for reading, Zip64 included. Its entries are listed once when it
 * opens; each can be read whole or copied to a device in chunks. An entry that is
 * encrypted, compressed by an unknown method or damaged fails on its own; the other
 * entries stay readable.
 *
 * Every call is serialised by the archive's own lock, so one object may be shared by
 * several threads.
 */
class ZipArchive
{
public:
    struct Entry {
        QString strName; // as stored, '/' between folders; UTF-8 or CP437 decoded
        qint64 nIndex = -1;
        qint64 nSize = 0;
        QDateTime modified;
        bool bFolder = false;
        bool bLink = false;
        bool bEncrypted = false;
    };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    /** Opens @p strPath. An archive whose directory is lost (cut short) is read from its
     *  entries' local headers as far as they go (see salvaged()). False, with a reason, when
     *  it is not a zip archive or not one entry can be found. */
    bool open(const QString &strPath, QString *pError);
    /** Why the archive's directory could not be used, when its entries were read from their
     *  local headers instead; empty for a whole archive. */
    QString salvaged() const { return m_strSalvaged; }
    QString path() const { return m_strPath; }
    const QList<Entry> &entries() const { return m_listEntries; }

    /** Reads entry @p nIndex whole. False, with a reason, when it cannot be read or is
     *  larger than @p nMaxBytes. */
    bool read(qint64 nIndex, qint64 nMaxBytes, QByteArray *pBytes, QString *pError);
    /** Reads at most the first @p nBytes of entry @p nIndex; empty when it cannot. */
    QByteArray readHead(qint64 nIndex, qint64 nBytes);

    /** Copies entry @p nIndex to @p pDevice in chunks, calling @p chunkDone with each
     *  chunk's size; a false answer stops the copy (@p pStopped set). False, with a reason,
     *  when the entry is damaged, the device refuses to write, or it was stopped. */
    bool copyTo(qint64 nIndex, QIODevice *pDevice, const std::function<bool(qint64)> &chunkDone,
                QString *pError, bool *pStopped);

    /** True when the file starts like a zip archive. */
    static bool looksLikeZip(const QString &strPath);

private:
    bool salvage(const QString &strPath, const QString &strWhy);
    bool stream(qint64 nIndex, const std::function<bool(const char *, qint64)> &sink,
                QString *pError, bool *pStopped);

    struct zip *m_pZip = nullptr;
    std::unique_ptr<ZipSalvage> m_pSalvage;
    QString m_strSalvaged;
    QString m_strPath;
    QList<Entry> m_listEntries;
    QMutex m_mutex;
};
} // namespace cloud
