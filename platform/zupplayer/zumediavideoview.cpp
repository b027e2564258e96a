/*
 * Paints one video frame centred on black and turns left-button releases into clicked(). The
 * setters store state and schedule a repaint; pictureRect() derives the picture's place from that
 * state on each call, so painting and partial updates agree on it.
 */
#include "zumediavideoview.h"

#include <QMouseEvent>
#include <QPainter>

ZuMediaVideoView::ZuMediaVideoView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zu_media_video_view"));
    // Qt does not clear the background before painting, so paintEvent() has to cover every exposed
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(64, 36);
}

ZuMediaVideoView::~ZuMediaVideoView() = default;

void ZuMediaVideoView::setImage(const QImage &image)
{
    const bool sizeChanged = image.size() != m_image.size();
    m_image = image;
    if (sizeChanged)
        update();
    else
        update(pictureRect());
}

void ZuMediaVideoView::setPixelAspectRatio(double ratio)
{
    // Zero, negative and NaN ratios fall back to square pixels.
    m_pixelAspect = ratio > 0 ? ratio : 1.0;
    update();
}

void ZuMediaVideoView::setFitToWindow(bool fit)
{
    if (m_fitToWindow == fit)
        return;
    m_fitToWindow = fit;
    update();
}

QRect ZuMediaVideoView::pictureRect() const
{
    // The picture may arrive already scaled for the screen: its shape is the video's.
    const QSize video = videoWidth > 0 && videoHeight > 0 ? QSize(videoWidth, videoHeight)
                                                          : m_image.size();
    if (video.isEmpty())
        return QRect();
    // Only the width is stretched: 720x576 at ratio 16/15 becomes 768x576, which fits a 480x270
    // widget as 360x270 with 60-pixel bars left and right.
    const QSize display(qMax(1, qRound(video.width() * m_pixelAspect)), video.height());
    QSize shown = display;
    if (m_fitToWindow)
        shown = display.scaled(size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), shown);
    // Without fitting, a picture larger than the widget gets a negative corner here and is cropped
    // on both sides.
    r.moveCenter(rect().center());
    return r;
}

QSize ZuMediaVideoView::sizeHint() const
{
    return QSize(480, 270);
}

void ZuMediaVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect picture = pictureRect();
    // Only the bars around the picture need the background; the picture covers the rest.
    const QRegion bars = QRegion(rect()).subtracted(QRegion(picture));
    for (const QRect &r : bars)
        painter.fillRect(r, Qt::black);
    if (!picture.isEmpty()) {
        // Usually a plain copy: pictures come scaled for this view while it is on screen.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture, m_image);
    }
}

void ZuMediaVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    // Tested against the whole widget, so the bars count too; a release dragged outside does not.
    if (event->button() == Qt::LeftButton && togglePlayOnClick && rect().contains(event->pos()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
