#pragma once

// Shared by the converter tests: runs the conversion stage over a memory account and
// renders its items as short texts that a test row can spell out.

#include "CloudData.h"
#include "MVAbstractItem.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MemoryAccount.h"
#include "MemorySource.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"
#include "icloudTypeDataSwitchThread.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QSet>
#include <QStringList>
#include <QTranslator>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(contact)
Q_DECLARE_METATYPE(note)
Q_DECLARE_METATYPE(reminder)
Q_DECLARE_METATYPE(ReminderList)
Q_DECLARE_METATYPE(eventData)

namespace ConvertFixture
{

/** Category ids of the conversion stage. */
enum Category { Contacts = 2, Notes = 27, Calendar = 29, Reminders = 30 };

/** The cloud library's data type that holds a category. */
inline int libraryType(int nCategory)
{
    switch (nCategory) {
    case Contacts:
        return CloudData::Contacts;
    case Notes:
        return CloudData::Notes;
    case Calendar:
        return CloudData::Calendar;
    case Reminders:
        return CloudData::Reminders;
    default:
        return -1;
    }
}

/**
 * One conversion stage over a memory account: signs in, fetches, runs a fresh conversion
 * thread to its end and records every conversion report in order.
 *
 * Each run gets a manager singleton of its own (released again on destruction), so that a
 * stop requested in one run does not leak into the next.
 */
class ConversionRun
{
public:
    explicit ConversionRun(const cloud::MemoryAccount &account)
        : m_pAccount(std::make_shared<cloud::MemoryAccount>(account))
    {
        iCloudDatasbyTypesManager::release();
        iCloudDatasbyTypesManager::instance();
    }
    ~ConversionRun()
    {
        StageProgress::setRecorder(nullptr);
        iCloudDatasbyTypesManager::release();
    }

    /** Requests a stop while the report of @p nPercent goes out (its first occurrence). */
    ConversionRun &stopAt(int nPercent)
    {
        m_nStopAt = nPercent;
        return *this;
    }
    /** Fetches only these categories instead of the converted ones. */
    ConversionRun &fetchOnly(const QSet<int> &setCategories)
    {
        m_setFetch = setCategories;
        m_bFetchOnly = true;
        return *this;
    }

    /** Converts the categories; false when the stage could not be run to its end. */
    bool exec(const QSet<int> &setCategories)
    {
        m_cloud.setSource(std::make_unique<cloud::MemorySource>(m_pAccount));
        if (m_cloud.auth(QStringLiteral("user@example.com"), QStringLiteral("secret"), nullptr) !=
                0 ||
            !m_cloud.isSignedIn())
            return false;
        QSet<int> setTypes;
        for (int nCategory : m_bFetchOnly ? m_setFetch : setCategories)
            setTypes.insert(libraryType(nCategory));
        m_cloud.loadDatas(setTypes);

        bool bStopSent = false;
        StageProgress::setRecorder([this, &bStopSent](StageProgress::Kind eKind, int nPercent) {
            if (eKind != StageProgress::Parser)
                return;
            m_listReports.append(nPercent);
            if (nPercent == m_nStopAt && !bStopSent) {
                bStopSent = true;
                iCloudDatasbyTypesManager::instance()->stop();
            }
        });
        icloudTypeDataSwitchThread thread(nullptr);
        thread.setSwitchData(&m_cloud, &m_backup, setCategories);
        thread.start(QThread::InheritPriority);
        const bool bFinished = QTest::qWaitFor([&thread] { return thread.isFinished(); }, 30000);
        thread.wait();
        StageProgress::setRecorder(nullptr);
        return bFinished;
    }

    /** Every conversion report of the run, in order. */
    QList<int> reports() const { return m_listReports; }
    MVBackup &backup() { return m_backup; }

    /** Item @p nIndex of @p pList (all items, in order), as @p T; null if absent. */
    template <class T> static T *item(MVData *pList, int nIndex)
    {
        return dynamic_cast<T *>(pList->at(nIndex, false));
    }

private:
    std::shared_ptr<cloud::MemoryAccount> m_pAccount;
    CloudData m_cloud;
    MVBackup m_backup;
    QSet<int> m_setFetch;
    bool m_bFetchOnly = false;
    int m_nStopAt = -1;
    QList<int> m_listReports;
};

/**
 * An item as short texts: "<column>=<text>" for every set column, ascending; then
 * "sort <column>=<type>:<value>" for every sort value (date-times in ISO form, an invalid
 * one as an empty value); then "deleted <reason>" and "size <n>" when they are not the
 * defaults. A column that is set but empty reads "<column>=".
 */
inline QStringList dumpItem(const MVAbstractItem *pItem)
{
    QStringList listOut;
    if (!pItem) {
        listOut << QStringLiteral("(no item)");
        return listOut;
    }
    for (int nColumn = 0; nColumn < MVAbstractItem::kMaxColumns; ++nColumn) {
        if (pItem->hasValue(nColumn))
            listOut << QString::number(nColumn) + QLatin1Char('=') + pItem->value(nColumn);
    }
    for (int nColumn : pItem->sortColumns()) {
        const QVariant value = pItem->sortValue(nColumn);
        const QString strValue = value.userType() == QMetaType::QDateTime
                                     ? value.toDateTime().toString(Qt::ISODate)
                                     : value.toString();
        listOut << QStringLiteral("sort ") + QString::number(nColumn) + QLatin1Char('=') +
                       QString::fromLatin1(value.typeName()) + QLatin1Char(':') + strValue;
    }
    if (pItem->isDeleted())
        listOut << QStringLiteral("deleted ") + QString::number(pItem->deletedReason());
    if (pItem->size() != 0)
        listOut << QStringLiteral("size ") + QString::number(pItem->size());
    return listOut;
}

/** Every item of a list, dumped, one list entry per item joined with " | ". */
inline QStringList dumpList(MVData *pList)
{
    QStringList listOut;
    for (int i = 0; i < pList->count(MVData::All); ++i)
        listOut << dumpItem(pList->at(i, false)).join(QStringLiteral(" | "));
    return listOut;
}

/**
 * Installs the test translation (contexts "iCloudTypeDatas", "icloudTypeDataSwitchThread"
 * and "QObject") for as long as the returned object lives.
 */
class TestTranslation
{
public:
    TestTranslation()
    {
        m_bLoaded = m_translator.load(QStringLiteral(CONVERT_QM_FILE));
        if (m_bLoaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    ~TestTranslation()
    {
        if (m_bLoaded)
            QCoreApplication::removeTranslator(&m_translator);
    }
    bool isLoaded() const { return m_bLoaded; }

private:
    QTranslator m_translator;
    bool m_bLoaded = false;
};

/** A date-time in local time, to the minute. */
inline QDateTime dateTime(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0)
{
    return QDateTime(QDate(nYear, nMonth, nDay), QTime(nHour, nMinute));
}

} // namespace ConvertFixture
