#pragma once

#include "NoteFile.h"

#include <QList>

/** The files of one attachment (for example the original and smaller renditions). */
struct NoteFileGroup {
    QList<NoteFile> files;
};
