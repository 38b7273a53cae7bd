#pragma once

#include <QDateTime>
#include <QString>

namespace cloud
{
/**
 * What a rendition in the cache is made from. Two keys that agree in all three fields name
 * the same entry; a file that changed (another size or time) gets a new entry.
 */
struct RenditionKey {
    QString strPath;    // the source's identity: its path, or its virtual path inside an archive
    qint64 nSize = -1;  // its size in bytes
    QDateTime modified; // its last modification
};
} // namespace cloud
