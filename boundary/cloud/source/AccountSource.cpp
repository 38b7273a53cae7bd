#include "AccountSource.h"

namespace cloud
{
AccountSource::~AccountSource() = default;

void AccountSource::setCookiePath(const QString &strPath)
{
    m_strCookiePath = strPath;
}
} // namespace cloud
