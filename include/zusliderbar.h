#ifndef ZUSLIDERBAR_H
#define ZUSLIDERBAR_H

#include "zupclip_global.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <zupwaveform.h>

class QPainter;
class QWheelEvent;

/// The clip editor's timeline: a groove, the span of the current clip between a start tag and an
/// end tag, and a position thumb.
///
/// Every picture comes from an image file named by a string property and every vertical offset is
/// a property too, so a style sheet sets the whole look (`qproperty-thumb: "..."`); without images
/// the bar paints only its style background. Positions are plain integers in the caller's unit
/// (the editor uses milliseconds), laid out from zero across the groove.
///
/// The user drags the thumb to seek and the tags to move the clip bounds; while dragging,
/// listeners hear at most one change per 300 ms and always the last one. A click on the bar
/// jumps the thumb, the wheel nudges it by one unit per step. While the thumb is held, setValue()
/// from playback is ignored so the thumb stays under the user's hand.
///
/// Two features are off until turned on, and leave the bar as described above while off. With
/// setZoomable(), Ctrl+wheel (and setView(), zoomAt()) shows a part of the range across the
/// groove, down to a second's worth of milliseconds; the view follows playback and drags that
/// reach its ends, and Shift+wheel pans it. With setWaveform(), the peak envelope of the
/// source's sound is drawn across the groove, under the tags and the thumb.
class ZUPCLIP_EXPORT ZuSliderBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int horiMargin READ horiMargin WRITE setHoriMargin
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int foreTop READ foreTop WRITE setForeTop DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString fore READ fore WRITE setFore DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int clipForeTop READ clipForeTop WRITE setClipForeTop
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString clipFore READ clipFore WRITE setClipFore
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString clipForeSelected READ clipForeSelected WRITE setClipForeSelected
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int goneTop READ goneTop WRITE setGoneTop DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString gone READ gone WRITE setGone DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int clipTagTop READ clipTagTop WRITE setClipTagTop
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString clipStart READ clipStart WRITE setClipStart
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString clipEnd READ clipEnd WRITE setClipEnd
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(int thumbTop READ thumbTop WRITE setThumbTop
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString thumb READ thumb WRITE setThumb DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString disableThumb READ disableThumb WRITE setDisabaleThumb
                       DESIGNABLE true SCRIPTABLE true STORED true)
    // Read-only, so the player's time tool tip can map a pointer position to a time.
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
    Q_PROPERTY(bool isThumbCenter READ isThumbCenter WRITE setIsThumbCenter
                       DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(bool zoomable READ isZoomable WRITE setZoomable)
    // Read-only, so that the player's time tool tip follows the zoom.
    Q_PROPERTY(int viewStart READ viewStart NOTIFY viewChanged)
    Q_PROPERTY(int viewEnd READ viewEnd NOTIFY viewChanged)
    /// The colour of the sound's envelope (its alpha included).
    Q_PROPERTY(QColor waveColor READ waveColor WRITE setWaveColor
                       DESIGNABLE true SCRIPTABLE true STORED true)

public:
    /// Bits of the display mode (setType()). The editor uses 2 (a segment row's span), 3 and 7.
    enum TypeFlag {
        ShowThumb = 1, ///< the thumb is drawn and can be grabbed
        ShowClipSpan = 2, ///< the clip span image is drawn from minClip() to maxClip()
        ShowClipTags = 4, ///< the start and end tags are drawn and can be grabbed
    };
    Q_ENUM(TypeFlag)

    /// What the last press grabbed; a release leaves it, the next press replaces it.
    enum DragPart {
        DragNone = 0, ///< nothing, or the bare bar
        DragThumb = 1,
        DragStartTag = 2,
        DragEndTag = 3,
    };
    Q_ENUM(DragPart)

    explicit ZuSliderBar(QWidget *parent = nullptr);
    ~ZuSliderBar() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// Moves the thumb without any signal and without a range check; ignored while the user holds
    /// the thumb.
    void setValue(int value);
    /// Sets the range when \a min >= 0 and \a max > min, otherwise does nothing. Clip bounds that
    /// are unset (-1) or outside the new range are pulled to its limits; the value is kept.
    void setRange(int min, int max);
    /// Sets a clip bound as given (no check, no signal).
    void setMinClip(int value);
    void setMaxClip(int value);
    /// The smallest distance a tag drag keeps between the two tags.
    void setLeastClipTime(int value);
    /// Chooses the selected span image; shows at the next repaint.
    void updateSelctedSts(bool selected);
    /// Whether the thumb may be grabbed and the bar clicked. Tags and the wheel work either way.
    void setDragable(bool dragable);

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int minClip() const { return m_minClip; }
    int maxClip() const { return m_maxClip; }
    int leastClipTime() const { return m_leastClipTime; }
    /// Whether a drag's throttled notification of its latest value is still to come.
    bool isNotifyPending() const { return m_notifyPending; }
    /// Sends a drag's throttled notification now rather than at the end of its interval, for a
    /// listener that is about to read the values (an Apply right after a drag). Does nothing
    /// when none is pending.
    void deliverPendingNotify();
    int type() const { return m_type; }
    bool dragable() const { return m_dragable; }
    bool isClipSelected() const { return m_clipSelected; }
    DragPart dragPart() const { return m_dragPart; }

    int horiMargin() const { return m_horiMargin; }
    int foreTop() const { return m_foreTop; }
    bool isThumbCenter() const { return m_isThumbCenter; }
    QString fore() const { return m_fore; }
    int clipForeTop() const { return m_clipForeTop; }
    QString clipFore() const { return m_clipFore; }
    QString clipForeSelected() const { return m_clipForeSelected; }
    int goneTop() const { return m_goneTop; }
    QString gone() const { return m_gone; }
    int clipTagTop() const { return m_clipTagTop; }
    QString clipStart() const { return m_clipStart; }
    QString clipEnd() const { return m_clipEnd; }
    int thumbTop() const { return m_thumbTop; }
    QString thumb() const { return m_thumb; }
    QString disableThumb() const { return m_disableThumb; }

    /// Whether Ctrl+wheel zooms and Shift+wheel pans (off: both nudge the thumb as the wheel
    /// does). Turning it off shows the whole range again.
    void setZoomable(bool zoomable);
    bool isZoomable() const { return m_zoomable; }
    /// The part of the range laid across the groove: minimum() to maximum() unless zoomed.
    int viewStart() const;
    int viewEnd() const;
    bool isZoomed() const { return m_zoomSpan > 0; }
    /// The shortest view: a second of the timeline's unit ("msPerUnit"), at least two units.
    int minimumViewLength() const;
    /// Shows \a start to \a end, kept inside the range and no shorter than minimumViewLength();
    /// the whole range ends the zoom. Emits viewChanged() when the view moved.
    void setView(qint64 start, qint64 end);
    /// Zooms in by \a factor (below 1: out) keeping the position under pixel \a x where it is.
    void zoomAt(double factor, int x);
    /// Shows the whole range.
    void showWhole();
    /// The length of one picture of the source in units of the range (0, the default: not
    /// known). A view zoomed in so far that each picture has a slot of several pixels marks the
    /// slots' bounds along the foot of the bar.
    void setFrameLength(double length);
    double frameLength() const { return m_frameLength; }

    /// Draws the envelope \a waveform computes (null: none), repainting as it grows; the bar
    /// does not own it.
    void setWaveform(ZupWaveform *waveform);
    ZupWaveform *waveform() const { return m_waveform; }
    QColor waveColor() const { return m_waveColor; }
    void setWaveColor(const QColor &color);

public Q_SLOTS:
    void setHoriMargin(int margin);
    void setForeTop(int top);
    void setClipForeTop(int top);
    void setGoneTop(int top);
    void setClipTagTop(int top);
    void setThumbTop(int top);
    void setIsThumbCenter(bool center);

    // Each stores the path and loads its image at once; a path that does not load leaves no
    // image, and that part is simply not drawn.
    void setFore(const QString &_image);
    void setClipFore(const QString &_image);
    void setClipForeSelected(const QString &_image);
    void setGone(const QString &_image);
    void setClipStart(const QString &_image);
    void setClipEnd(const QString &_image);
    void setThumb(const QString &_image);
    void setDisabaleThumb(const QString &_image);

    /// Sets the display mode, a combination of TypeFlag bits.
    void setType(int _type);

Q_SIGNALS:
    /// A bar click, a wheel step or (throttled) a thumb drag moved the position.
    void valueChanged(int value);
    /// (Throttled) a start-tag drag moved the clip start.
    void clipStartChanged(int value);
    /// (Throttled) an end-tag drag moved the clip end.
    void clipEndChanged(int value);
    /// Release after a press on the thumb or on nothing; the pointer's position, in 0..maximum().
    void thumbMouseRelease(int value);
    void startTagMouseRelease(int value);
    void endTagMouseRelease(int value);
    /// Every move of a drag that moved the thumb or a tag, at once (not throttled), with the new
    /// position: for a picture that follows the hand. The throttled signals above stay what
    /// listeners of the values hear.
    void previewPositionChanged(int value);
    /// The zoomed view moved or changed its length (setView(), the wheel, playback, a drag).
    void viewChanged(int start, int end);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    /// With the focus (the dialog's focus key gives it), Left and Right move the thumb by a
    /// second, Page Up and Page Down by ten seconds, Home and End to the ends of the range; the
    /// move is announced through valueChanged() like a click. Other keys go to the parent.
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void slotDelayNotifyChanged();

private:
    friend class ZuSliderBarAccessible;
    friend class ZuSliderTagAccessible;

    int grooveWidth() const;
    int xForPosition(int position) const;
    int positionForX(int px) const;
    const QPixmap &currentThumbPixmap() const;
    QRect thumbRect(int position) const;
    QRect clipArea(int minClip, int maxClip) const;
    void notify(void (ZuSliderBar::*signal)(int), int value);
    void dragTo(int px);
    // The zoom's share of the work (zusliderbar_zoom.cpp).
    qint64 viewSpan() const;
    void followValue(int value);
    bool zoomWheel(QWheelEvent *event);
    void scrollAtEdge(int px);
    void slotEdgeScroll();
    void paintFrameSlots(QPainter &painter, const QRect &area);
    // The envelope (zusliderbar_waveform.cpp).
    void paintWaveform(QPainter &painter, const QRect &area);
    void slotWaveformChanged();

    int m_value;
    int m_minimum;
    int m_maximum;
    int m_minClip;
    int m_maxClip;
    int m_horiMargin;
    int m_foreTop;
    bool m_isThumbCenter;
    QString m_fore;
    QPixmap m_forePixmap;
    int m_clipForeTop;
    QString m_clipFore;
    QPixmap m_clipForePixmap;
    QString m_clipForeSelected;
    QPixmap m_clipForeSelectedPixmap;
    int m_goneTop;
    QString m_gone;
    QPixmap m_gonePixmap;
    int m_clipTagTop;
    QString m_clipStart;
    QString m_clipEnd;
    QPixmap m_clipStartPixmap;
    QPixmap m_clipEndPixmap;
    int m_thumbTop;
    QString m_thumb;
    QString m_disableThumb;
    QPixmap m_thumbPixmap;
    QPixmap m_disableThumbPixmap;
    int m_type;
    bool m_dragable;
    DragPart m_dragPart;
    bool m_pressed;
    int m_leastClipTime;
    bool m_clipSelected;
    QElapsedTimer m_notifyClock;
    bool m_notifyPending;
    // One timer rather than loose single shots: a press that drops the pending notification also
    // stops its timer, so a stale shot can never deliver early.
    QTimer m_notifyTimer;

    // Nine-patch scaling is the costly part of a repaint; the results are kept until the size or
    // the source changes, so a thumb moving during playback only blits.
    QPixmap m_grooveCache;
    QPixmap m_spanCache;
    bool m_spanCacheSelected;

    // The zoomed view: m_zoomSpan units from m_zoomStart; a span of 0 shows the whole range.
    bool m_zoomable = false;
    qint64 m_zoomStart = 0;
    qint64 m_zoomSpan = 0;
    // While a drag holds the pointer at an end of the groove, the view moves on by itself.
    QTimer m_edgeTimer;
    int m_edgeDirection = 0;
    int m_dragX = 0;
    double m_frameLength = 0.0;

    QPointer<ZupWaveform> m_waveform;
    QColor m_waveColor;
    // The envelope drawn for the current view and size, made again when either or the
    // envelope itself changes (at most a few times a second while it is being computed).
    QImage m_waveCache;
    qint64 m_waveCacheStart = -1;
    qint64 m_waveCacheSpan = -1;
    int m_waveCacheRevision = -1;
    int m_waveRevision = 0;
    QTimer m_waveTimer;
};

#endif // ZUSLIDERBAR_H
