/*
 * Checks an account text before recovery and names it for display. problemOf() answers an empty
 * string when the account can be used, and otherwise a translated message saying what is wrong.
 * Only account texts that name a path are inspected: first for existence and readability, then for
 * a non-empty folder or a zip signature, then for the shape of an Apple export. displayName()
 * pairs the Apple ID with a readable form of the source.
 */
#include "AccountChecks.h"

#include "AccountText.h"
#include "FolderSource.h"
#include "RecoveryOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

QString AccountChecks::problemOf(const QString &strAccount)
{
    // A server or another source's scheme ("memory:") names no path to check here.
    if (!cloud::AccountText::isPath(cloud::AccountText::kindOf(strAccount)))
        return QString();
    const QString strPath = cloud::AccountText::pathOf(strAccount);
    const QFileInfo info(strPath);
    const QString strExpected =
        tr("Give the folder of an iCloud export (with folders such as \"iCloud Contacts\" and "
           "\"iCloud Photos\") or its zip archives, or a zip archive of it.");
    if (!info.exists())
        return tr("The account %1 does not exist. %2").arg(strPath, strExpected);
    if (info.isDir()) {
        if (!info.isReadable())
            return tr("The account folder %1 cannot be read.").arg(strPath);
        // Hidden entries count, so a folder holding only dot files passes this step and is left to
        // the shape check.
        if (QDir(strPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            return tr("Cannot use the account: no part of an Apple data export found in %1 (the "
                      "folder is empty). %2")
                .arg(strPath, strExpected);
    } else {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return tr("The account %1 cannot be read.").arg(strPath);
        // Only the first two bytes are read: a zip archive starts with PK, so any other file that
        // is not a folder is refused here.
        if (!file.read(2).startsWith("PK"))
            return tr("The account %1 is neither a folder nor a zip archive. %2")
                .arg(strPath, strExpected);
    }
    // Told now rather than as an account that signs in and holds nothing.
    switch (cloud::FolderSource::shapeOf(strPath)) {
    case cloud::FolderSource::Export:
        break;
    // A path that is only one part of an export is pointed at its parent folder, the one that
    // would hold the whole export.
    case cloud::FolderSource::OnePart:
        return tr("The account %1 is one part of an export; give its parent folder %2 instead.")
            .arg(strPath, QDir::toNativeSeparators(info.absolutePath()));
    case cloud::FolderSource::NoPart:
        return tr("Cannot use the account: no part of an Apple data export found in %1. %2")
            .arg(strPath, strExpected);
    }
    return QString();
}

QString AccountChecks::displayName(const RecoveryOptions &options)
{
    const QString &strAccount = options.strAccount;
    const cloud::AccountText::Kind eKind = cloud::AccountText::kindOf(strAccount);
    QString strSource;
    // RemoveUserInfo keeps any user name or password in a server address out of the shown name.
    if (eKind == cloud::AccountText::Server)
        strSource = QUrl(strAccount).toDisplayString(QUrl::RemoveUserInfo);
    else if (cloud::AccountText::isPath(eKind))
        strSource = QDir(cloud::AccountText::pathOf(strAccount)).absolutePath();
    else if (eKind == cloud::AccountText::Scheme)
        strSource = strAccount; // another source's text ("icloud:"), no path to make of it
    else
        strSource = QDir(strAccount).absolutePath();
    // No words of ours: the same in every language.
    return QStringLiteral("%1 (%2)").arg(options.strAppleId, strSource);
}
