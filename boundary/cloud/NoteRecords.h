#pragma once

#include "cloud_export.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

/** One downloaded file of an attachment. */
struct NoteFile {
    qint64 size = 0;  // bytes
    QString fileName; // the name the account gives it
    QString filePath; // local path, once the content is on disk
};

/** The files of one attachment (for example the original and smaller renditions). */
struct NoteFileGroup {
    QList<NoteFile> files;
};

/** One attachment of a note. */
struct NoteAttachment {
    QString id;
    QString contentType; // for example "public.jpeg"
    QString fileGroupId; // key into the note's fileGroups
};

/**
 * A note, or a folder of notes (then only id and title are used).
 * Owns its attachments and file groups; copying copies them.
 */
class CLOUD_EXPORT note
{
public:
    note();
    note(const note &other);
    note &operator=(const note &other);
    ~note();

    QString id;
    QString title;
    QString text; // U+FFFC marks the place of each attachment, in order
    QString summary;
    QString folderId;
    QStringList attachmentIds; // entry i stands for the attachment at mark i+1
    QDateTime date;
    bool deleted = false;
    QList<NoteAttachment *> attachments;
    QMap<QString, NoteFileGroup *> fileGroups;
    QDateTime created;
    bool pinned = false;

private:
    void copyFrom(const note &other);
    void freeOwned();
};
