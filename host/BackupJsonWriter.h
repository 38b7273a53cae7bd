#pragma once

#include <QJsonObject>
#include <QString>

class ImageExport;
class MVAbstractItem;
class MVBackup;
class MVData;

/**
 * Writes each list of a backup as a JSON file {"items": [...]}: contacts.json, notes.json,
 * reminders.json, calendar.json, note-attachments.json and photos.json.
 */
class BackupJsonWriter
{
public:
    BackupJsonWriter(const QString &strOutput, const ImageExport &images);

    /** False with a message in @p pError when a file cannot be written. */
    bool write(const MVBackup &backup, QString *pError);

    QJsonObject itemObject(const MVAbstractItem &item) const;

private:
    bool writeList(const MVData &list, const QString &strFileName, QString *pError) const;

    QString m_strOutput;
    const ImageExport &m_images;
};
