// iCloud contacts and calendars read through the web JSON services with the Apple ID's web
// session, against the stand-in: every field Apple's JSON gives lands in the record and in
// its vCard or iCalendar text (UIDs kept, the rest as X- properties), the contact's photo is
// fetched byte for byte, contacts come in pages, the calendar's range in windows, an event's
// details where the listing leaves them out, and an ended session is named.
#include "AppleHttp.h"
#include "CalendarService.h"
#include "ContactService.h"
#include "DataProgress.h"
#include "ICloudCalendars.h"
#include "ICloudContacts.h"
#include "ICloudSession.h"
#include "ICloudStandIn.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "StandInSession.h"
#include "VCardReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace cloud;

namespace
{
const QString kUser = QStringLiteral("user@example.com");
const QString kPassword = QStringLiteral("correct horse");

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
        return m_nCurrent < m_nAfter;
    }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    qint64 m_nAfter;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

QJsonObject labelled(const QString &strLabel, const QJsonValue &field)
{
    return QJsonObject{{QStringLiteral("label"), strLabel}, {QStringLiteral("field"), field}};
}

QJsonArray dateArray(int nYear, int nMonth, int nDay, int nHour, int nMinute)
{
    return QJsonArray{nYear * 10000 + nMonth * 100 + nDay,
                      nYear,
                      nMonth,
                      nDay,
                      nHour,
                      nMinute,
                      nHour * 60 + nMinute};
}

QByteArray photoBytes()
{
    QByteArray byte("\xFF\xD8\xFF\xE0", 4);
    for (int n = 0; n < 300; ++n)
        byte.append(static_cast<char>(n % 251));
    return byte;
}

/** The one contact that carries every field. */
QJsonObject fullContact()
{
    return QJsonObject{
        {QStringLiteral("contactId"), QStringLiteral("C-FULL")},
        {QStringLiteral("firstName"), QStringLiteral("Anna")},
        {QStringLiteral("lastName"), QStringLiteral("Berg")},
        {QStringLiteral("middleName"), QStringLiteral("Maria")},
        {QStringLiteral("prefix"), QStringLiteral("Dr.")},
        {QStringLiteral("suffix"), QStringLiteral("Jr.")},
        {QStringLiteral("nickName"), QStringLiteral("Annie")},
        {QStringLiteral("phoneticFirstName"), QStringLiteral("AH-na")},
        {QStringLiteral("companyName"), QStringLiteral("Acme; Inc")},
        {QStringLiteral("department"), QStringLiteral("Research")},
        {QStringLiteral("jobTitle"), QStringLiteral("Chemist")},
        {QStringLiteral("notes"), QStringLiteral("Line one\nline two, with comma")},
        {QStringLiteral("birthday"), QStringLiteral("--05-09")},
        {QStringLiteral("phones"),
         QJsonArray{labelled(QStringLiteral("MOBILE"), QStringLiteral("+1 555 0100")),
                    labelled(QStringLiteral("WORKFAX"), QStringLiteral("+1 555 0101")),
                    labelled(QStringLiteral("Boat"), QStringLiteral("+1 555 0102"))}},
        {QStringLiteral("emailAddresses"),
         QJsonArray{labelled(QStringLiteral("WORK"), QStringLiteral("anna@acme.example")),
                    labelled(QStringLiteral("Club"), QStringLiteral("anna@club.example"))}},
        {QStringLiteral("urls"),
         QJsonArray{labelled(QStringLiteral("HOMEPAGE"), QStringLiteral("https://anna.example/"))}},
        {QStringLiteral("streetAddresses"),
         QJsonArray{labelled(QStringLiteral("HOME"),
                             QJsonObject{{QStringLiteral("street"), QStringLiteral("1 Main St")},
                                         {QStringLiteral("city"), QStringLiteral("Springfield")},
                                         {QStringLiteral("state"), QStringLiteral("IL")},
                                         {QStringLiteral("postalCode"), QStringLiteral("62701")},
                                         {QStringLiteral("country"), QStringLiteral("USA")},
                                         {QStringLiteral("countryCode"), QStringLiteral("us")}})}},
        {QStringLiteral("dates"),
         QJsonArray{labelled(QStringLiteral("ANNIVERSARY"), QStringLiteral("2010-06-01"))}},
        {QStringLiteral("relatedNames"),
         QJsonArray{labelled(QStringLiteral("SPOUSE"), QStringLiteral("Carl Berg"))}},
        {QStringLiteral("IMs"),
         QJsonArray{labelled(QStringLiteral("WORK"),
                             QJsonObject{{QStringLiteral("IMService"), QStringLiteral("SKYPE")},
                                         {QStringLiteral("userName"), QStringLiteral("anna.b")}}),
                    labelled(QStringLiteral("OTHER"),
                             QJsonObject{{QStringLiteral("IMService"), QStringLiteral("Foo Chat")},
                                         {QStringLiteral("userName"), QStringLiteral("anna.f")}})}},
        {QStringLiteral("profiles"),
         QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("TWITTER")},
                                {QStringLiteral("field"), QStringLiteral("https://x.example/anna")},
                                {QStringLiteral("user"), QStringLiteral("anna")}}}},
        {QStringLiteral("photo"),
         QJsonObject{{QStringLiteral("url"),
                      QStringLiteral("https://p42-contactsws.icloud.com:443/1234/wbs/ph1")},
                     {QStringLiteral("signature"), QStringLiteral("sig-1")}}},
        {QStringLiteral("etag"), QStringLiteral("C=1@U=abc")},
        {QStringLiteral("isGuardianApproved"), false},
        {QStringLiteral("whitelisted"), 3}};
}
} // namespace

class TestICloudWebPim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void contactFieldsRoundTrip();
    void contactCardKeepsEverything();
    void contactsComeInPages_data();
    void contactsComeInPages();
    void photoThatCannotBeReadIsNamed();
    void stopKeepsTheContactsRead();
    void eventFieldsRoundTrip();
    void eventDetailsAskedWhereTheListingLacksThem();
    void rangeIsAskedInWindows();
    void refusedRangeIsNamed();
    void countsContactsAndEvents();
    void endedSessionIsNamed_data();
    void endedSessionIsNamed();

private:
    struct Contacts {
        ContactService service;
        QStringList listReports;
        bool bOk = false;
        contact *byId(const QString &strId) const
        {
            for (contact *p : service.getContacts()) {
                if (p->id == strId)
                    return p;
            }
            return nullptr;
        }
    };
    struct Events {
        CalendarService service;
        QStringList listReports;
        bool bOk = false;
        eventData *byId(const QString &strId) const
        {
            for (eventData *p : service.getEvents()) {
                if (p->id == strId)
                    return p;
            }
            return nullptr;
        }
    };
    std::unique_ptr<Contacts> readContacts(int nPageSize = 500);
    std::unique_ptr<Events> readEvents(int nWindowYears = 10);
    int countRequests(int nFrom, const QString &strPath, int nStatus = 0);

    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    StandInSession m_signedIn;
    int m_nExtraContacts = 11;
};

void TestICloudWebPim::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString strFolder = m_dir.filePath(QStringLiteral("standin"));
    QVERIFY(QDir().mkpath(strFolder));
    QFile photo(QDir(strFolder).filePath(QStringLiteral("ph1.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(photoBytes());
    photo.close();

    QJsonArray arrayContacts{fullContact()};
    for (int n = 0; n < m_nExtraContacts; ++n)
        arrayContacts.append(QJsonObject{
            {QStringLiteral("contactId"), QStringLiteral("C-%1").arg(n)},
            {QStringLiteral("firstName"), QStringLiteral("Person %1").arg(n)},
            {QStringLiteral("isCompany"), n == 2},
            {QStringLiteral("phones"),
             QJsonArray{labelled(QStringLiteral("HOME"), QStringLiteral("+49 %1").arg(n))}}});
    // A photo whose link leads nowhere.
    arrayContacts.append(QJsonObject{
        {QStringLiteral("contactId"), QStringLiteral("C-NOPHOTO")},
        {QStringLiteral("lastName"), QStringLiteral("Lost")},
        {QStringLiteral("photo"),
         QJsonObject{{QStringLiteral("url"),
                      QStringLiteral("https://p42-contactsws.icloud.com:443/1234/wbs/gone")}}}});

    const QJsonObject meeting{{QStringLiteral("guid"), QStringLiteral("E-MEET")},
                              {QStringLiteral("pGuid"), QStringLiteral("work")},
                              {QStringLiteral("title"), QStringLiteral("Planning, round 2")},
                              {QStringLiteral("location"), QStringLiteral("Room 4")},
                              {QStringLiteral("description"), QStringLiteral("Bring the numbers")},
                              {QStringLiteral("tz"), QStringLiteral("Europe/Berlin")},
                              {QStringLiteral("allDay"), false},
                              {QStringLiteral("startDate"), dateArray(2021, 3, 4, 9, 30)},
                              {QStringLiteral("endDate"), dateArray(2021, 3, 4, 11, 0)},
                              {QStringLiteral("etag"), QStringLiteral("e-1")},
                              {QStringLiteral("createdDate"), dateArray(2020, 1, 2, 3, 4)},
                              {QStringLiteral("icon"), 7},
                              {QStringLiteral("recurrence"), QStringLiteral("E-MEET*MME-RID")},
                              {QStringLiteral("alarms"), QJsonArray{QStringLiteral("E-MEET:1")}}};
    QJsonObject holiday{{QStringLiteral("guid"), QStringLiteral("E-HOLIDAY")},
                        {QStringLiteral("pGuid"), QStringLiteral("home")},
                        {QStringLiteral("title"), QStringLiteral("Holiday")},
                        {QStringLiteral("description"), QStringLiteral("Only in the details")},
                        {QStringLiteral("tz"), QStringLiteral("America/New_York")},
                        {QStringLiteral("allDay"), true},
                        {QStringLiteral("startDate"), dateArray(1995, 7, 1, 0, 0)},
                        {QStringLiteral("endDate"), dateArray(1995, 7, 3, 0, 0)},
                        {QStringLiteral("_listingOmits"),
                         QJsonArray{QStringLiteral("description"), QStringLiteral("invitees")}},
                        {QStringLiteral("invitees"), QJsonArray{QStringLiteral("E-HOLIDAY:b")}}};
    // One event of the far future, so that the range reaches it.
    const QJsonObject later{{QStringLiteral("guid"), QStringLiteral("E-LATER")},
                            {QStringLiteral("pGuid"), QStringLiteral("home")},
                            {QStringLiteral("title"), QStringLiteral("Later")},
                            {QStringLiteral("tz"), QStringLiteral("UTC")},
                            {QStringLiteral("startDate"), dateArray(2041, 1, 2, 8, 0)},
                            {QStringLiteral("endDate"), dateArray(2041, 1, 2, 9, 0)}};
    // A series listed once per occurrence, a later one first.
    const auto occurrence = [](int nDay) {
        return QJsonObject{{QStringLiteral("guid"), QStringLiteral("E-SERIES")},
                           {QStringLiteral("pGuid"), QStringLiteral("home")},
                           {QStringLiteral("title"), QStringLiteral("Choir")},
                           {QStringLiteral("tz"), QStringLiteral("UTC")},
                           {QStringLiteral("startDate"), dateArray(2022, 5, nDay, 19, 0)},
                           {QStringLiteral("endDate"), dateArray(2022, 5, nDay, 21, 0)}};
    };
    const QJsonObject extras{
        {QStringLiteral("Recurrence"),
         QJsonArray{QJsonObject{{QStringLiteral("guid"), QStringLiteral("E-MEET*MME-RID")},
                                {QStringLiteral("freq"), QStringLiteral("weekly")},
                                {QStringLiteral("interval"), 2},
                                {QStringLiteral("count"), 5}}}},
        {QStringLiteral("Alarm"),
         QJsonArray{QJsonObject{
             {QStringLiteral("guid"), QStringLiteral("E-MEET:1")},
             {QStringLiteral("description"), QStringLiteral("Soon")},
             {QStringLiteral("measurement"),
              QJsonObject{{QStringLiteral("before"), true}, {QStringLiteral("minutes"), 15}}}}}},
        {QStringLiteral("Invitee"),
         QJsonArray{QJsonObject{{QStringLiteral("guid"), QStringLiteral("E-HOLIDAY:b")},
                                {QStringLiteral("email"), QStringLiteral("bob@example.com")},
                                {QStringLiteral("commonName"), QStringLiteral("Bob")},
                                {QStringLiteral("inviteeStatus"), QStringLiteral("ACCEPTED")}}}}};
    const QJsonObject webpim{
        {QStringLiteral("contacts"), arrayContacts},
        {QStringLiteral("groups"),
         QJsonArray{QJsonObject{{QStringLiteral("groupId"), QStringLiteral("G1")},
                                {QStringLiteral("name"), QStringLiteral("Friends, close")},
                                {QStringLiteral("contactIds"),
                                 QJsonArray{QStringLiteral("C-FULL"), QStringLiteral("C-1")}}}}},
        {QStringLiteral("photos"), QJsonObject{{QStringLiteral("ph1"), QStringLiteral("ph1.jpg")}}},
        {QStringLiteral("collections"),
         QJsonArray{QJsonObject{{QStringLiteral("guid"), QStringLiteral("work")},
                                {QStringLiteral("title"), QStringLiteral("Work")}},
                    QJsonObject{{QStringLiteral("guid"), QStringLiteral("home")},
                                {QStringLiteral("title"), QStringLiteral("Home")}}}},
        {QStringLiteral("events"),
         QJsonArray{meeting, holiday, later, occurrence(10), occurrence(3)}},
        {QStringLiteral("eventExtras"), extras},
        {QStringLiteral("maxRangeYears"), 10}};
    const QJsonObject config{
        {QStringLiteral("accounts"),
         QJsonArray{QJsonObject{{QStringLiteral("accountName"), kUser},
                                {QStringLiteral("password"), kPassword},
                                {QStringLiteral("iterations"), 1000},
                                {QStringLiteral("hsa2"), false},
                                {QStringLiteral("dsid"), QStringLiteral("1234")}}}},
        {QStringLiteral("webpim"), webpim}};
    QString strWhy;
    QVERIFY2(m_standIn.start(strFolder, config, &strWhy), qPrintable(strWhy));
    QVERIFY2(m_signedIn.signIn(m_standIn, m_dir.filePath(QStringLiteral("cookies")), kUser,
                               kPassword, &strWhy),
             qPrintable(strWhy));
}

void TestICloudWebPim::cleanup()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), false));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("calendar_max_years"), QJsonValue()));
}

std::unique_ptr<TestICloudWebPim::Contacts> TestICloudWebPim::readContacts(int nPageSize)
{
    auto pRead = std::make_unique<Contacts>();
    Contacts *pOut = pRead.get();
    SourceContext context(
        nullptr, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudContacts contacts(*m_signedIn.pHttp, m_signedIn.session);
    contacts.setPageSize(nPageSize);
    pRead->bOk = contacts.fetch(pRead->service, context);
    return pRead;
}

std::unique_ptr<TestICloudWebPim::Events> TestICloudWebPim::readEvents(int nWindowYears)
{
    auto pRead = std::make_unique<Events>();
    Events *pOut = pRead.get();
    SourceContext context(
        nullptr, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudCalendars calendars(*m_signedIn.pHttp, m_signedIn.session);
    calendars.setRange(QDate(1990, 1, 1), QDate(2049, 12, 31), nWindowYears);
    pRead->bOk = calendars.fetch(pRead->service, context);
    return pRead;
}

int TestICloudWebPim::countRequests(int nFrom, const QString &strPath, int nStatus)
{
    const QJsonArray array = m_standIn.requests();
    int nCount = 0;
    for (int n = nFrom; n < array.size(); ++n) {
        const QJsonObject request = array.at(n).toObject();
        if (request.value(QStringLiteral("path")).toString() == strPath &&
            (nStatus == 0 || request.value(QStringLiteral("status")).toInt() == nStatus))
            ++nCount;
    }
    return nCount;
}

void TestICloudWebPim::contactFieldsRoundTrip()
{
    const auto pRead = readContacts();
    QVERIFY(pRead->bOk);
    QCOMPARE(pRead->service.getContacts().size(), m_nExtraContacts + 2);
    const contact *pContact = pRead->byId(QStringLiteral("C-FULL"));
    QVERIFY(pContact);
    QCOMPARE(pContact->firstName, QStringLiteral("Anna"));
    QCOMPARE(pContact->lastName, QStringLiteral("Berg"));
    QCOMPARE(pContact->middleName, QStringLiteral("Maria"));
    QCOMPARE(pContact->prefix, QStringLiteral("Dr."));
    QCOMPARE(pContact->suffix, QStringLiteral("Jr."));
    QCOMPARE(pContact->nickName, QStringLiteral("Annie"));
    QCOMPARE(pContact->organization, QStringLiteral("Acme; Inc"));
    QCOMPARE(pContact->department, QStringLiteral("Research"));
    QCOMPARE(pContact->jobTitle, QStringLiteral("Chemist"));
    QCOMPARE(pContact->note, QStringLiteral("Line one\nline two, with comma"));
    QCOMPARE(pContact->birthday, QDate(1604, 5, 9));
    QCOMPARE(pContact->phones.value(QStringLiteral("mobile")), QStringList{"+1 555 0100"});
    QCOMPARE(pContact->phones.value(QStringLiteral("work fax")), QStringList{"+1 555 0101"});
    QCOMPARE(pContact->phones.value(QStringLiteral("Boat")), QStringList{"+1 555 0102"});
    QCOMPARE(pContact->emails.value(QStringLiteral("work")), QStringList{"anna@acme.example"});
    QCOMPARE(pContact->emails.value(QStringLiteral("Club")), QStringList{"anna@club.example"});
    QCOMPARE(pContact->urls.value(QStringLiteral("homepage")),
             QStringList{"https://anna.example/"});
    QCOMPARE(pContact->addresses.size(), 1);
    const ContactAddress address = pContact->addresses.value(QStringLiteral("home"));
    QCOMPARE(address.street, QStringLiteral("1 Main St"));
    QCOMPARE(address.city, QStringLiteral("Springfield"));
    QCOMPARE(address.state, QStringLiteral("IL"));
    QCOMPARE(address.zip, QStringLiteral("62701"));
    QCOMPARE(address.country, QStringLiteral("USA"));
    QCOMPARE(address.countryCode, QStringLiteral("us"));
    QCOMPARE(pContact->dates.value(QStringLiteral("anniversary")), QDate(2010, 6, 1));
    QCOMPARE(pContact->relatedNames.value(QStringLiteral("spouse")), QStringLiteral("Carl Berg"));
    QCOMPARE(pContact->instantMessages.size(), 2);
    QCOMPARE(pContact->instantMessages.value(QStringLiteral("work")).value,
             QStringLiteral("anna.b"));
    QCOMPARE(pContact->instantMessages.value(QStringLiteral("work")).key, QStringLiteral("skype"));
    QCOMPARE(pContact->instantMessages.value(QStringLiteral("other")).value,
             QStringLiteral("anna.f"));
    QCOMPARE(pContact->instantMessages.value(QStringLiteral("other")).key,
             QStringLiteral("foochat"));
    QVERIFY2(pRead->listReports.size() == 1, qPrintable(pRead->listReports.join('\n')));
}

void TestICloudWebPim::contactCardKeepsEverything()
{
    const auto pRead = readContacts();
    const contact *pContact = pRead->byId(QStringLiteral("C-FULL"));
    QVERIFY(pContact);
    // Unfolded, so that a property can be looked for whole.
    QByteArray byteCard = pContact->originalText;
    byteCard.replace("\r\n ", "");
    QVERIFY(byteCard.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(byteCard.contains("\r\nUID:C-FULL\r\n"));
    // Separators inside a component escaped once, as vCard has it.
    QVERIFY(byteCard.contains("\r\nCATEGORIES:Friends\\, close\r\n"));
    QVERIFY(byteCard.contains("\r\nORG:Acme\\; Inc;Research\r\n"));
    const QList<QByteArray> listLines = {
        "\r\nN:Berg;Anna;Maria;Dr.;Jr.\r\n",
        "\r\nNICKNAME:Annie\r\n",
        "\r\nTITLE:Chemist\r\n",
        "\r\nNOTE:Line one\\nline two\\, with comma\r\n",
        "\r\nTEL;TYPE=CELL;X-ABLABEL=mobile:+1 555 0100\r\n",
        "\r\nTEL;TYPE=FAX,WORK;X-ABLABEL=work fax:+1 555 0101\r\n",
        "\r\nTEL;X-ABLABEL=Boat:+1 555 0102\r\n",
        "\r\nEMAIL;X-ABLABEL=Club:anna@club.example\r\n",
        "\r\nURL;X-ABLABEL=homepage:https://anna.example/\r\n",
        "\r\nIMPP;X-ABLABEL=work;X-ICLOUD-IMSERVICE=SKYPE:skype:anna.b\r\n",
        "\r\nIMPP;X-ABLABEL=other;X-ICLOUD-IMSERVICE=Foo Chat:foochat:anna.f\r\n",
        "\r\nitem1.ADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA\r\nitem1.X-ABLabel:home\r\n"
        "item1.X-ABADR:us\r\n",
        "\r\nitem2.X-ABDATE:2010-06-01\r\nitem2.X-ABLabel:anniversary\r\n",
        "\r\nitem3.X-ABRELATEDNAMES:Carl Berg\r\nitem3.X-ABLabel:spouse\r\n"};
    for (const QByteArray &byteLine : listLines)
        QVERIFY2(byteCard.contains(byteLine), byteLine.trimmed().constData());
    QVERIFY(byteCard.contains("X-ICLOUD-ETAG:C=1@U=abc"));
    QVERIFY(byteCard.contains("X-ICLOUD-ISGUARDIANAPPROVED:false"));
    QVERIFY(byteCard.contains("X-ICLOUD-WHITELISTED:3"));
    QVERIFY(byteCard.contains("X-ICLOUD-BIRTHDAY:--05-09"));
    QVERIFY(byteCard.contains("\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-05-09\r\n"));
    QVERIFY(byteCard.contains("X-PHONETIC-FIRST-NAME:AH-na"));
    QVERIFY(byteCard.contains(
        "X-SOCIALPROFILE;TYPE=\"twitter\";X-USER=\"anna\":https://x.example/anna"));
    QVERIFY(byteCard.contains("X-ICLOUD-PHOTO:"));
    QVERIFY(byteCard.contains("sig-1"));
    // The photo fetched with the session's cookies, embedded byte for byte.
    QVERIFY(byteCard.contains("PHOTO;ENCODING=b;TYPE=jpeg:" + photoBytes().toBase64()));
    // A member of the group by its name, a contact outside it without.
    const contact *pMember = pRead->byId(QStringLiteral("C-1"));
    QVERIFY(pMember && pMember->originalText.contains("CATEGORIES:Friends\\, close"));
    const contact *pOther = pRead->byId(QStringLiteral("C-2"));
    QVERIFY(pOther && !pOther->originalText.contains("CATEGORIES"));
    // ... and the record carries the group's name, as a group card's member does.
    QCOMPARE(pMember->groups, QStringList{QStringLiteral("Friends, close")});
    QVERIFY(pOther->groups.isEmpty());
    QVERIFY(pOther->originalText.contains("\r\nX-ABShowAs:COMPANY\r\n"));
    QVERIFY(pOther->originalText.contains("\r\nX-ICLOUD-ISCOMPANY:true\r\n"));
    QVERIFY(!pMember->originalText.contains("X-ABShowAs"));
    // The card reads back as the same contact.
    QString strError;
    const auto listAgain = VCardReader::read(pContact->originalText, &strError);
    QCOMPARE(listAgain.size(), size_t(1));
    QCOMPARE(listAgain.front()->id, QStringLiteral("C-FULL"));
    QCOMPARE(listAgain.front()->phones, pContact->phones);
}

void TestICloudWebPim::contactsComeInPages_data()
{
    QTest::addColumn<int>("nPageSize");
    QTest::addColumn<int>("nRequests");
    // 13 contacts: full pages and a last short one; a page size that divides the count
    // asks once more and gets an empty page.
    QTest::newRow("5 a page") << 5 << 3;
    QTest::newRow("13 a page") << 13 << 2;
    QTest::newRow("all at once") << 500 << 1;
}

void TestICloudWebPim::contactsComeInPages()
{
    QFETCH(int, nPageSize);
    QFETCH(int, nRequests);
    const int nFrom = m_standIn.requests().size();
    const auto pRead = readContacts(nPageSize);
    QVERIFY(pRead->bOk);
    QCOMPARE(pRead->service.getContacts().size(), m_nExtraContacts + 2);
    QSet<QString> setIds;
    for (const contact *p : pRead->service.getContacts())
        setIds.insert(p->id);
    QCOMPARE(setIds.size(), m_nExtraContacts + 2);
    QCOMPARE(countRequests(nFrom, QStringLiteral("/co/contacts")), nRequests);
    QCOMPARE(countRequests(nFrom, QStringLiteral("/co/startup")), 1);
}

void TestICloudWebPim::photoThatCannotBeReadIsNamed()
{
    const auto pRead = readContacts();
    const contact *pContact = pRead->byId(QStringLiteral("C-NOPHOTO"));
    QVERIFY(pContact);
    QCOMPARE(pRead->listReports.size(), 1);
    QVERIFY2(pRead->listReports.first().contains(QStringLiteral("C-NOPHOTO")),
             qPrintable(pRead->listReports.first()));
    // The link stays in the card.
    QVERIFY(pContact->originalText.contains("wbs/gone"));
    QVERIFY(!pContact->originalText.contains("\r\nPHOTO"));
}

void TestICloudWebPim::stopKeepsTheContactsRead()
{
    StopAfter progress(4);
    ContactService service;
    QStringList listReports;
    SourceContext context(&progress, [&listReports](int, const QString &strDetail) {
        listReports.append(strDetail);
    });
    ICloudContacts contacts(*m_signedIn.pHttp, m_signedIn.session);
    QVERIFY(!contacts.fetch(service, context));
    QVERIFY(context.stopped());
    QVERIFY(context.deliversOnStop());
    // Each contact read before the stop is whole and kept; a stop is no failure to name.
    QCOMPARE(service.getContacts().size(), 4);
    for (const contact *p : service.getContacts())
        QVERIFY(p->originalText.endsWith("END:VCARD\r\n"));
    QVERIFY2(listReports.isEmpty(), qPrintable(listReports.join('\n')));
}

void TestICloudWebPim::eventFieldsRoundTrip()
{
    const auto pRead = readEvents();
    QVERIFY2(pRead->bOk, qPrintable(pRead->listReports.join('\n')));
    QVERIFY2(pRead->listReports.isEmpty(), qPrintable(pRead->listReports.join('\n')));
    QCOMPARE(pRead->service.getEvents().size(), 4);
    const eventData *pSeries = pRead->byId(QStringLiteral("E-SERIES"));
    QVERIFY(pSeries);
    QCOMPARE(pSeries->startTime.toUTC(), QDateTime(QDate(2022, 5, 3), QTime(19, 0), Qt::UTC));
    const eventData *pEvent = pRead->byId(QStringLiteral("E-MEET"));
    QVERIFY(pEvent);
    QCOMPARE(pEvent->title, QStringLiteral("Planning, round 2"));
    QCOMPARE(pEvent->subtitle, QStringLiteral("Room 4"));
    QCOMPARE(pEvent->detail, QStringLiteral("Bring the numbers"));
    QCOMPARE(pEvent->extra, QStringLiteral("Work"));
    QVERIFY(!pEvent->allDay);
    const QTimeZone berlin("Europe/Berlin");
    QCOMPARE(pEvent->startTime.toUTC(), QDateTime(QDate(2021, 3, 4), QTime(9, 30), berlin).toUTC());
    QCOMPARE(pEvent->endTime.toUTC(), QDateTime(QDate(2021, 3, 4), QTime(11, 0), berlin).toUTC());
    QByteArray byteText = pEvent->originalText;
    byteText.replace("\r\n ", "");
    QVERIFY(byteText.contains("UID:E-MEET\r\n"));
    QVERIFY(byteText.contains("DTSTART;TZID=Europe/Berlin:20210304T093000"));
    QVERIFY(byteText.contains("RRULE:FREQ=WEEKLY;COUNT=5;INTERVAL=2"));
    QVERIFY(byteText.contains("BEGIN:VALARM"));
    QVERIFY(byteText.contains("TRIGGER;RELATED=START:-PT15M") ||
            byteText.contains("TRIGGER:-PT15M"));
    QVERIFY(byteText.contains("X-ICLOUD-ETAG:e-1"));
    QVERIFY(byteText.contains("X-ICLOUD-ICON:7"));
    QVERIFY(byteText.contains("X-ICLOUD-PGUID:work"));
    QVERIFY(byteText.contains("X-ICLOUD-DETAIL-RECURRENCE:"));
    QVERIFY(byteText.contains("BEGIN:VTIMEZONE"));
    // The time Apple gives, never the time of the run.
    QVERIFY(byteText.contains("\r\nCREATED:20200102T020400Z\r\n"));
}

void TestICloudWebPim::eventDetailsAskedWhereTheListingLacksThem()
{
    const int nFrom = m_standIn.requests().size();
    const auto pRead = readEvents();
    QCOMPARE(countRequests(nFrom, QStringLiteral("/ca/eventdetail/home/E-HOLIDAY")), 1);
    QCOMPARE(countRequests(nFrom, QStringLiteral("/ca/eventdetail/work/E-MEET")), 0);
    const eventData *pEvent = pRead->byId(QStringLiteral("E-HOLIDAY"));
    QVERIFY(pEvent);
    QCOMPARE(pEvent->detail, QStringLiteral("Only in the details"));
    QVERIFY(pEvent->allDay);
    QCOMPARE(pEvent->startTime.date(), QDate(1995, 7, 1));
    QCOMPARE(pEvent->extra, QStringLiteral("Home"));
    QByteArray byteText = pEvent->originalText;
    byteText.replace("\r\n ", "");
    QVERIFY(byteText.contains("DTSTART;VALUE=DATE:19950701"));
    QVERIFY(byteText.contains("DTEND;VALUE=DATE:19950703"));
    QVERIFY(byteText.contains("mailto:bob@example.com"));
    QVERIFY(byteText.contains("PARTSTAT=ACCEPTED"));
    QVERIFY(!byteText.contains("\r\nCREATED:"));
    QVERIFY(!byteText.contains("\r\nLAST-MODIFIED:"));
}

void TestICloudWebPim::rangeIsAskedInWindows()
{
    // 1990..2049 in windows of ten years: six requests, each within what the service takes.
    int nFrom = m_standIn.requests().size();
    const auto pRead = readEvents(10);
    QVERIFY(pRead->bOk);
    QCOMPARE(countRequests(nFrom, QStringLiteral("/ca/events")), 6);
    QCOMPARE(countRequests(nFrom, QStringLiteral("/ca/events"), 400), 0);
    QVERIFY(pRead->byId(QStringLiteral("E-LATER")));

    // Windows wider than the service takes are asked again in halves: the same events.
    nFrom = m_standIn.requests().size();
    const auto pHalved = readEvents(30);
    QVERIFY2(pHalved->bOk, qPrintable(pHalved->listReports.join('\n')));
    QVERIFY(countRequests(nFrom, QStringLiteral("/ca/events"), 400) > 0);
    QCOMPARE(pHalved->service.getEvents().size(), 4);
    QVERIFY(pHalved->byId(QStringLiteral("E-HOLIDAY")));
    QVERIFY(pHalved->byId(QStringLiteral("E-LATER")));
}

void TestICloudWebPim::refusedRangeIsNamed()
{
    // Refused even a month at a time: a failure, named, not an empty calendar.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("calendar_max_years"), 0));
    const auto pRefused = readEvents(10);
    QVERIFY(!pRefused->bOk);
    QCOMPARE(pRefused->service.getEvents().size(), 0);
    QCOMPARE(pRefused->listReports.size(), 1);
    QVERIFY2(pRefused->listReports.first().contains(QStringLiteral("400")),
             qPrintable(pRefused->listReports.first()));
}

void TestICloudWebPim::countsContactsAndEvents()
{
    qint64 nCount = -1;
    QString strWhy;
    ICloudContacts contacts(*m_signedIn.pHttp, m_signedIn.session);
    contacts.setPageSize(4);
    QVERIFY2(contacts.count(&nCount, &strWhy), qPrintable(strWhy));
    QCOMPARE(nCount, qint64(m_nExtraContacts + 2));
    ICloudCalendars calendars(*m_signedIn.pHttp, m_signedIn.session);
    calendars.setRange(QDate(1990, 1, 1), QDate(2049, 12, 31), 10);
    nCount = -1;
    QVERIFY2(calendars.count(&nCount, &strWhy), qPrintable(strWhy));
    QCOMPARE(nCount, qint64(4));
}

void TestICloudWebPim::endedSessionIsNamed_data()
{
    QTest::addColumn<bool>("bContacts");
    QTest::newRow("contacts") << true;
    QTest::newRow("calendars") << false;
}

void TestICloudWebPim::endedSessionIsNamed()
{
    QFETCH(bool, bContacts);
    QVERIFY(m_standIn.setSwitch(QStringLiteral("refuse_session"), true));
    QStringList listReports;
    bool bOk = true;
    int nRecords = -1;
    if (bContacts) {
        const auto pRead = readContacts();
        bOk = pRead->bOk;
        listReports = pRead->listReports;
        nRecords = pRead->service.getContacts().size();
    } else {
        const auto pRead = readEvents();
        bOk = pRead->bOk;
        listReports = pRead->listReports;
        nRecords = pRead->service.getEvents().size();
    }
    QVERIFY(!bOk);
    QCOMPARE(nRecords, 0);
    QCOMPARE(listReports.size(), 1);
    QVERIFY2(listReports.first().contains(QStringLiteral("web session")) &&
                 listReports.first().contains(QStringLiteral("421")),
             qPrintable(listReports.first()));
    qint64 nCount = -1;
    QString strWhy;
    ICloudContacts contacts(*m_signedIn.pHttp, m_signedIn.session);
    QVERIFY(!contacts.count(&nCount, &strWhy));
    QVERIFY(strWhy.contains(QStringLiteral("sign in again")));
    QCOMPARE(nCount, qint64(-1));
}

QTEST_MAIN(TestICloudWebPim)
#include "tst_icloud_webpim.moc"
