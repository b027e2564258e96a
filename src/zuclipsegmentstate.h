#ifndef ZUCLIPSEGMENTSTATE_H
#define ZUCLIPSEGMENTSTATE_H

#include "segmentinfo.h"

#include <QList>
#include <QStringList>
#include <QTime>
#include <QVariant>

/// What the clip dialog's segments are at one moment, as an edit history keeps it: the records
/// in list order (every field, the thumbnail's file name included), each row item's host data,
/// the current row and the "whole" flag, and what the information editors show without one.
struct ZuClipSegmentState
{
    QList<SegmentInfo> records;
    QList<QVariant> itemData; ///< Qt::UserRole of each row's list item, invalid when unset.
    int currentRow = -1;
    bool whole = false;
    QTime infoStart; ///< Put back only without a current row; with one they show its record.
    QTime infoEnd;

    /// Field for field, instanceId included.
    static bool sameRecord(const SegmentInfo &a, const SegmentInfo &b)
    {
        return a.reserved == b.reserved && a.startTime == b.startTime && a.endTime == b.endTime
                && a.rangeStart == b.rangeStart && a.rangeEnd == b.rangeEnd && a.clipId == b.clipId
                && a.clipDataIndex == b.clipDataIndex && a.noThumb == b.noThumb
                && a.thumbPath == b.thumbPath && a.instanceId == b.instanceId
                && a.msMode == b.msMode;
    }

    /// The same segments: records, item data and the flag; the current row and the editors are
    /// not compared (choosing a row changes no segment).
    bool sameSegments(const ZuClipSegmentState &other) const
    {
        if (records.size() != other.records.size() || whole != other.whole
            || itemData != other.itemData)
            return false;
        for (int i = 0; i < records.size(); ++i) {
            if (!sameRecord(records.at(i), other.records.at(i)))
                return false;
        }
        return true;
    }

    /// The thumbnail files the records name.
    QStringList thumbnails() const
    {
        QStringList paths;
        for (const SegmentInfo &info : records) {
            if (!info.thumbPath.isEmpty())
                paths.append(info.thumbPath);
        }
        return paths;
    }
};

#endif // ZUCLIPSEGMENTSTATE_H
