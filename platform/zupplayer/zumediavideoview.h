#ifndef ZUMEDIAVIDEOVIEW_H
#define ZUMEDIAVIDEOVIEW_H

#include "zupplayer_global.h"

#include <QImage>
#include <QWidget>

/// The picture area of ZuMediaPreviewWidget: paints the frame on screen, scaled to fit the
/// widget with the video's display aspect ratio (black bars where it does not fill), or at its
/// own size when fitToWindow() is off.
///
/// The view only paints what the preview widget hands it; it never decodes.
class ZUPPLAYER_EXPORT ZuMediaVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit ZuMediaVideoView(QWidget *parent = nullptr);
    ~ZuMediaVideoView() override;

    /// The frame on screen; a null image paints the background only.
    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    /// Width over height of one pixel of the video (1 for square pixels).
    void setPixelAspectRatio(double ratio);
    double pixelAspectRatio() const { return m_pixelAspect; }

    /// On (the default): the picture is scaled to the widget. Off: shown at its own size,
    /// centred and cropped.
    void setFitToWindow(bool fit);
    bool fitToWindow() const { return m_fitToWindow; }

    /// The rectangle the picture occupies at the current size (empty while the video size and
    /// the picture are unknown).
    QRect pictureRect() const;

    QSize sizeHint() const override;

    /// When true (the default), a left click on the picture asks the preview widget to toggle
    /// between play and pause. An embedding editor that uses clicks for itself turns it off.
    bool togglePlayOnClick = true;
    /// The size in pixels of the open source's frames; 0 while nothing with pictures is open.
    int videoWidth = 0;
    int videoHeight = 0;

Q_SIGNALS:
    /// A left click on the view while togglePlayOnClick is set.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    double m_pixelAspect = 1.0;
    bool m_fitToWindow = true;
};

#endif // ZUMEDIAVIDEOVIEW_H
