#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

/**
 * Writes an account folder in the export layout: the bundled sample account and the
 * fixtures of the tests. The secrets are given by the caller and stored only as hashes.
 */
class SampleAccountWriter
{
public:
    explicit SampleAccountWriter(const QString &strFolder);

    /** Writes account.json; an empty code means no two-step verification. */
    bool writeSettings(const QString &strAppleId, const QString &strPassword,
                       const QString &strCode, int nIterations, int nLockAfterFailures = 5);
    /** Writes every category of the sample account (contacts, calendars and reminders,
     *  notes with attachments, photos with albums and a deleted photo). */
    bool writeContent();

    /** Writes @p byteData to a path relative to the folder, making the folders it needs. */
    bool writeFile(const QString &strRelative, const QByteArray &byteData);

    /** A small picture (shapes on a gradient) encoded as PNG or JPEG. */
    static QByteArray image(const QSize &size, const QColor &color, const char *pszFormat);
    /** A JPEG carrying an EXIF orientation tag (1 to 8). */
    static QByteArray jpegWithOrientation(const QSize &size, const QColor &color, int nOrientation);

    QString folder() const { return m_strFolder; }

private:
    bool writeContacts();
    bool writeCalendars();
    bool writeNotes();
    bool writePhotos();

    QString m_strFolder;
};
