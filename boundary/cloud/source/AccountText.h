#pragma once

#include "cloud_export.h"

#include <QString>

namespace cloud
{
/**
 * What the text naming an account names: a folder or zip archive on this machine, a server,
 * or an account of another source registered by its scheme. Decided here only, so that the
 * source registry, the folder source and a host asking before it signs in agree.
 *
 * A text that names a folder or file on disk is a path even when its name holds a colon
 * ("2023:backup"); a Windows drive ("C:\...") is never a scheme; "file:" URLs name paths.
 */
class CLOUD_EXPORT AccountText
{
public:
    enum Kind {
        Empty,    ///< no text
        Folder,   ///< an existing folder
        Zip,      ///< an existing file, read as a zip archive
        Missing,  ///< a path (or "file:" URL) that names nothing on disk
        Server,   ///< an http or https address (a CardDAV/CalDAV server)
        Scheme,   ///< another scheme ("memory:"), for the source registered for it
        Unusable, ///< a "file:" URL that names no local path
    };

    static Kind kindOf(const QString &strText);

    /** The scheme the text is given to, in lower case: "" for a path (plain, existing with a
     *  colon in its name, or a Windows drive), "file" for a "file:" URL. */
    static QString schemeOf(const QString &strText);

    /** The local path, cleaned, of a text of kind Folder, Zip or Missing; empty otherwise. */
    static QString pathOf(const QString &strText);

    /** Whether a kind names a path on this machine (existing or not). */
    static bool isPath(Kind eKind) { return eKind == Folder || eKind == Zip || eKind == Missing; }
};
} // namespace cloud
