/*
 * Parses H.264 parameter sets and slice headers and writes the slices out again with numbers that
 * start at zero on the first packet. The constructor and the packets' own sets fill m_sps and
 * m_pps, without which no slice can be read. rewrite() and skip() both hand slices to
 * rewriteSlice(), which leaves the picture's numbers in m_sliceFrameNum and m_sliceCount; the two
 * callers then move the latest reference picture on from them. Packets must therefore come in
 * decoding order. Once m_passing is set, both return at once and packets stay as they are.
 */
#include "zuh264restart_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

namespace {

// Reads an RBSP (emulation prevention already taken out) bit by bit.
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size) : m_data(data), m_bits(size * 8) { }
    bool bad() const { return m_bad; }
    size_t position() const { return m_pos; }
    uint32_t bit()
    {
        if (m_pos >= m_bits) {
            m_bad = true;
            return 0;
        }
        const uint32_t b = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return b;
    }
    uint32_t u(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }
    // Exp-Golomb code: n zeros, a one, then n more bits. 00101 has two zeros, so it gives 4 - 1 +
    // 1 = 4. More than 31 zeros would not fit 32 bits and counts as bad; reading past the end gets
    // there too, since bit() then returns 0.
    uint32_t ue()
    {
        int zeros = 0;
        while (bit() == 0) {
            if (m_bad || ++zeros > 31) {
                m_bad = true;
                return 0;
            }
        }
        return (uint32_t(1) << zeros) - 1 + u(zeros);
    }
    // Signed values alternate around zero: codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
    int32_t se()
    {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }

private:
    const uint8_t *m_data;
    size_t m_bits;
    size_t m_pos = 0;
    // Stays set once a read failed, so callers can read many fields in a row and test it once
    // before they use the result.
    bool m_bad = false;
};

// Appends bits, highest first, to a vector it does not own. A byte reaches the vector only when it
// is full, so the last writer must pad until aligned() or up to seven bits are lost.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t> *out) : m_out(out) { }
    void bit(uint32_t b)
    {
        m_current = uint8_t(m_current << 1 | (b & 1));
        if (++m_count == 8) {
            m_out->push_back(m_current);
            m_current = 0;
            m_count = 0;
        }
    }
    void u(int count, uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i)
            bit(value >> i);
    }
    void ue(uint32_t value)
    {
        // 64 bits wide, so that adding one cannot wrap. Value 4 becomes 5, binary 101, and is
        // written as two zeros and 101.
        const uint64_t v = uint64_t(value) + 1;
        int length = 0;
        while ((v >> length) > 1)
            ++length;
        u(length, 0);
        for (int i = length; i >= 0; --i)
            bit(uint32_t(v >> i));
    }
    bool aligned() const { return m_count == 0; }
    /// Bits [\a from, \a to) of \a data.
    void copy(const uint8_t *data, size_t from, size_t to)
    {
        // Single bits until source and output both stand at a byte boundary, after which whole
        // bytes can be inserted at once. From bit 13 with five bits pending, three bits are
        // enough.
        while (from < to && (from % 8 != 0 || !aligned())) {
            bit(data[from / 8] >> (7 - from % 8));
            ++from;
        }
        if (aligned() && from % 8 == 0) {
            const size_t bytes = (to - from) / 8;
            m_out->insert(m_out->end(), data + from / 8, data + from / 8 + bytes);
            from += bytes * 8;
        } else {
            // Unaligned: whole bytes shifted into place.
            const int shift = m_count;
            while (from + 8 <= to) {
                const uint8_t b = data[from / 8];
                m_out->push_back(uint8_t(m_current << (8 - shift) | b >> shift));
                m_current = uint8_t(b & ((1 << shift) - 1));
                from += 8;
            }
        }
        while (from < to) {
            bit(data[from / 8] >> (7 - from % 8));
            ++from;
        }
    }

private:
    std::vector<uint8_t> *m_out;
    uint8_t m_current = 0;
    int m_count = 0;
};

// Drops the 3 that follows two zero bytes: 00 00 03 01 becomes 00 00 01. Header fields may
// straddle such a byte, so this has to come before any bit is read.
std::vector<uint8_t> unescape(const uint8_t *data, int size)
{
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size_t(size));
    int zeros = 0;
    for (int i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(data[i]);
    }
    return rbsp;
}

// The reverse of unescape(), applied to the finished body, because changed header bits can create
// or remove byte runs that look like a start code.
void escapeInto(const std::vector<uint8_t> &rbsp, std::vector<uint8_t> *out)
{
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out->push_back(3);
            zeros = 0;
        }
        out->push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // A unit must not end in two zero bytes: a reader of start codes would take them for padding.
    if (zeros >= 2)
        out->push_back(3);
}

// The values do not matter, only where the list ends. Once next becomes 0 the rest of the list
// repeats the last value and takes no more bits.
void skipScalingList(BitReader &r, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && next != 0; ++j) {
        next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The NAL units of a packet: start and size of each, without the framing.
std::vector<std::pair<const uint8_t *, int>> nalUnits(const uint8_t *data, int size, int lengthSize)
{
    // The pointers lead into the caller's data and hold only as long as it does.
    std::vector<std::pair<const uint8_t *, int>> units;
    if (lengthSize > 0) {
        int at = 0;
        while (at + lengthSize <= size) {
            uint32_t length = 0;
            for (int i = 0; i < lengthSize; ++i)
                length = length << 8 | data[at + i];
            at += lengthSize;
            // A length beyond the packet's end makes the whole packet unreadable, so the units
            // found before it are dropped too.
            if (length > uint32_t(size - at))
                return {};
            units.emplace_back(data + at, int(length));
            at += int(length);
        }
        return units;
    }
    auto findStart = [&](int from) {
        for (int k = from; k + 2 < size; ++k) {
            if (data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1)
                return k;
        }
        return size;
    };
    int i = findStart(0);
    while (i < size) {
        const int begin = i + 3;
        int end = findStart(begin);
        const int next = end;
        // Zeros before the next start code are padding or the first byte of a four-byte start
        // code, not part of the unit.
        while (end > begin && data[end - 1] == 0)
            --end;
        if (end > begin)
            units.emplace_back(data + begin, end - begin);
        i = next;
    }
    return units;
}

} // namespace

ZuH264Restart::ZuH264Restart(const uint8_t *extradata, int size, int lengthSize)
    : m_lengthSize(lengthSize)
{
    // A configuration record begins with 1, start codes with 0. The low five bits of byte 5 count
    // the sequence sets, and a full byte after them counts the picture sets; each set has a
    // two-byte length before it.
    if (size > 6 && extradata[0] == 1) {
        // Configuration record: its sequence, then its picture parameter sets.
        int at = 5;
        for (int kind = 0; kind < 2 && at < size; ++kind) {
            const int count = kind == 0 ? extradata[at] & 0x1f : extradata[at];
            ++at;
            for (int i = 0; i < count && at + 2 <= size; ++i) {
                const int length = AV_RB16(extradata + at);
                at += 2;
                if (length > size - at)
                    return;
                readParameterSet(extradata + at, length);
                at += length;
            }
        }
        return;
    }
    // Length 0 whatever m_lengthSize is: here the sets themselves are divided by start codes.
    for (const auto &unit : nalUnits(extradata, size, 0))
        readParameterSet(unit.first, unit.second);
}

// Reads just as far as the slice headers need and ignores units other than types 7 and 8. A set
// that ends too early is not stored, and an earlier one with the same id then stays in use.
void ZuH264Restart::readParameterSet(const uint8_t *nal, int size)
{
    if (size < 2)
        return;
    const int type = nal[0] & 0x1f;
    const std::vector<uint8_t> rbsp = unescape(nal + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    if (type == 7) {
        Sps sps;
        const uint32_t profile = r.u(8);
        r.u(16); // constraints, level
        const uint32_t id = r.ue();
        static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44,  83, 86,
                                                 118, 128, 138, 139, 134, 135};
        // Only these profiles carry chroma format, bit depths and scaling lists here. For the
        // others the defaults of Sps hold, with chromaArrayType 1.
        if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile)
            != std::end(kHighProfiles)) {
            const uint32_t chroma = r.ue();
            if (chroma == 3)
                sps.separateColourPlane = r.bit();
            // Separately coded planes are each treated as monochrome, so their slices have no
            // chroma weights.
            sps.chromaArrayType = sps.separateColourPlane ? 0 : int(chroma);
            r.ue(); // bit depths
            r.ue();
            r.bit();
            if (r.bit()) {
                // Six 4x4 lists come first, then the 8x8 ones: two, or six when chroma is 3.
                for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
                    if (r.bit())
                        skipScalingList(r, i < 6 ? 16 : 64);
                }
            }
        }
        sps.log2MaxFrameNum = int(r.ue()) + 4;
        sps.pocType = int(r.ue());
        if (sps.pocType == 0) {
            sps.log2MaxPocLsb = int(r.ue()) + 4;
        } else if (sps.pocType == 1) {
            sps.deltaPocAlwaysZero = r.bit();
            r.se();
            r.se();
            const uint32_t cycle = r.ue();
            // The count comes from the stream and may be huge; testing bad() ends the loop when
            // the data run out.
            for (uint32_t i = 0; i < cycle && !r.bad(); ++i)
                r.se();
        }
        r.ue(); // reference frames
        r.bit();
        r.ue(); // size
        r.ue();
        sps.frameMbsOnly = r.bit();
        if (!r.bad() && id < 32 && sps.log2MaxFrameNum <= 16 && sps.log2MaxPocLsb <= 16)
            m_sps[int(id)] = sps;
    } else if (type == 8) {
        Pps pps;
        const uint32_t id = r.ue();
        pps.sps = int(r.ue());
        pps.cabac = r.bit();
        pps.bottomFieldPocPresent = r.bit();
        // More than one slice group puts further fields here that are not parsed. The flag makes
        // rewriteSlice() refuse the slices using this set, so what is read below is not used for
        // them.
        pps.sliceGroups = r.ue() > 0;
        pps.refIdxL0 = int(r.ue()) + 1;
        pps.refIdxL1 = int(r.ue()) + 1;
        pps.weightedPred = r.bit();
        pps.weightedBipred = int(r.u(2));
        r.se(); // initial quantisers, chroma offset
        r.se();
        r.se();
        pps.deblockingControl = r.bit();
        r.bit();
        pps.redundantPicCount = r.bit();
        if (!r.bad() && id < 256)
            m_pps[int(id)] = pps;
    }
}

bool ZuH264Restart::isIdr(const AVPacket *packet) const
{
    for (const auto &unit : nalUnits(packet->data, packet->size, m_lengthSize)) {
        if (unit.second > 0 && (unit.first[0] & 0x1f) == 5)
            return true;
    }
    return false;
}

bool ZuH264Restart::rewrite(AVPacket *packet)
{
    if (m_passing)
        return true;
    const auto units = nalUnits(packet->data, packet->size, m_lengthSize);
    if (units.empty())
        return false;
    // Stays true until a keyframe has been rewritten completely, so after a failure the next
    // packet is again taken for the keyframe.
    const bool first = !m_started;
    for (const auto &unit : units) {
        const int type = unit.second > 0 ? unit.first[0] & 0x1f : 0;
        if (type == 5 && !first) {
            m_passing = true; // the source starts afresh itself
            return true;
        }
    }
    // The new packet is built aside; a failure in a later slice then leaves the caller's packet
    // untouched.
    std::vector<uint8_t> out;
    out.reserve(size_t(packet->size) + 64);
    bool reference = false;
    bool sliceSeen = false;
    for (const auto &unit : units) {
        const int type = unit.second > 0 ? unit.first[0] & 0x1f : 0;
        std::vector<uint8_t> nal;
        // Sets inside the packet must be known before the slices after them are parsed. They are
        // also copied like other units.
        if (type == 7 || type == 8)
            readParameterSet(unit.first, unit.second);
        if (type == 1 || type == 5) {
            bool ref = false;
            if (!rewriteSlice(unit.first, unit.second, first, &nal, &ref))
                return false;
            reference = reference || ref;
            sliceSeen = true;
        } else {
            nal.assign(unit.first, unit.first + unit.second);
        }
        // Slices change size, so the length is written anew: 300 bytes with a four-byte field give
        // 00 00 01 2C.
        if (m_lengthSize > 0) {
            for (int b = m_lengthSize - 1; b >= 0; --b)
                out.push_back(uint8_t(nal.size() >> (8 * b)));
        } else {
            out.insert(out.end(), {0, 0, 0, 1});
        }
        out.insert(out.end(), nal.begin(), nal.end());
    }
    if (!sliceSeen)
        return !first;
    // Only reference pictures move the numbering on. After a reference numbered 14 at count 3, a
    // non-reference picture 15 gets count 4, and so does the next picture, which carries 15 as
    // well.
    if (reference) {
        m_prevRefOld = m_sliceFrameNum;
        m_prevRefCount = m_sliceCount;
    }
    AVBufferRef *buffer = av_buffer_alloc(int(out.size()) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buffer)
        return false;
    memcpy(buffer->data, out.data(), out.size());
    memset(buffer->data + out.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The units point into the old data, so it is let go only now that everything has been copied
    // out of it.
    av_buffer_unref(&packet->buf);
    packet->buf = buffer;
    packet->data = buffer->data;
    packet->size = int(out.size());
    m_started = true;
    return true;
}

// Subtracts the skipped frames that lie below. With 2 and 5 skipped, frame 7 becomes 5; its field
// number 15 becomes 15 - 4 = 11, which is 2 * 5 + 1.
int64_t ZuH264Restart::renumbered(int64_t picNum, int shift) const
{
    const int64_t frame = picNum >> shift; // rounded down, for fields too
    const auto below = std::lower_bound(m_skipped.begin(), m_skipped.end(), frame);
    return picNum - (int64_t(below - m_skipped.begin()) << shift);
}

bool ZuH264Restart::skipped(int64_t count) const
{
    return std::binary_search(m_skipped.begin(), m_skipped.end(), count);
}

bool ZuH264Restart::skip(const AVPacket *packet)
{
    if (m_passing || !m_started)
        return true;
    for (const auto &unit : nalUnits(packet->data, packet->size, m_lengthSize)) {
        const int type = unit.second > 0 ? unit.first[0] & 0x1f : 0;
        if (type != 1)
            continue;
        // Its first slice tells its number; it is counted like a copied one, then left out.
        std::vector<uint8_t> unused;
        bool reference = false;
        if (!rewriteSlice(unit.first, unit.second, false, &unused, &reference))
            return false;
        // A skipped non-reference picture uses up no frame number, so nothing has to close up
        // behind it.
        if (reference) {
            m_prevRefOld = m_sliceFrameNum;
            m_prevRefCount = m_sliceCount;
            // The second field of a frame has the same count as the first and must not be entered
            // twice. Appending only larger counts also keeps the order that the binary searches
            // need.
            if (m_skipped.empty() || m_skipped.back() < m_sliceCount)
                m_skipped.push_back(m_sliceCount);
        }
        return true;
    }
    return true; // no picture in it
}

// Reader and writer go through the header side by side: fields that change are written singly, the
// stretches between them copied from the mark in from. The order of reads is that of the slice
// header syntax, so a field read wrongly or left out shifts everything after it. On failure out is
// not touched.
bool ZuH264Restart::rewriteSlice(const uint8_t *nal, int size, bool first,
                                 std::vector<uint8_t> *out, bool *reference)
{
    if (size < 2)
        return false;
    const int refIdc = (nal[0] >> 5) & 3;
    const int type = nal[0] & 0x1f;
    *reference = refIdc != 0;
    // An IDR picture must have a non-zero reference value in its header byte.
    if (first && refIdc == 0)
        return false; // a keyframe no picture refers to
    const std::vector<uint8_t> rbsp = unescape(nal + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    std::vector<uint8_t> body;
    body.reserve(rbsp.size() + 16);
    BitWriter w(&body);
    size_t from = 0; // the bits read and not yet written, from here on, stay as they are

    r.ue(); // first_mb_in_slice
    const uint32_t sliceType = r.ue();
    const auto pps = m_pps.find(int(r.ue()));
    if (r.bad() || pps == m_pps.end() || pps->second.sliceGroups)
        return false;
    const auto sps = m_sps.find(pps->second.sps);
    if (sps == m_sps.end())
        return false;
    const Sps &s = sps->second;
    const Pps &p = pps->second;
    const int kind = int(sliceType % 5); // 0 P, 1 B, 2 I, 3 SP, 4 SI
    if (s.separateColourPlane)
        r.u(2);
    w.copy(rbsp.data(), from, r.position());
    const int64_t maxFrameNum = int64_t(1) << s.log2MaxFrameNum;
    const int64_t frameNum = r.u(s.log2MaxFrameNum);
    // Gives the keyframe count 0, and so the frame_num 0 an IDR picture must have. Its further
    // slices set the same values again.
    if (first) {
        m_keyFrameNum = uint32_t(frameNum);
        m_prevRefOld = frameNum;
        m_prevRefCount = 0;
    }
    // This picture's frame number counted on from the keyframe.
    const int64_t count = m_prevRefCount + (frameNum - m_prevRefOld + maxFrameNum) % maxFrameNum;
    // Kept for the callers, which take them over once the picture is done. With 4-bit numbers, a
    // previous reference 14 at count 3 and frame_num 1 give 3 + (1 - 14 + 16) % 16 = 6.
    m_sliceFrameNum = frameNum;
    m_sliceCount = count;
    w.u(s.log2MaxFrameNum, uint32_t(renumbered(count, 0) % maxFrameNum));
    from = r.position();
    bool field = false;
    if (!s.frameMbsOnly) {
        field = r.bit();
        if (field)
            r.bit();
    }
    w.copy(rbsp.data(), from, r.position());
    // Read but not copied, as a new one is written below. In a keyframe that was no IDR picture
    // the field is an addition, which shifts all later bits.
    if (type == 5)
        r.ue(); // idr_pic_id
    if (first)
        w.ue(1); // idr_pic_id: unlike that of an IDR picture written just before
    from = r.position();
    if (s.pocType == 0) {
        const uint32_t maxLsb = uint32_t(1) << s.log2MaxPocLsb;
        const uint32_t lsb = r.u(s.log2MaxPocLsb);
        if (first)
            m_keyPocLsb = lsb;
        // Order relative to the keyframe, modulo the field's range: with 6 bits, key 60 and
        // picture 4 give (4 - 60 + 64) % 64 = 8. The bottom field's delta is relative already and
        // is copied.
        w.u(s.log2MaxPocLsb, (lsb - m_keyPocLsb + maxLsb) % maxLsb);
        from = r.position();
        if (p.bottomFieldPocPresent && !field)
            r.se();
    } else if (s.pocType == 1 && !s.deltaPocAlwaysZero) {
        r.se();
        if (p.bottomFieldPocPresent && !field)
            r.se();
    }
    if (p.redundantPicCount)
        r.ue();
    if (kind == 1)
        r.bit(); // direct_spatial_mv_pred_flag
    // Needed to know how many entries the weight table has further down.
    int refs0 = p.refIdxL0;
    int refs1 = p.refIdxL1;
    if (kind == 0 || kind == 1 || kind == 3) {
        if (r.bit()) {
            refs0 = int(r.ue()) + 1;
            if (kind == 1)
                refs1 = int(r.ue()) + 1;
        }
    }
    // ref_pic_list_modification(): picture numbers relative to this one's, modulo MaxPicNum,
    // counted again without the skipped pictures.
    w.copy(rbsp.data(), from, r.position());
    // Each picture number exists in two forms: counted from the keyframe, to look up skipped
    // pictures, and wrapped, as the stream codes it. Fields count double, the current one being 2
    // * n + 1.
    const int fieldShift = field ? 1 : 0;
    const int64_t currPicNum = field ? 2 * count + 1 : count; // counted, not wrapped
    const int64_t newCurrPicNum = renumbered(currPicNum, fieldShift);
    const int64_t maxPicNum = maxFrameNum << fieldShift;
    const int64_t newFrameNum = renumbered(count, 0) % maxFrameNum;
    const int64_t wrappedCurr = field ? 2 * frameNum + 1 : frameNum;
    const int64_t newWrappedCurr = field ? 2 * newFrameNum + 1 : newFrameNum;
    auto modulo = [maxPicNum](int64_t v) { return (v % maxPicNum + maxPicNum) % maxPicNum; };
    for (int list = 0; list < (kind == 1 ? 2 : (kind == 2 || kind == 4 ? 0 : 1)); ++list) {
        const uint32_t modified = r.bit();
        w.bit(modified);
        if (!modified)
            continue;
        // Each command is relative to the picture named before it, so the old and the new
        // prediction are carried along separately.
        int64_t pred = wrappedCurr;
        int64_t newPred = newWrappedCurr;
        for (int n = 0; n < 100 && !r.bad(); ++n) {
            const uint32_t idc = r.ue();
            w.ue(idc);
            if (idc == 3)
                break;
            const uint32_t value = r.ue();
            if (idc > 1) {
                w.ue(value); // a long-term picture
                continue;
            }
            pred = modulo(idc == 0 ? pred - int64_t(value) - 1 : pred + int64_t(value) + 1);
            // A number above the current one dates from before the wrap. With current 2, range 16
            // and a step back of 4, pred is 14 and picNum -2; at count 18 the target is 14.
            const int64_t picNum = pred > wrappedCurr ? pred - maxPicNum : pred;
            const int64_t target = currPicNum - (wrappedCurr - picNum);
            if ((target >> fieldShift) < 0 || skipped(target >> fieldShift))
                return false; // a picture the copy does not hold
            // Continuing with 15 skipped: the current count 18 becomes 17 and the target stays 14,
            // three back. From new frame number 1 that is 14 modulo 16, the step is 3, and 2 is
            // written where the source had 3.
            const int64_t newNoWrap = modulo(newWrappedCurr
                                             - (newCurrPicNum - renumbered(target, fieldShift)));
            const int64_t step = modulo(idc == 0 ? newPred - newNoWrap : newNoWrap - newPred);
            // The field holds the step minus one and cannot express 0, so a full turn, which ends
            // at the same number, stands in for it.
            w.ue(uint32_t((step == 0 ? maxPicNum : step) - 1));
            newPred = newNoWrap;
        }
    }
    from = r.position();
    // The weights do not change; they are parsed only to find where the reference marking begins.
    if ((p.weightedPred && (kind == 0 || kind == 3)) || (p.weightedBipred == 1 && kind == 1)) {
        r.ue();
        if (s.chromaArrayType != 0)
            r.ue();
        for (int list = 0; list < (kind == 1 ? 2 : 1); ++list) {
            for (int i = 0; i < (list == 0 ? refs0 : refs1) && !r.bad(); ++i) {
                if (r.bit()) {
                    r.se();
                    r.se();
                }
                // Weight and offset for each of the two chroma planes.
                if (s.chromaArrayType != 0 && r.bit()) {
                    for (int c = 0; c < 4; ++c)
                        r.se();
                }
            }
        }
    }
    w.copy(rbsp.data(), from, r.position());
    bool restarted = false;
    if (refIdc != 0) {
        if (type == 5) {
            r.bit();
            r.bit();
        }
        if (first) {
            w.bit(0); // no_output_of_prior_pics_flag: what came before is still shown
            w.bit(0); // long_term_reference_flag
            // The commands are read through to reach the field behind them, but none is written.
            if (type != 5 && r.bit()) {
                // Its own marking can only name pictures before it.
                for (uint32_t op = r.ue(); op != 0 && !r.bad(); op = r.ue()) {
                    if (op == 1 || op == 3 || op == 2)
                        r.ue();
                    if (op == 3 || op == 6 || op == 4)
                        r.ue();
                }
            }
        } else if (r.bit()) {
            // Stays 1 even if no command is left: 0 would switch the decoder to its sliding
            // window, which drops pictures by itself.
            w.bit(1);
            for (uint32_t op = r.ue(); op != 0 && !r.bad(); op = r.ue()) {
                // All operands are read before a command may be left out, or the next command
                // would be read from the wrong place.
                const uint32_t difference = op == 1 || op == 3 ? r.ue() : 0;
                const uint32_t longTermNum = op == 2 ? r.ue() : 0;
                const uint32_t index = op == 3 || op == 6 || op == 4 ? r.ue() : 0;
                int64_t newDifference = difference;
                if (op == 1 || op == 3) {
                    // The picture named: before the keyframe or skipped, it is not there to
                    // mark.
                    const int64_t named = currPicNum - int64_t(difference) - 1;
                    if ((named >> fieldShift) < 0 || skipped(named >> fieldShift))
                        continue;
                    // With current 6, difference 3 and picture 3 skipped, the named picture is 2;
                    // the current one becomes 5, so 5 - 2 - 1 = 2 is written.
                    newDifference = newCurrPicNum - renumbered(named, fieldShift) - 1;
                }
                // Command 5 drops all references and resets the numbering.
                restarted = restarted || op == 5;
                w.ue(op);
                if (op == 1 || op == 3)
                    w.ue(uint32_t(newDifference));
                if (op == 2)
                    w.ue(longTermNum);
                if (op == 3 || op == 6 || op == 4)
                    w.ue(index);
            }
            w.ue(0);
        } else {
            w.bit(0);
        }
    }
    from = r.position();
    if (r.bad())
        return false;
    // CABAC slice data begin at a byte boundary. The header's length may have changed, so its end
    // must be found and the padding made anew.
    if (p.cabac) {
        if (kind != 2 && kind != 4)
            r.ue(); // cabac_init_idc
        r.se(); // slice_qp_delta
        if (kind == 3 || kind == 4) {
            if (kind == 3)
                r.bit();
            r.se();
        }
        // Value 1 turns the filter off, and then no offsets follow.
        if (p.deblockingControl && r.ue() != 1) {
            r.se();
            r.se();
        }
        if (r.bad())
            return false;
        w.copy(rbsp.data(), from, r.position());
        while (!w.aligned())
            w.bit(1); // cabac_alignment_one_bit
        // Jumps over the source's own padding, from bit 45 to 48 for instance. Both sides are
        // aligned now, so the data go over as whole bytes.
        from = (r.position() + 7) / 8 * 8;
        w.copy(rbsp.data(), from, rbsp.size() * 8);
    } else {
        // Up to the stop bit, then aligned again.
        size_t end = rbsp.size() * 8;
        // Without CABAC the data follow the header at any bit, so they are shifted along. The last
        // one bit is the stop bit; end comes to lie just behind it, and the old zero padding is
        // left off.
        while (end > from && !(rbsp[(end - 1) / 8] >> (7 - (end - 1) % 8) & 1))
            --end;
        if (end <= from)
            return false;
        w.copy(rbsp.data(), from, end);
        while (!w.aligned())
            w.bit(0);
    }
    // Takes effect with the next packet, since rewrite() tests it only on entry; the remaining
    // slices of this picture are still renumbered.
    if (restarted)
        m_passing = true; // numbered afresh by the source itself from here on
    out->clear();
    // A keyframe slice with header byte 0x61 (reference value 3, type 1) becomes 0x65.
    out->push_back(uint8_t((first ? 5 : type) | refIdc << 5));
    escapeInto(body, out);
    return true;
}
