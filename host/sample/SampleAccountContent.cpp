// The sample account's records: what every category of the bundled account holds.
#include "SampleAccountWriter.h"

#include <QSize>
#include <QStringList>

namespace
{
// Stands on its own line in a note's text; the Pancakes note holds one and has one attachment, and
// Packing list holds two and has two.
const QChar kMark(0xFFFC);

// vCard, iCalendar and CSV text is built with \n and turned into the CRLF line ends those formats
// use before UTF-8 encoding; the note texts skip this and keep \n.
QByteArray crlf(const QString &strText)
{
    QString strResult = strText;
    strResult.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return strResult.toUtf8();
}

// Wraps a card body in the version 3.0 header lines and END:VCARD; the body must end with a
// newline, since END:VCARD is appended straight after it.
QString card(const QString &strBody)
{
    return QStringLiteral(
               "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iCloud Web Address Book//EN\n") +
           strBody + QStringLiteral("END:VCARD\n");
}
} // namespace

// Writes three contact files in turn and stops at the first that fails, leaving the later ones
// unwritten.
bool SampleAccountWriter::writeContacts()
{
    QString strCards;
    // The fullest card has all five name parts, several phones and emails with type parameters,
    // two addresses and an instant-message handle. It also has itemN groups, where an X-ABLabel
    // line shares its prefix with the value it labels.
    strCards += card(QStringLiteral(
        "N:Appleseed;John;Quincy;Dr.;Jr.\nFN:Dr. John Quincy Appleseed Jr.\nNICKNAME:Johnny\n"
        "ORG:Example Orchards;Research\nTITLE:Chief Grower\nNOTE:Prefers calls after 9 am.\n"
        "BDAY:1980-03-14\n"
        "TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\nTEL;type=WORK;type=VOICE:+1 555 0101\n"
        "item1.TEL:+1 555 0102\nitem1.X-ABLabel:_$!<Other>!$_\n"
        "EMAIL;type=INTERNET;type=HOME;type=pref:john@example.com\n"
        "EMAIL;type=INTERNET;type=WORK:j.appleseed@orchards.example\n"
        "item2.URL;type=pref:https://orchards.example/john\nitem2.X-ABLabel:_$!<HomePage>!$_\n"
        "ADR;type=HOME;type=pref:;Apt 4;1 Infinite Loop;Cupertino;CA;95014;USA\n"
        "ADR;type=WORK:;;2 Orchard Road;Sebastopol;CA;95472;USA\n"
        "IMPP;X-SERVICE-TYPE=Skype;type=HOME;type=pref:skype:john.appleseed\n"
        "item3.X-ABDATE;type=pref:2008-06-21\nitem3.X-ABLabel:_$!<Anniversary>!$_\n"
        "item4.X-ABRELATEDNAMES:Jane Appleseed\nitem4.X-ABLabel:_$!<Spouse>!$_\n"));
    // Labels appear both in the wrapped form and as plain words such as 'Graduation', so the
    // sample holds both kinds; this card's BDAY also carries an extra parameter.
    strCards += card(QStringLiteral(
        "N:Appleseed;Jane;;;\nFN:Jane Appleseed\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-07-02\n"
        "TEL;type=IPHONE;type=CELL;type=VOICE:+1 555 "
        "0110\nEMAIL;type=INTERNET;type=HOME:jane@example.com\n"
        "item1.X-ABDATE:2015-09-01\nitem1.X-ABLabel:Graduation\n"));
    // Non-ASCII letters in name, company and street check that UTF-8 survives the round trip; the
    // ORG value ends with an empty unit after the semicolon.
    strCards += card(QStringLiteral(
        "N:Müller;Jürgen;;;\nFN:Jürgen Müller\nORG:Bäckerei Müller;\nTITLE:Meister\n"
        "TEL;type=WORK;type=VOICE:+49 30 1234567\nTEL;type=WORK;type=FAX:+49 30 1234568\n"
        "ADR;type=WORK:;;Brotstraße 5;Berlin;;10115;Germany\n"
        "EMAIL;type=INTERNET;type=WORK:info@baeckerei.example\n"));
    // A company card: every N field is empty, FN and ORG carry the name, and X-ABShowAs:COMPANY
    // marks it.
    strCards += card(
        QStringLiteral("N:;;;;\nFN:Acme Widgets\nORG:Acme Widgets;Support\nX-ABShowAs:COMPANY\n"
                       "TEL;type=MAIN:+1 555 "
                       "0199\nitem1.URL:https://acme.example\nitem1.X-ABLabel:_$!<HomePage>!$_\n"
                       "EMAIL;type=INTERNET;type=WORK:help@acme.example\n"));
    // A card with no email, a Jabber IMPP handle and an address whose region field is filled.
    strCards += card(QStringLiteral(
        "N:Tanaka;Yuki;;;\nFN:Yuki Tanaka\nNICKNAME:Yu\nTEL;type=CELL:+81 90 1234 5678\n"
        "IMPP;X-SERVICE-TYPE=Jabber;type=HOME:xmpp:yuki@jabber.example\n"
        "ADR;type=HOME:;;3-1 Marunouchi;Chiyoda;Tokyo;100-0005;Japan\n"));
    // Prefix and middle name are filled and the suffix is empty; the URL has the plain label
    // 'blog'.
    strCards +=
        card(QStringLiteral("N:García;María;José;Sra.;\nFN:Sra. María José "
                            "García\nTEL;type=HOME;type=VOICE:+34 91 123 4567\n"
                            "EMAIL;type=INTERNET;type=HOME:maria@example.es\nBDAY:1975-12-24\n"
                            "item1.URL:https://blog.example.es\nitem1.X-ABLabel:blog\n"));
    // All six cards go into one file.
    if (!writeFile(QStringLiteral("iCloud Contacts/iCloud Contacts.vcf"), crlf(strCards)))
        return false;

    // Single-card files in the other vCard versions.
    const QString strVersion4 = QStringLiteral(
        "BEGIN:VCARD\nVERSION:4.0\nN:Smith;Alex;;;\nFN:Alex Smith\n"
        "TEL;TYPE=cell;VALUE=uri:tel:+1-555-0120\nEMAIL;TYPE=work:alex@smith.example\n"
        "ANNIVERSARY:20120505\nBDAY:19900101\nRELATED;TYPE=friend:mailto:sam@example.com\n"
        "URL;TYPE=work:https://smith.example\nEND:VCARD\n");
    // This card uses the version 2.1 style, with bare type words such as TEL;CELL and a two-part
    // N. The 4.0 card above uses lowercase TYPE values, a tel: URI, ANNIVERSARY and RELATED.
    // Neither goes through card(), so each keeps its own VERSION line.
    const QString strVersion21 = QStringLiteral(
        "BEGIN:VCARD\nVERSION:2.1\nN:Okafor;Chinwe\nFN:Chinwe Okafor\nTEL;CELL:+234 803 000 0000\n"
        "TEL;HOME:+234 1 000 0000\nEMAIL;INTERNET:chinwe@example.ng\nNOTE:Met at the "
        "conference.\nEND:VCARD\n");
    // Each single-card file is named after its contact's full name.
    if (!writeFile(QStringLiteral("iCloud Contacts/Alex Smith.vcf"), crlf(strVersion4)) ||
        !writeFile(QStringLiteral("iCloud Contacts/Chinwe Okafor.vcf"), crlf(strVersion21)))
        return false;

    // Generated cards for a file in a nested folder.
    QString strMore;
    const QStringList listNames = {QStringLiteral("Lee;Min-jun"), QStringLiteral("Rossi;Giulia"),
                                   QStringLiteral("Novak;Petra"), QStringLiteral("Dubois;Luc")};
    // Incremented once per card, giving phone endings 0130 to 0133 for the four names.
    int nNumber = 130;
    for (const QString &strName : listNames) {
        const QStringList listParts = strName.split(QLatin1Char(';'));
        strMore += card(QStringLiteral("N:%1;;;\nFN:%2 %3\nTEL;type=CELL:+1 555 0%4\n"
                                       "EMAIL;type=INTERNET;type=HOME:%5@example.com\n")
                            .arg(strName, listParts.at(1), listParts.at(0))
                            .arg(nNumber++)
                            .arg(listParts.at(1).toLower()));
    }
    // Friends.vcf sits one folder deeper than the other contact files.
    return writeFile(QStringLiteral("iCloud Contacts/Friends/Friends.vcf"), crlf(strMore));
}

// Writes four iCalendar files, each with an X-WR-CALNAME equal to its file name.
bool SampleAccountWriter::writeCalendars()
{
    // Timed events are given in UTC; the two all-day events use VALUE=DATE, with DTEND the day
    // after the last day, since an iCalendar end is exclusive.
    const QString strHome = QStringLiteral(
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//iCloud//EN\nX-WR-CALNAME:Home\n"
        "BEGIN:VEVENT\nUID:home-1\nDTSTAMP:20240101T000000Z\nSUMMARY:Dentist\nLOCATION:Main Street "
        "Clinic\n"
        "DESCRIPTION:Bring the insurance "
        "card.\nDTSTART:20240312T090000Z\nDTEND:20240312T100000Z\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:home-2\nDTSTAMP:20240101T000000Z\nSUMMARY:Mum's birthday\n"
        "DTSTART;VALUE=DATE:20240704\nDTEND;VALUE=DATE:20240705\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:home-3\nDTSTAMP:20240101T000000Z\nSUMMARY:Summer "
        "holiday\nLOCATION:Lisbon\n"
        "DTSTART;VALUE=DATE:20240801\nDTEND;VALUE=DATE:20240815\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    // Events only; one LOCATION holds a non-ASCII letter.
    const QString strWork = QStringLiteral(
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//iCloud//EN\nX-WR-CALNAME:Work\n"
        "BEGIN:VEVENT\nUID:work-1\nDTSTAMP:20240101T000000Z\nSUMMARY:Quarterly "
        "review\nLOCATION:Room 4\n"
        "DESCRIPTION:Slides in the shared "
        "folder.\nDTSTART:20240402T140000Z\nDTEND:20240402T153000Z\nEND:VEVENT\n"
        "BEGIN:VEVENT\nUID:work-2\nDTSTAMP:20240101T000000Z\nSUMMARY:Team lunch\nLOCATION:Café "
        "Central\n"
        "DTSTART:20240419T113000Z\nDTEND:20240419T130000Z\nEND:VEVENT\n"
        "END:VCALENDAR\n");
    // Reminders are VTODO entries: one is completed with a COMPLETED time, and another has two
    // CATEGORIES values separated by a comma.
    const QString strGroceries = QStringLiteral(
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//iCloud//EN\nX-WR-CALNAME:Groceries\n"
        "BEGIN:VTODO\nUID:todo-1\nDTSTAMP:20240101T000000Z\nSUMMARY:Milk\nDUE:"
        "20240310T170000Z\nEND:VTODO\n"
        "BEGIN:VTODO\nUID:todo-2\nDTSTAMP:20240101T000000Z\nSUMMARY:Bread\nDESCRIPTION:Whole "
        "grain\n"
        "DUE:20240311T170000Z\nSTATUS:COMPLETED\nCOMPLETED:20240311T120000Z\nEND:VTODO\n"
        "BEGIN:VTODO\nUID:todo-3\nDTSTAMP:20240101T000000Z\nSUMMARY:Apples\nCATEGORIES:fruit,"
        "organic\n"
        "DUE:20240312T170000Z\nEND:VTODO\nEND:VCALENDAR\n");
    const QString strErrands = QStringLiteral(
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//iCloud//EN\nX-WR-CALNAME:Errands\n"
        "BEGIN:VTODO\nUID:todo-4\nDTSTAMP:20240101T000000Z\nSUMMARY:Post the "
        "parcel\nDUE:20240305T120000Z\n"
        "PRIORITY:1\nEND:VTODO\n"
        "BEGIN:VTODO\nUID:todo-5\nDTSTAMP:20240101T000000Z\nSUMMARY:Renew passport\n"
        "DESCRIPTION:Photos are in the "
        "drawer.\nSTATUS:COMPLETED\nCOMPLETED:20240201T090000Z\nEND:VTODO\n"
        "END:VCALENDAR\n");
    const QString strFolder = QStringLiteral("iCloud Calendars and Reminders/");
    // The && chain writes the files in order and none after a failure.
    return writeFile(strFolder + QStringLiteral("Home.ics"), crlf(strHome)) &&
           writeFile(strFolder + QStringLiteral("Work.ics"), crlf(strWork)) &&
           writeFile(strFolder + QStringLiteral("Groceries.ics"), crlf(strGroceries)) &&
           writeFile(strFolder + QStringLiteral("Errands.ics"), crlf(strErrands));
}

// Each note has its own folder named after its title, directly under Notes/ or one level deeper.
// The folder holds '<title>.txt', whose first line repeats the title, plus any attachments. Notes
// Details.csv lists the same five titles.
bool SampleAccountWriter::writeNotes()
{
    const QString strNotes = QStringLiteral("iCloud Notes/Notes/");
    // Smaller than the picture size used in writePhotos.
    const QSize size(320, 240);
    // Note texts go straight to UTF-8 without crlf; the ampersand and angle brackets put
    // characters with meaning in markup into plain text.
    bool bOk = writeFile(strNotes + QStringLiteral("Welcome/Welcome.txt"),
                         QStringLiteral("Welcome\nThis is the sample account of icloud-recover.\n"
                                        "Notes can hold text & <markup-like> characters.\n")
                             .toUtf8());
    bOk = bOk && writeFile(strNotes + QStringLiteral("Recipes/Pancakes/Pancakes.txt"),
                           (QStringLiteral("Pancakes\n200 g flour, 2 eggs, 300 ml milk.\n") +
                            kMark + QStringLiteral("\nServe warm.\n"))
                               .toUtf8());
    // Attachments take a fixed name with the format's extension; a second one in the same note
    // gets '-1', as Packing list shows.
    bOk = bOk && writeFile(strNotes + QStringLiteral("Recipes/Pancakes/Attachment.png"),
                           image(size, QColor(230, 160, 40), "PNG"));
    // Two marks, with a line of text between them, match the two attachments written next.
    bOk = bOk && writeFile(strNotes + QStringLiteral("Travel/Packing list/Packing list.txt"),
                           (QStringLiteral("Packing list\nPassport, charger, sunscreen.\n") +
                            kMark + QStringLiteral("\nThe map:\n") + kMark + QStringLiteral("\n"))
                               .toUtf8());
    bOk = bOk && writeFile(strNotes + QStringLiteral("Travel/Packing list/Attachment.jpeg"),
                           image(size, QColor(40, 120, 200), "JPEG"));
    bOk = bOk && writeFile(strNotes + QStringLiteral("Travel/Packing list/Attachment-1.png"),
                           image(size, QColor(60, 170, 90), "PNG"));
    bOk = bOk && writeFile(strNotes + QStringLiteral("Travel/Lisbon/Lisbon.txt"),
                           QStringLiteral("Lisbon\nTram 28, Belém, pastéis de nata.\n").toUtf8());
    // A deleted note lives under 'Recently Deleted', and its CSV row is the only one with Deleted
    // set to Yes.
    bOk = bOk && writeFile(strNotes + QStringLiteral("Recently Deleted/Old idea/Old idea.txt"),
                           QStringLiteral("Old idea\nA note that was deleted.\n").toUtf8());
    // Times carry no zone, Pinned is Yes only for Welcome, and the last column holds two-character
    // values.
    const QString strDetails =
        QStringLiteral("Title,Created On,Modified On,Pinned,Deleted,Content hash at import\n"
                       "Welcome,01-02-2024 08:00:00,01-02-2024 08:05:00,Yes,No,a1\n"
                       "Pancakes,02-10-2024 18:30:00,02-11-2024 07:45:00,No,No,b2\n"
                       "Packing list,03-01-2024 21:10:00,03-02-2024 09:00:00,No,No,c3\n"
                       "Lisbon,03-03-2024 10:00:00,03-03-2024 10:20:00,No,No,d4\n"
                       "Old idea,12-24-2023 12:00:00,01-05-2024 16:00:00,No,Yes,e5\n");
    // The CSV sits beside the Notes folder and, unlike the texts, gets CRLF line ends.
    return bOk && writeFile(QStringLiteral("iCloud Notes/Notes Details.csv"), crlf(strDetails));
}

// Writes six photos into Photos and one into Recently Deleted, then the details CSV and two album
// lists.
bool SampleAccountWriter::writePhotos()
{
    const QString strRoot = QStringLiteral("iCloud Photos/");
    const QSize size(480, 320);
    // File name, fill colour and Qt image format; each extension matches its format.
    struct Photo {
        const char *pszName;
        QColor color;
        const char *pszFormat;
    };
    // IMG_0004 is left out here because it needs the orientation tag and is written separately
    // below.
    const Photo photos[] = {{"IMG_0001.JPG", QColor(200, 60, 60), "JPEG"},
                            {"IMG_0002.JPG", QColor(60, 160, 200), "JPEG"},
                            {"IMG_0003.PNG", QColor(90, 180, 90), "PNG"},
                            {"IMG_0005.JPG", QColor(150, 90, 200), "JPEG"},
                            {"IMG_0006.JPG", QColor(220, 200, 60), "JPEG"}};
    // Once bOk turns false, the && skips every later write.
    bool bOk = true;
    for (const Photo &photo : photos)
        bOk = bOk && writeFile(strRoot + QStringLiteral("Photos/") + QLatin1String(photo.pszName),
                               image(size, photo.color, photo.pszFormat));
    // Taken with the camera turned: the pixels lie sideways, EXIF says turn 90° clockwise.
    bOk = bOk && writeFile(strRoot + QStringLiteral("Photos/IMG_0004.JPG"),
                           jpegWithOrientation(size, QColor(240, 130, 40), 6));
    bOk = bOk && writeFile(strRoot + QStringLiteral("Recently Deleted/IMG_0099.JPG"),
                           image(size, QColor(120, 120, 120), "JPEG"));
    // The flags are yes or no. IMG_0005 is the only hidden image, and IMG_0099, the file in
    // Recently Deleted, the only deleted one. Every name listed matches a file written above.
    const QString strDetails = QStringLiteral(
        "imgName,fileChecksum,favorite,hidden,deleted,originalCreationDate,viewCount,importDate\n"
        "IMG_0001.JPG,c1,yes,no,no,\"Saturday June 4,2022 12:11 PM GMT\",3,\"Saturday June 4,2022 "
        "12:15 PM GMT\"\n"
        "IMG_0002.JPG,c2,no,no,no,Sunday June 5,2022 9:02 AM GMT,1,Sunday June 5,2022 9:10 AM GMT\n"
        "IMG_0003.PNG,c3,no,no,no,\"Monday July 11,2022 6:45 PM GMT\",0,\"Monday July 11,2022 6:50 "
        "PM GMT\"\n"
        "IMG_0004.JPG,c4,yes,no,no,\"Friday August 12,2022 7:30 AM GMT\",5,\"Friday August 12,2022 "
        "7:31 AM GMT\"\n"
        "IMG_0005.JPG,c5,no,yes,no,\"Tuesday December 20,2022 4:00 PM GMT\",0,\"Tuesday December "
        "20,2022 4:05 PM GMT\"\n"
        "IMG_0006.JPG,c6,no,no,no,\"Sunday January 1,2023 12:01 AM GMT\",2,\"Sunday January 1,2023 "
        "12:02 AM GMT\"\n"
        "IMG_0099.JPG,c9,no,no,yes,\"Wednesday March 1,2023 3:33 PM GMT\",0,\"Wednesday March "
        "1,2023 3:34 PM GMT\"\n");
    // The details CSV sits in the Photos folder next to the images.
    bOk = bOk && writeFile(strRoot + QStringLiteral("Photos/Photo Details.csv"), crlf(strDetails));
    // An album is a CSV with an 'Images' header and one file name per line; IMG_0005 and IMG_0099
    // belong to no album.
    bOk = bOk &&
          writeFile(strRoot + QStringLiteral("Albums/Holidays.csv"),
                    crlf(QStringLiteral("Images\nIMG_0001.JPG\nIMG_0002.JPG\nIMG_0004.JPG\n")));
    bOk = bOk && writeFile(strRoot + QStringLiteral("Albums/Family.csv"),
                           crlf(QStringLiteral("Images\nIMG_0003.PNG\nIMG_0006.JPG\n")));
    return bOk;
}
