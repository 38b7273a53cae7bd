#include "PdfRendition.h"

#include "CCommonUtils.h"

#include <QPainter>
#include <QPdfDocument>

#include <cmath>

namespace cloud
{
namespace
{
// A page far longer than wide (a receipt, a banner) is drawn no larger than a picture
// the decoders would accept.
QSize pageTarget(const QSizeF &pagePoints, int nShortSide)
{
    const double dShort = qMin(pagePoints.width(), pagePoints.height());
    if (!(dShort > 0))
        return QSize();
    // Pages smaller than the rendition are drawn larger: a PDF has no pixel size of its own.
    double dScale = nShortSide / dShort;
    const double dPixels = pagePoints.width() * pagePoints.height() * dScale * dScale;
    if (dPixels > double(CCommonUtils::kMaxImagePixels))
        dScale *= std::sqrt(double(CCommonUtils::kMaxImagePixels) / dPixels);
    return QSize(qMax(1, int(std::lround(pagePoints.width() * dScale))),
                 qMax(1, int(std::lround(pagePoints.height() * dScale))));
}
} // namespace

QImage PdfRendition::decode(const QString &strPath, int nShortSide, QString *pReason)
{
    QPdfDocument document;
    switch (document.load(strPath)) {
    case QPdfDocument::NoError:
        break;
    case QPdfDocument::FileNotFoundError:
        *pReason = QStringLiteral("cannot read the file");
        return QImage();
    case QPdfDocument::IncorrectPasswordError:
    case QPdfDocument::UnsupportedSecuritySchemeError:
        *pReason = QStringLiteral("PDF locked with a password");
        return QImage();
    default:
        *pReason = QStringLiteral("damaged PDF");
        return QImage();
    }
    if (document.pageCount() < 1) {
        *pReason = QStringLiteral("PDF without pages");
        return QImage();
    }
    // The size as shown: the page's own rotation is already applied to it and to the drawing.
    const QSize target = pageTarget(document.pageSize(0), nShortSide);
    if (target.isEmpty()) {
        *pReason = QStringLiteral("damaged PDF: the first page has no size");
        return QImage();
    }
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdf::RenderAnnotations);
    const QImage page = document.render(0, target, options);
    if (page.isNull()) {
        *pReason = QStringLiteral("damaged PDF: its first page cannot be drawn");
        return QImage();
    }
    // A page paints only what it holds; paper is white.
    QImage image(page.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    painter.end();
    return image;
}
} // namespace cloud
