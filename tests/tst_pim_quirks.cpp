// iCloud's contact and reminder quirks in the shared readers: group cards, photos given as
// links, and the placeholder to-dos of upgraded reminder lists.
#include "ICalendarReader.h"
#include "VCardReader.h"

#include <QtTest>

using cloud::ICalendarReader;
using cloud::VCardReader;

namespace
{
QByteArray card(const QByteArray &byteLines, const QByteArray &byteVersion = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + byteVersion + "\r\n" + byteLines + "END:VCARD\r\n";
}

QByteArray calendar(const QByteArray &byteTodos)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + byteTodos +
           "END:VCALENDAR\r\n";
}

QByteArray todo(const QByteArray &byteUid, const QByteArray &byteSummary,
                const QByteArray &byteDescription)
{
    QByteArray byteTodo = "BEGIN:VTODO\r\nUID:" + byteUid +
                          "\r\nDTSTAMP:20200101T000000Z\r\nSUMMARY:" + byteSummary + "\r\n";
    if (!byteDescription.isEmpty())
        byteTodo += "DESCRIPTION:" + byteDescription + "\r\n";
    return byteTodo + "END:VTODO\r\n";
}

const QByteArray kPlaceholderTitle = "Where are my reminders?";
const QByteArray kPlaceholderText =
    "The creator of this list has upgraded these reminders. To see them\\, upgrade too.";
} // namespace

class PimQuirksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupCard_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("lastName");

        QTest::newRow("Apple group with members")
            << card("UID:G1\r\nN:Family;;;;\r\nFN:Family\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                    "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"
                    "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A2\r\n")
            << true << QStringList{"A1", "A2"} << QStringLiteral("Family");
        QTest::newRow("Apple group without members, kind in capitals")
            << card("UID:G2\r\nN:Empty;;;;\r\nFN:Empty\r\nX-ADDRESSBOOKSERVER-KIND:GROUP\r\n")
            << true << QStringList() << QStringLiteral("Empty");
        QTest::newRow("vCard 4 group")
            << card("UID:G3\r\nFN:Club\r\nN:Club;;;;\r\nKIND:group\r\nMEMBER:urn:uuid:A3\r\n",
                    "4.0")
            << true << QStringList{"A3"} << QStringLiteral("Club");
        QTest::newRow("an individual stays a contact")
            << card("UID:A1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nKIND:individual\r\n") << false
            << QStringList() << QStringLiteral("Doe");
    }
    void groupCard()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, group);
        QFETCH(QStringList, members);
        QFETCH(QString, lastName);
        QString strError;
        const auto listContacts = VCardReader::read(text, &strError);
        QCOMPARE(int(listContacts.size()), 1);
        QCOMPARE(listContacts.front()->isGroup, group);
        QCOMPARE(listContacts.front()->members, members);
        QCOMPARE(listContacts.front()->lastName, lastName);
        // The card is kept as it came: the group's own lines are still in it.
        QCOMPARE(listContacts.front()->originalText.contains("KIND:"), text.contains("KIND:"));
        QCOMPARE(VCardReader::groupCardCount(text), group ? 1 : 0);
    }

    void resolveGroups()
    {
        const QByteArray byteText =
            card("UID:A1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n") +
            card("UID:A2\r\nN:Roe;Rick;;;\r\nFN:Rick Roe\r\n") +
            card("UID:G1\r\nN:Family;;;;\r\nFN:Family\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                 "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"
                 "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:GONE\r\n") +
            card("UID:G2\r\nFN:Book Club\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                 "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"
                 "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:GONE\r\n") +
            card("UID:G3\r\nN:Nobody;;;;\r\nFN:Nobody\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n") +
            // A group that lists a group: neither a stale member nor a name for a group.
            card("UID:G4\r\nN:Outer;;;;\r\nFN:Outer\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                 "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:G1\r\n");
        QString strError;
        const auto listOwned = VCardReader::read(byteText, &strError);
        QCOMPARE(int(listOwned.size()), 6);
        QCOMPARE(VCardReader::groupCardCount(byteText), 4);
        QList<contact *> listContacts;
        for (const auto &pContact : listOwned)
            listContacts.append(pContact.get());
        QStringList listUnknown;
        VCardReader::resolveGroups(listContacts, &listUnknown);
        QCOMPARE(listContacts.at(0)->groups, (QStringList{"Family", "Book Club"}));
        QCOMPARE(listContacts.at(1)->groups, QStringList());
        QCOMPARE(listContacts.at(2)->groups, QStringList());
        QCOMPARE(listContacts.at(5)->groups, QStringList());
        // A member no card has is named once, with the first group that lists it.
        QCOMPARE(listUnknown.size(), 1);
        QVERIFY2(listUnknown.first().contains(QLatin1String("GONE")) &&
                     listUnknown.first().contains(QLatin1String("Family")),
                 qPrintable(listUnknown.first()));
    }

    void photoLink_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("embedded");

        QTest::newRow("folded link with VALUE=uri")
            << card("UID:A1\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nPHOTO;VALUE=uri:https://p42-con\r\n"
                    " tacts.icloud.com:443/123/wbs/0123abc\r\n")
            << QStringLiteral("https://p42-contacts.icloud.com:443/123/wbs/0123abc") << false;
        QTest::newRow("vCard 4 link without a parameter")
            << card("UID:A1\r\nFN:Jane "
                    "Doe\r\nN:Doe;Jane;;;\r\nPHOTO:https://dav.example.org/p/1\r\n",
                    "4.0")
            << QStringLiteral("https://dav.example.org/p/1") << false;
        QTest::newRow("a data URI is no link")
            << card("UID:A1\r\nFN:Jane Doe\r\nN:Doe;Jane;;;\r\n"
                    "PHOTO:data:image/png;base64,iVBORw0KGgo=\r\n",
                    "4.0")
            << QString() << true;
        QTest::newRow("inline picture") << card("UID:A1\r\nN:Doe;Jane;;;\r\nFN:Jane "
                                                "Doe\r\nPHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n")
                                        << QString() << true;
    }
    void photoLink()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, uri);
        QFETCH(bool, embedded);
        QString strError;
        const auto listContacts = VCardReader::read(text, &strError);
        QCOMPARE(int(listContacts.size()), 1);
        QCOMPARE(listContacts.front()->photoUri, uri);
        QCOMPARE(!listContacts.front()->photo.isEmpty(), embedded);
        if (embedded)
            QCOMPARE(listContacts.front()->photo, QByteArray::fromBase64("iVBORw0KGgo="));
        // The card's text keeps the link as it came, folded.
        if (!uri.isEmpty())
            QVERIFY(
                listContacts.front()->originalText.contains(text.mid(text.indexOf("PHOTO"), 40)));
    }

    void placeholders_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("placeholders");
        QTest::addColumn<QStringList>("titles");

        QTest::newRow("a placeholder alone")
            << calendar(todo("P1", kPlaceholderTitle, kPlaceholderText)) << 1 << QStringList();
        QTest::newRow("placeholder beside a real to-do")
            << calendar(todo("P1", kPlaceholderTitle, kPlaceholderText) +
                        todo("R1", "Buy milk", ""))
            << 1 << QStringList{"Buy milk"};
        QTest::newRow("folded description")
            << calendar("BEGIN:VTODO\r\nUID:P2\r\nDTSTAMP:20200101T000000Z\r\nSUMMARY:" +
                        kPlaceholderTitle +
                        "\r\nDESCRIPTION:The creator of this list has upgraded th\r\n ese "
                        "reminders.\r\nEND:VTODO\r\n")
            << 1 << QStringList();
        QTest::newRow("the title with a description of the user's own stays a reminder")
            << calendar(todo("U1", kPlaceholderTitle, "Look in the garage")) << 0
            << QStringList{QString::fromUtf8(kPlaceholderTitle)};
        QTest::newRow("the title without a description stays a reminder")
            << calendar(todo("U2", kPlaceholderTitle, "")) << 0
            << QStringList{QString::fromUtf8(kPlaceholderTitle)};
    }
    void placeholders()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, placeholders);
        QFETCH(QStringList, titles);
        QString strError;
        const ICalendarReader::Result result = ICalendarReader::read(text, "List", &strError);
        QVERIFY2(result.readable, qPrintable(strError));
        QCOMPARE(result.nPlaceholders, placeholders);
        QStringList listTitles;
        for (const auto &pReminder : result.listReminders)
            listTitles.append(pReminder->title);
        QCOMPARE(listTitles, titles);
        // The counts, read from the text alone, agree with the reader.
        QCOMPARE(ICalendarReader::placeholderCount(text), placeholders);
    }

    void placeholderNotice()
    {
        const QString strNotice =
            ICalendarReader::placeholderNotice(3, {QStringLiteral("Home"), QStringLiteral("Work")});
        QVERIFY2(strNotice.contains(QLatin1String("3 placeholder")) &&
                     strNotice.contains(QLatin1String("\"Home\", \"Work\"")) &&
                     strNotice.contains(QLatin1String("upgraded")),
                 qPrintable(strNotice));
    }
};

QTEST_GUILESS_MAIN(PimQuirksTest)
#include "tst_pim_quirks.moc"
