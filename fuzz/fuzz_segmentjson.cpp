// libFuzzer target: the demo host's segment file parser on arbitrary bytes. A document it takes
// must come back unchanged through serialize() and parse().
#include "segmentjson.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool msMode = data[0] & 1;
    const int rangeEnd = (data[0] & 2) ? 24 * 3600 * 1000 : 60000;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    SegmentJson::Document document;
    QString error;
    if (!SegmentJson::parse(text, msMode, rangeEnd, &document, &error)) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const QByteArray again = SegmentJson::serialize(document.segments, document.whole, false);
    SegmentJson::Document second;
    if (!SegmentJson::parse(again, msMode, rangeEnd, &second, &error)
        || second.segments.size() != document.segments.size() || second.whole != document.whole)
        std::abort();
    for (int i = 0; i < document.segments.size(); ++i) {
        const SegmentInfo &a = document.segments.at(i);
        const SegmentInfo &b = second.segments.at(i);
        if (a.startTime != b.startTime || a.endTime != b.endTime || a.clipId != b.clipId)
            std::abort();
    }
    return 0;
}
