// libFuzzer target: every segment list reader on arbitrary bytes. The first byte chooses the
// format (or recognition from the content), the unit, the source's duration and frame rate and
// whether valid lines are taken from a list with mistakes. A list read must be written again in
// its format and read back to the same times and names; a refusal always says why.
#include <zusegmentlist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct FuzzRate
{
    int numerator;
    int denominator;
};

constexpr FuzzRate kRates[] = {{24000, 1001}, {25, 1}, {30000, 1001}, {60000, 1001}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const auto format = ZuSegmentList::Format(options % 6);
    const bool msMode = options & 0x08;
    const FuzzRate rate = kRates[(options >> 4) & 3];
    const bool dropFrame = rate.denominator == 1001 && rate.numerator != 24000;
    const qint64 durationMs = (options & 0x40) ? qint64(25) * 3600 * 1000 : 600000;
    const qint64 duration = msMode ? durationMs : durationMs / 1000;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    ZuSegmentList list(msMode, duration);
    list.setFrameRate(rate.numerator, rate.denominator, dropFrame);
    list.setTakeValidLines(options & 0x80);
    const bool taken = list.read(text, format);
    if (!taken && list.errors().isEmpty())
        std::abort();
    if (list.errors().size() > 0 && !list.takeValidLines() && !list.entries().isEmpty())
        std::abort(); // nothing is loaded from a list with a mistake
    const ZuSegmentList::Format read = list.readFormat();
    if (list.entries().isEmpty() || read == ZuSegmentList::AutoDetect)
        return 0;
    for (const ZuSegmentList::Entry &entry : list.entries()) {
        const SegmentInfo &info = entry.segment;
        if (read != ZuSegmentList::Json
            && (info.startTime < 0 || info.endTime <= info.startTime || info.endTime > duration))
            std::abort(); // a segment outside the source got through
    }

    QByteArray written;
    if (!list.write(read, &written)) {
        // Only chapter text refuses lists it cannot hold (gaps); JSON and the others always write.
        if (read != ZuSegmentList::ChapterText || list.errors().isEmpty())
            std::abort();
        return 0;
    }
    ZuSegmentList back(msMode, duration);
    back.setFrameRate(rate.numerator, rate.denominator, dropFrame);
    if (!back.read(written, read) || back.entries().size() != list.entries().size())
        std::abort();
    for (int i = 0; i < list.entries().size(); ++i) {
        const ZuSegmentList::Entry &a = list.entries().at(i);
        const ZuSegmentList::Entry &b = back.entries().at(i);
        // Every time comes back exactly: a timecode was read as a whole frame, which the
        // writer finds again, and the other formats hold milliseconds.
        if (a.segment.startTime != b.segment.startTime || a.segment.endTime != b.segment.endTime)
            std::abort();
        const bool trims = read == ZuSegmentList::Edl || read == ZuSegmentList::ChapterText;
        if ((trims ? a.name.trimmed() : a.name) != b.name)
            std::abort();
    }
    return 0;
}
