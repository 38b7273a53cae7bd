// Contacts through the conversion stage: records of a memory account in, contact items with
// their details and properties out.

#include "ConvertFixture.h"

#include "MVContactData.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"

using namespace cloud;

using namespace ConvertFixture;

namespace
{
// "<id>|<type>|<label>|<value>", or with key/value pairs "...|<key>=<value>;<key>=<value>".
QString dumpProperty(const MVContactProperty *pProperty)
{
    QString strValue = pProperty->propValue();
    const auto listPairs = pProperty->propKeyValues();
    if (!listPairs.isEmpty()) {
        QStringList listParts;
        for (const auto &pair : listPairs)
            listParts << pair.first + QLatin1Char('=') + pair.second;
        strValue = listParts.join(QLatin1Char(';'));
    }
    return QString::number(pProperty->propID()) + QLatin1Char('|') +
           QString::number(pProperty->propType()) + QLatin1Char('|') + pProperty->propLabel() +
           QLatin1Char('|') + strValue;
}

QStringList dumpProperties(const MVContactItem *pItem)
{
    QStringList listOut;
    if (!pItem || !pItem->detailContent())
        return {QStringLiteral("(no details)")};
    for (const MVContactProperty *pProperty : pItem->detailContent()->properties())
        listOut << dumpProperty(pProperty);
    return listOut;
}

contact named(const QString &strFirstName)
{
    contact record;
    record.firstName = strFirstName;
    return record;
}

ContactAddress address(const QString &strTag)
{
    ContactAddress addr;
    addr.country = strTag + QStringLiteral(" country");
    addr.city = strTag + QStringLiteral(" city");
    addr.countryCode = strTag + QStringLiteral(" code");
    addr.poBox = strTag + QStringLiteral(" box");
    addr.street = strTag + QStringLiteral(" street");
    addr.zip = strTag + QStringLiteral(" zip");
    addr.state = strTag + QStringLiteral(" state");
    return addr;
}

QString addressDump(const QString &strTag)
{
    return QStringLiteral("Country=%1 country;State=%1 state;City=%1 city;ZIP=%1 zip;"
                          "Street=%1 street")
        .arg(strTag);
}

MVData *contactList(ConversionRun &run)
{
    return run.backup().getContact();
}

MVContactItem *contactAt(ConversionRun &run, int nIndex)
{
    return ConversionRun::item<MVContactItem>(contactList(run), nIndex);
}
} // namespace

class TestConvertContacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void properties_data();
    void properties();
    void propertyIdsContinueAcrossContacts();
    void texts_data();
    void texts();
    void columns_data();
    void columns();
    void unnamedContactTranslated();
    void progress_data();
    void progress();
    void withoutContactService();
    void stopInTheMiddle();
    void groupCardsAreNoContacts();
};

void TestConvertContacts::properties_data()
{
    QTest::addColumn<contact>("record");
    QTest::addColumn<QStringList>("properties");

    contact record = named(QStringLiteral("Ann"));
    QTest::newRow("no maps") << record << QStringList();

    record = named(QStringLiteral("Ann"));
    record.phones.insert(QStringLiteral("work"), {QStringLiteral("333")});
    record.phones.insert(QStringLiteral("home"), {QStringLiteral("111"), QStringLiteral("222")});
    QTest::newRow("two values under one label, one under a later label")
        << record << QStringList{"0|3|home|111", "1|3|home|222", "2|3|work|333"};

    record = named(QStringLiteral("Ann"));
    record.phones.insert(QStringLiteral("b"), {QStringLiteral("1"), QStringLiteral("2")});
    record.phones.insert(QStringLiteral("a"), {QStringLiteral("1"), QStringLiteral("2")});
    QTest::newRow("equal lists under two labels")
        << record << QStringList{"0|3|a|1", "1|3|a|2", "2|3|a|1", "3|3|a|2"};

    record = named(QStringLiteral("Ann"));
    record.singleEmails.insert(QStringLiteral("y"), QStringLiteral("m@x.org"));
    record.singleEmails.insert(QStringLiteral("x"), QStringLiteral("m@x.org"));
    record.singleEmails.insert(QStringLiteral("z"), QStringLiteral("z@x.org"));
    QTest::newRow("equal texts under two labels")
        << record << QStringList{"0|4|x|m@x.org", "1|4|x|m@x.org", "2|4|z|z@x.org"};

    record = named(QStringLiteral("Ann"));
    record.dates.insert(QStringLiteral("wedding"), QDate(2001, 2, 3));
    record.dates.insert(QStringLiteral("anniversary"), QDate(2001, 2, 3));
    QTest::newRow("equal dates under two labels")
        << record << QStringList{"0|12|anniversary|2001-02-03", "1|12|anniversary|2001-02-03"};

    record = named(QStringLiteral("Ann"));
    record.dates.insert(QStringLiteral("other"), QDate(2015, 4, 1));
    record.dates.insert(QStringLiteral("other"), QDate(2018, 9, 30));
    record.dates.insert(QStringLiteral("anniversary"), QDate(2012, 6, 9));
    QTest::newRow("two dates under one label, in the order added")
        << record
        << QStringList{"0|12|anniversary|2012-06-09", "1|12|other|2015-04-01",
                       "2|12|other|2018-09-30"};

    record = named(QStringLiteral("Ann"));
    record.phones.insert(QStringLiteral("home"), {});
    record.urls.insert(QStringLiteral("blog"), {QStringLiteral("https://ann.example")});
    QTest::newRow("empty list gives no property")
        << record << QStringList{"0|22|blog|https://ann.example"};

    record = named(QStringLiteral("Ann"));
    record.dates.insert(QStringLiteral("date"), QDate(1999, 12, 31));
    record.instantMessages.insert(QStringLiteral("im"),
                                  ContactIM{QStringLiteral("Jabber"), QStringLiteral("ann")});
    record.addresses.insert(QStringLiteral("home"), address(QStringLiteral("h")));
    record.relatedEmails.insert(QStringLiteral("related"), QStringLiteral("r@x.org"));
    record.singleEmails.insert(QStringLiteral("single"), QStringLiteral("s@x.org"));
    record.urls.insert(QStringLiteral("url"), {QStringLiteral("https://u.example")});
    record.emails.insert(QStringLiteral("email"), {QStringLiteral("e@x.org")});
    record.phones.insert(QStringLiteral("phone"), {QStringLiteral("555")});
    QTest::newRow("sources in their fixed order")
        << record << QStringList{"0|3|phone|555",
                                 "1|4|email|e@x.org",
                                 "2|22|url|https://u.example",
                                 "3|4|single|s@x.org",
                                 "4|4|related|r@x.org",
                                 "5|5|home|" + addressDump(QStringLiteral("h")),
                                 "6|13|im|Jabber=ann",
                                 "7|12|date|1999-12-31"};

    record = named(QStringLiteral("Ann"));
    record.addresses.insert(QStringLiteral("work"), address(QStringLiteral("w")));
    record.addresses.insert(QStringLiteral("home"), address(QStringLiteral("h")));
    QTest::newRow("five address pairs in their order")
        << record
        << QStringList{"0|5|home|" + addressDump(QStringLiteral("h")),
                       "1|5|work|" + addressDump(QStringLiteral("w"))};

    // A label holding several records: QMap hands them out newest first. The record type
    // keeps them in a QMap filled with insertMulti, which Qt 5.15 marks deprecated.
    record = named(QStringLiteral("Ann"));
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    record.addresses.insertMulti(QStringLiteral("home"), address(QStringLiteral("old")));
    record.addresses.insertMulti(QStringLiteral("home"), address(QStringLiteral("new")));
    record.instantMessages.insertMulti(QStringLiteral("chat"),
                                       ContactIM{QStringLiteral("ICQ"), QStringLiteral("1")});
    record.instantMessages.insertMulti(QStringLiteral("chat"),
                                       ContactIM{QStringLiteral("AIM"), QStringLiteral("2")});
    QT_WARNING_POP
    QTest::newRow("two records under one label")
        << record
        << QStringList{"0|5|home|" + addressDump(QStringLiteral("new")),
                       "1|5|home|" + addressDump(QStringLiteral("old")), "2|13|chat|AIM=2",
                       "3|13|chat|ICQ=1"};

    record = named(QStringLiteral("Ann"));
    record.addresses.insert(QStringLiteral("home"), ContactAddress());
    QTest::newRow("empty address keeps its five pairs")
        << record << QStringList{"0|5|home|Country=;State=;City=;ZIP=;Street="};

    record = named(QStringLiteral("Ann"));
    record.phones.insert(QStringLiteral("_$!<Mobile>!$_"), {QStringLiteral("0170")});
    record.emails.insert(QString(), {QStringLiteral("nolabel@x.org")});
    QTest::newRow("labels passed on as they are")
        << record << QStringList{"0|3|_$!<Mobile>!$_|0170", "1|4||nolabel@x.org"};

    record = named(QStringLiteral("Ann"));
    record.dates.insert(QStringLiteral("anniversary"), QDate(2001, 2, 3));
    record.dates.insert(QStringLiteral("unknown"), QDate());
    QTest::newRow("dates as yyyy-MM-dd")
        << record << QStringList{"0|12|anniversary|2001-02-03", "1|12|unknown|"};
}

void TestConvertContacts::properties()
{
    QFETCH(contact, record);
    QFETCH(QStringList, properties);

    MemoryAccount account;
    account.contacts << record;
    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(contactList(run)->count(MVData::All), 1);
    QCOMPARE(dumpProperties(contactAt(run, 0)), properties);
}

void TestConvertContacts::propertyIdsContinueAcrossContacts()
{
    MemoryAccount account;
    contact first = named(QStringLiteral("Ann"));
    first.phones.insert(QStringLiteral("home"), {QStringLiteral("1"), QStringLiteral("2")});
    first.urls.insert(QStringLiteral("web"), {QStringLiteral("https://a.example")});
    contact second = named(QStringLiteral("Bob"));
    second.emails.insert(QStringLiteral("home"), {QStringLiteral("b@x.org")});
    second.dates.insert(QStringLiteral("day"), QDate(2020, 1, 2));
    account.contacts << first << contact() << second;

    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(contactList(run)->count(MVData::All), 3);
    QCOMPARE(dumpProperties(contactAt(run, 0)),
             (QStringList{"0|3|home|1", "1|3|home|2", "2|22|web|https://a.example"}));
    QCOMPARE(dumpProperties(contactAt(run, 1)), QStringList());
    QCOMPARE(dumpProperties(contactAt(run, 2)),
             (QStringList{"3|4|home|b@x.org", "4|12|day|2020-01-02"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(contactAt(run, i)->detailContent()->m_nIndex, i);
}

void TestConvertContacts::texts_data()
{
    QTest::addColumn<QDate>("birthday");
    QTest::addColumn<QString>("birthdayText");

    QTest::newRow("person's date") << QDate(2001, 2, 3) << QStringLiteral("2001-02-03");
    QTest::newRow("year-less person's date") << QDate(1604, 12, 24) << QStringLiteral("1604-12-24");
    QTest::newRow("no person's date") << QDate() << QString();
}

void TestConvertContacts::texts()
{
    QFETCH(QDate, birthday);
    QFETCH(QString, birthdayText);

    contact record;
    record.id = QStringLiteral("id-1");
    record.firstName = QStringLiteral("text 1");
    record.lastName = QStringLiteral("text 2");
    record.middleName = QStringLiteral("text 3");
    record.prefix = QStringLiteral("text 4");
    record.suffix = QStringLiteral("text 5");
    record.nickName = QStringLiteral("text 6");
    record.organization = QStringLiteral("text 7");
    record.jobTitle = QStringLiteral("text 8");
    record.note = QStringLiteral("text 9");
    record.relatedNames.insert(QStringLiteral("spouse"), QStringLiteral("Eve"));
    record.department = QStringLiteral("Sales");
    record.birthday = birthday;
    MemoryAccount account;
    account.contacts << record;

    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    const MVContactItem *pItem = contactAt(run, 0);
    QVERIFY(pItem);
    const MVContactPrivate *pDetail = pItem->detailContent();
    QVERIFY(pDetail);
    const QStringList listTexts{
        pDetail->m_strFirstName,        pDetail->m_strLastName,     pDetail->m_strMiddleName,
        pDetail->m_strPrefix,           pDetail->m_strSuffix,       pDetail->m_strPhoneticFirstName,
        pDetail->m_strPhoneticLastName, pDetail->m_strNickName,     pDetail->m_strNote,
        pDetail->m_strJobTitle,         pDetail->m_strOrganization, pDetail->m_strBirthday,
        pDetail->m_strDepartment};
    QCOMPARE(listTexts, (QStringList{"text 1", "text 2", "text 3", "text 4", "text 5", "", "",
                                     "text 6", "text 9", "text 8", "text 7", birthdayText, ""}));
    QCOMPARE(pDetail->m_nIndex, 0);
    QVERIFY(pDetail->properties().isEmpty());
}

void TestConvertContacts::columns_data()
{
    QTest::addColumn<contact>("record");
    QTest::addColumn<QStringList>("item");

    contact record;
    record.firstName = QStringLiteral("Ann");
    record.lastName = QStringLiteral("Lee");
    record.organization = QStringLiteral("Acme");
    record.phones.insert(QStringLiteral("home"), {QStringLiteral("111"), QStringLiteral("222")});
    record.emails.insert(QStringLiteral("home"), {QStringLiteral("a@x.org")});
    record.singleEmails.insert(QStringLiteral("work"), QStringLiteral("lee@acme.example"));
    record.urls.insert(QStringLiteral("blog"), {QStringLiteral("https://ann.example")});
    QTest::newRow("named contact") << record
                                   << QStringList{"0=Ann Lee",
                                                  "1=Acme",
                                                  "2=111; 222",
                                                  "3=a@x.org; lee@acme.example",
                                                  "4=https://ann.example",
                                                  "sort 0=QString:Ann Lee"};

    record = contact();
    record.organization = QStringLiteral("Acme");
    record.jobTitle = QStringLiteral("Boss");
    QTest::newRow("organisation only")
        << record << QStringList{"0=Acme", "1=Acme", "2=", "3=", "4=", "sort 0=QString:Acme"};

    record = contact();
    record.nickName = QStringLiteral("Nobody");
    record.phones.insert(QStringLiteral("home"), {QStringLiteral("999")});
    QTest::newRow("unnamed contact")
        << record << QStringList{"0=No Name", "1=", "2=999", "3=", "4=", "sort 0=QString:"};

    QTest::newRow("empty record") << contact() << QStringList{"0=No Name", "1=", "2=",
                                                              "3=",        "4=", "sort 0=QString:"};
}

void TestConvertContacts::columns()
{
    QFETCH(contact, record);
    QFETCH(QStringList, item);

    MemoryAccount account;
    account.contacts << record;
    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(dumpList(contactList(run)), QStringList{item.join(QStringLiteral(" | "))});
    QVERIFY(dynamic_cast<MVContactData *>(contactList(run)));
}

void TestConvertContacts::unnamedContactTranslated()
{
    TestTranslation translation;
    QVERIFY(translation.isLoaded());

    MemoryAccount account;
    account.contacts << contact() << named(QStringLiteral("Ann"));
    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(dumpItem(contactAt(run, 0)),
             (QStringList{"0=Ohne Namen", "1=", "2=", "3=", "4=", "sort 0=QString:"}));
    QCOMPARE(contactAt(run, 1)->value(0), QStringLiteral("Ann"));
}

void TestConvertContacts::progress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("reports");

    QTest::newRow("no contacts") << 0 << QList<int>{0, 30, 60, 80, 100};
    QTest::newRow("one contact") << 1 << QList<int>{0, 30, 30, 60, 80, 100};
    QTest::newRow("seven contacts")
        << 7 << QList<int>{0, 4, 8, 12, 17, 21, 25, 30, 30, 60, 80, 100};
}

void TestConvertContacts::progress()
{
    QFETCH(int, count);
    QFETCH(QList<int>, reports);

    MemoryAccount account;
    for (int i = 0; i < count; ++i)
        account.contacts << named(QStringLiteral("Contact %1").arg(i));
    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(run.reports(), reports);
    QCOMPARE(contactList(run)->count(MVData::All), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(contactAt(run, i)->value(0), QStringLiteral("Contact %1").arg(i));
}

void TestConvertContacts::withoutContactService()
{
    MemoryAccount account;
    account.contacts << named(QStringLiteral("Ann"));
    ConversionRun run(account);
    QVERIFY(run.fetchOnly({}).exec({Contacts}));

    QCOMPARE(run.reports(), (QList<int>{0, 30, 60, 80, 100}));
    QCOMPARE(contactList(run)->count(MVData::All), 0);
}

void TestConvertContacts::stopInTheMiddle()
{
    MemoryAccount account;
    for (int i = 0; i < 7; ++i)
        account.contacts << named(QStringLiteral("Contact %1").arg(i));
    note record;
    record.title = QStringLiteral("never converted");
    account.notes << record;
    ConversionRun run(account);
    QVERIFY(run.stopAt(12).exec({Contacts, Notes}));

    QCOMPARE(run.reports(), (QList<int>{0, 4, 8, 12, 30}));
    QCOMPARE(contactList(run)->count(MVData::All), 3);
    QCOMPARE(contactAt(run, 2)->value(0), QStringLiteral("Contact 2"));
    QCOMPARE(run.backup().getNote()->count(MVData::All), 0);
}

// A group card becomes no item: its members carry its name, and its text is kept for the
// contacts' file. A member's picture reaches its details.
void TestConvertContacts::groupCardsAreNoContacts()
{
    MemoryAccount account;
    contact member = named(QStringLiteral("Ann"));
    member.id = QStringLiteral("A1");
    member.groups = QStringList{QStringLiteral("Family"), QStringLiteral("Book Club")};
    member.photo = QByteArray("\x89PNG picture", 12);
    contact group = named(QStringLiteral("Family"));
    group.id = QStringLiteral("G1");
    group.isGroup = true;
    group.members = QStringList{QStringLiteral("A1")};
    group.originalText = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:G1\r\nFN:Family\r\n"
                         "X-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n";
    account.contacts << group << member;

    ConversionRun run(account);
    QVERIFY(run.exec({Contacts}));

    QCOMPARE(contactList(run)->count(MVData::All), 1);
    QCOMPARE(dumpProperties(contactAt(run, 0)), (QStringList{"0|31||Family", "1|31||Book Club"}));
    QCOMPARE(contactAt(run, 0)->detailContent()->m_bytePhoto, member.photo);
    const auto *pContacts = dynamic_cast<const MVContactData *>(contactList(run));
    QVERIFY(pContacts);
    QCOMPARE(pContacts->groupCards(), QList<QByteArray>{group.originalText});
}

QTEST_GUILESS_MAIN(TestConvertContacts)
#include "tst_convert_contacts.moc"
