#include "ICloudTopotext.h"

#include "topotext.pb.h"

#include <QCoreApplication>

#include <zlib.h>

#include <limits>

namespace cloud
{
namespace
{
// A stored body expands to at most this much. Notes of hundreds of pages stay far below it; a
// few kilobytes that expand beyond it are a decompression bomb, refused before they fill memory.
constexpr qint64 kMaxExpanded = 64LL * 1024 * 1024;

enum class Inflated { Done, NotThisFormat, Truncated, TooLarge };

// Inflates all of @p byteIn with zlib's @p nWindowBits (gzip, zlib or raw deflate). Done only
// when the stream ends exactly at the end of the input.
Inflated inflateAll(const QByteArray &byteIn, int nWindowBits, QByteArray *pOut)
{
    z_stream stream{};
    if (inflateInit2(&stream, nWindowBits) != Z_OK)
        return Inflated::NotThisFormat;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(byteIn.constData()));
    stream.avail_in = static_cast<uInt>(byteIn.size());
    pOut->clear();
    char chunk[64 * 1024];
    int nResult = Z_OK;
    Inflated result = Inflated::Done;
    while (nResult != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof(chunk);
        nResult = inflate(&stream, Z_NO_FLUSH);
        if (nResult != Z_OK && nResult != Z_STREAM_END && nResult != Z_BUF_ERROR) {
            result = Inflated::NotThisFormat;
            break;
        }
        const qint64 nGot = qint64(sizeof(chunk)) - stream.avail_out;
        if (qint64(pOut->size()) + nGot > kMaxExpanded) {
            result = Inflated::TooLarge;
            break;
        }
        pOut->append(chunk, int(nGot));
        // No progress and no more input: the stream was cut short.
        if (nResult == Z_BUF_ERROR ||
            (nGot == 0 && stream.avail_in == 0 && nResult != Z_STREAM_END)) {
            result = Inflated::Truncated;
            break;
        }
    }
    if (result == Inflated::Done && stream.avail_in != 0)
        result = Inflated::NotThisFormat;
    inflateEnd(&stream);
    if (result != Inflated::Done)
        pOut->clear();
    return result;
}

QString tooLarge()
{
    return QCoreApplication::translate("ICloudTopotext",
                                       "it expands beyond %1 MiB (refused as a decompression bomb)")
        .arg(kMaxExpanded / (1024 * 1024));
}

// The ways the stored bytes may be a protocol-buffer message, most likely first: gzip (Apple's
// usual), zlib, raw deflate, then the bytes as they are. False, with why, when a gzip stream is
// damaged or any stream expands too far: such bytes are nothing else either.
bool candidatesOf(const QByteArray &byteStored, QList<QByteArray> *pList, QString *pWhy)
{
    const bool bGzip = byteStored.size() >= 2 && uchar(byteStored.at(0)) == 0x1f &&
                       uchar(byteStored.at(1)) == 0x8b;
    QByteArray byteOut;
    if (bGzip) {
        switch (inflateAll(byteStored, 16 + MAX_WBITS, &byteOut)) {
        case Inflated::Done:
            pList->append(byteOut);
            return true;
        case Inflated::TooLarge:
            *pWhy = tooLarge();
            return false;
        case Inflated::Truncated:
            *pWhy = QCoreApplication::translate("ICloudTopotext", "its gzip data is cut short");
            return false;
        case Inflated::NotThisFormat:
            *pWhy = QCoreApplication::translate("ICloudTopotext", "its gzip data is damaged");
            return false;
        }
    }
    for (const int nWindowBits : {MAX_WBITS, -MAX_WBITS}) {
        const Inflated result = inflateAll(byteStored, nWindowBits, &byteOut);
        if (result == Inflated::TooLarge) {
            *pWhy = tooLarge();
            return false;
        }
        if (result == Inflated::Done)
            pList->append(byteOut);
    }
    pList->append(byteStored);
    return true;
}

// The text and its attachments from a topotext String. Each run with an attachment marks the
// position where the run starts; a run past the end of the text still gives its attachment
// (at the end), so that no attachment is lost to a damaged run.
void textOf(const topotext::Note &note, ICloudTopotext::Text *pText)
{
    const std::string &strText = note.note_text();
    pText->strText = QString::fromUtf8(strText.data(), int(strText.size()));
    pText->listAttachments.clear();
    const qint64 nLength = pText->strText.size();
    qint64 nPosition = 0;
    for (const topotext::AttributeRun &run : note.attribute_run()) {
        if (run.has_attachment_info()) {
            const topotext::AttachmentInfo &info = run.attachment_info();
            ICloudTopotext::Attachment attachment;
            attachment.nPosition = int(qMin(nPosition, nLength));
            attachment.strIdentifier = QString::fromUtf8(info.attachment_identifier().data(),
                                                         int(info.attachment_identifier().size()));
            attachment.strUti =
                QString::fromUtf8(info.type_uti().data(), int(info.type_uti().size()));
            pText->listAttachments.append(attachment);
        }
        // Lengths are unsigned 64-bit on the wire; the sum saturates instead of wrapping.
        const quint64 nRun = run.length();
        nPosition = nRun > quint64(std::numeric_limits<qint64>::max() - nPosition)
                        ? std::numeric_limits<qint64>::max()
                        : nPosition + qint64(nRun);
    }
}

bool tooBigToParse(const QByteArray &byteMessage)
{
    return byteMessage.size() > kMaxExpanded;
}

template <typename Message> bool parse(const QByteArray &byteMessage, Message *pMessage)
{
    return !tooBigToParse(byteMessage) &&
           pMessage->ParseFromArray(byteMessage.constData(), byteMessage.size());
}
} // namespace

bool ICloudTopotext::decodeNote(const QByteArray &byteStored, Text *pText, QString *pWhy)
{
    if (byteStored.isEmpty()) {
        *pWhy = QCoreApplication::translate("ICloudTopotext", "the note's body is empty");
        return false;
    }
    QList<QByteArray> listCandidates;
    QString strWhy;
    if (!candidatesOf(byteStored, &listCandidates, &strWhy)) {
        *pWhy = QCoreApplication::translate("ICloudTopotext", "the note's body is not readable: %1")
                    .arg(strWhy);
        return false;
    }
    for (const QByteArray &byteMessage : qAsConst(listCandidates)) {
        topotext::NoteStoreProto store;
        if (!parse(byteMessage, &store) || !store.has_document() || !store.document().has_note())
            continue;
        textOf(store.document().note(), pText);
        return true;
    }
    *pWhy = QCoreApplication::translate("ICloudTopotext",
                                        "the note's body is not a note document (damaged or cut "
                                        "short)");
    return false;
}

bool ICloudTopotext::decodeDocument(const QByteArray &byteStored, Text *pText, QString *pWhy)
{
    if (byteStored.isEmpty()) {
        *pWhy = QCoreApplication::translate("ICloudTopotext", "the document is empty");
        return false;
    }
    QList<QByteArray> listCandidates;
    QString strWhy;
    if (!candidatesOf(byteStored, &listCandidates, &strWhy)) {
        *pWhy = QCoreApplication::translate("ICloudTopotext", "the document is not readable: %1")
                    .arg(strWhy);
        return false;
    }
    for (const QByteArray &byteMessage : qAsConst(listCandidates)) {
        topotext::VersionedDocument document;
        if (!parse(byteMessage, &document))
            continue;
        // The last version that holds a text is the document as it stands.
        for (int i = document.version_size() - 1; i >= 0; --i) {
            if (document.version(i).has_data()) {
                textOf(document.version(i).data(), pText);
                return true;
            }
        }
    }
    *pWhy = QCoreApplication::translate("ICloudTopotext",
                                        "the document is not a text document (damaged or cut "
                                        "short)");
    return false;
}
} // namespace cloud
