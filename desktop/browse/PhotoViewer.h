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
    /** The image shown now, before scaling to the window: the original once decoded (upright,
     *  reduced only beyond a large screen's size), else the thumbnail. */
    QImage image() const { return m_image; }
    /** Whether the original is shown (false: still loading or it cannot be shown). */
    bool showsOriginal() const { return m_bOriginal; }

Q_SIGNALS:
    /** The original was decoded (@p bShown true) or found undecodable (false). */
    void loadFinished(bool bShown);

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    /** A decoded original: upright, no larger than a screen shows, and its full size. */
    struct Original {
        QImage image;
        QSize sizeFull;
    };

    void originalLoaded();
    void updatePixmap();

    QLabel *m_pImageLabel = nullptr;
    QLabel *m_pTextLabel = nullptr;
    QFutureWatcher<Original> *m_pWatcher = nullptr;
    QString m_strPath;
    QImage m_image;
    bool m_bOriginal = false;
};
