#include "note.h"

note::note() = default;

note::note(const note &other)
{
    copyFrom(other);
}

note &note::operator=(const note &other)
{
    if (this != &other) {
        freeOwned();
        copyFrom(other);
    }
    return *this;
}

note::~note()
{
    freeOwned();
}

void note::copyFrom(const note &other)
{
    id = other.id;
    title = other.title;
    text = other.text;
    summary = other.summary;
    folderId = other.folderId;
    attachmentIds = other.attachmentIds;
    date = other.date;
    deleted = other.deleted;
    created = other.created;
    pinned = other.pinned;
    attachments.clear();
    for (const NoteAttachment *pAttachment : other.attachments)
        attachments.append(pAttachment ? new NoteAttachment(*pAttachment) : nullptr);
    fileGroups.clear();
    for (auto it = other.fileGroups.cbegin(); it != other.fileGroups.cend(); ++it)
        fileGroups.insert(it.key(), it.value() ? new NoteFileGroup(*it.value()) : nullptr);
}

void note::freeOwned()
{
    qDeleteAll(attachments);
    attachments.clear();
    qDeleteAll(fileGroups);
    fileGroups.clear();
}
