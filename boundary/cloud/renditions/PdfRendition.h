#pragma once

#include <QImage>
#include <QString>

namespace cloud
{
/**
 * The PDF path of RenditionMaker, through Qt's own PDF module: the first page, drawn on white,
 * as it is shown (the page's own rotation applied). Qt guards its PDF engine with a lock of its
 * own, so several threads may call at once; they take turns inside.
 */
class PdfRendition
{
public:
    /**
     * The first page of @p strPath drawn so that its short side is @p nShortSide. A null
     * image, with @p pReason ("damaged PDF", "PDF locked with a password", ...), when it
     * cannot be drawn.
     */
    static QImage decode(const QString &strPath, int nShortSide, QString *pReason);
};
} // namespace cloud
