#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

namespace cloud
{
/**
 * Fresh download links a batched records/lookup brought for resources not yet downloaded,
 * kept until their download starts: once the listing's links have expired, one lookup of up
 * to 200 records serves the next 200 downloads, rather than one lookup each.
 *
 * Any thread may call any function, also at once.
 */
class ICloudLinkBook
{
public:
    struct Link {
        QString strUrl;
        qint64 nSize = -1;
    };

    /** Keeps @p link for task @p nTask (replacing an older one). */
    void put(int nTask, const Link &link);
    /** Takes the link kept for @p nTask; false when there is none. */
    bool take(int nTask, Link *pLink);

private:
    QMutex m_mutex;
    QHash<int, Link> m_hashLinks;
};
} // namespace cloud
