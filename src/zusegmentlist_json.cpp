// The demo host's segment file: {"segments": [...], "whole": bool}, or a bare array of segments.
// Each segment holds the record's fields by name and an optional "name"; "startTime" and
// "endTime" are required, the rest default as the dialog's own new records do. The times are the
// record's own, in its unit: the dialog judges them, as it does the host's records.
#include "zusegmentlist_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace ZuSegmentListDetail {
namespace {

// A JSON number is a double: only whole numbers that fit the record's 32-bit fields are taken.
bool readInt(const QJsonObject &object, const char *key, int *value, QString *problem)
{
    // An absent key counts as success and leaves *value as the caller set it, so defaults have to
    // be in place before the call. An explicit null is not undefined: it reaches the type check
    // and is refused.
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined())
        return true;
    // A double holds both int limits exactly, so the cast below cannot overflow. 3.0 is taken as
    // 3, while 2.5 fails the floor test and 2147483648 the upper limit.
    const double number = field.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!field.isDouble() || !std::isfinite(number) || std::floor(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max())) {
        *problem = ZuSegmentList::tr("\"%1\" must be a whole number between %2 and %3")
                           .arg(QLatin1String(key))
                           .arg(std::numeric_limits<int>::min())
                           .arg(std::numeric_limits<int>::max());
        return false;
    }
    *value = int(number);
    return true;
}

// Keeps readInt's contract: an absent key keeps the default, a wrong type sets *problem and leaves
// *value alone. Nothing is converted, so 0, 1 or "true" is refused.
bool readBool(const QJsonObject &object, const char *key, bool *value, QString *problem)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined())
        return true;
    if (!field.isBool()) {
        *problem = ZuSegmentList::tr("\"%1\" must be true or false").arg(QLatin1String(key));
        return false;
    }
    *value = field.toBool();
    return true;
}

bool readString(const QJsonObject &object, const char *key, QString *value, QString *problem)
{
    const QJsonValue field = object.value(QLatin1String(key));
    if (field.isUndefined())
        return true;
    if (!field.isString()) {
        *problem = ZuSegmentList::tr("\"%1\" must be a string").arg(QLatin1String(key));
        return false;
    }
    *value = field.toString();
    return true;
}

// Fills *entry in place and stops at the first mistake, so after a false return it may be half
// filled and has to be dropped. readJson puts the segment's number in front of *problem.
bool readRecord(const QJsonValue &value, const Reader &reader, ZuSegmentList::Entry *entry,
                QString *problem)
{
    if (!value.isObject()) {
        *problem = ZuSegmentList::tr("must be an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    // Presence is checked here because readInt takes an absent key as success and would let a
    // segment through without times.
    for (const char *required : {"startTime", "endTime"}) {
        if (!object.contains(QLatin1String(required))) {
            *problem = ZuSegmentList::tr("\"%1\" is missing").arg(QLatin1String(required));
            return false;
        }
    }
    SegmentInfo &record = entry->segment;
    // These defaults must come before the reads below, which overwrite a field only when its key
    // is present.
    record.msMode = reader.msMode();
    record.rangeStart = 0;
    record.rangeEnd = int(reader.sourceDuration());
    // Zero stands for "not given"; readJson then puts in the segment's position.
    record.clipDataIndex = 0;
    // The chain ends at the first bad field, so a segment yields one message even when several
    // fields are wrong. An "msMode" in the file replaces the list's own without converting the
    // times.
    return readInt(object, "reserved", &record.reserved, problem)
            && readInt(object, "startTime", &record.startTime, problem)
            && readInt(object, "endTime", &record.endTime, problem)
            && readInt(object, "rangeStart", &record.rangeStart, problem)
            && readInt(object, "rangeEnd", &record.rangeEnd, problem)
            && readInt(object, "clipId", &record.clipId, problem)
            && readInt(object, "clipDataIndex", &record.clipDataIndex, problem)
            && readBool(object, "noThumb", &record.noThumb, problem)
            && readBool(object, "msMode", &record.msMode, problem)
            && readString(object, "thumbPath", &record.thumbPath, problem)
            && readString(object, "name", &entry->name, problem);
}

} // namespace

void readJson(const QByteArray &data, Reader *reader, bool *whole)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    if (json.isNull()) {
        reader->addError(ZuSegmentList::tr("not valid JSON at offset %1: %2")
                                 .arg(parseError.offset)
                                 .arg(parseError.errorString()));
        return;
    }

    QJsonArray records;
    if (json.isArray()) {
        records = json.array();
    } else {
        const QJsonObject root = json.object();
        // A missing key yields an undefined value and so the same message as a wrong type. An
        // empty array passes, giving neither entries nor an error.
        const QJsonValue segments = root.value(QLatin1String("segments"));
        if (!segments.isArray()) {
            reader->addError(ZuSegmentList::tr("\"segments\" must be an array of segments"));
            return;
        }
        records = segments.toArray();
        QString problem;
        // Checked before the segments are read, so a bad "whole" refuses the file with no entry
        // added. Without the key, or with a bare array, *whole keeps the caller's value.
        if (!readBool(root, "whole", whole, &problem)) {
            reader->addError(problem);
            return;
        }
    }

    for (int i = 0; i < records.size(); ++i) {
        ZuSegmentList::Entry entry;
        QString problem;
        if (!readRecord(records.at(i), *reader, &entry, &problem)) {
            reader->addError(ZuSegmentList::tr("segment %1: %2").arg(i + 1).arg(problem));
            continue;
        }
        // The position counts refused segments too: when the second of three is refused, the third
        // still gets 3. A 0 written in the file is replaced as well.
        if (entry.segment.clipDataIndex == 0)
            entry.segment.clipDataIndex = i + 1;
        reader->entries << entry;
    }
}

QByteArray writeJson(const QList<ZuSegmentList::Entry> &entries, bool whole, bool stopConversion)
{
    // The keys match those readRecord looks up, so written segments can be read back. QJsonObject
    // sorts its keys, so the order of the inserts does not show in the output.
    QJsonArray records;
    for (const ZuSegmentList::Entry &entry : entries) {
        const SegmentInfo &info = entry.segment;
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
        if (!entry.name.isEmpty())
            object.insert(QStringLiteral("name"), entry.name);
        records.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("segments"), records);
    root.insert(QStringLiteral("whole"), whole);
    root.insert(QStringLiteral("stopConversion"), stopConversion);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace ZuSegmentListDetail
