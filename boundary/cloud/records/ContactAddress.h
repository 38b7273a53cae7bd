#pragma once

#include <QString>

/** A postal address of a contact. */
struct ContactAddress {
    QString country;
    QString city;
    QString countryCode;
    QString poBox; // post office box and extended address
    QString street;
    QString zip;
    QString state;
};
