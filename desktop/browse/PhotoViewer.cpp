#include "PhotoViewer.h"

#include "CCommonUtils.h"
#include "UprightRotation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace
{
constexpr int kMaxShownSide = 3840;
} // namespace

PhotoViewer::PhotoViewer(QWidget *pParent)
    : QDialog(pParent), m_pImageLabel(new QLabel(this)), m_pTextLabel(new QLabel(this)),
      m_pWatcher(new QFutureWatcher<Original>(this))
{
    setWindowTitle(tr("Photo"));
    setAccessibleName(tr("Photo viewer"));
    m_pImageLabel->setAlignment(Qt::AlignCenter);
    m_pImageLabel->setMinimumSize(200, 150);
    m_pImageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pImageLabel->setAccessibleName(tr("Photo"));
    m_pTextLabel->setWordWrap(true);
    m_pTextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pTextLabel->setAccessibleName(tr("Photo status"));
    auto *pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    pButtons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close the photo"));
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pImageLabel, 1);
    pLayout->addWidget(m_pTextLabel);
    pLayout->addWidget(pButtons);
    connect(m_pWatcher, &QFutureWatcher<Original>::finished, this, &PhotoViewer::originalLoaded);
    resize(900, 700);
}

PhotoViewer::~PhotoViewer()
{
    // The decode holds nothing of the dialog; it is waited for only so that no thread outlives
    // the program's objects.
    m_pWatcher->waitForFinished();
}

void PhotoViewer::showPhoto(const QString &strPath, const QImage &thumbnail)
{
    m_strPath = strPath;
    m_image = thumbnail;
    m_bOriginal = false;
    setWindowTitle(QFileInfo(strPath).fileName());
    m_pTextLabel->setText(tr("Loading %1 ...").arg(QDir::toNativeSeparators(strPath)));
    updatePixmap();
    // A decode still running for an earlier photo finishes unobserved: it holds only its path.
    m_pWatcher->setFuture(QtConcurrent::run([strPath]() {
        // Decoded in full (a reduced JPEG scale only beyond the memory budget), then upright.
        Original original;
        QImage image = CCommonUtils::safeloadImage(strPath);
        if (image.isNull())
            return original;
        rotateUpright(image, strPath);
        original.sizeFull = image.size();
        // Kept at most at a large screen's size: scaling a 50-megapixel picture anew on
        // every resize would stall the window, and no screen shows more.
        if (image.width() > kMaxShownSide || image.height() > kMaxShownSide)
            image = image.scaled(kMaxShownSide, kMaxShownSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        original.image = image;
        return original;
    }));
}

void PhotoViewer::originalLoaded()
{
    const Original original = m_pWatcher->result();
    const QImage &image = original.image;
    if (image.isNull()) {
        m_pTextLabel->setText(
            tr("Cannot show this file. It is at: %1").arg(QDir::toNativeSeparators(m_strPath)));
        Q_EMIT loadFinished(false);
        return;
    }
    m_image = image;
    m_bOriginal = true;
    m_pTextLabel->setText(tr("%1 (%2 x %3 pixels)")
                              .arg(QDir::toNativeSeparators(m_strPath))
                              .arg(original.sizeFull.width())
                              .arg(original.sizeFull.height()));
    updatePixmap();
    Q_EMIT loadFinished(true);
}

void PhotoViewer::resizeEvent(QResizeEvent *pEvent)
{
    QDialog::resizeEvent(pEvent);
    updatePixmap();
}

void PhotoViewer::updatePixmap()
{
    if (m_image.isNull()) {
        m_pImageLabel->clear();
        return;
    }
    const QSize sizeArea = m_pImageLabel->size();
    QImage scaled = m_image;
    // Scaled down to fit, never up: a small thumbnail stays sharp at its own size.
    if (m_image.width() > sizeArea.width() || m_image.height() > sizeArea.height())
        scaled = m_image.scaled(sizeArea, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_pImageLabel->setPixmap(QPixmap::fromImage(scaled));
}
