#include "CalendarFiles.h"

#include "CalendarText.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVData.h"
#include "MVReminderItem.h"
#include "OutputFile.h"
#include "OutputManifest.h"
#include "SafeFileName.h"

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QTimeZone>

namespace
{
// The same item gets the same identifier on every run, so that a program that imported an
// earlier file updates rather than duplicates.
QString uidOf(const QString &strFile, int nIndex, const QString &strTitle)
{
    const QByteArray byteKey =
        (strFile + QLatin1Char('\n') + QString::number(nIndex) + QLatin1Char('\n') + strTitle)
            .toUtf8();
    return QString::fromLatin1(
               QCryptographicHash::hash(byteKey, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral("@icloud-recover");
}
} // namespace

namespace
{
/** The calendars of one kind by name, in the order the names first appear. */
struct Calendars {
    QMap<QString, CalendarText> mapTexts;
    // Records without their own text (a source that gives none) are made anew.
    QMap<QString, KCalendarCore::MemoryCalendar::Ptr> mapMade;
    QStringList listNames;

    CalendarText &textOf(const QString &strName)
    {
        if (!mapTexts.contains(strName))
            listNames.append(strName);
        return mapTexts[strName];
    }
    KCalendarCore::MemoryCalendar::Ptr madeOf(const QString &strName)
    {
        textOf(strName);
        auto &pCalendar = mapMade[strName];
        if (!pCalendar)
            pCalendar.reset(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
        return pCalendar;
    }
};
} // namespace

bool CalendarFiles::write(const QString &strOutput, const MVBackup &backup, bool bEvents,
                          bool bReminders, QString *pError, OutputManifest *pManifest)
{
    Calendars events;
    const MVData *pEvents = backup.getCalendar();
    for (int i = 0; bEvents && i < pEvents->count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVCalendarItem *>(pEvents->at(i, false));
        if (!pItem)
            continue;
        const QString strName = pItem->value(ItemColumns::Event::Calendar);
        if (!pItem->originalText().isEmpty()) {
            events.textOf(strName).add(pItem->originalText());
            continue;
        }
        KCalendarCore::Event::Ptr pEvent(new KCalendarCore::Event);
        pEvent->setUid(uidOf(strName, i, pItem->value(ItemColumns::Event::Title)));
        pEvent->setSummary(pItem->value(ItemColumns::Event::Title));
        pEvent->setLocation(pItem->value(ItemColumns::Event::Location));
        pEvent->setDescription(pItem->value(ItemColumns::Event::Description));
        pEvent->setDtStart(pItem->sortValue(ItemColumns::Event::Start).toDateTime());
        const QDateTime end = pItem->sortValue(ItemColumns::Event::End).toDateTime();
        if (end.isValid())
            pEvent->setDtEnd(end);
        pEvent->setAllDay(pItem->allDay() != 0);
        events.madeOf(strName)->addEvent(pEvent);
    }
    Calendars todos;
    const MVData *pReminders = backup.getReminder();
    for (int i = 0; bReminders && i < pReminders->count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVReminderItem *>(pReminders->at(i, false));
        if (!pItem)
            continue;
        const QString strName = pItem->value(ItemColumns::Reminder::List);
        if (!pItem->originalText().isEmpty()) {
            todos.textOf(strName).add(pItem->originalText());
            continue;
        }
        KCalendarCore::Todo::Ptr pTodo(new KCalendarCore::Todo);
        pTodo->setUid(pItem->uid().isEmpty()
                          ? uidOf(strName, i, pItem->value(ItemColumns::Reminder::Title))
                          : pItem->uid());
        pTodo->setSummary(pItem->value(ItemColumns::Reminder::Title));
        pTodo->setDescription(pItem->value(ItemColumns::Reminder::Notes));
        const QDateTime due = pItem->sortValue(ItemColumns::Reminder::Date).toDateTime();
        if (due.isValid())
            pTodo->setDtDue(due);
        if (pItem->completedDate().isValid())
            pTodo->setCompleted(pItem->completedDate());
        else if (pItem->isCompleted())
            pTodo->setCompleted(true);
        pTodo->setPriority(pItem->priority());
        if (!pItem->parentUid().isEmpty())
            pTodo->setRelatedTo(pItem->parentUid(), KCalendarCore::Incidence::RelTypeParent);
        if (pItem->isFlagged())
            pTodo->setNonKDECustomProperty("X-ICLOUD-FLAGGED", QStringLiteral("TRUE"));
        const QString strTags = pItem->value(ItemColumns::Reminder::Tags);
        if (!strTags.isEmpty())
            pTodo->setCategories(strTags.split(QLatin1Char(';'), Qt::SkipEmptyParts));
        todos.madeOf(strName)->addTodo(pTodo);
    }

    KCalendarCore::ICalFormat format;
    const struct {
        Calendars &calendars;
        const char *pszFolder;
    } kinds[] = {{events, "calendars"}, {todos, "reminders"}};
    for (const auto &kind : kinds) {
        common::SafeFileName names;
        for (const QString &strName : qAsConst(kind.calendars.listNames)) {
            CalendarText &text = kind.calendars.mapTexts[strName];
            const KCalendarCore::MemoryCalendar::Ptr pMade = kind.calendars.mapMade.value(strName);
            if (pMade)
                text.add(format.toString(pMade).toUtf8());
            // The file names are the same in every language, so that a rerun finds its own.
            QString strRelative =
                QLatin1String(kind.pszFolder) + QLatin1Char('/') +
                names.unique(common::SafeFileName::reduce(strName, QStringLiteral("Calendar")) +
                             QStringLiteral(".ics"));
            if (pManifest)
                strRelative = pManifest->place(strRelative);
            if (!OutputFile::write(QDir(strOutput).filePath(strRelative), text.text(strName),
                                   pError, QDateTime(), pManifest))
                return false;
            m_listFiles.append(strRelative);
        }
    }
    return true;
}
