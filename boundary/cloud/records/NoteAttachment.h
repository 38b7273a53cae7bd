#pragma once

#include <QString>

/** One attachment of a note. */
struct NoteAttachment {
    QString id;
    QString contentType; // for example "public.jpeg"
    QString fileGroupId; // key into the note's fileGroups
};
