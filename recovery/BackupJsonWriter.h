#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>

#include <functional>

class ImageExport;
class MVAbstractItem;
class MVBackup;
class MVData;
class MVFileItem;
class OutputManifest;

/**
 * Writes each list of a backup as a JSON file {"items": [...]}: contacts.json, notes.json,
 * reminders.json, calendar.json, note-attachments.json and photos.json.
 */
class BackupJsonWriter
{
    Q_DECLARE_TR_FUNCTIONS(BackupJsonWriter)

public:
    BackupJsonWriter(const QString &strOutput, const ImageExport &images);

    /** Where the output holds the copy of a recovered file (relative path; empty: none),
     *  looked up by the file item or by the file's path. */
    using RecoveredLookup = std::function<QString(const MVFileItem *pItem, const QString &strPath)>;
    void setRecovered(RecoveredLookup lookup) { m_recovered = std::move(lookup); }
    /** Places and lists every list through @p pManifest, never over a file the tool did not
     *  write; before write(). */
    void setManifest(OutputManifest *pManifest) { m_pManifest = pManifest; }

    /** Writes the lists of the categories in @p setCategories (manager category ids; the
     *  note-attachments list goes with notes); the others keep what an earlier run wrote.
     *  The items are made on workers of its own, one per core. False with a message in
     *  @p pError when a file cannot be written. */
    bool write(const MVBackup &backup, const QSet<int> &setCategories, QString *pError) const;

private:
    /** Appends @p item as QJsonDocument writes it in compact form. */
    void appendItem(QByteArray &json, const MVAbstractItem &item) const;
    /** The items from @p nFirst to before @p nEnd, each after a separator. */
    QByteArray itemsText(const MVData &list, int nFirst, int nEnd) const;

    QString m_strOutput;
    const ImageExport &m_images;
    RecoveredLookup m_recovered;
    OutputManifest *m_pManifest = nullptr;
};
