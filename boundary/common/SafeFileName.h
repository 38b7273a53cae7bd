#pragma once

#include "common_export.h"

#include <QSet>
#include <QString>

namespace common
{
/**
 * Turns names that come from an account (file names, album and note titles) into names
 * that are safe as one component of a path: no separators, no "." or "..", no control
 * characters, no characters that some file systems refuse, no reserved device names,
 * limited length. Unique names within one folder are handed out by an instance.
 */
class COMMON_EXPORT SafeFileName
{
public:
    /** The safe form of @p strName; @p strFallback (itself made safe) when nothing usable
     *  is left. Never empty, never "." or "..". */
    static QString reduce(const QString &strName,
                          const QString &strFallback = QStringLiteral("unnamed"));

    /** A safe name not handed out before by this instance (compared without regard to
     *  case, as some file systems do): "name.ext", then "name-2.ext", ... */
    QString unique(const QString &strName, const QString &strFallback = QStringLiteral("unnamed"));

    static constexpr int kMaxLength = 120;

private:
    QSet<QString> m_setTaken;
};
} // namespace common
