#pragma once

#include "AppleHttp.h"
#include "ICloudSession.h"
#include "ServiceRoot.h"

#include <QString>

#include <memory>

class ICloudStandIn;

/**
 * An Apple ID signed in on a running stand-in, as the iCloud source hands it to a category's
 * reader: the service root, the signed-in session, and an HTTP client over that session that
 * trusts the stand-in's certificate authority. The client refers to the session, so the
 * whole is kept together.
 */
struct StandInSession {
    std::unique_ptr<cloud::ServiceRoot> pRoot;
    cloud::ICloudSession session;
    std::unique_ptr<cloud::AppleHttp> pHttp;

    StandInSession() = default;
    StandInSession(const StandInSession &) = delete;
    StandInSession &operator=(const StandInSession &) = delete;

    /** Signs @p strUser in with @p strPassword (an account without a second factor), its
     *  sign-in state in @p strCookies; false, with why in @p pWhy. */
    bool signIn(const ICloudStandIn &standIn, const QString &strCookies, const QString &strUser,
                const QString &strPassword, QString *pWhy);
};
