#include "AccountSource.h"

namespace cloud
{
AccountSource::~AccountSource() = default;

void AccountSource::setCookiePath(const QString &strPath)
{
    m_strCookiePath = strPath;
}
RecordCount AccountSource::countRecords(const QSet<int> &)
{
    return RecordCount();
}
} // namespace cloud
