#pragma once

#include "contact.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace cloud
{
/**
 * Reads vCard 2.1, 3.0 and 4.0 text (one or many cards) into contact records, through
 * KContacts. Apple's grouped properties ("item1.TEL" with "item1.X-ABLabel") keep their
 * labels; its dates and related names (X-ABDATE, X-ABRELATEDNAMES) become labelled dates
 * and related names; an address keeps its label and its country code (X-ABADR). A card with
 * FN but an empty N gets its name split from FN, unless FN names its organisation.
 *
 * The reader mends what real exports get wrong: a leading byte-order mark is skipped, the
 * continuation lines of a quoted-printable value (vCard 2.1) are joined to it, and a card cut
 * off before END:VCARD is kept with what it holds and named in a warning.
 */
class VCardReader
{
public:
    /** The contacts of @p byteText, owned by the caller; empty with a message in @p pError
     *  when the text holds no readable card. What was read only in part is named in
     *  @p pWarnings (a short reason each, never the file's text). */
    [[nodiscard]] static std::vector<std::unique_ptr<contact>>
    read(const QByteArray &byteText, QString *pError, QStringList *pWarnings = nullptr);

    /**
     * Gives each contact of @p listContacts the names of the group cards among them that list
     * it as a member (contact::groups, in the order of the groups). A member UID that no card
     * of the list carries goes to @p pUnknownMembers once, with its group's name. Group cards
     * themselves are marked contact::isGroup by read(): they are no contacts.
     */
    static void resolveGroups(const QList<contact *> &listContacts,
                              QStringList *pUnknownMembers = nullptr);

    /** The group cards in @p byteText, read from its lines without a parser (for counts). */
    static int groupCardCount(const QByteArray &byteText);

    /** "_$!<HomePage>!$_" → "homepage"; other labels as they stand. */
    static QString cleanLabel(const QString &strLabel);
};
} // namespace cloud
