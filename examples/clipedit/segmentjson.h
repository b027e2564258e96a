#ifndef SEGMENTJSON_H
#define SEGMENTJSON_H

#include <segmentinfo.h>

#include <QByteArray>
#include <QList>
#include <QString>

/// The demo host's segment file: a JSON object {"segments": [...], "whole": bool} (a bare array
/// of segments is accepted too). Each segment holds the record's fields by name; "startTime" and
/// "endTime" are required, the rest default as the dialog's own new records do.
namespace SegmentJson {

struct Document
{
    QList<SegmentInfo> segments;
    bool whole = false;
};

/// Parses \a data. On failure returns false, leaves \a document untouched and says in \a error
/// which record and field are at fault ("segment 2: \"endTime\" must be a whole number").
/// \a msMode is the unit the records are read in unless a record says otherwise; \a rangeEnd is
/// the default upper bound of a record's range (the source duration).
bool parse(const QByteArray &data, bool msMode, int rangeEnd, Document *document, QString *error);

/// The result as the host writes it after an apply: the records, the whole flag and whether the
/// user agreed to stop a running conversion.
QByteArray serialize(const QList<SegmentInfo> &segments, bool whole, bool stopConversion);

} // namespace SegmentJson

#endif // SEGMENTJSON_H
