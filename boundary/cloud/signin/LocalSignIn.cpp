/*
 * Checks a sign-in against account settings that the loader reads anew on each auth(): first the
 * ID and password, then, when a code hash is set and no valid remembered token exists, a wait for
 * setUsedDevice() and post2saCode(). The refusal count and the trust token sit in a State per
 * lower-cased ID, kept in memory and, when a state folder is set, also in a JSON file beside a
 * random HMAC key. readState() and writeState() bracket every decision that changes the count.
 * auth() must run before post2saCode(), since it fills m_settings and m_strAppleId.
 */
#include "LocalSignIn.h"

#include "SecretHash.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

namespace
{
// A wrong ID and a wrong password get the same text, so a refusal does not tell which of the two
// was wrong.
const QString kIncorrectText = QStringLiteral("Your Apple ID or password was incorrect.");
const QString kLockedText = QStringLiteral("This Apple ID has been locked for security reasons.");
// The key length in bytes; it is stored as 64 hex characters, which trustKey() reads back.
constexpr int kKeyBytes = 32;

QByteArray randomKey()
{
    QByteArray byteKey(kKeyBytes, Qt::Uninitialized);
    // Filled from the system generator, which draws on the operating system's random source.
    QRandomGenerator::system()->generate(byteKey.begin(), byteKey.end());
    return byteKey;
}

// Takes the same time wherever the texts differ.
bool sameText(const QString &strFirst, const QString &strSecond)
{
    // A length mismatch returns at once; the tokens compared here are hex digests of one fixed
    // length, so only the content loop matters.
    if (strFirst.size() != strSecond.size())
        return false;
    ushort nDiff = 0;
    for (int i = 0; i < strFirst.size(); ++i)
        nDiff |= strFirst.at(i).unicode() ^ strSecond.at(i).unicode();
    return nDiff == 0;
}
} // namespace

namespace cloud
{
LocalSignIn::LocalSignIn(SettingsLoader loader) : m_loader(std::move(loader)) {}

LocalSignIn::~LocalSignIn() = default;

void LocalSignIn::setStateFolder(const QString &strFolder)
{
    m_strStateFolder = strFolder;
}

// Resets the whole session before anything can fail, so a refused call leaves the guard neither
// signed in nor waiting; returns 0 on a pass (signed in or waiting for a code), the loader's
// negative error, or refuse()'s result.
int LocalSignIn::auth(const QString &strAppleId, const QString &strPassword)
{
    m_bSignedIn = false;
    m_bWaitingForCode = false;
    m_bDeviceChosen = false;
    m_nFailedCode = 0;
    m_strFailedInfo.clear();
    m_strAppleId = strAppleId;

    AccountSettings settings;
    // Without a loader, the default settings accept any ID and password with no second step.
    const int nLoaded = m_loader ? m_loader(&settings, &m_strFailedInfo) : 0;
    if (nLoaded != 0)
        return nLoaded < 0 ? nLoaded : -1;
    // The loader's message is kept only on failure; any text it left on success is cleared.
    m_strFailedInfo.clear();
    m_settings = settings;

    State state = readState();
    const int nLockAfter = m_settings.lockAfterFailures;
    // Lock is checked before the password, so a locked account stays locked even for the right
    // password, and each try still adds one; e.g. with the default 5, the sixth try after five
    // refusals is refused as locked and the count becomes 6.
    if (nLockAfter > 0 && state.nFailures >= nLockAfter)
        return refuse(state, AccountLocked, kLockedText);

    // Empty settings fields match anything; the ID compares case-insensitively, matching the
    // lower-casing used for state keys and tokens.
    const bool bIdMatches = m_settings.appleId.isEmpty() ||
                            m_settings.appleId.compare(strAppleId, Qt::CaseInsensitive) == 0;
    const bool bPasswordMatches = m_settings.passwordHash.isEmpty() ||
                                  SecretHash::verify(strPassword, m_settings.passwordHash);
    if (!bIdMatches || !bPasswordMatches)
        return refuse(state, PasswordIncorrect, kIncorrectText);

    // A correct password clears the count even when a code is still to come.
    state.nFailures = 0;
    // Remembered only while unexpired and equal to a fresh HMAC of this ID, the current code hash
    // and the stored expiry; a new code hash or a new key makes it differ.
    const bool bRemembered = !state.strTrustToken.isEmpty() &&
                             state.nTrustedUntil > QDateTime::currentSecsSinceEpoch() &&
                             sameText(state.strTrustToken, trustToken(state.nTrustedUntil));
    if (m_settings.requiresSecondStep() && !bRemembered)
        m_bWaitingForCode = true;
    else
        m_bSignedIn = true;
    // Written on every pass, so the cleared count is persisted.
    writeState(state);
    return 0;
}

// Counts the refusal, persists it, records code and message for failedCode() and failedInfo(), and
// maps AccountLocked to Locked and anything else to Refused; state is changed in place so callers
// see the new count.
int LocalSignIn::refuse(State &state, int nCode, const QString &strInfo)
{
    ++state.nFailures;
    writeState(state);
    m_nFailedCode = nCode;
    m_strFailedInfo = strInfo;
    return nCode == AccountLocked ? Locked : Refused;
}

QList<QByteArray> LocalSignIn::trustDevices() const
{
    QList<QByteArray> listDevices;
    for (const TrustedDevice &device : m_settings.trustedDevices)
        listDevices.append(device.toJson());
    return listDevices;
}

int LocalSignIn::setUsedDevice(const QByteArray &device)
{
    if (!m_bWaitingForCode)
        return NotWaitingForCode;
    // Byte-for-byte match against the JSON texts trustDevices() hands out, so a reformatted text
    // counts as unknown.
    if (!trustDevices().contains(device))
        return UnknownDevice;
    m_bDeviceChosen = true;
    return 0;
}

int LocalSignIn::post2saCode(const QString &strCode)
{
    if (!m_bWaitingForCode)
        return NotWaitingForCode;
    // With no trusted devices listed, a code may be posted without choosing one.
    if (!m_bDeviceChosen && !m_settings.trustedDevices.isEmpty())
        return NoDeviceChosen;
    State state = readState();
    if (!SecretHash::verify(strCode, m_settings.codeHash)) {
        // refuse() returns Refused here; that result is dropped and the locked case is decided
        // below from the updated count.
        refuse(state, WrongCode, QStringLiteral("Incorrect verification code."));
        const int nLockAfter = m_settings.lockAfterFailures;
        // E.g. with a limit of 5 and four earlier refusals, this wrong code makes 5 and ends the
        // wait; the next auth() then refuses as locked.
        if (nLockAfter > 0 && state.nFailures >= nLockAfter) {
            // Too many wrong codes: the pending sign-in is dropped like a locked account.
            m_bWaitingForCode = false;
            return AccountLocked;
        }
        return WrongCode;
    }
    state.nFailures = 0;
    // A right code resets the count and remembers the verification for kRememberDays from now; the
    // token binds that exact expiry.
    state.nTrustedUntil = QDateTime::currentDateTimeUtc().addDays(kRememberDays).toSecsSinceEpoch();
    state.strTrustToken = trustToken(state.nTrustedUntil);
    writeState(state);
    m_bWaitingForCode = false;
    m_bSignedIn = true;
    return 0;
}

bool LocalSignIn::checksPassword() const
{
    AccountSettings settings;
    QString strError;
    const int nLoaded = m_loader ? m_loader(&settings, &strError) : 0;
    // Settings that cannot be read count as checking a password.
    return nLoaded != 0 || !settings.passwordHash.isEmpty();
}

// Ends only the session in memory: the stored count and remembered token stay, so the next auth()
// may skip the code.
void LocalSignIn::logOut()
{
    m_bSignedIn = false;
    m_bWaitingForCode = false;
    m_bDeviceChosen = false;
}

QString LocalSignIn::trustToken(qint64 nTrustedUntil)
{
    // Keyed by a random secret of the cookie folder: a token cannot be made from
    // account.json alone, and a changed code or a moved expiry invalidates it.
    const QByteArray byteInput = m_strAppleId.toLower().toUtf8() + '\n' +
                                 m_settings.codeHash.toUtf8() + '\n' +
                                 QByteArray::number(nTrustedUntil);
    // Hex of the SHA-256 HMAC: 64 lower-case characters.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(byteInput, trustKey(), QCryptographicHash::Sha256)
            .toHex());
}

QByteArray LocalSignIn::trustKey()
{
    // Without a folder the key lasts as long as this object, so its tokens never outlive it.
    if (m_strStateFolder.isEmpty()) {
        if (m_byteMemoryKey.isEmpty())
            m_byteMemoryKey = randomKey();
        return m_byteMemoryKey;
    }
    const QString strFile = QDir(m_strStateFolder).filePath(QStringLiteral("signin.key"));
    QFile file(strFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads at most 65 bytes, the 64 hex digits plus a line end; anything that does not decode
        // to 32 bytes is treated as damaged.
        const QByteArray byteKey = QByteArray::fromHex(file.read(2 * kKeyBytes + 1).trimmed());
        if (byteKey.size() == kKeyBytes)
            return byteKey;
    }
    // A missing or damaged key: a new one, which only forgets remembered verifications.
    const QByteArray byteKey = randomKey();
    QDir().mkpath(m_strStateFolder);
    QSaveFile saveFile(strFile);
    if (saveFile.open(QIODevice::WriteOnly)) {
        // Owner-only read and write, since whoever holds this key can make tokens.
        saveFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        saveFile.write(byteKey.toHex());
        saveFile.commit();
    }
    return byteKey;
}

QString LocalSignIn::stateFile() const
{
    if (m_strStateFolder.isEmpty())
        return QString();
    // The file name uses the first 16 hex digits of SHA-256 of the lower-cased ID, so the ID is
    // not in the name and case variants share one file.
    const QByteArray byteId =
        QCryptographicHash::hash(m_strAppleId.toLower().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(m_strStateFolder)
        .filePath(QStringLiteral("signin-%1.json").arg(QString::fromLatin1(byteId)));
}

LocalSignIn::State LocalSignIn::readState() const
{
    // The count in memory lasts as long as this guard, whatever happens to the file.
    const State memoryState = m_hashMemoryState.value(m_strAppleId.toLower());
    const QString strFile = stateFile();
    if (strFile.isEmpty())
        return memoryState;
    State state;
    QFile file(strFile);
    if (file.open(QIODevice::ReadOnly)) {
        // At most 64 KiB is read; text that is not a JSON object gives an empty object, so zero
        // failures and no token.
        const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
        // Negative counts from the file are clamped to 0.
        state.nFailures = qMax(0, object.value(QStringLiteral("failures")).toInt());
        state.strTrustToken = object.value(QStringLiteral("trustToken")).toString();
        state.nTrustedUntil = qint64(object.value(QStringLiteral("trustedUntil")).toDouble());
    }
    // The larger of the file and memory counts wins, so lowering or deleting the file cannot lower
    // a count this object has seen.
    state.nFailures = qMax(state.nFailures, memoryState.nFailures);
    return state;
}

void LocalSignIn::writeState(const State &state)
{
    // Memory is updated first, so the count holds even when the file cannot be written.
    m_hashMemoryState.insert(m_strAppleId.toLower(), state);
    const QString strFile = stateFile();
    if (strFile.isEmpty())
        return;
    QDir().mkpath(m_strStateFolder);
    QJsonObject object;
    object.insert(QStringLiteral("failures"), state.nFailures);
    object.insert(QStringLiteral("trustToken"), state.strTrustToken);
    object.insert(QStringLiteral("trustedUntil"), double(state.nTrustedUntil));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so an
    // interrupted write leaves the old state whole.
    QSaveFile file(strFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.commit();
    }
}
} // namespace cloud
