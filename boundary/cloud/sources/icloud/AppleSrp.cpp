// placeholder until the SRP implementation lands
#include "AppleSrp.h"

namespace cloud
{
QByteArray AppleSrp::passwordKey(const QString &, const QByteArray &, int, Protocol)
{
    return QByteArray();
}

AppleSrp::AppleSrp() = default;

QByteArray AppleSrp::publicA() const
{
    return QByteArray();
}

bool AppleSrp::respond(const QString &, const QByteArray &, const QByteArray &, const QByteArray &)
{
    return false;
}

QByteArray AppleSrp::m1() const
{
    return QByteArray();
}

QByteArray AppleSrp::m2() const
{
    return QByteArray();
}

bool AppleSrp::verifyM2(const QByteArray &) const
{
    return false;
}

void AppleSrp::wipe() {}
} // namespace cloud
