#pragma once

#include "cloud_export.h"

#include <QString>

namespace cloud
{
/**
 * Salted PBKDF2-SHA256 hash strings for stored secrets (passwords, verification codes):
 * "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>", with a 32-byte hash, a salt
 * of 8 to 64 bytes and at most kMaxIterations iterations. A string outside these bounds
 * is not a hash string: checking it would cost more than any genuine hash does.
 */
class SecretHash
{
public:
    static constexpr int kDefaultIterations = 100000;
    // The work factor recommended for PBKDF2-SHA256 today; nothing genuine needs more.
    static constexpr int kMaxIterations = 600000;

    /** A new hash string of @p strSecret with a random 16-byte salt. */
    // Exported alone: hosts write account settings with it (icloud-recover --hash-secret).
    CLOUD_EXPORT static QString make(const QString &strSecret,
                                     int nIterations = kDefaultIterations);

    /** True when @p strSecret matches the hash string; false for a malformed string.
     *  The comparison takes the same time wherever the hashes differ. */
    static bool verify(const QString &strSecret, const QString &strHash);

    /** True when the text has the form of a hash string. */
    Q_REQUIRED_RESULT static bool isHash(const QString &strHash);
    /** As isHash(), saying in @p pWhy (may be null) what is wrong with the text. */
    Q_REQUIRED_RESULT static bool check(const QString &strHash, QString *pWhy);
};
} // namespace cloud
