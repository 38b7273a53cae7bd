#include "Categories.h"

#include "CategoryIds.h"

const QVector<Categories::Entry> &Categories::all()
{
    static const QVector<Entry> s_entries{
        {CategoryIds::Contacts, "contacts", "contacts.json", true},
        {CategoryIds::Notes, "notes", "notes.json", false},
        {CategoryIds::Reminders, "reminders", "reminders.json", true},
        {CategoryIds::Calendar, "calendar", "calendar.json", true},
        {CategoryIds::Photos, "photos", "photos.json", false}};
    return s_entries;
}

const Categories::Entry *Categories::find(int nId)
{
    for (const Entry &entry : all()) {
        if (entry.nId == nId)
            return &entry;
    }
    return nullptr;
}

QStringList Categories::names()
{
    QStringList listNames;
    for (const Entry &entry : all())
        listNames.append(QLatin1String(entry.pszName));
    return listNames;
}

int Categories::idOf(const QString &strName)
{
    for (const Entry &entry : all()) {
        if (strName.compare(QLatin1String(entry.pszName), Qt::CaseInsensitive) == 0)
            return entry.nId;
    }
    return -1;
}

QString Categories::nameOf(int nId)
{
    const Entry *pEntry = find(nId);
    return pEntry ? QLatin1String(pEntry->pszName) : QString();
}

QString Categories::listOf(int nId)
{
    const Entry *pEntry = find(nId);
    return pEntry ? QLatin1String(pEntry->pszList) : QString();
}

QString Categories::noteAttachmentsList()
{
    return QStringLiteral("note-attachments.json");
}

bool Categories::isSettledAfterConversion(int nId)
{
    const Entry *pEntry = find(nId);
    return pEntry && pEntry->bSettledAfterConversion;
}

QSet<int> Categories::settledOf(const QSet<int> &setCategories)
{
    QSet<int> setSettled;
    for (int nId : setCategories) {
        if (isSettledAfterConversion(nId))
            setSettled.insert(nId);
    }
    return setSettled;
}
