#pragma once

#include "AccountSettings.h"
#include "MemoryAlbum.h"
#include "PhotoAlbum.h"
#include "ReminderList.h"
#include "SignInAnswer.h"
#include "contact.h"
#include "eventData.h"
#include "note.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cloud
{
/**
 * An account held in memory, filled by a program (tests, benchmarks, demos) with records
 * directly. Every fetch hands out fresh copies of the records. Files named by the records
 * (note attachment files, photo files) are expected on local disk already.
 */
struct MemoryAccount {
    AccountSettings settings;
    bool bUnreachable = false; // sign-in and fetch answer a transfer error
    /** When set, sign-in gives this answer instead of checking the settings; an accepted
     *  answer without a second step signs in. Lets a program play any server answer. */
    std::optional<SignInAnswer> scriptedSignIn;
    /** With a scripted answer that asks for a second step: the code that completes it,
     *  sent to any of the answer's trusted devices. */
    QString scriptedCode;

    QList<contact> contacts;
    QList<note> notes;
    QList<note> folders;
    QList<ReminderList> reminderLists;
    QList<eventData> events;
    QList<PhotoAsset> photos;
    QList<MemoryAlbum> albums;

    enum class Phase { Fetch, Download };
    /** Called on the library's thread after each reported step (a record fetched, a file
     *  checked), with the number of steps done in this pass. Lets a program act in the
     *  middle of a pass (pause, stop). */
    std::function<void(Phase ePhase, qint64 nDone)> onStep;
};
} // namespace cloud
