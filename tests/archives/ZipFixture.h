#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

/**
 * Zip archives for tests, written with libzip: folders zipped as exporters zip them, plus
 * the damaged and unusual archives real downloads produce.
 */
namespace ZipFixture
{
using Entries = QList<QPair<QString, QByteArray>>;

/** Zips every file below @p strFolder into @p strZip, each entry named @p strPrefix plus
 *  its path relative to the folder. Entries are stored (not compressed) when @p bStore. */
bool zipTree(const QString &strFolder, const QString &strZip, const QString &strPrefix,
             bool bStore = false);

/** Zips each folder of the account @p strUnpacked into "<folder>.zip" in @p strAccount (made
 *  if missing), each archive holding its folder, as Apple delivers an export. */
bool zipParts(const QString &strUnpacked, const QString &strAccount);

/** Adds the given entries (name, content) to @p strZip, creating it when missing. */
bool addEntries(const QString &strZip, const Entries &listEntries);

/** Writes @p listEntries deflated, as a program writing to a stream does: each entry's sizes
 *  and checksum follow its data (in a data descriptor) instead of preceding it. */
bool writeStreamed(const QString &strZip, const Entries &listEntries);

/** Flips a byte in the middle of the first place @p byteData is stored in @p strZip, as a
 *  damaged download would; false when it is not found. */
bool damage(const QString &strZip, const QByteArray &byteData);

/** Cuts @p strZip to @p nBytes, as an interrupted download leaves it. */
bool truncate(const QString &strZip, qint64 nBytes);

/**
 * Writes a Zip64 archive larger than 4 GiB without filling a disk: a first entry of over
 * 4 GiB whose data is a hole in a sparse file (never read), then @p strName holding
 * @p byteData beyond the 4 GiB mark, where only Zip64 records can point.
 */
bool writeBeyond4GiB(const QString &strZip, const QString &strFillerName, const QString &strName,
                     const QByteArray &byteData);

/** Sets every file below @p strFolder to one modification time, one that a zip archive's
 *  two-second clock keeps exactly. */
void setTimes(const QString &strFolder);
} // namespace ZipFixture
