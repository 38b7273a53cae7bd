// Throughput and memory of the four converters on a large account.
//
// Builds a memory account (100,000 contacts with 6 properties each, 20,000 notes with 2
// attachments each, 20,000 reminders, 50,000 events), fetches it through CloudData and runs
// one conversion thread per category, printing items per second and the memory the items
// take. Memory figures come from /proc/self/status, so they are Linux-only.
//
// Usage: bench_convert [scale]   (scale divides every count; default 1)

#include "CloudData.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemoryAccount.h"
#include "MemorySource.h"
#include "iCloudDatasbyTypesManager.h"
#include "icloudTypeDataSwitchThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace cloud;

namespace
{
// U+FFFC, the object replacement character; each note's text carries two of them, one for each of
// the two attachments the note gets below.
const QString kMark = QString(QChar(0xFFFC));

// Both fields are in kB, as /proc/self/status gives them, and stay 0 when the file cannot be read,
// so the deltas printed off Linux are all zero.
struct MemoryStatus {
    qint64 nRssKb = 0;
    qint64 nPeakKb = 0;
};

MemoryStatus readMemory()
{
    MemoryStatus status;
    // VmRSS is the current resident size and VmHWM its high-water mark, which resetPeak() lowers
    // to the current size.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return status;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const auto value = [&line] {
            // Takes what follows the colon, trims it and keeps the first space-separated token:
            // "VmRSS:   204800 kB" gives 204800.
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        };
        if (line.startsWith("VmRSS:"))
            status.nRssKb = value();
        else if (line.startsWith("VmHWM:"))
            status.nPeakKb = value();
    }
    return status;
}

// Writing 5 to clear_refs resets the peak resident size to the current one, so each
// converter's peak is its own.
void resetPeak()
{
    // If clear_refs cannot be opened, the peak stays the process-wide one, so a converter's peak
    // can then include memory used before it.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

void fillAccount(MemoryAccount &account, int nScale)
{
    const QDateTime base(QDate(2020, 1, 1), QTime(9, 0));

    // Every count is divided by nScale with integer division: scale 3 gives 33,333 contacts and
    // 6,666 notes, and a scale above a count gives none of that kind.
    for (int i = 0; i < 100000 / nScale; ++i) {
        contact record;
        record.firstName = QStringLiteral("First%1").arg(i);
        record.lastName = QStringLiteral("Last%1").arg(i);
        record.organization = QStringLiteral("Company %1").arg(i % 500);
        // The modulos keep every field in range: the month stays 1..12 and the day 1..28, valid in
        // any month. For i = 45 this gives 1975-10-18.
        record.birthday = QDate(1970 + i % 40, 1 + i % 12, 1 + i % 28);
        record.phones.insert(QStringLiteral("mobile"), {QStringLiteral("+49 170 %1").arg(i)});
        record.phones.insert(QStringLiteral("work"), {QStringLiteral("+49 30 %1").arg(i)});
        record.emails.insert(QStringLiteral("home"), {QStringLiteral("user%1@example.com").arg(i)});
        record.urls.insert(QStringLiteral("homepage"),
                           {QStringLiteral("https://u%1.example").arg(i)});
        record.addresses.insert(QStringLiteral("home"),
                                ContactAddress{QStringLiteral("Germany"), QStringLiteral("Berlin"),
                                               QStringLiteral("DE"), QString(),
                                               QStringLiteral("Street %1").arg(i),
                                               QStringLiteral("10115"), QStringLiteral("BE")});
        record.dates.insert(QStringLiteral("anniversary"), QDate(2000 + i % 20, 6, 1));
        account.contacts.append(record);
    }

    // A single folder; every note below points to it through folderId "folder-0".
    account.folders.append(note());
    account.folders.last().id = QStringLiteral("folder-0");
    account.folders.last().title = QStringLiteral("Notes");
    for (int i = 0; i < 20000 / nScale; ++i) {
        note record;
        record.id = QStringLiteral("note-%1").arg(i);
        record.title = QStringLiteral("Note %1").arg(i);
        record.summary = QStringLiteral("Summary of note %1").arg(i);
        record.folderId = QStringLiteral("folder-0");
        record.date = base.addSecs(i * 60);
        record.text = QStringLiteral("Opening text of note %1 ").arg(i) + kMark +
                      QStringLiteral(" text between the attachments ") + kMark +
                      QStringLiteral(" closing text");
        // Each attachment id is listed in attachmentIds and has an attachment pointing at a group
        // key, and fileGroups maps that key to a group with one .jpg file. Two per note, matching
        // the two marks in the text.
        for (int j = 0; j < 2; ++j) {
            const QString strId = QStringLiteral("att-%1-%2").arg(i).arg(j);
            const QString strGroup = QStringLiteral("group-%1-%2").arg(i).arg(j);
            record.attachmentIds.append(strId);
            record.attachments.append(
                new NoteAttachment{strId, QStringLiteral("public.jpeg"), strGroup});
            auto *pGroup = new NoteFileGroup;
            pGroup->files.append(NoteFile{1000, strId + QStringLiteral(".jpg"), QString(),
                                          QString(), QString(), QString()});
            record.fileGroups.insert(strGroup, pGroup);
        }
        account.notes.append(record);
    }

    for (int nList = 0; nList < 20; ++nList) {
        ReminderList list;
        list.title = QStringLiteral("List %1").arg(nList);
        // 20 lists of 1000 / nScale items: 20,000 reminders at scale 1.
        for (int i = 0; i < 1000 / nScale; ++i) {
            auto *pItem = new reminder;
            pItem->title = QStringLiteral("Reminder %1/%2").arg(nList).arg(i);
            pItem->content = QStringLiteral("Details");
            pItem->date = base.addSecs(i * 3600);
            // Every third reminder (i = 0, 3, 6, ...) is completed.
            pItem->completed = i % 3 == 0;
            pItem->textList = QStringList{QStringLiteral("tag"), QStringLiteral("other")};
            list.items.append(pItem);
        }
        account.reminderLists.append(list);
    }

    for (int i = 0; i < 50000 / nScale; ++i) {
        eventData event;
        event.title = QStringLiteral("Event %1").arg(i);
        event.subtitle = QStringLiteral("Room %1").arg(i % 20);
        event.detail = QStringLiteral("Agenda of event %1").arg(i);
        // Odd events get "Work" as extra, even ones an empty string. Every fifth event is all-day.
        event.extra = i % 2 ? QStringLiteral("Work") : QString();
        event.allDay = i % 5 == 0;
        // Starts are 30 minutes apart and each event lasts an hour, so neighbouring events overlap
        // by half an hour.
        event.startTime = base.addSecs(i * 1800);
        event.endTime = event.startTime.addSecs(3600);
        account.events.append(event);
    }
}

void runConverter(const char *pszName, int nCategory, MVData *pList, CloudData &cloud,
                  MVBackup &backup)
{
    // The lists are filled by the thread, so the count before and after gives the items this
    // converter added, not those of earlier runs.
    const int nBefore = pList->count(MVData::All);
    const MemoryStatus before = readMemory();
    // Peak is reset after the "before" reading, so the peak delta below is measured from the RSS
    // at that moment.
    resetPeak();

    QElapsedTimer timer;
    timer.start();
    // Started and then waited on at once, so the conversion runs synchronously and the timer
    // covers the whole of it.
    icloudTypeDataSwitchThread thread(nullptr);
    // The category number selects the conversion. It must belong with pList, since the item count
    // is read from that list.
    thread.setSwitchData(&cloud, &backup, {nCategory});
    thread.start(QThread::InheritPriority);
    thread.wait();
    const qint64 nNs = timer.nsecsElapsed();

    const MemoryStatus after = readMemory();
    const int nItems = pList->count(MVData::All) - nBefore;
    const double dSeconds = nNs / 1e9;
    const double dItemsPerSecond = dSeconds > 0 ? nItems / dSeconds : 0;
    // RSS growth per item: 51,200 kB over 100,000 items is 51,200 × 1024 / 100,000 ≈ 524 B. It can
    // be negative if memory was returned. With no items every rate is 0.
    const double dRssPerItem = nItems ? (after.nRssKb - before.nRssKb) * 1024.0 / nItems : 0;
    // Measured against before.nRssKb, the value the peak was just reset to.
    const double dPeakPerItem = nItems ? (after.nPeakKb - before.nRssKb) * 1024.0 / nItems : 0;
    std::printf("%-10s %8d items %9.3f s %12.0f items/s   RSS +%7.1f MiB (%6.0f B/item)"
                "   peak +%7.1f MiB (%6.0f B/item)\n",
                pszName, nItems, dSeconds, dItemsPerSecond, (after.nRssKb - before.nRssKb) / 1024.0,
                dRssPerItem, (after.nPeakKb - before.nRssKb) / 1024.0, dPeakPerItem);
    // Flushed so each line shows up before the next converter starts, even when stdout is a pipe.
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing, non-numeric, zero or negative argument gives scale 1.
    const int nScale = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 1;

    QElapsedTimer timer;
    timer.start();
    auto pAccount = std::make_shared<MemoryAccount>();
    fillAccount(*pAccount, nScale);
    // restart() returns the build time and restarts the clock, so nFetchMs covers the manager,
    // sign-in and loadDatas.
    const qint64 nBuildMs = timer.restart();

    // The manager singleton is created before anything uses it and released only after every
    // converter has finished.
    iCloudDatasbyTypesManager::instance();
    CloudData cloud;
    cloud.setSource(std::make_unique<MemorySource>(pAccount));
    // Any non-zero result is treated as a failed sign-in.
    if (cloud.auth(QStringLiteral("bench@example.com"), QStringLiteral("bench"), nullptr) != 0) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // Fetches all four categories that the converters below read from the CloudData.
    cloud.loadDatas(
        {CloudData::Contacts, CloudData::Notes, CloudData::Reminders, CloudData::Calendar});
    const qint64 nFetchMs = timer.elapsed();
    std::printf("account built in %lld ms, fetched in %lld ms; RSS %lld MiB before conversion\n",
                static_cast<long long>(nBuildMs), static_cast<long long>(nFetchMs),
                static_cast<long long>(readMemory().nRssKb / 1024));

    MVBackup backup;
    // The converters run one after another on the same backup, each filling its own list.
    runConverter("contacts", 2, backup.getContact(), cloud, backup);
    runConverter("notes", 27, backup.getNote(), cloud, backup);
    runConverter("reminders", 30, backup.getReminder(), cloud, backup);
    runConverter("calendar", 29, backup.getCalendar(), cloud, backup);

    iCloudDatasbyTypesManager::release();
    return 0;
}
