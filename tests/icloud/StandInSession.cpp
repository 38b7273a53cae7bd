#include "StandInSession.h"

#include "HttpSupport.h"
#include "ICloudSource.h"
#include "ICloudStandIn.h"
#include "SignIn.h"

bool StandInSession::signIn(const ICloudStandIn &standIn, const QString &strCookies,
                            const QString &strUser, const QString &strPassword, QString *pWhy)
{
    pRoot = std::make_unique<cloud::ServiceRoot>(standIn.serviceRoot());
    cloud::ICloudSource source(false, pRoot.get());
    source.setCaFile(standIn.caFile());
    source.setCookiePath(strCookies);
    const int nAnswer = source.signIn().auth(strUser, strPassword);
    if (nAnswer != 0) {
        *pWhy = QStringLiteral("the sign-in of %1 answered %2").arg(strUser).arg(nAnswer);
        return false;
    }
    session = source.iCloudSignIn().session();
    cloud::AppleHttp::Settings settings;
    if (!cloud::HttpSupport::readCaFile(standIn.caFile(), &settings.listCaCertificates, pWhy))
        return false;
    pHttp = std::make_unique<cloud::AppleHttp>(session, *pRoot, settings);
    return true;
}
