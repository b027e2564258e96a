#ifndef ZUH264RESTART_P_H
#define ZUH264RESTART_P_H

// Copying H.264 from a keyframe that is no IDR picture (an open group's recovery point): the
// copied pictures still refer, in their reference marking, to pictures before that keyframe,
// and the keyframe keeps the decoder's state from what was written before it (pictures encoded
// again, under parameter sets of their own). The keyframe is rewritten into an IDR picture and
// the pictures after it are numbered from it (frame_num, pic_order_cnt_lsb), and the marking
// commands that name a picture before it are left out. Only slice headers change; the picture
// data are copied bit for bit.

#include <cstdint>
#include <map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

class ZuH264Restart
{
public:
    /// \a extradata: the stream's parameter sets (a configuration record or start codes);
    /// \a lengthSize: the NAL length field of its packets, 0 for start codes.
    ZuH264Restart(const uint8_t *extradata, int size, int lengthSize);

    /// Whether \a packet (a keyframe's) holds an IDR picture.
    bool isIdr(const AVPacket *packet) const;
    /// Rewrites \a packet, the next copied picture in decoding order (the first one is the
    /// keyframe); false when it cannot be read, and it is left as it was then. Pictures after
    /// an IDR picture of the source pass unchanged.
    bool rewrite(AVPacket *packet);
    /// Whether the keyframe has been rewritten.
    bool started() const { return m_started; }
    /// Tells of a picture after the keyframe in decoding order that is not copied (one shown
    /// before it); the pictures after it are numbered as though it had never been there.
    bool skip(const AVPacket *packet);

private:
    struct Sps
    {
        int log2MaxFrameNum = 4;
        int pocType = 0;
        int log2MaxPocLsb = 4;
        bool deltaPocAlwaysZero = false;
        bool frameMbsOnly = true;
        bool separateColourPlane = false;
        int chromaArrayType = 1;
    };
    struct Pps
    {
        int sps = 0;
        bool cabac = false;
        bool bottomFieldPocPresent = false;
        int refIdxL0 = 1; // default active references
        int refIdxL1 = 1;
        bool weightedPred = false;
        int weightedBipred = 0;
        bool deblockingControl = false;
        bool redundantPicCount = false;
        bool sliceGroups = false;
    };

    void readParameterSet(const uint8_t *nal, int size);
    /// One slice NAL unit (with its header byte), rewritten into \a out; false when unreadable.
    bool rewriteSlice(const uint8_t *nal, int size, bool first, std::vector<uint8_t> *out,
                      bool *reference);
    /// \a picNum (a frame's count, or a field's 2 * count + 1 and such where \a shift is 1)
    /// as it is once the skipped reference pictures are left out.
    int64_t renumbered(int64_t picNum, int shift) const;
    bool skipped(int64_t count) const;

    int m_lengthSize = 0;
    std::map<int, Sps> m_sps;
    std::map<int, Pps> m_pps;
    bool m_started = false;
    bool m_passing = false; // an IDR picture of the source came: nothing more to do
    uint32_t m_keyFrameNum = 0;
    uint32_t m_keyPocLsb = 0;
    // Frame numbers counted on from the keyframe (0), not wrapped.
    int64_t m_prevRefOld = 0; // the latest reference picture's own frame_num
    int64_t m_prevRefCount = 0; // and its count
    int64_t m_sliceFrameNum = 0; // of the picture being rewritten
    int64_t m_sliceCount = 0;
    std::vector<int64_t> m_skipped; // counts of the reference pictures left out, rising
};

#endif // ZUH264RESTART_P_H
