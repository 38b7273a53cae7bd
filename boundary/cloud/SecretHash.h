#pragma once

#include "cloud_export.h"

#include <QString>

/**
 * Salted PBKDF2-SHA256 hash strings for stored secrets (passwords, verification codes):
 * "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
 */
class CLOUD_EXPORT SecretHash
{
public:
    static constexpr int kDefaultIterations = 100000;

    /** A new hash string of @p strSecret with a random 16-byte salt. */
    static QString make(const QString &strSecret, int nIterations = kDefaultIterations);

    /** True when @p strSecret matches the hash string; false for a malformed string.
     *  The comparison takes the same time wherever the hashes differ. */
    static bool verify(const QString &strSecret, const QString &strHash);

    /** True when the text has the form of a hash string. */
    static bool isHash(const QString &strHash);
};
