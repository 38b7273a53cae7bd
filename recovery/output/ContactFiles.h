#pragma once

#include <QString>

class MVBackup;
class OutputManifest;

/**
 * Writes the recovered contacts as files other programs import: contacts.vcf (vCard 3.0,
 * one card per contact, written with KContacts) and contacts.csv (UTF-8 with a byte-order
 * mark, one row per contact, labelled values joined with "; ").
 */
class ContactFiles
{
public:
    /** Places and lists the files through @p pManifest (when given): a file the tool did not
     *  write keeps its name, and the contacts go beside it. False with a message in
     *  @p pError when a file cannot be written. */
    static bool write(const QString &strOutput, const MVBackup &backup, QString *pError,
                      OutputManifest *pManifest = nullptr);

    static const QString &vcardName();
    static const QString &csvName();
};
