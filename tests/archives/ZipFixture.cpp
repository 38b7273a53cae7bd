/*
 * Builds zip archives for tests in two ways. writeZip hands whole in-memory entries to libzip, and
 * zipTree, zipParts and addEntries use it. writeStreamed and writeBeyond4GiB lay out every record
 * byte by byte with put16, put32 and put64, in the little-endian order the zip format uses, for
 * layouts that need exact control: data descriptors after the data, and offsets past 4 GiB. damage
 * and truncate then spoil a finished archive in place. kFileTime is the one time stamp given both
 * to entries without a time of their own and to unpacked files by setTimes.
 */
#include "ZipFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

namespace ZipFixture
{
namespace
{
// The seconds are even because zip times count in two-second steps, so this time survives a round
// trip through an archive unchanged.
const QDateTime kFileTime(QDate(2023, 5, 6), QTime(7, 8, 10));

// Adds each entry with a UTF-8 name. Because of ZIP_FL_OVERWRITE, a later entry with the same name
// replaces an earlier one instead of failing. Entry i takes its time from listTimes, or kFileTime
// when the list is shorter; the list is empty for addEntries. After a failed add the source is
// freed here, since libzip owns it only once zip_file_add succeeds.
bool addAll(zip_t *pZip, const Entries &listEntries, bool bStore, const QList<QDateTime> &listTimes)
{
    for (int i = 0; i < listEntries.size(); ++i) {
        const QByteArray &byteData = listEntries.at(i).second;
        // libzip reads the buffer at zip_close(); the caller keeps the list alive till then.
        zip_source_t *pSource =
            zip_source_buffer(pZip, byteData.constData(), zip_uint64_t(byteData.size()), 0);
        if (!pSource)
            return false;
        const zip_int64_t nIndex = zip_file_add(pZip, listEntries.at(i).first.toUtf8().constData(),
                                                pSource, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (nIndex < 0) {
            zip_source_free(pSource);
            return false;
        }
        if (bStore)
            zip_set_file_compression(pZip, zip_uint64_t(nIndex), ZIP_CM_STORE, 0);
        const QDateTime time = listTimes.value(i, kFileTime);
        zip_file_set_mtime(pZip, zip_uint64_t(nIndex), time_t(time.toSecsSinceEpoch()), 0);
    }
    return true;
}

// ZIP_CREATE opens an existing archive to add to, or makes a new one. Nothing is written until
// zip_close. After a failed add, zip_discard drops every change, so an existing file stays as it
// was.
bool writeZip(const QString &strZip, const Entries &listEntries, bool bStore,
              const QList<QDateTime> &listTimes = {})
{
    int nError = 0;
    zip_t *pZip = zip_open(QFile::encodeName(strZip).constData(), ZIP_CREATE, &nError);
    if (!pZip)
        return false;
    if (!addAll(pZip, listEntries, bStore, listTimes)) {
        zip_discard(pZip);
        return false;
    }
    return zip_close(pZip) == 0;
}

void put16(QByteArray &byteOut, quint16 nValue)
{
    char bytes[2];
    qToLittleEndian(nValue, bytes);
    byteOut.append(bytes, 2);
}

void put32(QByteArray &byteOut, quint32 nValue)
{
    char bytes[4];
    qToLittleEndian(nValue, bytes);
    byteOut.append(bytes, 4);
}

void put64(QByteArray &byteOut, quint64 nValue)
{
    char bytes[8];
    qToLittleEndian(nValue, bytes);
    byteOut.append(bytes, 8);
}

// Builds the local header of a stored entry of nSize bytes. From 0xffffffff bytes up, both 32-bit
// size fields hold 0xffffffff, and a 20-byte Zip64 extra field follows the name: tag 1, length 16,
// then both sizes. The filler of 2^32 + 4096 bytes takes that path. A 70-byte entry writes 70 into
// both fields and has no extra field.
QByteArray localHeader(const QByteArray &byteName, quint64 nSize, quint32 nCrc)
{
    const bool bZip64 = nSize >= 0xffffffffULL;
    QByteArray byteHeader;
    put32(byteHeader, 0x04034b50);
    put16(byteHeader, 45);   // version needed: Zip64
    put16(byteHeader, 0);    // flags
    put16(byteHeader, 0);    // stored
    put16(byteHeader, 0);    // time
    put16(byteHeader, 0x21); // date: 1980-01-01
    put32(byteHeader, nCrc);
    put32(byteHeader, bZip64 ? 0xffffffffU : quint32(nSize));
    put32(byteHeader, bZip64 ? 0xffffffffU : quint32(nSize));
    put16(byteHeader, quint16(byteName.size()));
    put16(byteHeader, bZip64 ? 20 : 0);
    byteHeader.append(byteName);
    if (bZip64) {
        put16(byteHeader, 1);
        put16(byteHeader, 16);
        put64(byteHeader, nSize);
        put64(byteHeader, nSize);
    }
    return byteHeader;
}

// Builds the central record that matches localHeader. Its Zip64 extra field holds only the values
// that overflow, sizes first and then the offset, so it carries 0, 16, 8 or 24 bytes of data. The
// extra-length field adds the 4 bytes of tag and length to that. For example, the small second
// entry of writeBeyond4GiB, lying past 4 GiB, gets only its 8-byte offset, 12 bytes in all.
QByteArray centralHeader(const QByteArray &byteName, quint64 nSize, quint32 nCrc, quint64 nOffset)
{
    QByteArray byteExtra;
    if (nSize >= 0xffffffffULL) {
        put64(byteExtra, nSize);
        put64(byteExtra, nSize);
    }
    if (nOffset >= 0xffffffffULL)
        put64(byteExtra, nOffset);
    QByteArray byteHeader;
    put32(byteHeader, 0x02014b50);
    put16(byteHeader, 45);
    put16(byteHeader, 45);
    put16(byteHeader, 0);
    put16(byteHeader, 0);
    put16(byteHeader, 0);
    put16(byteHeader, 0x21);
    put32(byteHeader, nCrc);
    put32(byteHeader, nSize >= 0xffffffffULL ? 0xffffffffU : quint32(nSize));
    put32(byteHeader, nSize >= 0xffffffffULL ? 0xffffffffU : quint32(nSize));
    put16(byteHeader, quint16(byteName.size()));
    put16(byteHeader, quint16(byteExtra.isEmpty() ? 0 : byteExtra.size() + 4));
    put16(byteHeader, 0); // comment
    put16(byteHeader, 0); // disk
    put16(byteHeader, 0); // internal attributes
    put32(byteHeader, 0); // external attributes
    put32(byteHeader, nOffset >= 0xffffffffULL ? 0xffffffffU : quint32(nOffset));
    byteHeader.append(byteName);
    if (!byteExtra.isEmpty()) {
        put16(byteHeader, 1);
        put16(byteHeader, quint16(byteExtra.size()));
        byteHeader.append(byteExtra);
    }
    return byteHeader;
}
} // namespace

// Entry names are strPrefix plus the path relative to the folder. For example, folder x, file
// x/Photos/a.jpg and prefix "iCloud Photos/" give "iCloud Photos/Photos/a.jpg". Each entry keeps
// its file's modification time. A file that cannot be opened fails the call before anything is
// written. All contents stay in memory until writeZip closes the archive.
bool zipTree(const QString &strFolder, const QString &strZip, const QString &strPrefix, bool bStore)
{
    Entries listEntries;
    QList<QDateTime> listTimes;
    const QDir folder(strFolder);
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        listEntries.append({strPrefix + folder.relativeFilePath(strPath), file.readAll()});
        listTimes.append(it.fileInfo().lastModified());
    }
    return writeZip(strZip, listEntries, bStore, listTimes);
}

// Only first-level folders become archives, and files lying directly in strUnpacked are left out.
// The first failure stops the loop, and the archives made up to then remain.
bool zipParts(const QString &strUnpacked, const QString &strAccount)
{
    if (!QDir().mkpath(strAccount))
        return false;
    for (const QString &strPart : QDir(strUnpacked).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!zipTree(strUnpacked + QLatin1Char('/') + strPart,
                     strAccount + QLatin1Char('/') + strPart + QStringLiteral(".zip"),
                     strPart + QLatin1Char('/')))
            return false;
    }
    return true;
}

bool addEntries(const QString &strZip, const Entries &listEntries)
{
    return writeZip(strZip, listEntries, false);
}

// Each entry is deflated raw, with negative window bits so there is no zlib header, in one call
// into a buffer of deflateBound size. That size lets Z_FINISH complete in a single pass, and any
// result other than Z_STREAM_END fails the whole call.
bool writeStreamed(const QString &strZip, const Entries &listEntries)
{
    QByteArray byteOut;
    QByteArray byteDirectory;
    for (const auto &entry : listEntries) {
        const QByteArray byteName = entry.first.toUtf8();
        const QByteArray &byteData = entry.second;
        z_stream stream{};
        if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        QByteArray bytePacked(int(deflateBound(&stream, uLong(byteData.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(byteData.constData()));
        stream.avail_in = uInt(byteData.size());
        stream.next_out = reinterpret_cast<Bytef *>(bytePacked.data());
        stream.avail_out = uInt(bytePacked.size());
        const bool bDone = deflate(&stream, Z_FINISH) == Z_STREAM_END;
        bytePacked.resize(int(stream.total_out));
        deflateEnd(&stream);
        if (!bDone)
            return false;
        const quint32 nCrc = quint32(
            crc32(0, reinterpret_cast<const Bytef *>(byteData.constData()), uInt(byteData.size())));
        // Offsets and sizes are cast to 32 bits here, so this writer only makes archives smaller
        // than 4 GiB.
        const quint32 nOffset = quint32(byteOut.size());
        // Local header: the descriptor flag, method deflate, sizes and checksum left zero.
        put32(byteOut, 0x04034b50);
        put16(byteOut, 20);
        put16(byteOut, 0x0808);
        put16(byteOut, 8);
        put16(byteOut, 0);
        put16(byteOut, 0x21);
        put32(byteOut, 0);
        put32(byteOut, 0);
        put32(byteOut, 0);
        put16(byteOut, quint16(byteName.size()));
        put16(byteOut, 0);
        byteOut += byteName + bytePacked;
        // The data descriptor after the packed data carries the real checksum and both sizes, with
        // its signature in front.
        put32(byteOut, 0x08074b50);
        put32(byteOut, nCrc);
        put32(byteOut, quint32(bytePacked.size()));
        put32(byteOut, quint32(byteData.size()));
        // The central records are gathered apart from the entries and appended after all of them.
        // They repeat the real values and each local header's offset, so a reader that goes by the
        // directory does not need the descriptors.
        put32(byteDirectory, 0x02014b50);
        put16(byteDirectory, 20);
        put16(byteDirectory, 20);
        put16(byteDirectory, 0x0808);
        put16(byteDirectory, 8);
        put16(byteDirectory, 0);
        put16(byteDirectory, 0x21);
        put32(byteDirectory, nCrc);
        put32(byteDirectory, quint32(bytePacked.size()));
        put32(byteDirectory, quint32(byteData.size()));
        put16(byteDirectory, quint16(byteName.size()));
        put16(byteDirectory, 0);
        put16(byteDirectory, 0);
        put16(byteDirectory, 0);
        put16(byteDirectory, 0);
        put32(byteDirectory, 0);
        put32(byteDirectory, nOffset);
        byteDirectory += byteName;
    }
    // The directory starts where the last entry's descriptor ends. The end record then gives the
    // entry count twice (this disk and in all), the directory size, its offset and an empty
    // comment.
    const quint32 nDirectory = quint32(byteOut.size());
    byteOut += byteDirectory;
    put32(byteOut, 0x06054b50);
    put16(byteOut, 0);
    put16(byteOut, 0);
    put16(byteOut, quint16(listEntries.size()));
    put16(byteOut, quint16(listEntries.size()));
    put32(byteOut, quint32(byteDirectory.size()));
    put32(byteOut, nDirectory);
    put16(byteOut, 0);
    QFile file(strZip);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(byteOut) == byteOut.size();
}

// Finds the first place byteData occurs in the raw bytes and XORs the byte at its middle with a
// nonzero mask, so that byte always changes. For example, a 32-byte sample found at offset 1000
// flips the byte at 1016. The plain content is only found where it is stored uncompressed.
bool damage(const QString &strZip, const QByteArray &byteData)
{
    QFile file(strZip);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray byteZip = file.readAll();
    const int nAt = byteZip.indexOf(byteData);
    if (nAt < 0)
        return false;
    const qint64 nFlip = nAt + byteData.size() / 2;
    file.seek(nFlip);
    const char cFlipped = char(byteZip.at(int(nFlip)) ^ 0x5a);
    return file.write(&cFlipped, 1) == 1;
}

// Shrinking the file drops its tail, which takes the end record and the central directory first,
// then the last entries' data.
bool truncate(const QString &strZip, qint64 nBytes)
{
    return QFile::resize(strZip, nBytes);
}

bool writeBeyond4GiB(const QString &strZip, const QString &strFillerName, const QString &strName,
                     const QByteArray &byteData)
{
    // 2^32 + 4096 bytes is more than a 32-bit size field can hold. So the filler's sizes and the
    // second entry's offset can only be given in Zip64 records.
    const quint64 nFiller = (quint64(1) << 32) + 4096;
    const QByteArray byteFiller = strFillerName.toUtf8();
    const QByteArray byteName = strName.toUtf8();
    const quint32 nCrc = quint32(
        crc32(0, reinterpret_cast<const Bytef *>(byteData.constData()), uInt(byteData.size())));
    QFile file(strZip);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The filler's checksum is never checked: nothing reads it.
    const QByteArray byteFirst = localHeader(byteFiller, nFiller, 0);
    // Seeking past the end instead of writing the filler leaves a hole that the later write
    // closes, sparse where the file system allows. A failed write or seek returns false, which the
    // test treats as a missing prerequisite.
    if (file.write(byteFirst) != byteFirst.size() || !file.seek(qint64(byteFirst.size() + nFiller)))
        return false;
    // The second header's offset is 30 + filler name length + 20 + 2^32 + 4096, which lies above
    // the 4 GiB mark.
    const quint64 nSecond = quint64(file.pos());
    QByteArray byteTail = localHeader(byteName, quint64(byteData.size()), nCrc) + byteData;
    const quint64 nDirectory = nSecond + quint64(byteTail.size());
    const QByteArray byteDirectory =
        centralHeader(byteFiller, nFiller, 0, 0) +
        centralHeader(byteName, quint64(byteData.size()), nCrc, nSecond);
    byteTail += byteDirectory;
    const quint64 nEnd64 = nDirectory + quint64(byteDirectory.size());
    // The size field, 44, counts the record's bytes after its signature and this field. Then come
    // the versions, two disk numbers, two entries on this disk and in all, the directory size and
    // the directory's 64-bit offset.
    put32(byteTail, 0x06064b50); // Zip64 end of central directory
    put64(byteTail, 44);
    put16(byteTail, 45);
    put16(byteTail, 45);
    put32(byteTail, 0);
    put32(byteTail, 0);
    put64(byteTail, 2);
    put64(byteTail, 2);
    put64(byteTail, quint64(byteDirectory.size()));
    put64(byteTail, nDirectory);
    // The locator holds the absolute offset of the Zip64 end record and a total of one disk.
    put32(byteTail, 0x07064b50); // its locator
    put32(byteTail, 0);
    put64(byteTail, nEnd64);
    put32(byteTail, 1);
    // Every field that could overflow holds its all-ones marker, which sends a reader to the Zip64
    // records for the real values.
    put32(byteTail, 0x06054b50); // the classic end record, pointing on to Zip64
    put16(byteTail, 0);
    put16(byteTail, 0);
    put16(byteTail, 0xffff);
    put16(byteTail, 0xffff);
    put32(byteTail, 0xffffffffU);
    put32(byteTail, 0xffffffffU);
    put16(byteTail, 0);
    return file.write(byteTail) == byteTail.size();
}

// A file that cannot be opened for writing keeps its time, and nothing reports it.
void setTimes(const QString &strFolder)
{
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(kFileTime, QFileDevice::FileModificationTime);
    }
}
} // namespace ZipFixture
