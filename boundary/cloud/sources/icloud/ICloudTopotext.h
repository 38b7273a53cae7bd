#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * Apple's "topotext" documents: the stored bodies of Notes (a note's TextDataEncrypted or
 * TextDataAsset) and the title and notes documents of Reminders (TitleDocument,
 * NotesDocument). Stored compressed (gzip, zlib, raw deflate, or not at all) around a
 * protocol-buffer document, read with libprotobuf from the project's own .proto.
 */
class ICloudTopotext
{
public:
    /** An attachment mark in the text: U+FFFC at @p nPosition (UTF-16 code units). */
    struct Attachment {
        int nPosition = 0;
        QString strIdentifier; // the Attachment record's name
        QString strUti;        // its type, e.g. "public.jpeg"; empty when not given
    };
    struct Text {
        QString strText;
        QList<Attachment> listAttachments;
    };

    /** A note's body (@p byteStored: the field's bytes, base64 already decoded) into
     *  @p pText; false, with why in @p pWhy, when it is not one. */
    static bool decodeNote(const QByteArray &byteStored, Text *pText, QString *pWhy);
    /** A Reminders document (versioned document) into @p pText; false, with why. */
    static bool decodeDocument(const QByteArray &byteStored, Text *pText, QString *pWhy);
};
} // namespace cloud
