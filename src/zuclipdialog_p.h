#ifndef ZUCLIPDIALOG_P_H
#define ZUCLIPDIALOG_P_H

/// Marks a row widget that connectSignalSlotsForSegment() has wired to its dialog.
constexpr const char *kConnectedProperty = "_zu_clipdialog_connected";

/// How far before the end of the source the Next Mark button gives up, in milliseconds.
constexpr int kNextMarkMarginMs = 200;

/// The height of the information row and of the bottom row.
constexpr int kInfoRowHeightPx = 40;
/// The least the dialog's list shrinks to: one row.
constexpr int kListLeastHeightPx = 64;

/// How long a notice about a corrected edit stays on show, and its distance from the edges.
constexpr int kNoticeShownMs = 4000;
constexpr int kNoticeMarginPx = 8;

#include "segmentinfo.h"
#include "zuclipdialog.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"

#include <QtGlobal>

#include <climits>
#include <cmath>

/// The player's timeline: the thumb and the clip's span, and with records the span's tags too.
constexpr int kTimelineThumbAndSpan = ZuSliderBar::ShowThumb | ZuSliderBar::ShowClipSpan;
constexpr int kTimelineWithTags = kTimelineThumbAndSpan | ZuSliderBar::ShowClipTags;

/// What the information editors' changes are checked against, in milliseconds: the current
/// segment's record, or without one what the editors show (and no end of range).
struct ZuClipDialog::InfoLimits
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 rangeEndMs = LLONG_MAX;
};

/// A record's length, computed wide: host records may hold any int, and the difference of two
/// of them does not always fit one.
inline qint64 zuSpanOf(const SegmentInfo &info)
{
    return qint64(info.endTime) - qint64(info.startTime);
}

/// A wide value brought back into an int, saturating at the ends.
inline int zuSaturated(qint64 value)
{
    return int(ZuQtCompat::bound<qint64>(INT_MIN, value, INT_MAX));
}

/// A player timestamp (seconds) as a position from the start of the source, truncated toward
/// zero; a timestamp from a damaged stream that lies beyond the int range saturates instead of
/// overflowing.
inline int zuPositionFromPts(double pts, qint64 sourceStartTime)
{
    const double position = pts * 1000.0 - double(sourceStartTime);
    if (!(position > double(INT_MIN)))
        return INT_MIN;
    if (!(position < double(INT_MAX)))
        return INT_MAX;
    return int(position);
}

/// A dialog value (milliseconds, or whole seconds when \a msMode is false) as the player's
/// milliseconds, saturating at the ends of the int range.
inline int zuPlayerMs(int value, bool msMode)
{
    return msMode ? value : zuSaturated(qint64(value) * 1000);
}

/// A player timestamp as a dialog value: milliseconds, or whole seconds (truncated) in seconds
/// mode.
inline int zuValueFromPts(double pts, qint64 sourceStartTime, bool msMode)
{
    const int ms = zuPositionFromPts(pts, sourceStartTime);
    return msMode ? ms : ms / 1000;
}

/// The start of the frame whose timestamp the player reports as \a pts (seconds, rounded to the
/// microsecond plus half a microsecond), in whole milliseconds from the start of the source:
/// the first millisecond that shows the frame, so that a seek back to it shows the same frame.
/// A frame that starts on a whole millisecond gets that millisecond.
inline int zuFrameStartFromPts(double pts, qint64 sourceStartTime)
{
    const double position = std::ceil(pts * 1000.0 - double(sourceStartTime) - 0.001);
    if (!(position > double(INT_MIN)))
        return INT_MIN;
    if (!(position < double(INT_MAX)))
        return INT_MAX;
    return int(position);
}

#endif // ZUCLIPDIALOG_P_H
