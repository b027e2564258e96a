/*
 * Reads and writes the JSON form of a segment list. Parsing accepts either a bare array of records
 * or an object with "segments" and "whole", checks each field strictly and builds the result
 * aside, so the caller's document changes only on success. The readers for single values share one
 * convention: an absent field keeps the value already in the target, and a wrong one returns false
 * with a problem text, to which parse() adds the segment's number.
 */
#include "segmentjson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace SegmentJson {
namespace {

// Free functions have no QObject::tr(), so the translation context is given by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("SegmentJson", text);
}

// A JSON number is a double: only whole numbers that fit the record's 32-bit fields are taken.
bool readInt(const QJsonObject &object, const char *key, int *value, QString *problem)
{
    // Absent is not wrong: the caller's default stays. An explicit null is not "undefined" and
    // fails the check below.
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined())
        return true;
    // So 1500.0 is read as 1500, while 1500.5, "1500" and 3000000000 are refused. The range must
    // be checked before the cast, since converting a double that does not fit an int is undefined
    // behaviour.
    const double number = field.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!field.isDouble() || !std::isfinite(number) || std::floor(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max())) {
        *problem = tr("\"%1\" must be a whole number between %2 and %3")
                           .arg(QLatin1String(key))
                           .arg(std::numeric_limits<int>::min())
                           .arg(std::numeric_limits<int>::max());
        return false;
    }
    *value = int(number);
    return true;
}

// Follows the same rules as readInt(); 0, 1 or "true" in quotes do not count as booleans.
bool readBool(const QJsonObject &object, const char *key, bool *value, QString *problem)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined())
        return true;
    if (!field.isBool()) {
        *problem = tr("\"%1\" must be true or false").arg(QLatin1String(key));
        return false;
    }
    *value = field.toBool();
    return true;
}

bool readRecord(const QJsonValue &value, bool msMode, int rangeEnd, SegmentInfo *record,
                QString *problem)
{
    if (!value.isObject()) {
        *problem = tr("must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // Checked separately because readInt() accepts an absent field in silence.
    for (const char *required : {"startTime", "endTime"}) {
        if (!object.contains(QLatin1String(required))) {
            *problem = tr("\"%1\" is missing").arg(QLatin1String(required));
            return false;
        }
    }
    // Defaults go in first and are overwritten only by fields that are present. A record may
    // therefore carry its own msMode or range, whatever the arguments say.
    record->msMode = msMode;
    record->rangeStart = 0;
    record->rangeEnd = rangeEnd;
    record->clipDataIndex = 0;
    // The chain stops at the first field that fails, so the problem text describes that one.
    if (!readInt(object, "reserved", &record->reserved, problem)
        || !readInt(object, "startTime", &record->startTime, problem)
        || !readInt(object, "endTime", &record->endTime, problem)
        || !readInt(object, "rangeStart", &record->rangeStart, problem)
        || !readInt(object, "rangeEnd", &record->rangeEnd, problem)
        || !readInt(object, "clipId", &record->clipId, problem)
        || !readInt(object, "clipDataIndex", &record->clipDataIndex, problem)
        || !readBool(object, "noThumb", &record->noThumb, problem)
        || !readBool(object, "msMode", &record->msMode, problem))
        return false;
    const QJsonValue thumb = object.value(QLatin1String("thumbPath"));
    if (!thumb.isUndefined()) {
        if (!thumb.isString()) {
            *problem = tr("\"thumbPath\" must be a string");
            return false;
        }
        record->thumbPath = thumb.toString();
    }
    return true;
}

} // namespace

// On failure the error is set and the document is left as it was.
bool parse(const QByteArray &data, bool msMode, int rangeEnd, Document *document, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (json.isNull()) {
        *error = tr("not valid JSON at offset %1: %2")
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return false;
    }

    Document result;
    QJsonArray records;
    // A bare array has no place for the "whole" flag, which then keeps the default of Document. An
    // empty array is valid and gives no segments.
    if (json.isArray()) {
        records = json.array();
    } else {
        const QJsonObject root = json.object();
        const QJsonValue segments = root.value(QLatin1String("segments"));
        if (!segments.isArray()) {
            *error = tr("\"segments\" must be an array of segments");
            return false;
        }
        records = segments.toArray();
        QString problem;
        if (!readBool(root, "whole", &result.whole, &problem)) {
            *error = problem;
            return false;
        }
    }

    for (int i = 0; i < records.size(); ++i) {
        SegmentInfo record;
        QString problem;
        // Segments are counted from 1 in messages, so index 0 is reported as "segment 1".
        if (!readRecord(records.at(i), msMode, rangeEnd, &record, &problem)) {
            *error = tr("segment %1: %2").arg(i + 1).arg(problem);
            return false;
        }
        // An index of 0, whether absent or written out, is replaced by the position: three records
        // without one get 1, 2 and 3, while a given 7 stays 7.
        if (record.clipDataIndex == 0)
            record.clipDataIndex = i + 1;
        result.segments << record;
    }
    *document = result;
    return true;
}

// Writes each field that parse() knows, so a list can be read back. One value may differ
// afterwards: a clipDataIndex of 0 returns as the record's position.
QByteArray serialize(const QList<SegmentInfo> &segments, bool whole, bool stopConversion)
{
    QJsonArray records;
    for (const SegmentInfo &info : segments) {
        QJsonObject object;
        object.insert(QStringLiteral("reserved"), info.reserved);
        object.insert(QStringLiteral("startTime"), info.startTime);
        object.insert(QStringLiteral("endTime"), info.endTime);
        object.insert(QStringLiteral("rangeStart"), info.rangeStart);
        object.insert(QStringLiteral("rangeEnd"), info.rangeEnd);
        object.insert(QStringLiteral("clipId"), info.clipId);
        object.insert(QStringLiteral("clipDataIndex"), info.clipDataIndex);
        object.insert(QStringLiteral("noThumb"), info.noThumb);
        object.insert(QStringLiteral("thumbPath"), info.thumbPath);
        object.insert(QStringLiteral("msMode"), info.msMode);
        records.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("segments"), records);
    root.insert(QStringLiteral("whole"), whole);
    // parse() does not look at this key; it is there for other readers of the text.
    root.insert(QStringLiteral("stopConversion"), stopConversion);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace SegmentJson
