#pragma once

#include "AppleCookies.h"

#include <QJsonObject>
#include <QString>

namespace cloud
{
/**
 * What is kept of one Apple ID between runs, so that the next run reuses the sign-in (a
 * saved session is checked first) or at least skips the verification code (the trust
 * token): the cookies, the client id, Apple's sign-in headers (scnt, session id, session
 * token, auth attributes), the trust token, the account's country, its dsid and the map of
 * its web services. Never the password.
 *
 * Kept as JSON in the cookie folder under icloud/<sha256 of the Apple ID in lower case>.json;
 * the folder and the file are readable by their owner only, and the file is replaced whole
 * (written under another name and renamed), so that a run ended midway leaves the old
 * session or the new one, never half of each.
 */
struct ICloudSession {
    QString strAppleId;
    QString strClientId; // a UUID of this installation, kept for the life of the file
    QString strScnt;
    QString strSessionId;
    QString strSessionToken;
    QString strAuthAttributes;
    QString strTrustToken;
    QString strAccountCountry;
    QString strDsid;
    QJsonObject jsonWebservices;
    AppleCookies cookies;

    /** The session file of @p strAppleId under @p strCookieFolder; empty without a folder. */
    static QString fileFor(const QString &strCookieFolder, const QString &strAppleId);

    /** Reads @p strFile; false (and nothing changed) when it is missing or unreadable. */
    bool load(const QString &strFile);
    /** Writes the session to @p strFile, owner-only, replacing the old one whole. */
    bool save(const QString &strFile, QString *pError) const;

    /** Forgets what made the session signed in (cookies, session token, dsid, services), as
     *  when Apple no longer accepts it. The client id and the trust token stay: the trust
     *  token is what spares the next sign-in its verification code. */
    void dropSignIn();
    /** Gives a client id when there is none yet. */
    void ensureClientId();
};
} // namespace cloud
