// Writes a large account folder for the whole-run benchmark (bench/large-account.sh):
// 100,000 contacts with 6 properties each, 50,000 events, 20,000 to-dos, 20,000 notes of which
// 4,000 have an image attachment, and 2,000 photos of 4032x3024. The photos and attachments
// are hard links to a few pictures, so the disk holds only those few.
// Usage: make-large-account <folder> [scale percent, default 100]

#include "BenchPictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <unistd.h>

namespace
{
bool writeText(const QString &strPath, const QByteArray &byteText)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(byteText) == byteText.size();
}

// A second name for the same file, so that thousands of photos take the disk of a few.
bool hardLink(const QString &strFrom, const QString &strTo)
{
    return link(QFile::encodeName(strFrom).constData(), QFile::encodeName(strTo).constData()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-large-account <folder> [scale percent]\n");
        return 1;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const int nScale = argc > 2 ? QByteArray(argv[2]).toInt() : 100;
    auto scaled = [nScale](int nCount) { return qMax(1, nCount * nScale / 100); };

    // Contacts: 10 files of a tenth each.
    const int nContacts = scaled(100000);
    for (int nFile = 0; nFile < 10; ++nFile) {
        QByteArray byteCards;
        for (int i = nFile; i < nContacts; i += 10) {
            byteCards +=
                QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Family%1;Given%1;;;\r\nFN:Given%1 "
                               "Family%1\r\nORG:Company %2\r\nTEL;type=CELL:+1 555 %1\r\n"
                               "TEL;type=WORK:+1 556 %1\r\nEMAIL;type=HOME:person%1@example.com\r\n"
                               "ADR;type=HOME:;;%1 Main Street;Springfield;;%3;USA\r\n"
                               "NOTE:Contact number %1\r\nEND:VCARD\r\n")
                    .arg(i)
                    .arg(i % 500)
                    .arg(10000 + i % 80000)
                    .toUtf8();
        }
        writeText(root.filePath(QStringLiteral("iCloud Contacts/part-%1.vcf").arg(nFile)),
                  byteCards);
    }
    // Events and to-dos: one calendar file each of 5 calendars and 5 lists.
    const auto stamp = [](int i) {
        return QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC)
            .addSecs(qint64(i) * 3600 * 7)
            .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    };
    for (int nCalendar = 0; nCalendar < 5; ++nCalendar) {
        QByteArray byteEvents =
            QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                           "X-WR-CALNAME:Calendar %1\r\n")
                .arg(nCalendar)
                .toUtf8();
        for (int i = nCalendar; i < scaled(50000); i += 5)
            byteEvents += QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1@bench\r\nDTSTAMP:%2\r\n"
                                         "DTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Meeting %1\r\n"
                                         "LOCATION:Room %4\r\nEND:VEVENT\r\n")
                              .arg(i)
                              .arg(stamp(i), stamp(i + 1))
                              .arg(i % 40)
                              .toUtf8();
        byteEvents += "END:VCALENDAR\r\n";
        writeText(
            root.filePath(
                QStringLiteral("iCloud Calendars and Reminders/Calendar %1.ics").arg(nCalendar)),
            byteEvents);
        QByteArray byteTodos =
            QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                           "X-WR-CALNAME:List %1\r\n")
                .arg(nCalendar)
                .toUtf8();
        for (int i = nCalendar; i < scaled(20000); i += 5)
            byteTodos += QStringLiteral("BEGIN:VTODO\r\nUID:todo-%1@bench\r\nDTSTAMP:%2\r\n"
                                        "DUE:%2\r\nSUMMARY:Task %1\r\nSTATUS:%3\r\nEND:VTODO\r\n")
                             .arg(i)
                             .arg(stamp(i), i % 3 ? QStringLiteral("NEEDS-ACTION")
                                                  : QStringLiteral("COMPLETED"))
                             .toUtf8();
        byteTodos += "END:VCALENDAR\r\n";
        writeText(root.filePath(
                      QStringLiteral("iCloud Calendars and Reminders/List %1.ics").arg(nCalendar)),
                  byteTodos);
    }
    // Notes: every fifth with an image attachment, hard links to ten pictures.
    // The pictures lie beside the account, not in it.
    const QString strPictures = root.absolutePath() + QStringLiteral("-pictures");
    QDir().mkpath(strPictures);
    for (int i = 0; i < 10; ++i)
        photoLike(1600, 1200, i)
            .save(QStringLiteral("%1/attachment-%2.jpeg").arg(strPictures).arg(i), "JPEG", 85);
    const QChar kMark(0xFFFC);
    for (int i = 0; i < scaled(20000); ++i) {
        const QString strFolder = root.filePath(
            QStringLiteral("iCloud Notes/Notes/Folder %1/Note %2").arg(i % 20).arg(i));
        const bool bAttachment = i % 5 == 0;
        writeText(strFolder + QStringLiteral("/Note %1.txt").arg(i),
                  QStringLiteral("Note %1\nSome text of the note, a few words long.%2\n")
                      .arg(i)
                      .arg(bAttachment ? QString(kMark) : QString())
                      .toUtf8());
        if (bAttachment &&
            !hardLink(QStringLiteral("%1/attachment-%2.jpeg").arg(strPictures).arg(i % 10),
                      strFolder + QStringLiteral("/Attachment.jpeg")))
            return 1;
    }
    // Photos: 20 pictures of 4032x3024, linked 2,000 times.
    const QString strPhotos = root.filePath(QStringLiteral("iCloud Photos/Photos"));
    QDir().mkpath(strPhotos);
    for (int i = 0; i < 20; ++i)
        photoLike(4032, 3024, 100 + i)
            .save(QStringLiteral("%1/source-%2.jpg").arg(strPictures).arg(i), "JPEG", 90);
    QByteArray byteDetails("imgName,fileChecksum,favorite,hidden,deleted,originalCreationDate,"
                           "viewCount,importDate\n");
    for (int i = 0; i < scaled(2000); ++i) {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        if (!hardLink(QStringLiteral("%1/source-%2.jpg").arg(strPictures).arg(i % 20),
                      strPhotos + QLatin1Char('/') + strName))
            return 1;
        byteDetails += QStringLiteral("%1,x,no,no,no,\"Saturday June 4,2022 12:11 PM GMT\",0,\n")
                           .arg(strName)
                           .toUtf8();
    }
    writeText(strPhotos + QStringLiteral("/Photo Details.csv"), byteDetails);
    return 0;
}
