// libFuzzer target: the smart export's rewriting of an H.264 keyframe into a fresh start, and the
// numbering of the copied pictures after it, on arbitrary parameter sets and packets. Whatever
// it is given, a packet it cannot read stays as it was, and one it rewrites is framed as the
// stream is.
//
// Input: one byte of framing (bit 0: four-byte NAL lengths, else start codes), one byte that
// marks which of every eight pictures after the keyframe are left out of the copy, then the
// parameter sets and the packets, each behind a 16-bit big-endian length.
#include "zuh264restart_p.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

/// The next length-prefixed piece of the input: its start and size (cut at the input's end).
const uint8_t *take(const uint8_t *data, size_t size, size_t *at, size_t *length)
{
    if (*at + 2 > size)
        return nullptr;
    *length = size_t(data[*at]) << 8 | data[*at + 1];
    *at += 2;
    if (*length > size - *at)
        *length = size - *at;
    const uint8_t *piece = data + *at;
    *at += *length;
    return piece;
}

/// Whether \a data holds whole NAL units framed by \a lengthSize-byte lengths.
bool framedByLengths(const uint8_t *data, int size, int lengthSize)
{
    int at = 0;
    while (at + lengthSize <= size) {
        uint32_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = length << 8 | data[at + i];
        at += lengthSize;
        if (length > uint32_t(size - at))
            return false;
        at += int(length);
    }
    return at == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int lengthSize = (data[0] & 1) ? 4 : 0;
    const uint8_t leftOut = data[1];
    size_t at = 2;
    size_t extraSize = 0;
    const uint8_t *extradata = take(data, size, &at, &extraSize);
    if (!extradata)
        return 0;
    ZuH264Restart restart(extradata, int(extraSize), lengthSize);

    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return 0;
    size_t length = 0;
    for (int index = 0; const uint8_t *piece = take(data, size, &at, &length); ++index) {
        av_packet_unref(packet);
        if (av_new_packet(packet, int(length)) < 0)
            break;
        if (length > 0)
            std::memcpy(packet->data, piece, length);
        if (index == 0)
            (void)restart.isIdr(packet);
        if (index > 0 && restart.started() && ((leftOut >> (index % 8)) & 1)) {
            (void)restart.skip(packet);
            continue;
        }
        const std::vector<uint8_t> before(piece, piece + length);
        const uint8_t *held = packet->data;
        if (!restart.rewrite(packet)) {
            if (packet->data != held || size_t(packet->size) != length
                || (length > 0 && std::memcmp(packet->data, before.data(), length) != 0))
                std::abort(); // a refused packet was changed
            continue;
        }
        if (packet->data != held && lengthSize > 0
            && !framedByLengths(packet->data, packet->size, lengthSize))
            std::abort(); // a rewritten packet with broken framing
    }
    av_packet_free(&packet);
    return 0;
}
