#include "ImagePreparation.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace
{
// Not the cloud library's category: a host counts that one's messages as files not recovered,
// and a file without a preview is recovered all the same.
Q_LOGGING_CATEGORY(lcPreview, "icloud.preview")
} // namespace

bool isEditSidecar(const QString &strName)
{
    return QFileInfo(strName).suffix().compare(QLatin1String("aae"), Qt::CaseInsensitive) == 0;
}

void warnNoPreview(const QString &strFile, const QString &strReason)
{
    qCWarning(lcPreview, "%s: no preview (%s); the file itself is recovered",
              qUtf8Printable(strFile), qUtf8Printable(strReason));
}

QString stoppedBeforePreview()
{
    return QStringLiteral("the run was stopped before its preview was made");
}
