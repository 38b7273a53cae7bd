#pragma once

#include <QString>

/** One downloaded file of an attachment. */
struct NoteFile {
    qint64 size = 0;  // bytes
    QString fileName; // the name the account gives it
    QString filePath; // local path, once the content is on disk
    // Where the source finds the content (a local path, a URL); opaque to everyone else.
    QString contentRef;
    // Why the download pass could make no rendition of it; empty when it made one or did
    // not try (a file that is no picture, video or PDF).
    QString renditionProblem;
    // The small upright picture the download pass made of it (a rendition in the cache);
    // empty when it made none.
    QString thumbFile;
};
