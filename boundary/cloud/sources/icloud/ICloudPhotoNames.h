#pragma once

#include <QString>

namespace cloud
{
class CloudKitRecord;

/**
 * The names of iCloud photo files and albums, as Apple keeps them: a CPLMaster's filenameEnc
 * and a CPLAlbum's albumNameEnc hold base64 of the UTF-8 name, typed STRING or
 * ENCRYPTED_BYTES. Pure functions.
 *
 * A name that comes is kept as it is, unless it could reach outside its folder or hold
 * characters no path can: then only those characters change (separators and control
 * characters become "_"; ".", ".." and an empty name are no names). Where the record gives
 * no name, or one that is not base64 of UTF-8 text, a name is made from the master's record
 * name and its file type, as Apple's web client does; the caller names the problem.
 */
class ICloudPhotoNames
{
public:
    enum Status {
        Decoded,    // the record's name, decoded
        Absent,     // no name in the record (absent or null)
        Undecodable // a value that is not base64, or whose bytes are not UTF-8 text
    };

    /** The text a base64 name field (filenameEnc, albumNameEnc) of @p record holds; empty
     *  and *pStatus Absent or Undecodable (with why in @p pWhy) when it gives none. */
    static QString decodeField(const CloudKitRecord &record, const QString &strField,
                               Status *pStatus, QString *pWhy = nullptr);
    /** Base64 text of UTF-8 text to the text; false when it is not valid base64 or the
     *  bytes are not UTF-8 (a NUL among them included). */
    static bool decodeBase64Text(const QString &strValue, QString *pText);

    /** The file name of a master: its filenameEnc, or a made name (madeName()) when the
     *  record gives none or none that can be read; @p pStatus says which. */
    static QString fileName(const CloudKitRecord &master, const QString &strUti, Status *pStatus,
                            QString *pWhy = nullptr);
    /** The name made for a master without a usable filenameEnc: the first 12 characters of
     *  its record name, each one that is not a letter or digit as "_", and the extension of
     *  @p strUti (none for a type not in the table). */
    static QString madeName(const QString &strMasterRecordName, const QString &strUti);

    /** The extension of a file type, with its dot (".HEIC", ".JPG", ...); empty for a type
     *  not in the table: no extension is guessed. */
    static QString extensionFor(const QString &strUti);
    /** Whether @p strUti is a camera RAW type (DNG included). */
    static bool isRawType(const QString &strUti);
    /** Whether @p strUti is a movie type. */
    static bool isMovieType(const QString &strUti);

    /** @p strName with separators and control characters as "_"; @p strFallback when
     *  nothing is left or the name is "." or "..". A good name comes back unchanged. */
    static QString safe(const QString &strName, const QString &strFallback);

    /** The name of a name without its extension ("IMG_0001" of "IMG_0001.HEIC"). */
    static QString baseName(const QString &strName);
    /** The video half of a Live Photo whose still is @p strStillName: "<base>.MOV". */
    static QString livePhotoVideoName(const QString &strStillName);
    /** Apple's rendered edit of @p strOriginalName, of type @p strEditUti:
     *  "<base> (edited)<extension of the edit>" (the original's extension when the type is
     *  not in the table). */
    static QString editedName(const QString &strOriginalName, const QString &strEditUti);
    /** The other original of a RAW+JPEG pair, of type @p strAltUti: "<base><its extension>";
     *  "<base> (alt)<extension>" when that would be @p strOriginalName itself. */
    static QString altName(const QString &strOriginalName, const QString &strAltUti);
};
} // namespace cloud
