#ifndef SEGMENTINFO_H
#define SEGMENTINFO_H

#include "zupclip_global.h"

#include <QString>
#include <QTime>

/// One segment ("clip") of the source: a stretch between a start and an end time, with the
/// bookkeeping that the dialog, its rows and the host need.
///
/// A plain value. The default constructor draws a serial number from a process-wide counter
/// (GUI thread only); copies keep it, so a snapshot request carrying instanceId finds its row
/// again. Times are milliseconds when msMode is true and whole seconds otherwise.
struct ZUPCLIP_EXPORT SegmentInfo
{
    SegmentInfo();

    int reserved; ///< The host's own; carried unchanged, never set or read by the library.
    int startTime; ///< Start, from the start of the source, in the record's unit.
    int endTime; ///< End, same unit; the duration is endTime - startTime.
    int rangeStart; ///< Lower bound of the timeline the segment lives on.
    int rangeEnd; ///< Upper bound of that timeline; the end may not pass it.
    int clipId; ///< The host's identifier; -1 for segments the user made in the dialog.
    int clipDataIndex; ///< Ordinal shown in the row title ("Segment 02").
    bool noThumb; ///< True: the row shows and loads no thumbnail.
    QString thumbPath; ///< Image file shown as the thumbnail.
    int instanceId; ///< Serial number within the process, drawn by the default constructor.
    bool msMode; ///< True: times are milliseconds; false: whole seconds.
};

/// A dialog value as a time of day: \a value is milliseconds when \a msMode is true, whole
/// seconds otherwise. Values of 24 hours or more give an invalid QTime.
ZUPCLIP_EXPORT QTime zuValueToTime(int value, bool msMode);

/// The way back: a time of day as milliseconds (\a msMode true) or whole seconds since midnight;
/// the milliseconds of \a time are dropped in seconds mode.
ZUPCLIP_EXPORT int zuTimeToValue(const QTime &time, bool msMode);

#endif // SEGMENTINFO_H
