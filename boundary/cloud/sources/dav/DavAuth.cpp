#include "DavAuth.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

namespace cloud
{
namespace
{
/** One challenge of a WWW-Authenticate header: its scheme and parameters (names in lower
 *  case, values unquoted). */
struct Challenge {
    QByteArray byteScheme;
    QHash<QByteArray, QByteArray> hashParams;
};

/** The header split at the commas outside quoted strings. */
QList<QByteArray> splitItems(const QByteArray &byteHeader)
{
    QList<QByteArray> listItems;
    QByteArray byteItem;
    bool bQuoted = false;
    for (int i = 0; i < byteHeader.size(); ++i) {
        const char c = byteHeader.at(i);
        if (bQuoted && c == '\\' && i + 1 < byteHeader.size()) {
            byteItem += c;
            byteItem += byteHeader.at(++i);
            continue;
        }
        if (c == '"')
            bQuoted = !bQuoted;
        if (c == ',' && !bQuoted) {
            listItems.append(byteItem.trimmed());
            byteItem.clear();
            continue;
        }
        byteItem += c;
    }
    listItems.append(byteItem.trimmed());
    return listItems;
}

QByteArray unquoted(const QByteArray &byteValue)
{
    const QByteArray byteTrimmed = byteValue.trimmed();
    if (byteTrimmed.size() < 2 || !byteTrimmed.startsWith('"') || !byteTrimmed.endsWith('"'))
        return byteTrimmed;
    QByteArray byteText;
    for (int i = 1; i < byteTrimmed.size() - 1; ++i) {
        if (byteTrimmed.at(i) == '\\' && i + 1 < byteTrimmed.size() - 1)
            ++i;
        byteText += byteTrimmed.at(i);
    }
    return byteText;
}

void addParam(Challenge &challenge, const QByteArray &byteParam)
{
    const int nEquals = byteParam.indexOf('=');
    if (nEquals <= 0)
        return;
    challenge.hashParams.insert(byteParam.left(nEquals).trimmed().toLower(),
                                unquoted(byteParam.mid(nEquals + 1)));
}

/** Every challenge of a header; several challenges may share one header, separated by
 *  commas like their parameters (RFC 7235, 4.1). */
QList<Challenge> challengesOf(const QByteArray &byteHeader)
{
    QList<Challenge> listChallenges;
    for (const QByteArray &byteItem : splitItems(byteHeader)) {
        if (byteItem.isEmpty())
            continue;
        int nSpace = -1;
        for (int i = 0; i < byteItem.size() && nSpace < 0; ++i) {
            if (byteItem.at(i) == ' ' || byteItem.at(i) == '\t')
                nSpace = i;
        }
        const int nEquals = byteItem.indexOf('=');
        if (nEquals >= 0 && (nSpace < 0 || nEquals < nSpace)) {
            // A parameter of the challenge before it.
            if (!listChallenges.isEmpty())
                addParam(listChallenges.last(), byteItem);
            continue;
        }
        Challenge challenge;
        challenge.byteScheme = nSpace < 0 ? byteItem : byteItem.left(nSpace);
        if (nSpace >= 0)
            addParam(challenge, byteItem.mid(nSpace + 1).trimmed());
        listChallenges.append(challenge);
    }
    return listChallenges;
}

/** The hash of a Digest algorithm name, and whether it is a -sess one; false when it is
 *  none this class speaks. */
bool digestAlgorithm(const QByteArray &byteName, QCryptographicHash::Algorithm *pAlgorithm,
                     bool *pbSession, int *pnRank)
{
    QByteArray byteBase = byteName.isEmpty() ? QByteArrayLiteral("MD5") : byteName.toUpper();
    *pbSession = byteBase.endsWith("-SESS");
    if (*pbSession)
        byteBase.chop(5);
    if (byteBase == "MD5") {
        *pAlgorithm = QCryptographicHash::Md5;
        *pnRank = 1;
        return true;
    }
    if (byteBase == "SHA-256") {
        *pAlgorithm = QCryptographicHash::Sha256;
        *pnRank = 2;
        return true;
    }
    return false;
}

/** The quality of protection used with a challenge's qop list: auth where offered;
 *  "" for a challenge without qop (RFC 2069); null when none is spoken. */
QByteArray qopOf(const Challenge &challenge)
{
    if (!challenge.hashParams.contains("qop"))
        return QByteArray("");
    QList<QByteArray> listQops;
    for (const QByteArray &byteQop : challenge.hashParams.value("qop").split(','))
        listQops.append(byteQop.trimmed().toLower());
    if (listQops.contains("auth"))
        return QByteArrayLiteral("auth");
    if (listQops.contains("auth-int"))
        return QByteArrayLiteral("auth-int");
    return QByteArray();
}

QByteArray quoted(const QByteArray &byteText)
{
    QByteArray byteEscaped = byteText;
    byteEscaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + byteEscaped + '"';
}

void wipe(QByteArray &byteSecret)
{
    byteSecret.fill('\0');
    byteSecret.clear();
}
} // namespace

DavAuth::DavAuth(const QString &strUser, const QString &strPassword)
    : m_byteUser(strUser.toUtf8()), m_bytePassword(strPassword.toUtf8())
{
}

DavAuth &DavAuth::operator=(const DavAuth &other)
{
    if (this != &other) {
        clear();
        m_eScheme = other.m_eScheme;
        m_byteUser = other.m_byteUser;
        // A deep copy, so that wiping one leaves the other's text whole.
        m_bytePassword = QByteArray(other.m_bytePassword.constData(), other.m_bytePassword.size());
        m_byteRealm = other.m_byteRealm;
        m_byteNonce = other.m_byteNonce;
        m_byteOpaque = other.m_byteOpaque;
        m_byteAlgorithm = other.m_byteAlgorithm;
        m_byteQop = other.m_byteQop;
        m_nCount = other.m_nCount;
        m_strSchemes = other.m_strSchemes;
    }
    return *this;
}

DavAuth::~DavAuth()
{
    clear();
}

void DavAuth::clear()
{
    // Shared copies are detached first: the wipe reaches only this object's text, and a
    // copy's own wipe reaches its own.
    m_bytePassword.detach();
    wipe(m_bytePassword);
    m_byteUser.clear();
    m_eScheme = Scheme::Basic;
    m_byteNonce.clear();
    m_nCount = 0;
}

DavAuth DavAuth::restarted() const
{
    DavAuth copy(*this);
    copy.m_byteNonce.clear();
    copy.m_nCount = 0;
    return copy;
}

QByteArray DavAuth::state() const
{
    return m_eScheme == Scheme::Digest ? QByteArrayLiteral("digest:") + m_byteNonce
                                       : QByteArrayLiteral("basic");
}

QByteArray DavAuth::authorization(const QByteArray &byteMethod, const QUrl &url,
                                  const QByteArray &byteBody)
{
    if (isEmpty())
        return QByteArray();
    if (m_eScheme == Scheme::Basic)
        return QByteArrayLiteral("Basic ") + (m_byteUser + ':' + m_bytePassword).toBase64();
    if (m_byteNonce.isEmpty())
        return QByteArray();

    QCryptographicHash::Algorithm eAlgorithm = QCryptographicHash::Md5;
    bool bSession = false;
    int nRank = 0;
    digestAlgorithm(m_byteAlgorithm, &eAlgorithm, &bSession, &nRank);
    const auto hash = [eAlgorithm](const QByteArray &byteData) {
        return QCryptographicHash::hash(byteData, eAlgorithm).toHex();
    };
    ++m_nCount;
    const QByteArray byteCount = QByteArray::number(m_nCount, 16).rightJustified(8, '0');
    quint32 aRandom[4];
    QRandomGenerator::system()->fillRange(aRandom);
    const QByteArray byteClientNonce =
        QByteArray(reinterpret_cast<const char *>(aRandom), sizeof(aRandom)).toHex();
    QByteArray byteUri =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (byteUri.isEmpty())
        byteUri = "/";

    QByteArray byteHa1 = hash(m_byteUser + ':' + m_byteRealm + ':' + m_bytePassword);
    if (bSession)
        byteHa1 = hash(byteHa1 + ':' + m_byteNonce + ':' + byteClientNonce);
    const QByteArray byteHa2 = m_byteQop == "auth-int"
                                   ? hash(byteMethod + ':' + byteUri + ':' + hash(byteBody))
                                   : hash(byteMethod + ':' + byteUri);
    const QByteArray byteResponse = m_byteQop.isEmpty()
                                        ? hash(byteHa1 + ':' + m_byteNonce + ':' + byteHa2)
                                        : hash(byteHa1 + ':' + m_byteNonce + ':' + byteCount + ':' +
                                               byteClientNonce + ':' + m_byteQop + ':' + byteHa2);
    wipe(byteHa1);

    QByteArray byteHeader = "Digest username=" + quoted(m_byteUser) +
                            ", realm=" + quoted(m_byteRealm) + ", nonce=" + quoted(m_byteNonce) +
                            ", uri=" + quoted(byteUri) + ", response=\"" + byteResponse + '"';
    if (!m_byteAlgorithm.isEmpty())
        byteHeader += ", algorithm=" + m_byteAlgorithm;
    if (!m_byteOpaque.isEmpty())
        byteHeader += ", opaque=" + quoted(m_byteOpaque);
    if (!m_byteQop.isEmpty())
        byteHeader +=
            ", qop=" + m_byteQop + ", nc=" + byteCount + ", cnonce=\"" + byteClientNonce + '"';
    return byteHeader;
}

DavAuth::Answer DavAuth::challenge(const QByteArray &byteWwwAuthenticate,
                                   const QByteArray &byteSentState)
{
    m_strSchemes.clear();
    const QList<Challenge> listChallenges = challengesOf(byteWwwAuthenticate);
    // A 401 that asks for nothing in particular turns the credentials down.
    if (listChallenges.isEmpty())
        return Refused;
    const Challenge *pDigest = nullptr;
    int nBestRank = 0;
    bool bBasic = false;
    QStringList listUnspoken;
    for (const Challenge &challenge : listChallenges) {
        const QByteArray byteScheme = challenge.byteScheme.toLower();
        QCryptographicHash::Algorithm eAlgorithm = QCryptographicHash::Md5;
        bool bSession = false;
        int nRank = 0;
        if (byteScheme == "basic") {
            bBasic = true;
        } else if (byteScheme == "digest" &&
                   digestAlgorithm(challenge.hashParams.value("algorithm"), &eAlgorithm, &bSession,
                                   &nRank) &&
                   !qopOf(challenge).isNull() && challenge.hashParams.contains("nonce")) {
            if (nRank > nBestRank) {
                pDigest = &challenge;
                nBestRank = nRank;
            }
        } else {
            QString strName = QString::fromLatin1(challenge.byteScheme);
            if (byteScheme == "digest")
                strName += QStringLiteral(" (%1)").arg(QString::fromLatin1(
                    challenge.hashParams.value("algorithm", "no nonce or an unknown qop")));
            if (!listUnspoken.contains(strName))
                listUnspoken.append(strName);
        }
    }
    if (!pDigest && !bBasic) {
        m_strSchemes = listUnspoken.join(QLatin1String(" or "));
        return Unsupported;
    }
    // Signed before the last change: the current state may well do.
    if (byteSentState != state())
        return Retry;
    if (pDigest) {
        const bool bStale = pDigest->hashParams.value("stale").toLower() == "true";
        if (m_eScheme == Scheme::Digest && !bStale && !m_byteNonce.isEmpty())
            return Refused;
        m_eScheme = Scheme::Digest;
        m_byteRealm = pDigest->hashParams.value("realm");
        m_byteNonce = pDigest->hashParams.value("nonce");
        m_byteOpaque = pDigest->hashParams.value("opaque");
        m_byteAlgorithm = pDigest->hashParams.value("algorithm");
        m_byteQop = qopOf(*pDigest);
        m_nCount = 0;
        return Retry;
    }
    if (m_eScheme == Scheme::Basic)
        return Refused;
    m_eScheme = Scheme::Basic;
    return Retry;
}
} // namespace cloud
