#pragma once

#include <QString>

/** An instant-messaging account of a contact: the service and the user name. */
struct ContactIM {
    QString key;
    QString value;
};
