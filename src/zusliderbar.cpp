/*
 * Draws and drives a timeline bar: a groove, a clip between two limits, a thumb, and optional
 * marks, envelope and frame slots. A mouse press settles what was hit and stores it in m_dragPart;
 * moves, the release and the delayed notification all read that field, so it has to be set first.
 * dragTo turns the pointer into a position, changes the matching member, repaints the old and new
 * areas and reports through notify, which limits how often listeners hear of it. Painting and hit
 * testing share xForPosition, so they agree on pixels. The stretched groove and span images are
 * cached between paints.
 */
#include "zusliderbar.h"

#include "zuaccessible_p.h"
#include "zusliderbar_marks_p.h"
#include "zuqtcompat_p.h"

#include <zu.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>

namespace {

// Serves both as the timer's interval and as the threshold in notify, so direct and delayed
// notifications keep the same spacing.
constexpr int kNotifyIntervalMs = 300;
constexpr int kEdgeScrollIntervalMs = 40;
// The envelope grows while it is computed; the bar shows its growth a few times a second.
constexpr int kWaveRepaintIntervalMs = 250;
constexpr int kWheelStepAngle = 120;
constexpr int kFocusFramePx = 2;
// Border strips of the groove and span images that keep their pixels when stretched.
constexpr int kBorderLeft = 2;
constexpr int kBorderTop = 3;
constexpr int kBorderRight = 2;
constexpr int kBorderBottom = 3;
// Far outside any screen but safe from overflow when widths are added.
constexpr qint64 kCoordLimit = qint64(1) << 28;

// Both mapping functions return through here, so positions are limited as well as pixels: anything
// beyond 268435456 either way comes back as that limit instead of wrapping when it is narrowed to
// int.
int clampToInt(qint64 v)
{
    return int(qBound(-kCoordLimit, v, kCoordLimit));
}

// An empty path or a file that fails to load gives a null pixmap, which is how the bar represents
// an image it does not have.
QPixmap loadImage(const QString &path)
{
    QPixmap pixmap;
    if (!path.isEmpty())
        pixmap.load(path);
    return pixmap;
}

// Layout works in device-independent pixels: a 40x60 image with a ratio of 2 counts as 20x30. A
// null pixmap gives the invalid QSize(), which equals no real size, so an emptied cache fails the
// size comparison in paintEvent and is rebuilt.
QSize logicalSize(const QPixmap &pixmap)
{
    return pixmap.isNull() ? QSize() : pixmap.size() / pixmap.devicePixelRatio();
}

} // namespace

// A clip limit of -1 means not set yet; setRange replaces it with the matching end of the range.
ZuSliderBar::ZuSliderBar(QWidget *parent)
    : QWidget(parent)
    , m_value(0)
    , m_minimum(0)
    , m_maximum(1000)
    , m_minClip(-1)
    , m_maxClip(-1)
    , m_horiMargin(0)
    , m_foreTop(-1)
    , m_isThumbCenter(false)
    , m_clipForeTop(-1)
    , m_goneTop(-1)
    , m_clipTagTop(-1)
    , m_thumbTop(-1)
    , m_type(ShowThumb | ShowClipSpan)
    , m_dragable(true)
    , m_dragPart(DragNone)
    , m_pressed(false)
    , m_leastClipTime(0)
    , m_clipSelected(false)
    , m_notifyPending(false)
    , m_spanCacheSelected(false)
{
    m_notifyClock.start();
    m_notifyTimer.setSingleShot(true);
    m_notifyTimer.setInterval(kNotifyIntervalMs);
    // The interval is a promise to listeners (one seek per 300 ms), so it must not fire early.
    m_notifyTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_notifyTimer, &QTimer::timeout, this, &ZuSliderBar::slotDelayNotifyChanged);
    // Unlike the other two timers this one repeats, until mouseReleaseEvent stops it.
    m_edgeTimer.setInterval(kEdgeScrollIntervalMs);
    connect(&m_edgeTimer, &QTimer::timeout, this, &ZuSliderBar::slotEdgeScroll);
    // One shot per burst: slotWaveformChanged starts it only while it is idle, so peaks that
    // arrive in the meantime share one repaint.
    m_waveTimer.setSingleShot(true);
    m_waveTimer.setInterval(kWaveRepaintIntervalMs);
    connect(&m_waveTimer, &QTimer::timeout, this, [this] { update(); });
    ZuAccessible::install();
    ZuAccessible::watchTimeline(this);
    ZuAccessible::claim(this);
}

// Defined here rather than in the header because destroying m_marks needs the complete Marks type,
// which zusliderbar_marks_p.h supplies.
ZuSliderBar::~ZuSliderBar() = default;

QSize ZuSliderBar::sizeHint() const
{
    return QSize(200, 30);
}

QSize ZuSliderBar::minimumSizeHint() const
{
    return QSize(200, 20);
}

// Emits no signal; callers that act for the user, such as the wheel and the keys, emit
// valueChanged themselves. The value is stored without a range check, so they also check or bound
// it beforehand.
void ZuSliderBar::setValue(int value)
{
    // While the thumb is held the user's drag wins, and values set from outside are dropped, not
    // queued. dragTo therefore writes m_value directly.
    if (m_pressed)
        return;
    if (value == m_value)
        return;
    const QRect before = thumbRect(m_value);
    m_value = value;
    update(before | thumbRect(m_value));
    if (isZoomed())
        followValue(value);
}

// A negative start or an empty range is ignored and the old range stays. Clip limits are pulled in
// but not pushed out again: with a clip of 0 to 1000, a range of 0 to 500 cuts its end to 500, and
// a later range of 0 to 1000 leaves it there.
void ZuSliderBar::setRange(int min, int max)
{
    if (min < 0 || max <= min)
        return;
    m_minimum = min;
    m_maximum = max;
    if (m_minClip == -1 || m_minClip < min)
        m_minClip = min;
    if (m_maxClip == -1 || m_maxClip > max)
        m_maxClip = max;
    if (isZoomed())
        setView(m_zoomStart, m_zoomStart + m_zoomSpan);
}

// Takes the value as given, without applying m_leastClipTime, which dragTo enforces for drags. The
// area is measured before and after the change so that the tag's old place is repainted too.
void ZuSliderBar::setMinClip(int value)
{
    const QRect before = clipArea(m_minClip, m_maxClip);
    m_minClip = value;
    update(before | clipArea(m_minClip, m_maxClip));
    ZuAccessible::timelineChanged(this, ZuAccessible::StartTag);
}

void ZuSliderBar::setMaxClip(int value)
{
    const QRect before = clipArea(m_minClip, m_maxClip);
    m_maxClip = value;
    update(before | clipArea(m_minClip, m_maxClip));
    ZuAccessible::timelineChanged(this, ZuAccessible::EndTag);
}

void ZuSliderBar::setLeastClipTime(int value)
{
    m_leastClipTime = value;
}

// The span cache need not be cleared here: paintEvent compares this flag with the one the cached
// image was made for.
void ZuSliderBar::updateSelctedSts(bool selected)
{
    m_clipSelected = selected;
}

void ZuSliderBar::setDragable(bool dragable)
{
    if (dragable == m_dragable)
        return;
    m_dragable = dragable;
    update();
}

void ZuSliderBar::setHoriMargin(int margin)
{
    m_horiMargin = margin;
}

void ZuSliderBar::setForeTop(int top)
{
    m_foreTop = top;
}

void ZuSliderBar::setClipForeTop(int top)
{
    m_clipForeTop = top;
}

void ZuSliderBar::setGoneTop(int top)
{
    m_goneTop = top;
}

void ZuSliderBar::setClipTagTop(int top)
{
    m_clipTagTop = top;
}

void ZuSliderBar::setThumbTop(int top)
{
    m_thumbTop = top;
}

void ZuSliderBar::setIsThumbCenter(bool center)
{
    m_isThumbCenter = center;
}

void ZuSliderBar::setFore(const QString &_image)
{
    m_fore = _image;
    m_forePixmap = loadImage(_image);
    m_grooveCache = QPixmap();
}

void ZuSliderBar::setClipFore(const QString &_image)
{
    m_clipFore = _image;
    m_clipForePixmap = loadImage(_image);
    m_spanCache = QPixmap();
}

// The span cache holds whichever of the two clip images was drawn last, so replacing either one
// has to drop it.
void ZuSliderBar::setClipForeSelected(const QString &_image)
{
    m_clipForeSelected = _image;
    m_clipForeSelectedPixmap = loadImage(_image);
    m_spanCache = QPixmap();
}

void ZuSliderBar::setGone(const QString &_image)
{
    m_gone = _image;
    m_gonePixmap = loadImage(_image);
}

void ZuSliderBar::setClipStart(const QString &_image)
{
    m_clipStart = _image;
    m_clipStartPixmap = loadImage(_image);
}

void ZuSliderBar::setClipEnd(const QString &_image)
{
    m_clipEnd = _image;
    m_clipEndPixmap = loadImage(_image);
}

void ZuSliderBar::setThumb(const QString &_image)
{
    m_thumb = _image;
    m_thumbPixmap = loadImage(_image);
}

void ZuSliderBar::setDisabaleThumb(const QString &_image)
{
    m_disableThumb = _image;
    m_disableThumbPixmap = loadImage(_image);
}

// A set of flags that governs input as well as painting: a thumb or tag that is not shown cannot
// be grabbed, and without the thumb keyPressEvent leaves the keys to QWidget.
void ZuSliderBar::setType(int _type)
{
    m_type = _type;
    update();
}

int ZuSliderBar::grooveWidth() const
{
    return width() - 2 * m_horiMargin;
}

// The one mapping between positions and pixels: painting, the mouse, the tags, the envelope and
// the accessible geometry all go through these two.
int ZuSliderBar::xForPosition(int position) const
{
    // Positions are laid out from zero at grooveWidth() / viewSpan() pixels per unit; a zoomed
    // view is shifted by its distance from the start of the range. Exact integer arithmetic, so
    // that a position lands on the same pixel on every machine and at every zoom.
    const qint64 span = viewSpan();
    if (span <= 0)
        return m_horiMargin;
    const qint64 offset = qint64(viewStart()) - m_minimum;
    // With a margin of 10, a groove of 200 and a view of 1000 units starting at zero, position 250
    // gives (250 * 200 + 10 * 1000) / 1000 = 60. The margin is added before the division so that
    // the whole sum is truncated once; a position slightly left of the groove would otherwise
    // round towards it.
    return clampToInt(((qint64(position) - offset) * grooveWidth() + qint64(m_horiMargin) * span)
                      / span);
}

int ZuSliderBar::positionForX(int px) const
{
    const qint64 groove = grooveWidth();
    // A groove squeezed to nothing has no mapping; the start of the range is the only answer.
    if (groove <= 0)
        return m_minimum;
    // In the same example pixel 60 gives (50 * 1000) / 200 = 250. Positions 250 to 254 share that
    // pixel, and truncation returns the first of them.
    return clampToInt(((qint64(px) - m_horiMargin) * viewSpan() + qint64(viewStart()) * groove)
                      / groove);
}

const QPixmap &ZuSliderBar::currentThumbPixmap() const
{
    return m_dragable ? m_thumbPixmap : m_disableThumbPixmap;
}

// Must match where paintEvent draws the thumb, since setValue and dragTo repaint just this area.
// It is null when no thumb is drawn, and uniting it with another rectangle then adds nothing.
QRect ZuSliderBar::thumbRect(int position) const
{
    const QPixmap &pixmap = currentThumbPixmap();
    if (!(m_type & ShowThumb) || pixmap.isNull())
        return QRect();
    const QSize size = logicalSize(pixmap);
    return QRect(QPoint(xForPosition(position) - size.width() / 2, m_thumbTop), size);
}

// Covers the full height because the span and the tags have separate tops. Limits at pixels 60 and
// 160 with tags 10 and 12 wide give 48 to 172. The limits are ordered first, so a start beyond the
// end still gives a proper area.
QRect ZuSliderBar::clipArea(int minClip, int maxClip) const
{
    if (!(m_type & (ShowClipSpan | ShowClipTags)))
        return QRect();
    const int startX = xForPosition(minClip);
    const int endX = xForPosition(maxClip);
    // Wide enough for either tag layout on either side.
    const int tagWidth = qMax(logicalSize(m_clipStartPixmap).width(),
                              logicalSize(m_clipEndPixmap).width());
    const int left = qMin(startX, endX) - tagWidth;
    const int right = qMax(startX, endX) + tagWidth;
    return QRect(QPoint(left, 0), QPoint(right, height() - 1));
}

// Sends at once if more than 300 ms have passed since the last notification or the press,
// otherwise leaves it to the timer. After a press at 0 ms, a move at 100 ms starts the timer; a
// move at 310 ms is sent directly and cancels it, and without such a move the timer fires at about
// 400 ms.
void ZuSliderBar::notify(void (ZuSliderBar::*signal)(int), int value)
{
    if (m_notifyClock.elapsed() > kNotifyIntervalMs) {
        m_notifyPending = false;
        m_notifyTimer.stop();
        Q_EMIT(this->*signal)(value);
        m_notifyClock.restart();
    } else if (!m_notifyPending) {
        // The timer is not restarted while one is pending, or a steady stream of moves would put
        // the delivery off for as long as it lasted.
        m_notifyPending = true;
        m_notifyTimer.start();
    }
}

// The pending flag must still be set when the slot is called, because the slot returns early
// without it.
void ZuSliderBar::deliverPendingNotify()
{
    if (!m_notifyPending)
        return;
    m_notifyTimer.stop();
    slotDelayNotifyChanged();
}

void ZuSliderBar::slotDelayNotifyChanged()
{
    if (!m_notifyPending)
        return;
    m_notifyPending = false;
    // The delivered notification counts like any other, so the next direct one waits its turn.
    m_notifyClock.restart();
    // Sends the member's present value, not the one that started the timer, so listeners get the
    // latest position. The release leaves m_dragPart alone, so a notification that falls due after
    // it still goes out through the right signal.
    switch (m_dragPart) {
    case DragEndTag:
        Q_EMIT clipEndChanged(m_maxClip);
        break;
    case DragStartTag:
        Q_EMIT clipStartChanged(m_minClip);
        break;
    default:
        Q_EMIT valueChanged(m_value);
        break;
    }
}

void ZuSliderBar::mousePressEvent(QMouseEvent *event)
{
    // Starts the 300 ms wait afresh and drops what the previous drag left pending; with m_dragPart
    // about to change, it would go out through the wrong signal.
    m_notifyClock.restart();
    m_notifyPending = false;
    m_notifyTimer.stop();
    m_dragPart = DragNone;
    const QPoint p = ZuQtCompat::position(event).toPoint();

    if (m_type & ShowThumb) {
        const QSize size = logicalSize(m_thumbPixmap);
        const QRect rect(QPoint(xForPosition(m_value) - size.width() / 2, m_thumbTop), size);
        // The thumb is tested before the tags and the spans, so it wins where they overlap.
        if (rect.contains(p) && m_dragable) {
            m_dragPart = DragThumb;
            m_pressed = true;
            return;
        }
    }

    if (m_type & ShowClipTags) {
        // The grab areas lie outside the clip in both tag layouts.
        const QSize startSize = logicalSize(m_clipStartPixmap);
        const QRect startRect(QPoint(xForPosition(m_minClip) - startSize.width(), m_clipTagTop),
                              startSize);
        if (startRect.contains(p)) {
            m_dragPart = DragStartTag;
            return;
        }
        const QRect endRect(QPoint(xForPosition(m_maxClip), m_clipTagTop),
                            logicalSize(m_clipEndPixmap));
        if (endRect.contains(p)) {
            m_dragPart = DragEndTag;
            return;
        }
    }

    if (m_marks) {
        const int span = segmentSpanAt(p);
        if (span >= 0) {
            // Moves and the release do nothing for this part, so a click on another segment's span
            // neither seeks nor reports a thumb release.
            m_dragPart = DragSegmentSpan;
            Q_EMIT segmentSpanClicked(span);
            return;
        }
    }

    // A press on the bare groove seeks. Presses in the margins mostly map outside the range and
    // are ignored: with a margin of 10, a groove of 200 and a view of 0 to 1000, pixel 5 gives -25
    // and pixel 215 gives 1025. m_dragPart stays DragNone, so moving on from here drags nothing.
    const int position = positionForX(p.x());
    if (position >= 0 && position <= m_maximum && m_dragable) {
        setValue(position);
        Q_EMIT valueChanged(position);
    }
}

void ZuSliderBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_dragPart == DragNone)
        return;
    // With no groove left, the right bound in dragTo would lie before the left one.
    if (grooveWidth() <= 0)
        return;
    const int px = qRound(ZuQtCompat::position(event).x());
    if (isZoomed())
        scrollAtEdge(px);
    dragTo(px);
}

void ZuSliderBar::dragTo(int pointerX)
{
    const int left = m_horiMargin;
    // With a width of 220 and a margin of 10 this is pixel 209, which the mapping alone would take
    // to 995 of 1000; hence the special case for it below.
    const int right = width() - 1 - m_horiMargin;
    const int px = qBound(left, pointerX, right);
    // The last pixel reaches the end of the view exactly, whatever the rounding of the scale.
    const int position = px == right ? viewEnd() : positionForX(px);

    switch (m_dragPart) {
    case DragEndTag:
        // A position too close to the other limit is dropped, not moved to the nearest allowed
        // one. With a start of 200 and a least length of 50, 250 is taken while 249 leaves the end
        // where it was. The sum is made in 64 bits so that it cannot overflow.
        if (qint64(position) >= qint64(m_minClip) + m_leastClipTime) {
            const QRect before = clipArea(m_minClip, m_maxClip);
            m_maxClip = position;
            update(before | clipArea(m_minClip, m_maxClip));
            notify(&ZuSliderBar::clipEndChanged, m_maxClip);
            // The preview follows each accepted move without the 300 ms limit that notify applies.
            Q_EMIT previewPositionChanged(m_maxClip);
        }
        break;
    case DragStartTag:
        if (qint64(position) <= qint64(m_maxClip) - m_leastClipTime) {
            const QRect before = clipArea(m_minClip, m_maxClip);
            m_minClip = position;
            update(before | clipArea(m_minClip, m_maxClip));
            notify(&ZuSliderBar::clipStartChanged, m_minClip);
            Q_EMIT previewPositionChanged(m_minClip);
        }
        break;
    case DragThumb:
        if (position != m_value) {
            const QRect before = thumbRect(m_value);
            m_value = position;
            update(before | thumbRect(m_value));
            notify(&ZuSliderBar::valueChanged, m_value);
            Q_EMIT previewPositionChanged(m_value);
        }
        break;
    case DragNone:
    case DragSegmentSpan:
        break;
    }
}

void ZuSliderBar::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    m_edgeTimer.stop();
    // This is where the pointer was let go, which can differ from the stored clip limit when
    // dragTo refused the last moves.
    const int position = qBound(0, positionForX(ZuQtCompat::position(event).toPoint().x()),
                                m_maximum);
    switch (m_dragPart) {
    case DragStartTag:
        Q_EMIT startTagMouseRelease(position);
        break;
    case DragEndTag:
        Q_EMIT endTagMouseRelease(position);
        break;
    // A seek on the bare groove ends like a thumb drag, so listeners see one kind of release for
    // both.
    case DragNone:
    case DragThumb:
        Q_EMIT thumbMouseRelease(position);
        break;
    case DragSegmentSpan:
        break;
    }
}

void ZuSliderBar::wheelEvent(QWheelEvent *event)
{
    if (m_zoomable && zoomWheel(event)) {
        event->accept();
        return;
    }
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // One notch of 120 moves the value by one unit, and a positive delta lowers it. A step that
    // would leave the range is dropped whole: at value 1 with a minimum of 0, a delta of 240 gives
    // -1 and changes nothing.
    const int position = m_value - delta / kWheelStepAngle;
    if (position >= m_minimum && position <= m_maximum) {
        setValue(position);
        Q_EMIT valueChanged(position);
    }
    event->accept();
}

// Later steps paint over earlier ones: groove, marks, clip span, envelope, frame slots, tags,
// thumb and last the focus frame.
void ZuSliderBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);

    QStyleOptionButton option;
    option.rect = rect();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);

    const int margin = m_horiMargin;
    const int groove = grooveWidth();
    if (!m_forePixmap.isNull() && groove > 0) {
        const QSize size(groove, logicalSize(m_forePixmap).height());
        if (logicalSize(m_grooveCache) != size)
            m_grooveCache = Zu::scaleBorderImage(m_forePixmap, size, kBorderLeft, kBorderTop,
                                                 kBorderRight, kBorderBottom);
        painter.save();
        painter.setClipRect(QRect(margin, 0, groove, height()));
        painter.drawPixmap(margin, m_foreTop, m_grooveCache);
        painter.restore();
    }

    if (m_marks)
        paintMarks(painter);

    int startX = xForPosition(m_minClip);
    int endX = xForPosition(m_maxClip);
    if (isZoomed()) {
        // A zoomed span may be far wider than any screen: what lies outside is not drawn, and
        // its stretched ends stay out of sight.
        const int outside = kBorderLeft + kBorderRight + 2;
        // In a bar 220 wide, a span from -5000 to 9000 is cut to -6 to 226, so the cached image is
        // 232 pixels wide instead of 14000. The extra 6 pixels keep the 2-pixel border strips out
        // of view. A span wholly to one side ends up with endX not above startX and is skipped.
        startX = qMax(startX, -outside);
        endX = qMin(endX, width() + outside);
    }

    if ((m_type & ShowClipSpan) && !m_clipForePixmap.isNull() && endX > startX) {
        const QSize size(endX - startX, logicalSize(m_clipForePixmap).height());
        // Stretching happens only when the length or the selection changed; moving a clip of
        // constant pixel length reuses the image.
        if (logicalSize(m_spanCache) != size || m_spanCacheSelected != m_clipSelected) {
            const QPixmap &source = m_clipSelected ? m_clipForeSelectedPixmap : m_clipForePixmap;
            m_spanCache = Zu::scaleBorderImage(source, size, kBorderLeft, kBorderTop, kBorderRight,
                                               kBorderBottom);
            m_spanCacheSelected = m_clipSelected;
        }
        painter.save();
        painter.setClipRect(QRect(QPoint(startX, m_clipForeTop), size));
        painter.drawPixmap(startX, m_clipForeTop, m_spanCache);
        painter.restore();
    }

    if (m_waveform && groove > 0)
        paintWaveform(painter, QRect(margin, 0, groove, height()));
    if (m_frameLength > 0.0 && isZoomed() && groove > 0)
        paintFrameSlots(painter, QRect(margin, 0, groove, height()));

    if (m_type & ShowClipTags) {
        const int startWidth = logicalSize(m_clipStartPixmap).width();
        const int endWidth = logicalSize(m_clipEndPixmap).width();
        // With the clip starting at pixel 60 and a tag 10 wide, the centred layout draws from 55
        // and the other from 50, ending just before the clip.
        const int startTagX = m_isThumbCenter ? startX - startWidth / 2 : startX - startWidth;
        const int endTagX = m_isThumbCenter ? endX - endWidth / 2 : endX;
        if (!m_clipStartPixmap.isNull())
            painter.drawPixmap(startTagX, m_clipTagTop, m_clipStartPixmap);
        if (!m_clipEndPixmap.isNull())
            painter.drawPixmap(endTagX, m_clipTagTop, m_clipEndPixmap);
    }

    if (m_type & ShowThumb) {
        const QPixmap &pixmap = currentThumbPixmap();
        if (!pixmap.isNull())
            painter.drawPixmap(xForPosition(m_value) - logicalSize(pixmap).width() / 2, m_thumbTop,
                               pixmap);
    }

    if (hasFocus()) {
        // The bar is reached by a key only; the frame shows keyboard users where they are.
        painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusFramePx));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1 is half the pen's width, so the whole 2-pixel line falls inside the
        // widget instead of being cut at its edge.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
