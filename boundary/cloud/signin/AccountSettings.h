#pragma once

#include "TrustedDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * How an account signs in. Secrets are never held in clear: the password and the
 * verification code are PBKDF2 hash strings (see SecretHash).
 */
struct AccountSettings {
    QString appleId;                     // empty: any Apple ID is accepted
    QString passwordHash;                // empty: any password is accepted
    QList<TrustedDevice> trustedDevices; // where a verification code can be sent
    QString codeHash;                    // empty: no two-step verification
    int lockAfterFailures = 5;           // refusals in a row that lock the account; 0 never

    bool requiresSecondStep() const { return !codeHash.isEmpty(); }

    /**
     * Reads settings from the JSON text of an account.json file. Returns false with a
     * message in @p pError when the text is not a JSON object, lacks "appleId" or holds a
     * field of the wrong type, a secret that is not a hash string (see SecretHash), a key
     * twice in one object or nesting deeper than any settings file needs.
     */
    static bool fromJson(const QByteArray &byteJson, AccountSettings *pSettings, QString *pError);
};
} // namespace cloud
