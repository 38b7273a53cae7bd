#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>

namespace cloud
{
/**
 * The entries of a zip archive whose directory is lost, most often a download cut short:
 * read from the local headers in front of each entry's data, one after the other, as far as
 * they go. Stored and deflated entries are read, with their checksums checked; the entry the
 * cut goes through and whatever follows it are lost.
 *
 * Not thread-safe: its owner serialises the calls.
 */
class ZipSalvage
{
public:
    struct Entry {
        QString strName;
        qint64 nHeader = 0; // where its local header starts
        qint64 nData = 0;   // where its data starts
        qint64 nPacked = 0;
        qint64 nSize = 0;
        quint32 nCrc = 0;
        int nMethod = 0;
        bool bEncrypted = false;
        QDateTime modified;
    };

    /** Scans @p strPath. False when not even one local header is found. */
    bool open(const QString &strPath);
    const QList<Entry> &entries() const { return m_listEntries; }
    /** Why the scan stopped before the end of the file; empty when it read to the end. */
    QString stopReason() const { return m_strStopReason; }

    /** Reads entry @p nEntry in chunks into @p sink (false from it: stop, *pStopped set).
     *  False, with a reason, when the data is damaged or cut off. */
    bool stream(int nEntry, const std::function<bool(const char *, qint64)> &sink, QString *pError,
                bool *pStopped);

private:
    bool readHeader(qint64 nAt, Entry *pEntry, bool *pDescriptor);
    /** Finds the end of a deflated entry of unknown length by inflating it. */
    bool measureDeflated(Entry *pEntry);

    QFile m_file;
    QList<Entry> m_listEntries;
    QString m_strStopReason;
};
} // namespace cloud
