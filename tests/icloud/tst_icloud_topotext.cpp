// Apple's topotext documents: note bodies stored gzip, zlib, raw deflate or uncompressed, the
// positions of attachments in UTF-16 code units (astral characters count twice), Reminders'
// versioned documents, and damaged, cut short or explosive input named, never a crash. The
// test writes the protocol-buffer wire format itself, from the field numbers Apple's documents
// use, so that a wrong number in the reader's .proto fails here.
#include "ICloudTopotext.h"

#include <QtTest>

#include <zlib.h>

using namespace cloud;

namespace
{
// The wire format: varints, tags, length-delimited fields.
QByteArray varint(quint64 nValue)
{
    QByteArray byteOut;
    do {
        uchar c = uchar(nValue & 0x7f);
        nValue >>= 7;
        if (nValue)
            c |= 0x80;
        byteOut.append(char(c));
    } while (nValue);
    return byteOut;
}

QByteArray varintField(int nField, quint64 nValue)
{
    return varint(quint64(nField) << 3) + varint(nValue);
}

QByteArray bytesField(int nField, const QByteArray &byteValue)
{
    return varint((quint64(nField) << 3) | 2) + varint(quint64(byteValue.size())) + byteValue;
}

struct Run {
    int nLength;
    QString strAttachment; // empty: a run without an attachment
    QString strUti;
};

// A topotext String: field 2 the text, field 5 the attribute runs (1 length, 12 attachment
// info with 1 identifier and 2 type), with an unknown style field as Apple writes them.
QByteArray topotextString(const QString &strText, const QList<Run> &listRuns)
{
    QByteArray byteOut = varintField(1, 0) + bytesField(2, strText.toUtf8());
    for (const Run &run : listRuns) {
        QByteArray byteRun = varintField(1, quint64(run.nLength)) +
                             bytesField(2, varintField(1, 0)) /* paragraph style */;
        if (!run.strAttachment.isEmpty()) {
            byteRun += bytesField(12, bytesField(1, run.strAttachment.toUtf8()) +
                                          bytesField(2, run.strUti.toUtf8()));
        }
        byteOut += bytesField(5, byteRun);
    }
    return byteOut;
}

// NoteStoreProto{document = 2} -> Document{version = 2, note = 3}.
QByteArray noteStore(const QString &strText, const QList<Run> &listRuns)
{
    const QByteArray byteDocument =
        varintField(2, 0) + bytesField(3, topotextString(strText, listRuns));
    return varintField(1, 0) + bytesField(2, byteDocument);
}

enum class Packing { Gzip, Zlib, Raw, None };

QByteArray packed(const QByteArray &byteIn, Packing packing)
{
    if (packing == Packing::None)
        return byteIn;
    const int nWindowBits = packing == Packing::Gzip   ? 16 + MAX_WBITS
                            : packing == Packing::Zlib ? MAX_WBITS
                                                       : -MAX_WBITS;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, nWindowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray byteOut(int(deflateBound(&stream, uLong(byteIn.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(byteIn.constData()));
    stream.avail_in = uInt(byteIn.size());
    stream.next_out = reinterpret_cast<Bytef *>(byteOut.data());
    stream.avail_out = uInt(byteOut.size());
    const int nResult = deflate(&stream, Z_FINISH);
    Q_ASSERT(nResult == Z_STREAM_END);
    Q_UNUSED(nResult)
    byteOut.resize(int(stream.total_out));
    deflateEnd(&stream);
    return byteOut;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units
const QChar kMark(0xFFFC);
} // namespace

Q_DECLARE_METATYPE(Packing)

class TestICloudTopotext : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noteBody_data();
    void noteBody();
    void attachmentsAfterAstralText();
    void remindersDocument();
    void remindersDocumentIsNoNote();
    void damaged_data();
    void damaged();
    void bombRefused();
};

void TestICloudTopotext::noteBody_data()
{
    QTest::addColumn<Packing>("packing");
    QTest::newRow("gzip") << Packing::Gzip;
    QTest::newRow("zlib") << Packing::Zlib;
    QTest::newRow("raw deflate") << Packing::Raw;
    QTest::newRow("uncompressed") << Packing::None;
}

void TestICloudTopotext::noteBody()
{
    QFETCH(Packing, packing);
    const QString strText = QStringLiteral("Shopping\nmilk ") + kMark + QStringLiteral("\né");
    const QByteArray byteStored =
        packed(noteStore(strText, {{14, {}, {}},
                                   {1, QStringLiteral("ATT-1"), QStringLiteral("public.jpeg")},
                                   {2, {}, {}}}),
               packing);
    ICloudTopotext::Text text;
    QString strWhy;
    QVERIFY2(ICloudTopotext::decodeNote(byteStored, &text, &strWhy), qPrintable(strWhy));
    QCOMPARE(text.strText, strText);
    QCOMPARE(text.listAttachments.size(), 1);
    QCOMPARE(text.listAttachments.at(0).nPosition, 14);
    QCOMPARE(text.strText.at(14), kMark);
    QCOMPARE(text.listAttachments.at(0).strIdentifier, QStringLiteral("ATT-1"));
    QCOMPARE(text.listAttachments.at(0).strUti, QStringLiteral("public.jpeg"));
}

void TestICloudTopotext::attachmentsAfterAstralText()
{
    // "😀😀 a" then a mark, " b" then a mark: positions count the emoji as two units each.
    const QString strText =
        kEmoji + kEmoji + QStringLiteral(" a") + kMark + QStringLiteral(" b") + kMark;
    QCOMPARE(strText.size(), 10);
    const QByteArray byteStored = packed(
        noteStore(strText, {{6, {}, {}},
                            {1, QStringLiteral("first"), QStringLiteral("com.adobe.pdf")},
                            {2, {}, {}},
                            {1, QStringLiteral("second"), QStringLiteral("public.mpeg-4-audio")}}),
        Packing::Gzip);
    ICloudTopotext::Text text;
    QString strWhy;
    QVERIFY2(ICloudTopotext::decodeNote(byteStored, &text, &strWhy), qPrintable(strWhy));
    QCOMPARE(text.strText, strText);
    QCOMPARE(text.listAttachments.size(), 2);
    QCOMPARE(text.listAttachments.at(0).nPosition, 6);
    QCOMPARE(text.listAttachments.at(1).nPosition, 9);
    for (const ICloudTopotext::Attachment &attachment : text.listAttachments)
        QCOMPARE(text.strText.at(attachment.nPosition), kMark);
    QCOMPARE(text.listAttachments.at(1).strIdentifier, QStringLiteral("second"));
    QCOMPARE(text.listAttachments.at(1).strUti, QStringLiteral("public.mpeg-4-audio"));
}

void TestICloudTopotext::remindersDocument()
{
    // VersionedDocument{version = 2 (repeated)} -> Version{data = 3} -> topotext String; the
    // last version is the document as it stands.
    const QByteArray byteOld =
        varintField(1, 0) +
        bytesField(3, topotextString(QStringLiteral("Buy bred"), {{8, {}, {}}}));
    const QString strNew = QStringLiteral("Buy bread ") + kEmoji;
    const QByteArray byteNew =
        varintField(1, 1) + bytesField(3, topotextString(strNew, {{12, {}, {}}}));
    const QByteArray byteDocument =
        varintField(1, 0) + bytesField(2, byteOld) + bytesField(2, byteNew);
    ICloudTopotext::Text text;
    QString strWhy;
    QVERIFY2(ICloudTopotext::decodeDocument(packed(byteDocument, Packing::Gzip), &text, &strWhy),
             qPrintable(strWhy));
    QCOMPARE(text.strText, strNew);
    QVERIFY(text.listAttachments.isEmpty());
    QVERIFY2(ICloudTopotext::decodeDocument(byteDocument, &text, &strWhy), qPrintable(strWhy));
    QCOMPARE(text.strText, strNew);
}

void TestICloudTopotext::remindersDocumentIsNoNote()
{
    // A document without any version holds no text: named, not an empty text.
    ICloudTopotext::Text text;
    QString strWhy;
    QVERIFY(
        !ICloudTopotext::decodeDocument(packed(varintField(1, 0), Packing::Gzip), &text, &strWhy));
    QVERIFY(!strWhy.isEmpty());
}

void TestICloudTopotext::damaged_data()
{
    QTest::addColumn<QByteArray>("byteStored");
    QTest::addColumn<QString>("strWhyPart");
    const QByteArray byteNote =
        noteStore(QStringLiteral("A long enough note text to cut ") + kEmoji, {{33, {}, {}}});
    const QByteArray byteGzip = packed(byteNote, Packing::Gzip);
    QByteArray byteFlipped = byteGzip;
    for (int i = 12; i < byteFlipped.size() - 8; ++i)
        byteFlipped[i] = char(byteFlipped.at(i) ^ 0x5a);
    QTest::newRow("empty") << QByteArray() << QStringLiteral("empty");
    QTest::newRow("gzip cut short")
        << byteGzip.left(byteGzip.size() / 2) << QStringLiteral("cut short");
    QTest::newRow("gzip damaged") << byteFlipped << QStringLiteral("damaged");
    QTest::newRow("gzip header only") << byteGzip.left(10) << QStringLiteral("cut short");
    QTest::newRow("protobuf cut short")
        << byteNote.left(byteNote.size() - 5) << QStringLiteral("not a note document");
    QTest::newRow("zlib cut short")
        << packed(byteNote, Packing::Zlib).left(20) << QStringLiteral("not a note document");
    QTest::newRow("plain text") << QByteArray("just some text, not a document")
                                << QStringLiteral("not a note document");
}

void TestICloudTopotext::damaged()
{
    QFETCH(QByteArray, byteStored);
    QFETCH(QString, strWhyPart);
    ICloudTopotext::Text text;
    QString strWhy;
    QVERIFY(!ICloudTopotext::decodeNote(byteStored, &text, &strWhy));
    QVERIFY2(strWhy.contains(strWhyPart), qPrintable(strWhy));
}

void TestICloudTopotext::bombRefused()
{
    // 80 MiB of one byte inside a valid note: a few kilobytes that would expand beyond the bound.
    QByteArray byteHuge(80 * 1024 * 1024, 'a');
    const QByteArray byteNote = noteStore(QString(), {}) + bytesField(9, byteHuge);
    byteHuge.clear();
    for (const Packing packing : {Packing::Gzip, Packing::Zlib, Packing::Raw}) {
        const QByteArray byteBomb = packed(byteNote, packing);
        QVERIFY(byteBomb.size() < 1024 * 1024);
        ICloudTopotext::Text text;
        QString strWhy;
        QVERIFY(!ICloudTopotext::decodeNote(byteBomb, &text, &strWhy));
        QVERIFY2(strWhy.contains(QStringLiteral("decompression bomb")), qPrintable(strWhy));
        QVERIFY(!ICloudTopotext::decodeDocument(byteBomb, &text, &strWhy));
        QVERIFY2(strWhy.contains(QStringLiteral("decompression bomb")), qPrintable(strWhy));
    }
}

QTEST_GUILESS_MAIN(TestICloudTopotext)
#include "tst_icloud_topotext.moc"
