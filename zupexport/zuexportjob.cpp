/*
 * Exports segments of a media file, either into one output per segment or joined into a single
 * output. run() opens the source, checks the settings, picks a container and fixes the target
 * names, then takes the segments in turn and copies packets, tries smartSegment() or encodes,
 * depending on the mode. Each output grows under a temporary name and gets its real one when
 * complete; a failure during the segments also removes outputs finished earlier in the run. Steps
 * report failure by returning false through fail(). Times are in microseconds: the settings count
 * from m_originUs, while a Segment holds absolute source times.
 */
#include "zuexportjob_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int64_t kSourceCheckMs = 100;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Formats a time for the error texts of validate(), cutting off anything below a millisecond:
// 3723004000 us is 3723004 ms and gives 01:02:03.004.
QString clock(int64_t relativeUs)
{
    const int64_t ms = relativeUs / 1000;
    return QStringLiteral("%1:%2:%3.%4")
            .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
            .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// MPEG-TS answers no codec queries; these are what its muxer writes with a stream type.
bool transportStreamCarries(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_DVB_SUBTITLE:
    case AV_CODEC_ID_DVB_TELETEXT:
        return true;
    default:
        return false;
    }
}

bool carries(const AVOutputFormat *format, AVCodecID id)
{
    if (qstrcmp(format->name, "mpegts") == 0)
        return transportStreamCarries(id);
    const int answer = avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL);
    // The query can also answer with a negative code when the muxer does not know. That counts as
    // a no, so a stream is never promised to a container that may refuse it.
    return answer == 1;
}

// The first of a muxer's usual extensions.
QString extensionOf(const AVOutputFormat *format)
{
    const QString list = QString::fromLatin1(format->extensions ? format->extensions : "");
    const QString first = list.section(QLatin1Char(','), 0, 0).trimmed();
    // A list such as "ts,m2t" gives "ts"; a muxer without extensions lends its own name, so that
    // an output never ends in a bare dot.
    return first.isEmpty() ? QString::fromLatin1(format->name) : first;
}

} // namespace

using ZuExportDetail::tr;

QString ZuExportDetail::tr(const char *text)
{
    return QCoreApplication::translate("ZuExportJob", text);
}

ZuExportJob::ZuExportJob(const Settings &settings, const Callbacks &callbacks)
    : m_settings(settings), m_callbacks(callbacks)
{ }

ZuExportJob::~ZuExportJob()
{
    // Every failure has discarded its files already; what is complete stays.
    m_done.clear();
    stopPieces();
    discardEverything();
    avcodec_free_context(&m_decoder);
    avcodec_free_context(&m_encoder);
    sws_freeContext(m_scaler);
    av_frame_free(&m_scaled);
    av_frame_free(&m_pending);
    avformat_close_input(&m_in);
    avformat_close_input(&m_scan);
}

// Keeps the first message: a later failure met while unwinding does not hide the cause. It returns
// false so that callers can report and leave in one statement.
bool ZuExportJob::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

// A missing timestamp stays AV_NOPTS_VALUE instead of being rescaled into a number that looks like
// a real time; callers compare the result with that value.
int64_t ZuExportJob::toUs(int64_t ts, const AVStream *stream) const
{
    return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                : av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q);
}

int64_t ZuExportJob::frameUs(const AVStream *stream) const
{
    const AVRational rate = stream->avg_frame_rate;
    // The length of one frame is the inverse of the rate: 25/1 gives 40000 us, 30000/1001 gives
    // 33367. An unknown rate is taken as 25 frames a second. writePacket() relies on this for
    // reference packets that carry no duration.
    return rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q) : 40000;
}

// Unlike toUs(), this has no case for AV_NOPTS_VALUE, so the caller must pass a real time. One
// second in a 1/90000 time base gives 90000.
int64_t ZuExportJob::fromUs(int64_t us, const AVStream *stream) const
{
    return av_rescale_q(us, AV_TIME_BASE_Q, stream->time_base);
}

// Null means that the stream is not part of the export, and the packet loops use it as their
// filter. The pointer leads into m_carried, so it must not be kept across chooseContainer(), which
// replaces that list.
ZuExportJob::Carried *ZuExportJob::carriedFor(int input)
{
    for (Carried &c : m_carried) {
        if (c.input == input)
            return &c;
    }
    return nullptr;
}

ZuExportJob::Carried *ZuExportJob::reference()
{
    return carriedFor(m_referenceInput);
}

bool ZuExportJob::run()
{
    m_sourceCheck.start();
    m_progressClock.start();
    // The order matters: validate() needs the duration found by openSource(), chooseContainer()
    // needs the carried streams, and planOutputs() needs the pattern settled by validate() and the
    // extension set by chooseContainer().
    if (!openSource() || !validate() || !chooseContainer() || !planOutputs())
        return false;
    if (m_settings.mode != ZuExporter::KeyframeMode && !openDecoder())
        return false;

    const int count = int(m_settings.segments.size());
    int64_t offsetUs = 0;
    for (int i = 0; i < count; ++i) {
        const bool newOutput = !m_settings.joined || i == 0;
        if (newOutput) {
            // Each separate output starts at zero. In a joined one the offset keeps growing: after
            // parts of 2 s and 3 s the third is written from 5 s.
            offsetUs = 0;
            if (!openOutput(m_settings.joined ? 0 : i)) {
                discardEverything();
                return false;
            }
        }
        if (m_callbacks.progress)
            m_callbacks.progress(m_totalUs > 0 ? double(m_doneUs) / double(m_totalUs) : 0.0, i);
        Segment segment;
        segment.index = i;
        segment.startUs = m_originUs + m_settings.segments.at(i).start;
        segment.endUs = m_originUs + m_settings.segments.at(i).end;
        segment.offsetUs = offsetUs;
        bool ok = false;
        if (m_settings.mode == ZuExporter::KeyframeMode) {
            ok = copySegment(segment);
        } else {
            // smartSegment() may succeed without having handled the segment; encodeSegment() then
            // does the whole of it. The same path serves when smart export was refused or another
            // encoding mode was chosen.
            bool handled = false;
            ok = m_smart ? smartSegment(segment, &handled) : true;
            if (ok && !handled)
                ok = encodeSegment(segment);
        }
        // writtenStartUs is still unset when no packet was found for the segment. The check must
        // come before the subtractions below, which need real times.
        if (ok && segment.writtenStartUs == AV_NOPTS_VALUE)
            ok = fail(tr("Segment %1 holds no picture or sound to write.").arg(i + 1));
        if (!ok) {
            discardEverything();
            return false;
        }
        // Records what was really written, in milliseconds from the origin. A copied segment
        // starts at a keyframe, so with keyframes at 8 s and 12 s a segment asked for from 10 s is
        // listed from 8 s.
        m_written.append({(segment.writtenStartUs - m_originUs) / 1000,
                          (segment.writtenEndUs - m_originUs) / 1000});
        // The next part follows the written length, not the requested one; otherwise a copy that
        // began early would overlap its successor.
        offsetUs += segment.writtenEndUs - segment.writtenStartUs;
        // Progress counts requested lengths, because validate() summed m_totalUs from them.
        m_doneUs += segment.endUs - segment.startUs;
        const bool lastOfOutput = !m_settings.joined || i == count - 1;
        if (lastOfOutput && !closeOutput()) {
            discardEverything();
            return false;
        }
    }
    return true;
}

bool ZuExportJob::openSource()
{
    const QString path = m_settings.source;
    if (path.isEmpty())
        return fail(tr("No source was given."));
    if (!QFileInfo(path).isFile())
        return fail(tr("The source \"%1\" does not exist.").arg(path));
    int code = avformat_open_input(&m_in, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (code >= 0)
        code = avformat_find_stream_info(m_in, nullptr);
    if (code < 0)
        return fail(tr("The source \"%1\" cannot be opened: %2").arg(path, avError(code)));

    int video = av_find_best_stream(m_in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // An attached picture is cover art, not a video track. Such a source is treated as sound
    // alone, and the loop below leaves the picture out.
    if (video >= 0 && (m_in->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video = -1;
    for (unsigned i = 0; i < m_in->nb_streams; ++i) {
        const AVStream *stream = m_in->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // Sound and subtitle streams are all wanted, but just one video stream; further video,
        // data and attachment streams are dropped.
        const bool wanted = int(i) == video || type == AVMEDIA_TYPE_AUDIO
                || type == AVMEDIA_TYPE_SUBTITLE;
        if (!wanted || stream->codecpar->codec_id == AV_CODEC_ID_NONE)
            continue;
        Carried c;
        c.input = int(i);
        c.type = type;
        m_carried.push_back(c);
    }
    // Without video the first sound stream becomes the reference, whose packets decide where a
    // segment starts and ends.
    if (video < 0) {
        for (const Carried &c : m_carried) {
            if (c.type == AVMEDIA_TYPE_AUDIO) {
                video = c.input;
                break;
            }
        }
    }
    if (video < 0)
        return fail(tr("The source \"%1\" holds neither pictures nor sound.").arg(path));
    m_referenceInput = video;
    reference()->reference = true;

    // The segments count from the first picture, as the editor's timeline does.
    const AVStream *ref = m_in->streams[video];
    if (ref->start_time != AV_NOPTS_VALUE)
        m_originUs = toUs(ref->start_time, ref);
    else if (m_in->start_time != AV_NOPTS_VALUE)
        m_originUs = m_in->start_time;
    // If neither duration is known, m_durationUs stays unset and validate() applies no upper
    // limit.
    if (m_in->duration != AV_NOPTS_VALUE && m_in->duration > 0)
        m_durationUs = m_in->duration;
    else if (ref->duration != AV_NOPTS_VALUE)
        m_durationUs = toUs(ref->duration, ref);
    return true;
}

bool ZuExportJob::validate()
{
    const QList<ZuExportSegment> &segments = m_settings.segments;
    if (segments.isEmpty())
        return fail(tr("There are no segments to export."));
    // The editor shows the length rounded to the millisecond.
    const int64_t limitUs = m_durationUs > 0 ? (m_durationUs + 999) / 1000 * 1000 : INT64_MAX;
    for (int i = 0; i < segments.size(); ++i) {
        const ZuExportSegment &s = segments.at(i);
        if (s.end <= s.start) {
            return fail(tr("Segment %1 ends at %2, not after its start at %3.")
                                .arg(i + 1)
                                .arg(clock(s.end), clock(s.start)));
        }
        if (s.start < 0 || s.end > limitUs) {
            return fail(tr("Segment %1 (%2 to %3) lies outside the source, which is %4 long.")
                                .arg(i + 1)
                                .arg(clock(s.start), clock(s.end), clock(m_durationUs)));
        }
    }
    const QFileInfo folder(m_settings.folder);
    if (m_settings.folder.isEmpty() || !folder.isDir())
        return fail(tr("The output folder \"%1\" does not exist.").arg(m_settings.folder));
    if (!folder.isWritable())
        return fail(tr("The output folder \"%1\" cannot be written to.").arg(m_settings.folder));
    const QString pattern = m_settings.pattern.isEmpty() ? QStringLiteral("{name}-{n}")
                                                         : m_settings.pattern;
    // With separators refused, the target stays directly in the chosen folder. A leading dot is
    // refused as well, which would make a hidden file.
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QLatin1Char('\\'))
        || pattern == QLatin1String("..") || pattern.startsWith(QLatin1Char('.'))) {
        return fail(tr("The name pattern \"%1\" must be a plain file name.").arg(pattern));
    }
    // Stored back so that planOutputs() sees the default pattern too.
    m_settings.pattern = pattern;
    for (const ZuExportSegment &s : segments)
        m_totalUs += s.end - s.start;
    return true;
}

bool ZuExportJob::chooseContainer()
{
    // The codec each carried stream has in the output.
    auto outputCodec = [this](const Carried &c) {
        const AVCodecParameters *par = m_in->streams[c.input]->codecpar;
        if (!c.reference || c.type != AVMEDIA_TYPE_VIDEO
            || m_settings.mode == ZuExporter::KeyframeMode)
            return par->codec_id;
        const AVCodec *encoder = avcodec_find_encoder(par->codec_id);
        if (par->codec_id == AV_CODEC_ID_H264 || !encoder
            || (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            return AV_CODEC_ID_H264;
        return par->codec_id;
    };
    auto carriesAll = [&](const AVOutputFormat *format) {
        for (const Carried &c : m_carried) {
            if (!carries(format, outputCodec(c)))
                return false;
        }
        return true;
    };

    const AVOutputFormat *format = nullptr;
    if (!m_settings.container.isEmpty()) {
        // av_guess_format() matches by file name, so the bare extension is given a made-up one:
        // "mkv" is asked for as "x.mkv".
        const QByteArray probe = "x." + m_settings.container.toLatin1();
        format = av_guess_format(nullptr, probe.constData(), nullptr);
        if (!format)
            return fail(
                    tr("\"%1\" is not a container that can be written.").arg(m_settings.container));
        m_extension = m_settings.container;
    } else {
        const QString suffix = QFileInfo(m_settings.source).suffix().toLower();
        const QByteArray probe = "x." + suffix.toLatin1();
        const AVOutputFormat *own = suffix.isEmpty()
                ? nullptr
                : av_guess_format(nullptr, probe.constData(), nullptr);
        // Without a chosen container the source's own type is preferred, but only if it holds
        // every carried stream; otherwise Matroska is tried before MP4 on the same terms.
        if (own && carriesAll(own)) {
            format = own;
            m_extension = suffix;
        } else {
            for (const char *name : {"matroska", "mp4"}) {
                const AVOutputFormat *candidate = av_guess_format(name, nullptr, nullptr);
                if (candidate && carriesAll(candidate)) {
                    format = candidate;
                    m_extension = extensionOf(candidate);
                    break;
                }
            }
        }
        if (!format)
            return fail(tr("No container can hold the streams of \"%1\".").arg(m_settings.source));
    }
    m_format = format;

    // A container named in the settings may be unable to hold some streams. Those are left out
    // without a message, but losing the reference ends the export, since every segment is measured
    // by it.
    std::vector<Carried> kept;
    for (const Carried &c : m_carried) {
        if (carries(format, outputCodec(c)))
            kept.push_back(c);
        else if (c.reference)
            return fail(tr("The container \"%1\" cannot hold the pictures of \"%2\".")
                                .arg(m_extension, m_settings.source));
    }
    m_carried = kept;
    if (m_settings.mode == ZuExporter::SmartMode) {
        // Asked only now that the format and the list of streams are settled. A refusal is not an
        // error: the notice passes it on and the segments are encoded instead.
        const QString refusal = smartRefusal();
        m_smart = refusal.isEmpty();
        if (!m_smart && m_callbacks.notice)
            m_callbacks.notice(refusal);
    }
    for (size_t i = 0; i < m_carried.size(); ++i) {
        // The output number must equal the position in m_carried, because openOutput() creates its
        // streams in that order and writePacket() finds them by this number. It is therefore given
        // after streams were dropped.
        m_carried[i].output = int(i);
        // Smart export copies the picture stream and writes its own pieces into it.
        m_carried[i].encoded = m_carried[i].reference && m_carried[i].type == AVMEDIA_TYPE_VIDEO
                && m_settings.mode != ZuExporter::KeyframeMode && !m_smart;
    }
    return true;
}

bool ZuExportJob::planOutputs()
{
    const QDir folder(m_settings.folder);
    const QString base = QFileInfo(m_settings.source).completeBaseName();
    const int outputs = m_settings.joined ? 1 : int(m_settings.segments.size());
    const bool numbered = m_settings.pattern.contains(QLatin1String("{n}"));
    const QString source = QFileInfo(m_settings.source).canonicalFilePath();
    // The counter runs on across outputs and skips names that are taken. With "{name}-{n}", a
    // source called clip and an existing clip-02, three segments become clip-01, clip-03 and
    // clip-04 unless overwriting is on.
    int number = 1;
    for (int i = 0; i < outputs; ++i) {
        for (;; ++number) {
            QString name = m_settings.pattern;
            name.replace(QLatin1String("{name}"), base);
            const QString digits = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
            if (numbered)
                name.replace(QLatin1String("{n}"), digits);
            else if (number > 1 || outputs > 1)
                name += QLatin1Char('-') + digits;
            const QString path = folder.filePath(name + QLatin1Char('.') + m_extension);
            // The source itself is never replaced, even where replacing was asked for.
            if (m_targets.contains(path) || QFileInfo(path).canonicalFilePath() == source)
                continue;
            if (m_settings.overwrite || !QFileInfo::exists(path)) {
                m_targets.append(path);
                // The break skips the loop's own increment, so the number is moved on here for the
                // next output.
                ++number;
                break;
            }
        }
    }
    return true;
}

bool ZuExportJob::checkCancelAndSource()
{
    if (m_callbacks.cancelled && m_callbacks.cancelled())
        return fail(tr("The export was cancelled."));
    // This runs for every packet read, so the file system is asked at most once per interval,
    // while cancelling is noticed at each call.
    if (m_sourceCheck.elapsed() >= kSourceCheckMs) {
        m_sourceCheck.restart();
        if (!QFileInfo::exists(m_settings.source))
            return fail(
                    tr("The source \"%1\" disappeared during the export.").arg(m_settings.source));
    }
    return true;
}

// The end of the file is a success with eof set and no data in the packet, so callers must test
// eof before they use the packet. False means that fail() already holds the reason.
bool ZuExportJob::readPacket(AVFormatContext *in, AVPacket *packet, bool *eof)
{
    *eof = false;
    if (!checkCancelAndSource())
        return false;
    const int code = av_read_frame(in, packet);
    if (code == AVERROR_EOF) {
        *eof = true;
        return true;
    }
    if (code < 0)
        return fail(
                tr("The source \"%1\" could not be read: %2").arg(m_settings.source, avError(code)));
    return true;
}

bool ZuExportJob::writeError(int code)
{
    const QString name = QFileInfo(m_targets.value(m_outputNumber)).fileName();
    // A file size limit or a used-up quota is reported like a full disk.
    if (code == AVERROR(ENOSPC) || code == AVERROR(EFBIG) || code == AVERROR(EDQUOT))
        return fail(tr("There is no space left on the disk for \"%1\".").arg(name));
    return fail(tr("\"%1\" could not be written: %2").arg(name, avError(code)));
}

bool ZuExportJob::openOutput(int number)
{
    m_outputNumber = number;
    const QFileInfo target(m_targets.at(number));
    // Created here, so that no other writer can take the name; the muxer opens it again. The
    // mode lets the umask decide, as for any file the user makes.
    for (int attempt = 0; m_tempPath.isEmpty(); ++attempt) {
        const QString candidate = target.dir().filePath(
                QStringLiteral(".%1.%2.part")
                        .arg(target.fileName())
                        .arg(QRandomGenerator::global()->generate() % 1000000, 6, 10,
                             QLatin1Char('0')));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_tempPath = candidate;
        } else if (errno != EEXIST || attempt > 100) {
            return fail(tr("The output folder \"%1\" cannot be written to: %2")
                                .arg(m_settings.folder, QString::fromLocal8Bit(strerror(errno))));
        }
    }

    int code = avformat_alloc_output_context2(&m_out, m_format, nullptr, nullptr);
    if (code < 0)
        return writeError(code);
    av_dict_copy(&m_out->metadata, m_in->metadata, 0);
    // The encoder's name belongs to whoever wrote the source, not to this file.
    av_dict_set(&m_out->metadata, "encoder", nullptr, 0);

    for (Carried &c : m_carried) {
        const AVStream *in = m_in->streams[c.input];
        AVStream *out = avformat_new_stream(m_out, nullptr);
        if (!out)
            return writeError(AVERROR(ENOMEM));
        // Reset per output, not per segment: in a joined output writePacket() compares with these
        // values across the seam to keep decoding times rising and sound from overlapping.
        c.lastDts = AV_NOPTS_VALUE;
        c.lastEnd = AV_NOPTS_VALUE;
        if (c.encoded) {
            if (!openEncoder(out))
                return false;
        } else {
            code = avcodec_parameters_copy(out->codecpar, in->codecpar);
            if (code < 0)
                return writeError(code);
            // The tag belongs to the source's container and may be invalid in this one; zero lets
            // the muxer pick its own.
            out->codecpar->codec_tag = 0;
        }
        // Only a proposal: writing the header may change it, which is why writePacket() rescales
        // to the output stream's time base as it stands then.
        out->time_base = in->time_base;
        out->disposition = in->disposition;
        out->avg_frame_rate = in->avg_frame_rate;
        out->r_frame_rate = in->r_frame_rate;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        av_dict_copy(&out->metadata, in->metadata, 0);
        av_dict_set(&out->metadata, "encoder", nullptr, 0);
        // Stream side data (the rotation's display matrix among it).
        for (int k = 0; k < in->nb_side_data; ++k) {
            const AVPacketSideData &side = in->side_data[k];
            uint8_t *copy = av_stream_new_side_data(out, side.type, side.size);
            if (!copy)
                return writeError(AVERROR(ENOMEM));
            memcpy(copy, side.data, side.size);
        }
    }

    code = avio_open(&m_out->pb, QFile::encodeName(m_tempPath).constData(), AVIO_FLAG_WRITE);
    if (code < 0)
        return writeError(code);
    AVDictionary *options = nullptr;
    // The transport stream would otherwise start its clock 1.4 s late.
    if (qstrcmp(m_format->name, "mpegts") == 0)
        av_dict_set(&options, "muxdelay", "0", 0);
    code = avformat_write_header(m_out, &options);
    av_dict_free(&options);
    if (code < 0)
        return writeError(code);
    return true;
}

bool ZuExportJob::closeOutput()
{
    // The encoder may still hold pictures, and they have to reach the muxer before the trailer.
    if (m_encoder && !drainEncoder(true))
        return false;
    // A source that went away while this output was written may have left it short.
    if (!QFileInfo::exists(m_settings.source))
        return fail(tr("The source \"%1\" disappeared during the export.").arg(m_settings.source));
    int code = av_write_trailer(m_out);
    if (code >= 0 && m_out->pb) {
        avio_flush(m_out->pb);
        // Buffered writes can fail long after the call that caused them, so the error kept by the
        // I/O context is read before closing frees it. An error from closing counts only if there
        // was none before.
        code = m_out->pb->error;
        const int closed = avio_closep(&m_out->pb);
        if (code >= 0)
            code = closed;
    }
    if (code < 0)
        return writeError(code);
    avformat_free_context(m_out);
    m_out = nullptr;
    avcodec_free_context(&m_encoder);

    const QString target = m_targets.at(m_outputNumber);
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(target);
    if (m_settings.overwrite) {
        if (std::rename(from.constData(), to.constData()) != 0)
            return fail(tr("\"%1\" could not be written: %2")
                                .arg(target, QString::fromLocal8Bit(strerror(errno))));
    } else if (!QFile::rename(m_tempPath, target)) {
        // Someone took the name meanwhile; never replace their file.
        return fail(tr("\"%1\" appeared during the export and was left alone.").arg(target));
    }
    // From here on the file is tracked by m_done instead. While m_tempPath is still set, a failed
    // rename leaves the temporary file for discardEverything() to remove.
    m_tempPath.clear();
    m_done.append(target);
    return true;
}

// Removes the unfinished output and also those completed earlier in this run, so a failed export
// leaves no partial set. The destructor empties m_done first to keep a successful result. A second
// call finds nothing left to do.
void ZuExportJob::discardEverything()
{
    if (m_out) {
        if (m_out->pb)
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
        m_out = nullptr;
    }
    avcodec_free_context(&m_encoder);
    if (!m_tempPath.isEmpty()) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
    }
    for (const QString &file : qAsConst(m_done))
        QFile::remove(file);
    m_done.clear();
}

void ZuExportJob::reportProgress(const Segment &segment, int64_t absoluteUs)
{
    if (!m_callbacks.progress || m_progressClock.elapsed() < 50)
        return;
    m_progressClock.restart();
    const int64_t length = segment.endUs - segment.startUs;
    // Copying starts at a keyframe before the segment and reads on past its end, so the position
    // is clamped to the segment. With 4 s of 10 s done, 3 s into the next segment gives 0.7.
    const int64_t into = qBound<int64_t>(0, absoluteUs - segment.startUs, length);
    const double fraction = m_totalUs > 0 ? double(m_doneUs + into) / double(m_totalUs) : 0.0;
    m_callbacks.progress(qBound(0.0, fraction, 1.0), segment.index);
}
