#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
template <typename T> class QFutureWatcher;

/**
 * Shows a photo's original, upright as its EXIF orientation says and scaled to fit the
 * window. The original is decoded off the GUI thread; meanwhile, and for a video or a file
 * that cannot be decoded, the thumbnail shows, with a text saying so and the file's path.
 */
class PhotoViewer : public QDialog
{
    Q_OBJECT
public:
    explicit PhotoViewer(QWidget *pParent = nullptr);
    ~PhotoViewer() override;

    /** Shows the file at @p strPath, @p thumbnail until (or instead of) the original. */
    void showPhoto(const QString &strPath, const QImage &thumbnail);
    /** The image shown now, unscaled: the original once decoded, else the thumbnail. */
    QImage image() const { return m_image; }
    /** Whether the original is shown (false: still loading or it cannot be shown). */
    bool showsOriginal() const { return m_bOriginal; }

Q_SIGNALS:
    /** The original was decoded (@p bShown true) or found undecodable (false). */
    void loadFinished(bool bShown);

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    void originalLoaded();
    void updatePixmap();

    QLabel *m_pImageLabel = nullptr;
    QLabel *m_pTextLabel = nullptr;
    QFutureWatcher<QImage> *m_pWatcher = nullptr;
    QString m_strPath;
    QImage m_image;
    bool m_bOriginal = false;
};
