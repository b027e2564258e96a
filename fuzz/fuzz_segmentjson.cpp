// libFuzzer target: the demo host's segment file parser on arbitrary bytes. A document it takes
// must come back unchanged through writing and reading.
#include <zusegmentlist.h>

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
    ZuSegmentList document(msMode, rangeEnd);
    if (!document.read(text, ZuSegmentList::Json)) {
        if (document.errorString().isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    QByteArray again;
    if (!document.write(ZuSegmentList::Json, &again))
        std::abort();
    ZuSegmentList second(msMode, rangeEnd);
    if (!second.read(again, ZuSegmentList::Json)
        || second.entries().size() != document.entries().size()
        || second.whole() != document.whole())
        std::abort();
    for (int i = 0; i < document.entries().size(); ++i) {
        const ZuSegmentList::Entry &a = document.entries().at(i);
        const ZuSegmentList::Entry &b = second.entries().at(i);
        if (a.segment.startTime != b.segment.startTime || a.segment.endTime != b.segment.endTime
            || a.segment.clipId != b.segment.clipId || a.name != b.name)
            std::abort();
    }
    return 0;
}
