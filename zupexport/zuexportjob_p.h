#ifndef ZUEXPORTJOB_P_H
#define ZUEXPORTJOB_P_H

// The exporter's engine. One job is one export and runs on the exporter's thread from start to
// end; it knows nothing of Qt's event loop and reports through the callbacks it is given.
//
// Times: "absolute" microseconds are on the source's own clock (AV_TIME_BASE), "relative" ones
// count from the source's start (the first picture's timestamp), as the segments do.

#include "zuexporter.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwsContext;

namespace ZuExportDetail {

// The editor's positions are truncated to the millisecond, so a picture that starts up to this
// much after a requested start is the one that was shown there.
constexpr int64_t kStartToleranceUs = 1000;
// How far a demuxer may interleave one stream ahead of another.
constexpr int64_t kInterleaveUs = 2000000;
// A seek that lands past the start looks again from this much earlier, twice as far each time.
constexpr int64_t kFirstBackoffUs = 1000000;

inline int64_t timestampOf(const AVPacket *packet)
{
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

/// The engine's messages, in the context their catalogue entries have.
QString tr(const char *text);

/// A stretch of pictures that smart export decodes and encodes again on a thread of its own.
struct SmartPiece;

} // namespace ZuExportDetail

class ZuExportJob
{
public:
    struct Settings
    {
        QString source;
        QList<ZuExportSegment> segments; // relative microseconds
        bool joined = false;
        ZuExporter::Mode mode = ZuExporter::KeyframeMode;
        QString folder;
        QString pattern;
        QString container;
        bool overwrite = false;
        int quality = 18;
        QString speed;
    };
    struct Callbacks
    {
        std::function<bool()> cancelled;
        std::function<void(double fraction, int segment)> progress;
        std::function<void(const QString &)> notice;
    };

    ZuExportJob(const Settings &settings, const Callbacks &callbacks);
    ~ZuExportJob();
    ZuExportJob(const ZuExportJob &) = delete;
    ZuExportJob &operator=(const ZuExportJob &) = delete;

    /// Does the whole export; false with error() set when it failed (nothing is left then).
    bool run();
    QString error() const { return m_error; }
    QStringList files() const { return m_done; }
    /// Relative milliseconds actually written, one per segment.
    QList<ZuExportSegment> written() const { return m_written; }

private:
    struct Carried
    {
        int input = -1; // index of the source stream
        int output = -1; // index in the output
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        bool reference = false; // the stream that decides where segments start (the picture)
        bool encoded = false; // pictures encoded again (exact mode)
        int64_t lastDts = AV_NOPTS_VALUE; // output time base
        int64_t lastEnd = AV_NOPTS_VALUE; // output time base, sound and subtitles
    };
    /// What one segment knows while it is written.
    struct Segment
    {
        int index = 0;
        int64_t startUs = 0; // requested, absolute
        int64_t endUs = 0;
        int64_t writtenStartUs = AV_NOPTS_VALUE; // absolute; unknown until the first picture
        int64_t writtenEndUs = AV_NOPTS_VALUE;
        int64_t offsetUs = 0; // where it begins in the output (joined outputs)
        bool referenceDone = false;
        // Decoding has passed the end; pictures are still taken that fill gaps before the latest
        // one written (a reference past the end leaves such a gap).
        bool referenceClosing = false;
        int64_t latestWrittenUs = AV_NOPTS_VALUE;
        int64_t nextPictureUs = AV_NOPTS_VALUE; // the first one not written: where the last ends
        std::vector<AVPacket *> heldReference; // pictures past the end that a later one may need
        std::vector<AVPacket *> early; // other streams' packets before the start is known
        std::vector<AVPacket *> late; // other streams' packets past the end

        /// Frees what is still held, once the segment is written or given up.
        void releasePackets()
        {
            for (std::vector<AVPacket *> *list : {&heldReference, &early, &late}) {
                for (AVPacket *p : *list)
                    av_packet_free(&p);
                list->clear();
            }
        }
    };

    bool fail(const QString &message);
    bool openSource();
    bool validate();
    bool chooseContainer();
    bool planOutputs();
    bool checkCancelAndSource();
    bool openOutput(int number);
    bool closeOutput();
    void discardEverything();
    bool readPacket(AVFormatContext *in, AVPacket *packet, bool *eof);
    bool writeError(int code);
    void reportProgress(const Segment &segment, int64_t absoluteUs);

    // Copying (zuexportjob_copy.cpp).
    bool copySegment(Segment &segment);
    /// Seeks \a in and reads from the latest keyframe of the pictures shown at or before \a startUs
    /// (absolute) until decoding has passed it; \a buffer holds what was read from there on.
    bool findStartKeyframe(AVFormatContext *in, int64_t startUs, std::deque<AVPacket *> *buffer,
                           size_t *keyIndex);
    bool handleCopied(Segment &segment, AVPacket *packet);
    bool handleOther(Segment &segment, AVPacket *packet);
    bool beforeEnd(const AVPacket *packet, int64_t endUs) const;
    bool finishSegmentStart(Segment &segment);
    bool finishSegment(Segment &segment);
    bool writePacket(Segment &segment, const Carried &stream, AVPacket *packet);
    bool seekTo(AVFormatContext *in, int64_t absoluteUs);

    // Encoding (zuexportjob_encode.cpp).
    bool openDecoder();
    bool openEncoder(AVStream *out);
    bool encodeSegment(Segment &segment);
    bool encodeFrame(Segment &segment, AVFrame *frame);
    bool sendFrame(Segment &segment, int64_t durationUs);
    bool drainEncoder(bool flush);
    // Smart export (zuexportjob_smart.cpp). The segments are planned ahead on a reader of their
    // own (m_scan): where the copy begins and ends, and the pieces to encode again, which run on
    // m_pool meanwhile; the segment being written only waits for its own pieces.
    struct SmartPlan
    {
        bool empty = true; // no picture at the start
        int64_t shownUs = AV_NOPTS_VALUE; // the picture shown at the start, absolute
        int64_t copyFromUs = AV_NOPTS_VALUE; // the first copied keyframe; none: encoded throughout
        int64_t groupKeyUs = AV_NOPTS_VALUE; // the keyframe of the group that holds the end
        int64_t closedMaxUs = INT64_MIN; // pictures of that group up to here are copied
        int64_t nextUs = AV_NOPTS_VALUE; // the first picture after the end, if any
        std::shared_ptr<ZuExportDetail::SmartPiece> head; // start to the first copied keyframe
        std::shared_ptr<ZuExportDetail::SmartPiece> tail; // what the group holding the end adds
    };
    bool smartSegment(Segment &segment, bool *handled);
    QString smartRefusal() const;
    bool planSmart(int index);
    /// \a next gives the pictures' packets in decoding order from the first copied keyframe on
    /// (\a first, when not null, is that keyframe's).
    bool planSmartEnd(AVPacket *first, const std::function<bool(AVPacket **)> &next, int64_t endUs,
                      int64_t delayUs, SmartPlan &plan);
    std::shared_ptr<ZuExportDetail::SmartPiece> startPiece(std::vector<AVPacket *> &packets,
                                                           std::vector<int64_t> wanted,
                                                           int64_t delayUs, int64_t untilUs);
    bool awaitPiece(Segment &segment, ZuExportDetail::SmartPiece &piece);
    void stopPieces();

    int64_t toUs(int64_t ts, const AVStream *stream) const;
    /// How long a picture of \a stream lasts by its average rate (40 ms when it has none).
    int64_t frameUs(const AVStream *stream) const;
    /// The decoder's picture size, format, colours and timing on a new encoder.
    void describePictures(AVCodecContext *encoder) const;
    int64_t fromUs(int64_t us, const AVStream *stream) const;
    Carried *carriedFor(int input);
    Carried *reference();

    Settings m_settings;
    Callbacks m_callbacks;
    QString m_error;
    QStringList m_done; // complete outputs of this export, final names
    QList<ZuExportSegment> m_written;

    AVFormatContext *m_in = nullptr;
    std::vector<Carried> m_carried;
    int m_referenceInput = -1;
    int64_t m_originUs = 0; // absolute time of the source's start
    int64_t m_durationUs = 0;
    int64_t m_totalUs = 0;
    int64_t m_doneUs = 0;
    const AVOutputFormat *m_format = nullptr;
    QString m_extension;
    QStringList m_targets; // final names, planned before anything is written

    AVFormatContext *m_out = nullptr;
    QString m_tempPath;
    int m_outputNumber = -1;
    int64_t m_outputOffsetUs = 0;

    AVCodecContext *m_decoder = nullptr;
    AVCodecContext *m_encoder = nullptr;
    SwsContext *m_scaler = nullptr;
    AVFrame *m_scaled = nullptr;
    AVFrame *m_pending = nullptr; // the latest picture, sent once the next one tells its length
    int64_t m_pendingTs = AV_NOPTS_VALUE;
    std::map<int64_t, int64_t> m_durations; // encoder time base, by timestamp
    bool m_smart = false;
    AVFormatContext *m_scan = nullptr; // the source again, read ahead to plan smart segments
    std::map<int, SmartPlan> m_plans; // by segment, planned and not yet written
    int m_plannedUpTo = 0; // segments before this one have been planned
    int m_pieceThreads = 1; // threads of each piece's decoder and encoder
    int m_pieceAhead = 1; // segments planned ahead of the one written
    std::unique_ptr<QThreadPool> m_pool;

    QElapsedTimer m_sourceCheck;
    QElapsedTimer m_progressClock;
};

#endif // ZUEXPORTJOB_P_H
