#pragma once

#include "NoteAttachment.h"
#include "NoteFileGroup.h"
#include "cloud_export.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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
