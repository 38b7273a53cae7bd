// iCloud Reminders listed against the stand-in with a generated zone (reminders_account.py
// and its expect.json): every reminder with its fields in its list, subtasks under their top
// parent, the deleted ones marked, their hashtags as tags, every field in the VTODO the output
// writes; a title or notes that cannot be read named and kept; the catalog kept between runs
// (only the changes asked for, a refused token, tombstones); the count; an account without the
// zone; a stop mid-listing.
#include "AppleHttp.h"
#include "DataProgress.h"
#include "ICloudReminders.h"
#include "ICloudSession.h"
#include "ICloudStandIn.h"
#include "ReminderService.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "StandInSession.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace cloud;

namespace
{
const QString kContainer = QStringLiteral("com.apple.reminders");

/** Stops the work once @p nAfter units were reported. */
class StopAfter : public DataProgress
{
public:
    explicit StopAfter(qint64 nAfter) : m_nAfter(nAfter) {}
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        if (m_nCurrent > m_nTotal)
            m_bPassedTotal = true;
        return m_nAfter < 0 || m_nCurrent < m_nAfter;
    }
    bool passedTotal() const { return m_bPassedTotal; }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    qint64 m_nAfter;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
    bool m_bPassedTotal = false;
};

/** One fetch's outcome. */
struct Fetched {
    ReminderService service;
    QStringList listReports;
    bool bOk = false;
    bool bProgressPassedTotal = false;
    ICloudReminders::Listing eListing = ICloudReminders::Listing::None;

    /** The reminder named @p strId and the title of its list. */
    const reminder *byId(const QString &strId, QString *pList = nullptr) const
    {
        for (const ReminderList *pList2 : service.reminders()) {
            for (const reminder *pItem : pList2->items) {
                if (pItem->id == strId) {
                    if (pList)
                        *pList = pList2->title;
                    return pItem;
                }
            }
        }
        return nullptr;
    }
    QStringList ids() const
    {
        QStringList list;
        for (const ReminderList *pList : service.reminders()) {
            for (const reminder *pItem : pList->items)
                list.append(pItem->id);
        }
        return list;
    }
};

QDateTime isoDate(const QJsonValue &value)
{
    return value.isNull() ? QDateTime()
                          : QDateTime::fromString(value.toString(), Qt::ISODate).toUTC();
}

/** The one VTODO of a reminder's text. */
KCalendarCore::Todo::Ptr todoOf(const reminder &item)
{
    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    KCalendarCore::ICalFormat format;
    if (!format.fromRawString(pCalendar, item.originalText))
        return KCalendarCore::Todo::Ptr();
    const KCalendarCore::Todo::List listTodos = pCalendar->rawTodos();
    return listTodos.size() == 1 ? listTodos.first() : KCalendarCore::Todo::Ptr();
}

QJsonObject field(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}
} // namespace

class TestICloudReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void listsInOrder();
    void everyReminderWithItsFields();
    void subtasksFollowTheirTopParent();
    void todoTextCarriesEveryField();
    void unreadableTitleIsNamedAndKept();
    void relatedRecordsKeptWhole();
    void countIsWhatIsDelivered();
    void secondRunAsksOnlyForChanges();
    void refusedTokenListsAgain();
    void accountWithoutTheZone();
    void listingFailureIsNamed();
    void stopMidListing();

private:
    std::unique_ptr<Fetched> fetch(const QString &strStateFolder, qint64 nStopAfter = -1);
    int changesRequestsSince(int nFrom);
    bool changeZone(const QJsonArray &arrayRecords);
    QString document(const QString &strText);

    QTemporaryDir m_dir;
    QString m_strZone;
    QJsonObject m_expect;
    ICloudStandIn m_standIn;
    StandInSession m_signedIn;
};

void TestICloudReminders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strZone = m_dir.filePath(QStringLiteral("zone"));
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(ICLOUD_TEST_DIR "/reminders_account.py"), m_strZone});
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    const auto readJson = [this](const QString &strName) {
        QFile file(QDir(m_strZone).filePath(strName));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    };
    const QJsonObject config = readJson(QStringLiteral("config.json"));
    m_expect = readJson(QStringLiteral("expect.json"));
    QVERIFY(!config.isEmpty());
    QVERIFY(m_expect.value(QStringLiteral("reminders")).toArray().size() >= 10);

    QString strWhy;
    QVERIFY2(m_standIn.start(m_strZone, config, &strWhy), qPrintable(strWhy));
    const QJsonObject account = m_expect.value(QStringLiteral("account")).toObject();
    QVERIFY2(m_signedIn.signIn(m_standIn, m_dir.filePath(QStringLiteral("cookies")),
                               account.value(QStringLiteral("appleId")).toString(),
                               account.value(QStringLiteral("password")).toString(), &strWhy),
             qPrintable(strWhy));
}

void TestICloudReminders::cleanup()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QJsonValue()));
}

std::unique_ptr<Fetched> TestICloudReminders::fetch(const QString &strStateFolder,
                                                    qint64 nStopAfter)
{
    auto pFetched = std::make_unique<Fetched>();
    StopAfter progress(nStopAfter);
    Fetched *pOut = pFetched.get();
    SourceContext context(
        &progress, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudReminders reminders(*m_signedIn.pHttp, m_signedIn.session, strStateFolder, {});
    pFetched->bOk = reminders.fetch(pFetched->service, context);
    pFetched->eListing = reminders.listing();
    pFetched->bProgressPassedTotal = progress.passedTotal();
    return pFetched;
}

int TestICloudReminders::changesRequestsSince(int nFrom)
{
    const QJsonArray arrayAll = m_standIn.requests();
    int nCount = 0;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        const QString strPath = arrayAll.at(n).toObject().value(QStringLiteral("path")).toString();
        if (strPath.contains(kContainer) && strPath.endsWith(QLatin1String("/changes/zone")))
            ++nCount;
    }
    return nCount;
}

bool TestICloudReminders::changeZone(const QJsonArray &arrayRecords)
{
    return m_standIn.setSwitch(
        QStringLiteral("change_zone"),
        QJsonObject{{QStringLiteral("container"), kContainer},
                    {QStringLiteral("zoneName"), QStringLiteral("Reminders")},
                    {QStringLiteral("records"), arrayRecords}});
}

QString TestICloudReminders::document(const QString &strText)
{
    QProcess encoder;
    encoder.start(QStringLiteral("python3"),
                  {QStringLiteral(ICLOUD_TEST_DIR "/reminders_account.py"),
                   QStringLiteral("--document"), strText});
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0)
        return QString();
    return QString::fromLatin1(encoder.readAllStandardOutput().trimmed());
}

void TestICloudReminders::listsInOrder()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->eListing, ICloudReminders::Listing::Full);
    // Apple gives no count: the progress never passes the total it announced.
    QVERIFY(!pFetched->bProgressPassedTotal);
    QStringList listTitles;
    for (const ReminderList *pList : pFetched->service.reminders())
        listTitles.append(pList->title);
    QStringList listExpected;
    for (const QJsonValue &value : m_expect.value(QStringLiteral("lists")).toArray())
        listExpected.append(value.toString());
    QCOMPARE(listTitles, listExpected);
    // Every list is a List record but the last, made for the reminder whose list is gone.
    const QList<ReminderList *> listLists = pFetched->service.reminders();
    QCOMPARE(listLists.first()->id, QStringLiteral("List/GROCERIES"));
    QVERIFY(listLists.last()->id.isEmpty());
}

void TestICloudReminders::everyReminderWithItsFields()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    const QJsonArray arrayExpected = m_expect.value(QStringLiteral("reminders")).toArray();
    QStringList listExpectedIds;
    for (const QJsonValue &value : arrayExpected) {
        const QJsonObject expected = value.toObject();
        const QString strId = expected.value(QStringLiteral("id")).toString();
        listExpectedIds.append(strId);
        QString strList;
        const reminder *pItem = pFetched->byId(strId, &strList);
        QVERIFY2(pItem, qPrintable(strId));
        QCOMPARE(strList, expected.value(QStringLiteral("list")).toString());
        QCOMPARE(pItem->title, expected.value(QStringLiteral("title")).toString());
        QCOMPARE(pItem->content, expected.value(QStringLiteral("notes")).toString());
        QCOMPARE(pItem->date, isoDate(expected.value(QStringLiteral("due"))));
        QCOMPARE(pItem->completed, expected.value(QStringLiteral("completed")).toBool());
        QCOMPARE(pItem->completedDate, isoDate(expected.value(QStringLiteral("completedDate"))));
        QCOMPARE(pItem->priority, expected.value(QStringLiteral("priority")).toInt());
        QCOMPARE(pItem->deleted, expected.value(QStringLiteral("deleted")).toBool());
        QStringList listTags;
        for (const QJsonValue &tag : expected.value(QStringLiteral("tags")).toArray())
            listTags.append(tag.toString());
        QCOMPARE(pItem->textList, listTags);
        QVERIFY2(!pItem->originalText.isEmpty(), qPrintable(strId));
    }
    // Each once, in the expected order; the Alarm record is no reminder; the later version
    // of a record is the one delivered.
    QCOMPARE(pFetched->ids(), listExpectedIds);
    QCOMPARE(pFetched->byId(QStringLiteral("Reminder/BREAD"))->title, QStringLiteral("Bread"));
    // The due date keeps the reminder's own zone.
    QCOMPARE(pFetched->byId(QStringLiteral("Reminder/MILK"))->date.timeZone(),
             QTimeZone("Europe/Paris"));
}

void TestICloudReminders::subtasksFollowTheirTopParent()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    QString strList;
    // No List field of its own, and a List field naming another list: both go with the top.
    QVERIFY(pFetched->byId(QStringLiteral("Reminder/MILK-DATE"), &strList));
    QCOMPARE(strList, QStringLiteral("Groceries"));
    QVERIFY(pFetched->byId(QStringLiteral("Reminder/MILK-DATE-LABEL"), &strList));
    QCOMPARE(strList, QStringLiteral("Groceries"));
    const QStringList listIds = pFetched->ids();
    const int nParent = listIds.indexOf(QStringLiteral("Reminder/MILK"));
    QCOMPARE(listIds.indexOf(QStringLiteral("Reminder/MILK-DATE")), nParent + 1);
    QCOMPARE(listIds.indexOf(QStringLiteral("Reminder/MILK-DATE-LABEL")), nParent + 2);
    // A subtask whose parent is not there stays in its own list, its parent still named.
    QVERIFY(pFetched->byId(QStringLiteral("Reminder/ORPHAN-SUB"), &strList));
    QCOMPARE(strList, QStringLiteral("Work"));
    const auto pTodo = todoOf(*pFetched->byId(QStringLiteral("Reminder/ORPHAN-SUB")));
    QVERIFY(pTodo);
    QCOMPARE(pTodo->relatedTo(KCalendarCore::Incidence::RelTypeParent),
             QStringLiteral("Reminder/NOT-THERE"));
}

void TestICloudReminders::todoTextCarriesEveryField()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    for (const QJsonValue &value : m_expect.value(QStringLiteral("reminders")).toArray()) {
        const QJsonObject expected = value.toObject();
        const QString strId = expected.value(QStringLiteral("id")).toString();
        const reminder *pItem = pFetched->byId(strId);
        QVERIFY2(pItem, qPrintable(strId));
        const auto pTodo = todoOf(*pItem);
        QVERIFY2(pTodo, pItem->originalText.constData());
        QCOMPARE(pTodo->uid(), strId);
        QCOMPARE(pTodo->summary(), expected.value(QStringLiteral("title")).toString());
        QCOMPARE(pTodo->description(), expected.value(QStringLiteral("notes")).toString());
        const QDateTime due = isoDate(expected.value(QStringLiteral("due")));
        QCOMPARE(pTodo->hasDueDate(), due.isValid());
        if (expected.value(QStringLiteral("allDay")).toBool()) {
            QVERIFY(pTodo->allDay());
            QCOMPARE(pTodo->dtDue().date(), due.date());
        } else if (due.isValid()) {
            QCOMPARE(pTodo->dtDue().toUTC(), due);
        }
        QCOMPARE(pTodo->isCompleted(), expected.value(QStringLiteral("completed")).toBool());
        const QDateTime completed = isoDate(expected.value(QStringLiteral("completedDate")));
        if (completed.isValid())
            QCOMPARE(pTodo->completed().toUTC(), completed);
        QCOMPARE(pTodo->priority(), expected.value(QStringLiteral("priority")).toInt());
        QCOMPARE(pTodo->nonKDECustomProperty("X-ICLOUD-FLAGGED") == QLatin1String("TRUE"),
                 expected.value(QStringLiteral("flagged")).toBool());
        QCOMPARE(pTodo->relatedTo(KCalendarCore::Incidence::RelTypeParent),
                 expected.value(QStringLiteral("parent")).toString());
        QStringList listTags;
        for (const QJsonValue &tag : expected.value(QStringLiteral("tags")).toArray())
            listTags.append(tag.toString());
        QCOMPARE(pTodo->categories(), listTags);
    }
    // The start date in the reminder's zone, with the zone's definition in the text.
    const reminder *pMilk = pFetched->byId(QStringLiteral("Reminder/MILK"));
    const auto pTodo = todoOf(*pMilk);
    QCOMPARE(pTodo->dtStart().toUTC(),
             QDateTime::fromString(QStringLiteral("2024-01-02T08:00:00Z"), Qt::ISODate));
    QVERIFY(pMilk->originalText.contains("TZID=Europe/Paris"));
    QVERIFY(pMilk->originalText.contains("BEGIN:VTIMEZONE"));
    QCOMPARE(pTodo->nonKDECustomProperty("X-ICLOUD-LIST"), QStringLiteral("List/GROCERIES"));
}

void TestICloudReminders::unreadableTitleIsNamedAndKept()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    const QJsonArray arrayUnreadable = m_expect.value(QStringLiteral("unreadable")).toArray();
    QCOMPARE(arrayUnreadable.size(), 1);
    const QString strId = arrayUnreadable.first().toString();
    // The title and the notes, each named.
    QCOMPARE(pFetched->listReports.size(), 2);
    for (const QString &strReport : qAsConst(pFetched->listReports))
        QVERIFY2(strReport.contains(strId), qPrintable(strReport));
    QVERIFY(pFetched->listReports.first().contains(QLatin1String("title")));
    QVERIFY(pFetched->listReports.last().contains(QLatin1String("notes")));
    // Delivered all the same, each document kept exactly as it came.
    const reminder *pItem = pFetched->byId(strId);
    QVERIFY(pItem);
    const auto pTodo = todoOf(*pItem);
    QVERIFY(pTodo);
    QCOMPARE(
        QByteArray::fromBase64(pTodo->nonKDECustomProperty("X-ICLOUD-TITLEDOCUMENT").toLatin1()),
        QByteArray("\x78\x9c not a document"));
    QCOMPARE(pTodo->nonKDECustomProperty("X-ICLOUD-NOTESDOCUMENT"),
             m_expect.value(QStringLiteral("rawNotes")).toString());
}

void TestICloudReminders::relatedRecordsKeptWhole()
{
    // Alarms (with their triggers), recurrence rules and attachments are not read, but each
    // goes whole into its reminder's text, none lost on the way.
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    const QJsonObject related = m_expect.value(QStringLiteral("related")).toObject();
    QVERIFY(!related.isEmpty());
    for (const QString &strId : pFetched->ids()) {
        const auto pTodo = todoOf(*pFetched->byId(strId));
        QVERIFY(pTodo);
        const QString strText = pTodo->nonKDECustomProperty("X-ICLOUD-RELATED");
        QStringList listNames;
        for (const QJsonValue &value : QJsonDocument::fromJson(strText.toUtf8()).array()) {
            const QJsonObject record = value.toObject();
            QVERIFY(record.contains(QStringLiteral("fields")));
            listNames.append(record.value(QStringLiteral("recordName")).toString());
        }
        QStringList listExpected;
        for (const QJsonValue &value : related.value(strId).toArray())
            listExpected.append(value.toString());
        QCOMPARE(listNames, listExpected);
    }
    const auto pMilk = todoOf(*pFetched->byId(QStringLiteral("Reminder/MILK")));
    const QJsonArray arrayMilk =
        QJsonDocument::fromJson(pMilk->nonKDECustomProperty("X-ICLOUD-RELATED").toUtf8()).array();
    QCOMPARE(arrayMilk.first()
                 .toObject()
                 .value(QStringLiteral("fields"))
                 .toObject()
                 .value(QStringLiteral("AlarmUID"))
                 .toObject()
                 .value(QStringLiteral("value"))
                 .toString(),
             QStringLiteral("A1-UID"));
}

void TestICloudReminders::countIsWhatIsDelivered()
{
    ICloudReminders reminders(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY2(reminders.count(&nCount, &strWhy), qPrintable(strWhy));
    QCOMPARE(nCount, qint64(m_expect.value(QStringLiteral("reminders")).toArray().size()));
    QCOMPARE(nCount, qint64(fetch(QString())->ids().size()));
}

void TestICloudReminders::secondRunAsksOnlyForChanges()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const auto pFirst = fetch(state.path());
    QVERIFY(pFirst->bOk);
    QCOMPARE(pFirst->eListing, ICloudReminders::Listing::Full);
    const QString strFile = ICloudReminders::stateFile(state.path(), m_signedIn.session.strAppleId);
    QVERIFY(QFile::exists(strFile));
    QCOMPARE(QFile::permissions(strFile) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // Between the runs: a new reminder, a changed one, one deleted for good.
    const QJsonObject newReminder{
        {QStringLiteral("recordName"), QStringLiteral("Reminder/NEW")},
        {QStringLiteral("recordType"), QStringLiteral("Reminder")},
        {QStringLiteral("fields"),
         QJsonObject{
             {QStringLiteral("TitleDocument"),
              field(QStringLiteral("ENCRYPTED_BYTES"), document(QStringLiteral("Eggs")))},
             {QStringLiteral("List"),
              field(QStringLiteral("REFERENCE"),
                    QJsonObject{{QStringLiteral("recordName"), QStringLiteral("List/GROCERIES")}})},
             {QStringLiteral("Priority"), field(QStringLiteral("INT64"), 5)}}}};
    const QJsonObject changed{
        {QStringLiteral("recordName"), QStringLiteral("Reminder/DONE")},
        {QStringLiteral("recordType"), QStringLiteral("Reminder")},
        {QStringLiteral("fields"),
         QJsonObject{
             {QStringLiteral("TitleDocument"),
              field(QStringLiteral("ENCRYPTED_BYTES"), document(QStringLiteral("Done, renamed")))},
             {QStringLiteral("List"),
              field(QStringLiteral("REFERENCE"),
                    QJsonObject{{QStringLiteral("recordName"), QStringLiteral("List/WORK")}})},
             {QStringLiteral("Completed"), field(QStringLiteral("INT64"), 1)}}}};
    const QJsonObject tombstone{{QStringLiteral("recordName"), QStringLiteral("Reminder/STRAY")},
                                {QStringLiteral("recordType"), QJsonValue()},
                                {QStringLiteral("deleted"), true}};
    QVERIFY(changeZone(QJsonArray{newReminder, changed, tombstone}));

    const int nFrom = m_standIn.requests().size();
    const auto pSecond = fetch(state.path());
    QVERIFY(pSecond->bOk);
    QCOMPARE(pSecond->eListing, ICloudReminders::Listing::Changes);
    QVERIFY(!pSecond->bProgressPassedTotal);
    QCOMPARE(changesRequestsSince(nFrom), 1); // one page: the three changes only
    QVERIFY(pSecond->byId(QStringLiteral("Reminder/NEW")));
    QCOMPARE(pSecond->byId(QStringLiteral("Reminder/NEW"))->title, QStringLiteral("Eggs"));
    QCOMPARE(pSecond->byId(QStringLiteral("Reminder/DONE"))->title,
             QStringLiteral("Done, renamed"));
    QVERIFY(!pSecond->byId(QStringLiteral("Reminder/STRAY")));
    // Everything else as the first run delivered it.
    QStringList listExpected = pFirst->ids();
    listExpected.removeAll(QStringLiteral("Reminder/STRAY"));
    listExpected.append(QStringLiteral("Reminder/NEW"));
    QStringList listSecond = pSecond->ids();
    listExpected.sort();
    listSecond.sort();
    QCOMPARE(listSecond, listExpected);
    QCOMPARE(pSecond->byId(QStringLiteral("Reminder/MILK"))->originalText,
             pFirst->byId(QStringLiteral("Reminder/MILK"))->originalText);

    // A full listing gives the same.
    const auto pFull = fetch(QString());
    QStringList listFull = pFull->ids();
    listFull.sort();
    QCOMPARE(listFull, listSecond);
}

void TestICloudReminders::refusedTokenListsAgain()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    QVERIFY(fetch(state.path())->bOk);
    const QString strFile = ICloudReminders::stateFile(state.path(), m_signedIn.session.strAppleId);
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray byteCatalog = file.readAll();
    file.close();
    const int nEnd = byteCatalog.indexOf('\n');
    QJsonObject header = QJsonDocument::fromJson(byteCatalog.left(nEnd)).object();
    header.insert(QStringLiteral("syncToken"), QStringLiteral("AQAAAAnot-a-token"));
    byteCatalog = QJsonDocument(header).toJson(QJsonDocument::Compact) + byteCatalog.mid(nEnd);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(byteCatalog);
    file.close();

    const auto pFetched = fetch(state.path());
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->eListing, ICloudReminders::Listing::FullAfterRefusedToken);
    QStringList listIds = pFetched->ids();
    QStringList listFull = fetch(QString())->ids();
    listIds.sort();
    listFull.sort();
    QCOMPARE(listIds, listFull);
}

void TestICloudReminders::accountWithoutTheZone()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QStringLiteral("Reminders")));
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->eListing, ICloudReminders::Listing::NoZone);
    QVERIFY(pFetched->service.reminders().isEmpty());
    QVERIFY(pFetched->listReports.isEmpty());
    ICloudReminders reminders(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY(reminders.count(&nCount, &strWhy));
    QCOMPARE(nCount, qint64(0));
}

void TestICloudReminders::listingFailureIsNamed()
{
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("zone_error"),
        QJsonObject{{QStringLiteral("zone"), QStringLiteral("Reminders")},
                    {QStringLiteral("serverErrorCode"), QStringLiteral("INTERNAL_ERROR")},
                    {QStringLiteral("reason"), QStringLiteral("Something broke")}}));
    QTemporaryDir state;
    const auto pFetched = fetch(state.path());
    QVERIFY(!pFetched->bOk);
    QCOMPARE(pFetched->listReports.size(), 1);
    QVERIFY2(pFetched->listReports.first().contains(QLatin1String("iCloud Reminders")),
             qPrintable(pFetched->listReports.first()));
    QVERIFY(
        !QFile::exists(ICloudReminders::stateFile(state.path(), m_signedIn.session.strAppleId)));
    ICloudReminders reminders(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    qint64 nCount = -1;
    QString strWhy;
    QVERIFY(!reminders.count(&nCount, &strWhy));
    QVERIFY(!strWhy.isEmpty());
}

void TestICloudReminders::stopMidListing()
{
    // The stand-in's pages hold at most the limit asked for: a small zone comes in one page,
    // so the stop comes with the first step.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const auto pFetched = fetch(state.path(), 1);
    QVERIFY(!pFetched->bOk);
    // What came is delivered whole; nothing is kept for the next run.
    for (const ReminderList *pList : pFetched->service.reminders()) {
        for (const reminder *pItem : pList->items)
            QVERIFY(!pItem->originalText.isEmpty());
    }
    QVERIFY(!pFetched->ids().isEmpty());
    QVERIFY(
        !QFile::exists(ICloudReminders::stateFile(state.path(), m_signedIn.session.strAppleId)));
}

QTEST_GUILESS_MAIN(TestICloudReminders)
#include "tst_icloud_reminders.moc"
