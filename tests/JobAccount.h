#pragma once

#include "MemoryAccount.h"

#include <QImage>

#include <memory>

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
