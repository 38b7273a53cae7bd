#pragma once

#include "common_export.h"

#include <QString>

/**
 * Classifies files by name, through Qt's MIME database (name patterns only; the file is
 * never opened). One shared object; safe to use from any thread.
 *
 * File type numbers:
 *  - 0 other / unknown
 *  - 1 image
 *  - 2 video
 *  - 3 audio
 *  - 4 document (text, PDF, office documents)
 *  - 5 archive
 */
class COMMON_EXPORT FileFilterConfiguration
{
public:
    enum FileType { Other = 0, Image = 1, Video = 2, Audio = 3, Document = 4, Archive = 5 };

    static FileFilterConfiguration *instance();

    /** The type number of a file name (see the class comment). */
    int getFileType(const QString &strFileName) const;

private:
    FileFilterConfiguration() = default;
};
