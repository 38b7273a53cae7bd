#include "HostRun.h"
#include "RadicaleServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using cloud::DavService;

namespace
{
const QString kRoundTrip = QStringLiteral(TEST_DATA_DIR "/roundtrip/");

QByteArray readAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The top-level blocks of @p byteKind in a text, each with CRLF line ends. */
QList<QByteArray> blocks(const QByteArray &byteText, const QByteArray &byteKind)
{
    QList<QByteArray> listBlocks;
    QByteArray byteBlock;
    bool bIn = false;
    for (QByteArray byteLine : byteText.split('\n')) {
        if (byteLine.endsWith('\r'))
            byteLine.chop(1);
        if (!bIn && byteLine == "BEGIN:" + byteKind)
            bIn = true;
        if (bIn)
            byteBlock += byteLine + "\r\n";
        if (bIn && byteLine == "END:" + byteKind) {
            listBlocks.append(byteBlock);
            byteBlock.clear();
            bIn = false;
        }
    }
    return listBlocks;
}

QByteArray uidOf(const QByteArray &byteBlock)
{
    for (QByteArray byteLine : byteBlock.split('\n')) {
        if (byteLine.startsWith("UID:"))
            return byteLine.mid(4).trimmed();
    }
    return QByteArray();
}

/** One calendar resource per UID: its components after every zone of the file. */
QMap<QByteArray, QByteArray> resourcesOf(const QByteArray &byteCalendar)
{
    QByteArray byteZones;
    for (const QByteArray &byteZone : blocks(byteCalendar, "VTIMEZONE"))
        byteZones += byteZone;
    QMap<QByteArray, QByteArray> mapComponents;
    for (const QByteArray &byteEvent : blocks(byteCalendar, "VEVENT"))
        mapComponents[uidOf(byteEvent)] += byteEvent;
    QMap<QByteArray, QByteArray> mapResources;
    for (auto it = mapComponents.cbegin(); it != mapComponents.cend(); ++it)
        mapResources.insert(it.key(), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
                                          byteZones + it.value() + "END:VCALENDAR\r\n");
    return mapResources;
}
} // namespace

// What icloud-recover writes goes back into a real CardDAV/CalDAV server as an update of
// what the account held: every card and event keeps its UID.
class DavRoundTripTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RadicaleServer m_radicale;

    QUrl resource(DavService eService, const QString &strSlug, const QByteArray &byteUid,
                  const char *pszSuffix) const
    {
        return m_radicale.collectionUrl(eService, strSlug)
            .resolved(QUrl(QString::fromUtf8(byteUid) + QLatin1String(pszSuffix)));
    }

    int resources(DavService eService, const QString &strSlug, const QByteArray &byteKind)
    {
        QByteArray byteReply;
        if (m_radicale.send("GET", m_radicale.collectionUrl(eService, strSlug), QByteArray(),
                            QByteArray(), &byteReply) != 200)
            return -1;
        return blocks(byteReply, byteKind).size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString strWhy;
        QVERIFY2(m_radicale.start(m_dir.filePath("radicale"), &strWhy), qPrintable(strWhy));
        QVERIFY(m_radicale.makeCollection(DavService::CardDav, "book", "Book"));
        QVERIFY(m_radicale.makeCollection(DavService::CalDav, "work", "Work", "VEVENT"));
        // As iCloud names its resources: after their UID.
        for (const QByteArray &byteCard : blocks(readAll(kRoundTrip + "apple.vcf"), "VCARD")) {
            if (!uidOf(byteCard).isEmpty())
                QVERIFY(m_radicale.put(
                    resource(DavService::CardDav, "book", uidOf(byteCard), ".vcf"), byteCard));
        }
        const QMap<QByteArray, QByteArray> mapEvents =
            resourcesOf(readAll(kRoundTrip + "work.ics"));
        for (auto it = mapEvents.cbegin(); it != mapEvents.cend(); ++it) {
            if (!it.key().isEmpty())
                QVERIFY(m_radicale.put(resource(DavService::CalDav, "work", it.key(), ".ics"),
                                       it.value()));
        }
    }

    void putBackUpdatesNeverDuplicates()
    {
        const int nCards = resources(DavService::CardDav, "book", "VCARD");
        const int nEvents = resources(DavService::CalDav, "work", "VEVENT");
        QVERIFY(nCards > 0);
        QVERIFY(nEvents > 0);

        const QString strOutput = m_dir.filePath("out");
        QStringList listArguments{"--account",        m_radicale.url().toString(),
                                  "--apple-id",       m_radicale.user(),
                                  "--output",         strOutput,
                                  "--cookie-dir",     m_dir.filePath("cookies"),
                                  "--password-stdin", "-c",
                                  "contacts,calendar"};
        if (!m_radicale.caFile().isEmpty())
            listArguments << "--ca-file" << m_radicale.caFile();
        const HostRun::Result result =
            HostRun::run(listArguments, (m_radicale.password() + QLatin1Char('\n')).toUtf8(),
                         m_dir.filePath("scratch"));
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));

        // Every card and event the server held, found in the output by its UID, goes back.
        QMap<QByteArray, QByteArray> mapCards;
        for (const QByteArray &byteCard :
             blocks(readAll(QDir(strOutput).filePath("contacts.vcf")), "VCARD"))
            mapCards.insert(uidOf(byteCard), byteCard);
        const QMap<QByteArray, QByteArray> mapEvents =
            resourcesOf(readAll(QDir(strOutput).filePath("calendars/Work.ics")));
        int nPut = 0;
        for (const QByteArray &byteCard : blocks(readAll(kRoundTrip + "apple.vcf"), "VCARD")) {
            const QByteArray byteUid = uidOf(byteCard);
            if (byteUid.isEmpty())
                continue;
            QVERIFY2(mapCards.contains(byteUid), byteUid.constData());
            // Radicale takes a resource whose UID is the one stored under its name (it answers
            // 201 to every PUT it takes) and refuses another UID there with 409.
            QCOMPARE(m_radicale.send("PUT", resource(DavService::CardDav, "book", byteUid, ".vcf"),
                                     mapCards.value(byteUid), "text/vcard; charset=utf-8"),
                     201);
            ++nPut;
        }
        for (const QByteArray &byteUid : resourcesOf(readAll(kRoundTrip + "work.ics")).keys()) {
            if (byteUid.isEmpty())
                continue;
            QVERIFY2(mapEvents.contains(byteUid), byteUid.constData());
            QCOMPARE(m_radicale.send("PUT", resource(DavService::CalDav, "work", byteUid, ".ics"),
                                     mapEvents.value(byteUid), "text/calendar; charset=utf-8"),
                     201);
            ++nPut;
        }
        QCOMPARE(nPut, 5); // two cards, three events (one with its override)
        QCOMPARE(resources(DavService::CardDav, "book", "VCARD"), nCards);
        QCOMPARE(resources(DavService::CalDav, "work", "VEVENT"), nEvents);
    }
};

QTEST_GUILESS_MAIN(DavRoundTripTest)
#include "tst_dav_roundtrip.moc"
