#pragma once

#include <QByteArray>
#include <QString>

namespace cloud
{
/** One trusted device of an account with two-step verification. */
struct TrustedDevice {
    QString areaCode;
    QString deviceId;
    QString deviceType;
    QString phoneNumber;

    /** The device as compact JSON text, the form in which the library hands devices out. */
    QByteArray toJson() const;
};
} // namespace cloud
