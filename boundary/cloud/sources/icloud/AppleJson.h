#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace cloud
{
/**
 * JSON from Apple's services, read with Qt's parser once it is known to be safe for it: an
 * answer that names a key twice in one object is refused, since it says two things at once
 * and Qt's parser loses the value it replaces.
 */
class AppleJson
{
public:
    /** Whether @p byteJson names a key twice in one object. */
    static bool hasDuplicateKey(const QByteArray &byteJson);
    /** The object @p byteJson holds; empty when it holds none, or names a key twice. */
    static QJsonObject object(const QByteArray &byteJson);
};
} // namespace cloud
