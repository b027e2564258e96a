#ifndef ZUEXPORTSEGMENT_H
#define ZUEXPORTSEGMENT_H

#include <QList>
#include <QtGlobal>

/// One stretch of the source to export: start and end counted from the start of the source, in
/// the unit the exporter is given with the list (milliseconds or whole seconds). The dialog's
/// records carry much more; a host copies their startTime and endTime into these.
struct ZuExportSegment
{
    qint64 start = 0;
    qint64 end = 0;
};

inline bool operator==(const ZuExportSegment &a, const ZuExportSegment &b)
{
    return a.start == b.start && a.end == b.end;
}

#endif // ZUEXPORTSEGMENT_H
