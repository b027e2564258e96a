/*
 * Gives each default-constructed segment record a running number and converts integer times, in
 * milliseconds or whole seconds, to QTime and back.
 */
#include "segmentinfo.h"

#include <cstdlib>

SegmentInfo::SegmentInfo()
    : reserved(0)
    , startTime(0)
    , endTime(0)
    , rangeStart(0)
    , rangeEnd(0)
    , clipId(0)
    , clipDataIndex(0)
    , noThumb(false)
    , instanceId(0)
    , msMode(true)
{
    // Records are made on the GUI thread only, so a plain counter serves.
    static int id = 0;
    ++id;
    instanceId = id;
    clipId = id;
}

QTime zuValueToTime(int value, bool msMode)
{
    // With msMode, 3661500 becomes 01:01:01.500; from 24 hours on the QTime is invalid.
    const int s = msMode ? value / 1000 : value;
    const int ms = msMode ? value % 1000 : 0;
    return QTime(s / 3600, (s % 3600) / 60, s % 60, ms);
}

int zuTimeToValue(const QTime &time, bool msMode)
{
    const QTime midnight(0, 0, 0, 0);
    return msMode ? std::abs(time.msecsTo(midnight)) : std::abs(time.secsTo(midnight));
}
