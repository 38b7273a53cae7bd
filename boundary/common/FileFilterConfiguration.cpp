/*
 * Maps a file name to one of the FileType numbers through one shared instance, looking up the MIME
 * type from the extension alone. The checks run in a fixed order: the media prefixes, then the
 * document types, then the archive types, with Other for anything left.
 */
#include "FileFilterConfiguration.h"

#include <QMimeDatabase>
#include <QMimeType>

FileFilterConfiguration *FileFilterConfiguration::instance()
{
    // A function-local static is built once, on the first call, and C++11 makes that start-up
    // thread-safe.
    static FileFilterConfiguration s_instance;
    return &s_instance;
}

int FileFilterConfiguration::getFileType(const QString &strFileName) const
{
    const QMimeDatabase db;
    // MatchExtension ignores content, so a renamed file is classed by its new name. An unknown
    // extension gets Qt's default type, which matches no check and ends as Other.
    const QMimeType mime = db.mimeTypeForFile(strFileName, QMimeDatabase::MatchExtension);
    const QString strName = mime.name();
    if (strName.startsWith(QLatin1String("image/")))
        return Image;
    if (strName.startsWith(QLatin1String("video/")))
        return Video;
    if (strName.startsWith(QLatin1String("audio/")))
        return Audio;
    // Office documents are zip containers underneath, so they are told apart first.
    if (strName.startsWith(QLatin1String("text/")) || mime.inherits(QStringLiteral("text/plain")) ||
        strName == QLatin1String("application/pdf") ||
        strName.startsWith(QLatin1String("application/vnd.oasis.opendocument")) ||
        strName.startsWith(QLatin1String("application/vnd.openxmlformats")) ||
        strName.startsWith(QLatin1String("application/vnd.ms-")) ||
        strName == QLatin1String("application/msword") ||
        strName.startsWith(QLatin1String("application/vnd.apple.")))
        return Document;
    static const char *const kArchives[] = {"application/zip",   "application/x-tar",
                                            "application/gzip",  "application/x-7z-compressed",
                                            "application/x-rar", "application/x-bzip2",
                                            "application/x-xz",  "application/vnd.rar"};
    for (const char *pArchive : kArchives) {
        if (mime.inherits(QLatin1String(pArchive)))
            return Archive;
    }
    return Other;
}
