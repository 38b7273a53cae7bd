#pragma once

#include <QString>

class MVBackup;

/**
 * Writes the recovered contacts as files other programs import: contacts.vcf (vCard 3.0,
 * one card per contact, written with KContacts) and contacts.csv (UTF-8 with a byte-order
 * mark, one row per contact, labelled values joined with "; ").
 */
class ContactFiles
{
public:
    /** False with a message in @p pError when a file cannot be written. */
    static bool write(const QString &strOutput, const MVBackup &backup, QString *pError);

    static const QString &vcardName();
    static const QString &csvName();
};
