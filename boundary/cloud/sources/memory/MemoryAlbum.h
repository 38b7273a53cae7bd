#pragma once

#include <QList>
#include <QString>

namespace cloud
{
/** An album of a memory account: its title and the positions of its photos in
 *  MemoryAccount::photos. */
struct MemoryAlbum {
    QString title;
    QList<int> photoIndexes;
};
} // namespace cloud
