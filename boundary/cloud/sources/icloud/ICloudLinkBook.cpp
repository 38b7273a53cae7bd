#include "ICloudLinkBook.h"

#include <QMutexLocker>

namespace cloud
{
void ICloudLinkBook::put(int nTask, const Link &link)
{
    QMutexLocker lock(&m_mutex);
    m_hashLinks.insert(nTask, link);
}

bool ICloudLinkBook::take(int nTask, Link *pLink)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_hashLinks.constFind(nTask);
    if (it == m_hashLinks.constEnd())
        return false;
    *pLink = it.value();
    m_hashLinks.erase(it);
    return true;
}
} // namespace cloud
