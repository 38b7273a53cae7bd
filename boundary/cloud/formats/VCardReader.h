#pragma once

#include "cloud_export.h"
#include "contact.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * Reads vCard 2.1, 3.0 and 4.0 text (one or many cards) into contact records, through
 * KContacts. Apple's grouped properties ("item1.TEL" with "item1.X-ABLabel") keep their
 * labels; its dates and related names (X-ABDATE, X-ABRELATEDNAMES) become labelled dates
 * and related names.
 */
class CLOUD_EXPORT VCardReader
{
public:
    /** The contacts of @p byteText, owned by the caller; empty with a message in @p pError
     *  when the text holds no readable card. */
    static QList<contact *> read(const QByteArray &byteText, QString *pError);

    /** "_$!<HomePage>!$_" → "homepage"; other labels as they stand. */
    static QString cleanLabel(const QString &strLabel);
};
} // namespace cloud
