#include "DavSignIn.h"

#include "DavDiscovery.h"
#include "DavSource.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDavSignIn, "icloud.dav")

namespace cloud
{
namespace
{
const QString kIncorrectText = QStringLiteral("Your Apple ID or password was incorrect.");

int transferCodeOf(const DavReply &reply)
{
    switch (reply.eError) {
    case DavReply::TimedOut:
        return DavSignIn::TimedOut;
    case DavReply::TlsError:
        return DavSignIn::TlsFailed;
    case DavReply::NotAllowed:
        return DavSignIn::NotAllowed;
    case DavReply::ServerBusy:
        return DavSignIn::ServerBusy;
    default:
        return DavSignIn::Unreachable;
    }
}
} // namespace

DavSignIn::DavSignIn(const DavSource &source) : m_source(source) {}

DavSignIn::~DavSignIn()
{
    logOut();
}

int DavSignIn::fail(int nResult, int nCode, const QString &strInfo)
{
    m_nFailedCode = nCode;
    m_strFailedInfo = strInfo;
    qCWarning(lcDavSignIn, "Sign-in at %s failed: %s",
              qUtf8Printable(m_source.server().toDisplayString(QUrl::RemoveUserInfo)),
              qUtf8Printable(strInfo));
    return nResult;
}

int DavSignIn::auth(const QString &strAppleId, const QString &strPassword)
{
    logOut();
    m_nFailedCode = 0;
    m_strFailedInfo.clear();
    QString strError;
    const std::unique_ptr<DavClient> pClient =
        m_source.makeClient(DavAuth(strAppleId, strPassword), DavClient::GoOn(), &strError);
    if (!pClient)
        return fail(BadCaFile, 0, strError);

    // The credentials are right when either service names the account's principal; the
    // second is asked only when the first is not served there at all.
    DavDiscovery discovery(*pClient);
    DavReply failure;
    QUrl urlPrincipal;
    for (const DavService eService : {DavService::CardDav, DavService::CalDav}) {
        urlPrincipal = discovery.findPrincipal(m_source.serviceUrl(eService), eService, &failure);
        if (!urlPrincipal.isEmpty() || failure.isTransferError() || failure.nStatus == 401 ||
            failure.nStatus == 403)
            break;
    }
    if (!urlPrincipal.isEmpty()) {
        m_strAppleId = strAppleId;
        // With what the server asked for: a Digest server is answered in Digest at once.
        m_auth = pClient->auth().restarted();
        m_bSignedIn = true;
        return 0;
    }
    if (failure.nStatus == 401 && !failure.strAuthSchemes.isEmpty())
        return fail(Refused, UnsupportedAuth,
                    QStringLiteral("The server asks for %1 authentication, which this tool does "
                                   "not speak.")
                        .arg(failure.strAuthSchemes));
    if (failure.nStatus == 401 && !failure.isTransferError())
        return fail(Refused, PasswordIncorrect, kIncorrectText);
    if (failure.nStatus == 403 && !failure.isTransferError())
        return fail(403, AccessRefused,
                    QStringLiteral("The server refused access to this account (HTTP 403)."));
    if (!failure.isTransferError())
        return fail(NoDavAccount, 0,
                    QStringLiteral("%1 offers neither CardDAV nor CalDAV for this account (last "
                                   "answer: HTTP %2).")
                        .arg(m_source.server().toDisplayString())
                        .arg(failure.nStatus));
    return fail(transferCodeOf(failure), 0, failure.strError);
}

int DavSignIn::setUsedDevice(const QByteArray &)
{
    return NotWaitingForCode;
}

int DavSignIn::post2saCode(const QString &)
{
    return NotWaitingForCode;
}

void DavSignIn::logOut()
{
    m_bSignedIn = false;
    m_strAppleId.clear();
    m_auth.clear();
}
} // namespace cloud
