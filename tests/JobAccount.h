#pragma once

#include "MVBackup.h"
#include "MemoryAccount.h"
#include "iCloudDatasbyTypesManager.h"

#include <QImage>
#include <QSignalSpy>

#include <memory>

/** The four stages of a job, for tests that act inside one of them. */
enum class Stage { Fetch, Convert, Download, Update };
Q_DECLARE_METATYPE(Stage)

/**
 * A small memory account with something in every category, for tests that run whole
 * jobs: @p nContacts contacts, one note, one reminder list with one reminder, one event
 * and one photo (a PNG written to @p strPhoto) in "All Photos". Null when the photo
 * cannot be written.
 */
inline std::shared_ptr<cloud::MemoryAccount> makeJobAccount(int nContacts, const QString &strPhoto)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(strPhoto, "PNG"))
        return nullptr;
    auto pAccount = std::make_shared<cloud::MemoryAccount>();
    for (int i = 0; i < nContacts; ++i) {
        contact person;
        person.firstName = QStringLiteral("Person %1").arg(i);
        pAccount->contacts.append(person);
    }
    note text;
    text.id = QStringLiteral("n1");
    text.title = QStringLiteral("Note");
    text.text = QStringLiteral("body");
    pAccount->notes.append(text);
    ReminderList list;
    list.title = QStringLiteral("List");
    list.items.append(new reminder);
    pAccount->reminderLists.append(list);
    pAccount->events.append(eventData());
    PhotoAsset photo;
    photo.setFileName(QStringLiteral("a.png"));
    photo.setOriginalFile(strPhoto);
    pAccount->photos.append(photo);
    pAccount->albums.append(cloud::MemoryAlbum{QStringLiteral("All Photos"), {0}});
    return pAccount;
}

/** Runs a job over @p setCategories into @p pBackup and waits for its end; false when it
 *  did not end in time. */
inline bool runJob(iCloudDatasbyTypesManager *pManager, MVBackup *pBackup,
                   const QSet<int> &setCategories)
{
    pManager->setBackup(pBackup);
    pManager->setRecoverTypes(setCategories);
    QSignalSpy spyEnd(pManager, &iCloudDatasbyTypesManager::dataLoadFinished);
    pManager->startParseriCloud();
    return spyEnd.wait(20000);
}
