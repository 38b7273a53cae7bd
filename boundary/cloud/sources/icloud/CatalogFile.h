#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace cloud
{
/**
 * A catalog kept between runs in the cookie folder (what a listing found, and the tokens to
 * ask Apple only for what changed since): JSON lines, a header, one line per entry
 * {"<kind>": value}, and an end line. The folder and the file are readable by their owner
 * only, from the first byte on, and the file is replaced whole, so that a run ended midway
 * leaves the old catalog or the new one. A file without its end line is no catalog: the
 * listing starts over.
 */
class CatalogFile
{
    Q_DECLARE_TR_FUNCTIONS(CatalogFile)

public:
    /** A catalog to be written to @p strFile. */
    explicit CatalogFile(const QString &strFile);

    /** Makes the folder, opens the file and writes @p header; false, with why. */
    bool open(const QJsonObject &header, QString *pWhy);
    /** Writes one entry. */
    void write(const QString &strKind, const QJsonValue &value);
    /** Writes the end line and puts the file in place; false, with why (nothing replaced). */
    bool commit(QString *pWhy);

    using HeaderReader = std::function<bool(const QJsonObject &header)>;
    using EntryReader = std::function<bool(const QString &strKind, const QJsonValue &value)>;
    /** Reads @p strFile: its header to @p fnHeader, then each entry to @p fnEntry; either
     *  answering false refuses the catalog. False when the file is missing, refused or cut
     *  short. */
    static bool read(const QString &strFile, const HeaderReader &fnHeader,
                     const EntryReader &fnEntry);

private:
    QSaveFile m_file;
};
} // namespace cloud
