// The exporter against files made here with ffmpeg, every output read back by ffprobe and ffmpeg
// alone: the streams, a clean decode, the frames (by their MD5 in keyframe mode, by the number
// each picture carries in the others), the sound's ticks against the pictures, and the faults.
#include "zufault_testkit.h"

#include <zuexporter.h>

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// The longest sound frame of the sources (AAC, 1024 samples at 48 kHz): sound may start, end or
// meet at a seam this far from the picture and no further.
constexpr double kAudioFrameS = 1024.0 / 48000.0;
// The tone sounds every 0.4 s and the sources run at 25 pictures a second, so 0.4 * 25 = 10:
// bursts fall on pictures 0, 10, 20 and so on. This must change together with the tone's period or
// the picture rate.
constexpr int kTickEveryFrames = 10;

// Every picture carries its number in a bottom band of 16 cells (white for a set bit, most
// significant first); the sound is silence with a 10 ms tone burst every 0.4 s.
const char *const kNumbered
        = "format=yuv420p,geq=lum='if(gte(Y,H-16),if(bitand(trunc(N/pow(2,15-trunc(X*16/W))),1),"
          "235,16),lum(X,Y))':cb='if(gte(Y,H-8),128,cb(X,Y))':cr='if(gte(Y,H-8),128,cr(X,Y))'";
// The text ends in "d=" on purpose: whoever uses it appends the length in seconds, such as "4" or
// "30".
const char *const kTicks = "aevalsrc='if(lt(mod(t,0.4),0.01),0.8*sin(2*PI*1000*t),0)':s=48000:d=";

// One decoded picture as readFrames() sees it. Times are on the file's own clock, which need not
// start at zero.
struct Frame
{
    double pts = 0; // seconds, as ffprobe reads it
    // The distance to the next picture, except for the last one, which keeps the length ffprobe
    // gave.
    double duration = 0;
    // Read from the band at the bottom; -1 when the decoder yielded no band for this picture. In
    // sources made without a band the value has no meaning.
    int number = -1;
    bool key = false;
    // Taken over the decoded picture, not the packet, so equal sums mean equal pixels whatever the
    // container.
    QByteArray md5;
};

// A generated input together with what was measured from it once. The tests derive the expected
// pictures from these measurements, not from the ffmpeg arguments.
struct Source
{
    QString path;
    QVector<Frame> frames;
    // Segment times count from here, so a test adds this to a segment time before comparing it
    // with a picture's time. It matters for the MPEG-TS source, whose clock starts late.
    double origin = 0; // the first picture's time
    int audioTracks = 0;
    int subtitles = 0;
    // Kept as text and only compared with the output's; empty when the picture stream has no side
    // data.
    QString rotation;
};

// Runs a program to its end and returns its standard output. The exit code is not looked at: an
// empty result may mean a program that did not start, ran past 120 s or had nothing to print, so
// callers judge by the output or by the files written.
QByteArray tool(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return QByteArray();
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

QJsonObject probe(const QString &path)
{
    return QJsonDocument::fromJson(
                   tool(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"),
                         QStringLiteral("-show_entries"),
                         QStringLiteral("stream=index,codec_type,codec_name,start_time:stream_"
                                        "side_data=rotation:stream_tags=language:format_tags="
                                        "title:packet=stream_index,pts_time,dts_time,duration_"
                                        "time"),
                         QStringLiteral("-of"), QStringLiteral("json"), path}))
            .object();
}

// Pictures in presentation order: times from ffprobe, numbers and MD5s from ffmpeg's decoder
// (the rotation is not applied, so the band stays where it was drawn). The same decoding run
// gives the first sound track as 48 kHz mono samples (\a pcm) and everything the decoder
// complained of while decoding the pictures and the sound (\a errors).
QVector<Frame> readFrames(const QString &path, QByteArray *pcm = nullptr,
                          QByteArray *errors = nullptr)
{
    QVector<Frame> frames;
    // Without section names each line is just key flag, time and length, which the loop below
    // picks by position.
    const QList<QByteArray> lines = tool(QStringLiteral("ffprobe"),
                                         {QStringLiteral("-v"), QStringLiteral("error"),
                                          QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                          QStringLiteral("-show_entries"),
                                          QStringLiteral("frame=key_frame,best_effort_timestamp_"
                                                         "time,pkt_duration_time"),
                                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
                                            .split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // Skips the empty piece after the last line break and entries without a time.
        if (fields.size() < 3 || fields.at(1).isEmpty())
            continue;
        Frame f;
        f.key = fields.at(0) == "1";
        f.pts = fields.at(1).toDouble();
        f.duration = fields.at(2).toDouble();
        frames.append(f);
    }
    // Removed with its files when the function returns, so everything must be read into memory
    // before that.
    QTemporaryDir scratch;
    const QString bandFile = scratch.filePath(QStringLiteral("band.raw"));
    const QString sumFile = scratch.filePath(QStringLiteral("sums.txt"));
    const QString pcmFile = scratch.filePath(QStringLiteral("sound.raw"));
    // One decoding run feeds several outputs. Passing pictures through unchanged keeps ffmpeg from
    // repeating or dropping any, so the n-th band and the n-th sum belong to the n-th picture of
    // ffprobe. The crop takes 8 rows from the middle of the 16-row band, away from its blurred
    // upper edge, and scaling to 16 by 1 leaves one averaged byte per cell.
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-noautorotate"),
                             QStringLiteral("-i"),
                             path,
                             QStringLiteral("-map"),
                             QStringLiteral("0:v:0"),
                             QStringLiteral("-fps_mode"),
                             QStringLiteral("passthrough"),
                             QStringLiteral("-vf"),
                             QStringLiteral("crop=iw:8:0:ih-12,scale=16:1:flags=area,format=gray"),
                             QStringLiteral("-f"),
                             QStringLiteral("rawvideo"),
                             bandFile,
                             QStringLiteral("-map"),
                             QStringLiteral("0:v:0"),
                             QStringLiteral("-fps_mode"),
                             QStringLiteral("passthrough"),
                             QStringLiteral("-f"),
                             QStringLiteral("framemd5"),
                             sumFile};
    // The track is mapped without a question mark, so ffmpeg refuses a file that has no sound. Ask
    // for the samples only where a sound track is certain.
    if (pcm) {
        arguments += {QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"),
                      QStringLiteral("1"),    QStringLiteral("-ar"),   QStringLiteral("48000"),
                      QStringLiteral("-f"),   QStringLiteral("s16le"), pcmFile};
    }
    if (errors) {
        // What `ffmpeg -v error -i OUT -f null -` decodes: the pictures and the sound.
        arguments += {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                      QStringLiteral("0:a?"), QStringLiteral("-f"),  QStringLiteral("null"),
                      QStringLiteral("-")};
    }
    QByteArray complaints;
    tool(QStringLiteral("ffmpeg"), arguments, &complaints);
    if (errors)
        *errors = complaints;
    // A file that ffmpeg did not write reads as empty, which leaves the numbers at -1 and the sums
    // empty rather than stopping here.
    auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray band = contents(bandFile);
    if (pcm)
        *pcm = contents(pcmFile);
    QList<QByteArray> hashes;
    // Lines starting with # are the header. The others are comma-separated with the sum in the
    // last field, so everything after the last comma is taken.
    for (const QByteArray &line : contents(sumFile).split('\n')) {
        if (!line.startsWith('#') && line.contains(','))
            hashes.append(line.mid(line.lastIndexOf(',') + 1).trimmed());
    }
    // Containers keep no duration per picture (a default at most): a picture lasts until the next.
    for (int i = 0; i + 1 < frames.size(); ++i)
        frames[i].duration = frames.at(i + 1).pts - frames.at(i).pts;
    for (int i = 0; i < frames.size(); ++i) {
        int number = -1;
        // Picture i owns the bytes from 16 * i to 16 * i + 15; beyond the end of the data the
        // number stays -1.
        if ((i + 1) * 16 <= band.size()) {
            // The first cell is the highest bit. With only the 13th, 14th and 16th cells white the
            // loop builds 8 + 4 + 1 = 13. The limit of 128 lies far from both black and white, so
            // compression noise does not flip a bit.
            number = 0;
            for (int k = 0; k < 16; ++k)
                number = number * 2 + (uchar(band.at(i * 16 + k)) > 128 ? 1 : 0);
        }
        frames[i].number = number;
        frames[i].md5 = hashes.value(i);
    }
    return frames;
}

// From a probe(): the first decoding time of the pictures, and the span [first time, last end]
// of the first stream of \a type.
double firstDecodingTime(const QJsonObject &info)
{
    int video = -1;
    for (const QJsonValue &st : info.value(QStringLiteral("streams")).toArray()) {
        if (st.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            video = st.toObject().value(QStringLiteral("index")).toInt();
            break;
        }
    }
    // The packets of one stream are listed in decoding order, so the first match has the first
    // decoding time.
    for (const QJsonValue &p : info.value(QStringLiteral("packets")).toArray()) {
        if (p.toObject().value(QStringLiteral("stream_index")).toInt() == video)
            return p.toObject().value(QStringLiteral("dts_time")).toString().toDouble();
    }
    // Far from zero, so a file without picture packets cannot pass for one that starts at zero.
    return 1e9;
}

// \a nth picks among the streams of the same type, counted from zero. When no packet matches, the
// first time is 1e9 and the last -1e9, which fails the checks for nearness.
QPair<double, double> span(const QJsonObject &info, const QString &type, int nth = 0)
{
    int index = -1;
    for (const QJsonValue &st : info.value(QStringLiteral("streams")).toArray()) {
        // The count goes down only at streams of the right type, since the right side is skipped
        // for others. For the second sound track nth is 1: the first sound stream lowers it to 0
        // and the second one matches.
        if (st.toObject().value(QStringLiteral("codec_type")).toString() == type && nth-- == 0) {
            index = st.toObject().value(QStringLiteral("index")).toInt();
            break;
        }
    }
    double first = 1e9;
    double last = -1e9;
    for (const QJsonValue &p : info.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject packet = p.toObject();
        if (packet.value(QStringLiteral("stream_index")).toInt() != index)
            continue;
        const double pts = packet.value(QStringLiteral("pts_time")).toString().toDouble();
        // Packets may be listed in an order other than that of their times, so both ends are
        // searched for instead of taken from the first and last packet.
        first = qMin(first, pts);
        last = qMax(last, pts + packet.value(QStringLiteral("duration_time")).toString().toDouble());
    }
    return qMakePair(first, last);
}

// Times (output seconds) at which a tone burst begins in \a pcm (48 kHz mono from readFrames()).
QVector<double> tickOnsets(const QByteArray &pcm, double audioStart)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const int count = int(pcm.size() / 2);
    QVector<double> onsets;
    // Far enough back that a burst at the very first sample counts as a new one.
    int lastLoud = -100000;
    for (int i = 0; i < count; ++i) {
        // A burst peaks at 0.8 of full scale, about 26200 of 32767, so 10000 catches it and leaves
        // out coding noise around it.
        if (std::abs(int(samples[i])) < 10000)
            continue;
        // Within a burst the 1 kHz wave drops below the limit for less than one period of 48
        // samples, while bursts lie some 18700 samples of silence apart. 4800 separates the two
        // cases with room on both sides.
        if (i - lastLoud > 4800) // 0.1 s of quiet before
            onsets.append(audioStart + i / 48000.0);
        lastLoud = i;
    }
    return onsets;
}

// The lowest SSIM (all planes) of \a count pictures of \a path from its picture \a at on,
// against as many of \a source from its picture \a sourceAt on; -1 when not all were compared.
double lowestSsim(const QString &path, int at, const QString &source, int sourceAt, int count)
{
    QTemporaryDir scratch;
    const QString stats = scratch.filePath(QStringLiteral("ssim.txt"));
    tool(QStringLiteral("ffmpeg"),
         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
          QStringLiteral("-i"), source, QStringLiteral("-filter_complex"),
          QStringLiteral("[0:v]trim=start_frame=%1:end_frame=%2,setpts=N/TB/25[a];[1:v]trim=start_"
                         "frame=%3:end_frame=%4,setpts=N/TB/25[b];[a][b]ssim=stats_file=%5")
                  .arg(at)
                  .arg(at + count)
                  .arg(sourceAt)
                  .arg(sourceAt + count)
                  .arg(stats),
          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    QFile file(stats);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // SSIM is at most 1, so the first picture compared replaces this.
    double lowest = 2;
    int compared = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The filter writes one line per picture, with the overall value between "All:" and the
        // next blank.
        const int all = line.indexOf("All:");
        if (all < 0)
            continue;
        lowest = qMin(lowest, line.mid(all + 4).split(' ').first().toDouble());
        ++compared;
    }
    return compared == count ? lowest : -1;
}

// The last picture that has begun by \a t, with 1 ms allowed for rounded times. At 25 pictures a
// second both 0.44 and 0.45 give picture 11. A time before the first picture gives 0.
int frameShownAt(const QVector<Frame> &frames, double t)
{
    int index = -1;
    for (int i = 0; i < frames.size(); ++i) {
        if (frames.at(i).pts <= t + 0.001)
            index = i;
    }
    return qMax(index, 0);
}

} // namespace

// Lets lists of segments travel through the data tables.
Q_DECLARE_METATYPE(ZuExportSegment)

class tst_ZuExporter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exportsEveryMode_data();
    void exportsEveryMode();
    void keepsExistingFiles();
    void smartFallsBackOutsideH264();
    void smartEndsGroupsLater_data();
    void smartEndsGroupsLater();
    void smartKeepsProfile_data();
    void smartKeepsProfile();
    void keepsOpenGroups_data();
    void keepsOpenGroups();
    void choosesContainer_data();
    void cutsSoundAlone_data();
    void cutsSoundAlone();
    void choosesContainer();
    void refusesBadInput_data();
    void refusesBadInput();
    void faultsLeaveNothing_data();
    void faultsLeaveNothing();
    void cancelsWhilePiecesRun();

private:
    // Fills \a source from the finished file. The track counts are added to what is there, so it
    // must be passed in fresh.
    bool makeSource(const QString &name, const QStringList &arguments, Source *source);
    bool runExport(ZuExporter &exporter, QString *failure = nullptr);
    static QStringList filesIn(const QString &folder);

    // Holds the sources and the output folders of the tests and removes them at the end of the
    // run.
    QTemporaryDir m_dir;
    // Keyed by short names for the files made in initTestCase(); keepsOpenGroups() adds its own
    // under their file names.
    QMap<QString, Source> m_sources;
    // Only the path is kept: the pictures of this file carry no number band, and the fault tests
    // do not compare them.
    QString m_long;
};

bool tst_ZuExporter::makeSource(const QString &name, const QStringList &arguments, Source *source)
{
    const QString path = m_dir.filePath(name);
    QByteArray errors;
    tool(QStringLiteral("ffmpeg"),
         QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y")}
                 + arguments + QStringList{path},
         &errors);
    // Success is judged by the file being there, not by an exit code; ffmpeg's complaint is
    // printed so that a failing setup explains itself. A file without readable pictures is turned
    // down at the end.
    if (!QFileInfo::exists(path)) {
        qWarning("ffmpeg: %s", errors.constData());
        return false;
    }
    source->path = path;
    source->frames = readFrames(path);
    source->origin = source->frames.isEmpty() ? 0.0 : source->frames.first().pts;
    const QJsonObject info = probe(path);
    for (const QJsonValue &s : info.value(QStringLiteral("streams")).toArray()) {
        const QString type = s.toObject().value(QStringLiteral("codec_type")).toString();
        // A comparison counts as 0 or 1, so this adds one for each matching stream.
        source->audioTracks += type == QLatin1String("audio");
        source->subtitles += type == QLatin1String("subtitle");
        const QJsonArray side = s.toObject().value(QStringLiteral("side_data_list")).toArray();
        if (type == QLatin1String("video") && !side.isEmpty())
            source->rotation = side.first()
                                       .toObject()
                                       .value(QStringLiteral("rotation"))
                                       .toVariant()
                                       .toString();
    }
    return !source->frames.isEmpty();
}

// Writes a display matrix turning the first track by 90 degrees into a MOV's track header: this
// ffmpeg's command line cannot set a rotation, and a player must still honour the file's.
static bool rotateFirstTrack(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    const int tkhd = data.indexOf("tkhd");
    // The byte after the name is the version of the header. Version 1 stores longer times, which
    // would move the matrix, so only version 0 is handled.
    if (tkhd < 0 || data.at(tkhd + 4) != 0)
        return false;
    // version/flags 4, times 8, track id 4, reserved 4, duration 4, reserved 8, layer etc. 8
    const int matrix = tkhd + 4 + 4 + 8 + 4 + 4 + 4 + 8 + 8;
    // Nine big-endian values, row by row. The first two columns are 16.16 fixed point, so
    // 0x00010000 is 1 and 0xFFFF0000 is -1; the last column is 2.30, where 0x40000000 is 1. The
    // upper rows 0 1 and -1 0 make the quarter turn.
    const quint32 values[9] = {0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i) {
        for (int b = 0; b < 4; ++b)
            data[matrix + 4 * i + b] = char((values[i] >> (24 - 8 * b)) & 0xff);
    }
    // Reading left the position at the end. Without going back, the data would be appended as a
    // second copy. The matrix was replaced in place, so the size does not change.
    file.seek(0);
    return file.write(data) == data.size();
}

// Makes and measures the shared sources once, before the tests. A skip here skips the whole class,
// so a machine without the ffmpeg tools reports no failures.
void tst_ZuExporter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        QSKIP("ffmpeg and ffprobe are needed to make and read the files");
    // Four seconds at 25 a second: pictures 0 to 99, each marked with its number before anything
    // is encoded.
    const QString picture = QStringLiteral("testsrc2=size=160x120:rate=25:duration=4,")
            + QLatin1String(kNumbered);
    const QString sound = QLatin1String(kTicks) + QStringLiteral("4");
    const QString srt = m_dir.filePath(QStringLiteral("subtitles.srt"));
    QFile subtitles(srt);
    QVERIFY(subtitles.open(QIODevice::WriteOnly));
    // The cuts used in exportsEveryMode() fall inside these texts: the one ending at 1.0 s cuts
    // the first short, the one ending at 2.4 s the second. That gives the check on subtitle ends
    // something to find.
    subtitles.write("1\n00:00:00,500 --> 00:00:01,500\nfirst\n\n2\n00:00:02,000 --> 00:00:03,000\n"
                    "second\n");
    subtitles.close();
    // At most 25 pictures from one keyframe to the next, thus at least one keyframe a second. The
    // expected numbers in several tests rest on this.
    const QStringList h264 = {QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                              QStringLiteral("-g"),       QStringLiteral("25"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                              QStringLiteral("-c:a"),     QStringLiteral("aac")};
    // The order fixes the input numbers: pictures are 0 and ticks are 1. The MP4 below adds a
    // second sound as 2 and the subtitles as 3, and its maps refer to these numbers.
    const QStringList lavfi = {QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"), picture,
                               QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"), sound};

    Source s;
    // H.264 and two AAC tracks and a subtitle in MP4, with a title.
    QVERIFY(makeSource(QStringLiteral("tracks.mp4"),
                       lavfi
                               + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                             QStringLiteral("-i"),
                                             QStringLiteral("sine=frequency=300:sample_rate=44100:"
                                                            "duration=4"),
                                             QStringLiteral("-i"), srt, QStringLiteral("-map"),
                                             QStringLiteral("0:v"), QStringLiteral("-map"),
                                             QStringLiteral("1:a"), QStringLiteral("-map"),
                                             QStringLiteral("2:a"), QStringLiteral("-map"),
                                             QStringLiteral("3:s"), QStringLiteral("-c:s"),
                                             QStringLiteral("mov_text"), QStringLiteral("-metadata"),
                                             QStringLiteral("title=Export test")}
                               + h264,
                       &s));
    // Makes sure the source really holds the tracks. Otherwise an export that loses one could
    // compare equal to a source that never had it.
    QCOMPARE(s.audioTracks, 2);
    QCOMPARE(s.subtitles, 1);
    m_sources.insert(QStringLiteral("mp4"), s);

    s = Source();
    // MPEG-TS whose clock starts at 10 s.
    QVERIFY(makeSource(QStringLiteral("offset.ts"),
                       lavfi + h264
                               + QStringList{QStringLiteral("-output_ts_offset"),
                                             QStringLiteral("10")},
                       &s));
    // Proves that the offset took effect; with a clock near zero this source would test nothing
    // the MP4 does not.
    QVERIFY(s.origin > 9.0);
    m_sources.insert(QStringLiteral("ts"), s);

    s = Source();
    // A MOV turned by 90 degrees.
    const QString mov = m_dir.filePath(QStringLiteral("rotated.mov"));
    QVERIFY(makeSource(QStringLiteral("rotated.mov"), lavfi + h264, &s));
    QVERIFY(rotateFirstTrack(mov));
    // Measured again from nothing after the header was changed. Calling makeSource() a second time
    // would encode the file anew and lose the matrix, and keeping the old values would count the
    // sound track twice.
    s = Source();
    s.path = mov;
    s.frames = readFrames(mov);
    for (const QJsonValue &st : probe(mov).value(QStringLiteral("streams")).toArray()) {
        const QJsonArray side = st.toObject().value(QStringLiteral("side_data_list")).toArray();
        if (!side.isEmpty())
            s.rotation = side.first()
                                 .toObject()
                                 .value(QStringLiteral("rotation"))
                                 .toVariant()
                                 .toString();
        s.audioTracks += st.toObject().value(QStringLiteral("codec_type")).toString()
                == QLatin1String("audio");
    }
    // Confirms that ffprobe sees the matrix written above, as the comparison with the output would
    // also hold between two empty texts.
    QVERIFY(!s.rotation.isEmpty());
    m_sources.insert(QStringLiteral("mov"), s);

    // The kept pictures are 0, 3, 5, 6, 9, 10, 12, 15 and so on, with gaps from 40 to 120 ms. They
    // are numbered before the selection, and multiples of 10 are also multiples of 5, so the
    // pictures that belong to a tick are still there.
    s = Source();
    // Variable frame rate: of every fifteen pictures, seven are kept at their own times.
    QVERIFY(makeSource(
            QStringLiteral("vfr.mkv"),
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        picture + QStringLiteral(",select='not(mod(n\\,3))+not(mod(n\\,5))'"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sound,
                        QStringLiteral("-fps_mode"), QStringLiteral("vfr")}
                    + h264,
            &s));
    m_sources.insert(QStringLiteral("vfr"), s);

    // A longer file for the faults, so that they strike while the export runs.
    s = Source();
    QVERIFY(makeSource(QStringLiteral("long.mp4"),
                       QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=160x120:rate=25:duration=30"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"),
                                   QLatin1String(kTicks) + QStringLiteral("30")}
                               + h264,
                       &s));
    m_long = s.path;
}

// Hidden files are included, so a leftover with a leading dot is found as well. The names come
// sorted, which lets the tests compare whole lists.
QStringList tst_ZuExporter::filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs one export and returns true only if it finished and is no longer running. The spies exist
// before start(), so a signal sent from within it is not missed. If start() returns false or
// nothing comes within 120 s, \a failure is left as it was.
bool tst_ZuExporter::runExport(ZuExporter &exporter, QString *failure)
{
    QSignalSpy finished(&exporter, &ZuExporter::finished);
    QSignalSpy failed(&exporter, &ZuExporter::failed);
    if (!exporter.start())
        return false;
    if (!QTest::qWaitFor([&] { return finished.count() + failed.count() > 0; }, 120000))
        return false;
    // Cleared on success, so a text from an earlier run does not linger.
    if (failure)
        *failure = failed.isEmpty() ? QString() : failed.first().first().toString();
    return !finished.isEmpty() && !exporter.isRunning();
}

// Four sources, three modes, and joined or separate output make 24 rows, named like "mp4 smart
// joined".
void tst_ZuExporter::exportsEveryMode_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("joined");
    for (const char *source : {"mp4", "ts", "mov", "vfr"}) {
        for (int mode : {int(ZuExporter::KeyframeMode), int(ZuExporter::ExactMode),
                         int(ZuExporter::SmartMode)}) {
            for (bool joined : {false, true}) {
                const char *modeName = mode == ZuExporter::KeyframeMode
                        ? "keyframe"
                        : (mode == ZuExporter::ExactMode ? "exact" : "smart");
                QTest::addRow("%s %s %s", source, modeName, joined ? "joined" : "separate")
                        << QString::fromLatin1(source) << mode << joined;
            }
        }
    }
}

// The central test. It works out from the source's measured pictures what each output should hold,
// then checks tracks, pictures, times and sound of the files against it, first picture by picture
// and then by total length.
void tst_ZuExporter::exportsEveryMode()
{
    QFETCH(QString, source);
    QFETCH(int, mode);
    QFETCH(bool, joined);
    const Source &src = m_sources[source];
    // Out of order on purpose, both starting between keyframes (one per second).
    const QList<ZuExportSegment> segments = {{1200, 2400}, {440, 1000}};

    QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(src.path);
    exporter.setSegments(segments, ZuExporter::Milliseconds);
    exporter.setJoined(joined);
    exporter.setMode(ZuExporter::Mode(mode));
    exporter.setOutputFolder(out.path());
    QString failure;
    QVERIFY2(runExport(exporter, &failure), qPrintable(failure));
    const QStringList files = exporter.files();
    QCOMPARE(files.size(), joined ? 1 : 2);
    QCOMPARE(filesIn(out.path()).size(), files.size()); // nothing temporary is left
    const QString base = QFileInfo(src.path).completeBaseName();
    // Only the part before the first dot is compared, so tracks.mp4 must give "tracks-01" whatever
    // the suffix.
    QCOMPARE(QFileInfo(files.first()).fileName().section(QLatin1Char('.'), 0, 0),
             base + QStringLiteral("-01"));
    // The segments as really cut, in the order they were given. In keyframe mode they may be
    // longer than asked for, so lengths below are taken from these.
    const QList<ZuExportSegment> written = exporter.writtenSegments();
    QCOMPARE(written.size(), segments.size());

    // The source's pictures each output should hold, segment by segment.
    QVector<QVector<Frame>> expected;
    for (int i = 0; i < segments.size(); ++i) {
        // Moves the times onto the source's clock. Half a millisecond is allowed below because
        // segments are given in whole milliseconds and picture times are not.
        const double start = src.origin + segments.at(i).start / 1000.0;
        const double end = src.origin + segments.at(i).end / 1000.0;
        const double writtenStart = src.origin + written.at(i).start / 1000.0;
        const double writtenEnd = src.origin + written.at(i).end / 1000.0;
        QVector<Frame> part;
        if (mode == ZuExporter::KeyframeMode) {
            // From the keyframe at or before the start (the latest one), to at least the end.
            QVERIFY(writtenStart <= start + 0.001);
            QVERIFY(writtenEnd >= end - 0.001);
            for (const Frame &f : src.frames) {
                // The end is exclusive: a picture that starts at the written end belongs to what
                // follows.
                if (f.pts >= writtenStart - 0.0005 && f.pts < writtenEnd - 0.0005)
                    part.append(f);
                // The cut must use the latest keyframe that is not after the start. For a start at
                // 1.2 s that is the one at 1.0 s; starting at 0 would also cover the segment but
                // carry a needless second.
                if (f.key && f.pts > writtenStart + 0.0005 && f.pts <= start + 0.001)
                    QFAIL(qPrintable(QStringLiteral("a later keyframe at %1").arg(f.pts)));
            }
            QVERIFY(!part.isEmpty() && part.first().key);
        } else {
            // The first picture is the one on screen at the start, which may have begun earlier.
            // At 25 a second 0.44 s gives picture 11. The source with a variable rate has no
            // picture 11, so there it is picture 10, and the written start must move back to 0.40
            // s.
            const int first = frameShownAt(src.frames, start);
            for (int k = first; k < src.frames.size() && src.frames.at(k).pts < end - 0.0005; ++k)
                part.append(src.frames.at(k));
            QVERIFY(std::abs(writtenStart - part.first().pts) < 0.001);
        }
        QVERIFY(!part.isEmpty());
        expected.append(part);
    }

    // Total length of the separate files, compared at the end with one joined export.
    double sumOfParts = 0;
    for (int o = 0; o < files.size(); ++o) {
        const QString file = files.at(o);
        // Every sound track and subtitle the container holds, the title, the rotation.
        const QJsonObject info = probe(file);
        int audio = 0;
        int subtitles = 0;
        QString rotation;
        for (const QJsonValue &st : info.value(QStringLiteral("streams")).toArray()) {
            const QString type = st.toObject().value(QStringLiteral("codec_type")).toString();
            audio += type == QLatin1String("audio");
            subtitles += type == QLatin1String("subtitle");
            const QJsonArray side = st.toObject().value(QStringLiteral("side_data_list")).toArray();
            if (type == QLatin1String("video") && !side.isEmpty())
                rotation = side.first()
                                   .toObject()
                                   .value(QStringLiteral("rotation"))
                                   .toVariant()
                                   .toString();
        }
        // Compared with the source's own counts, so the same lines serve sources with and without
        // subtitles or rotation.
        QCOMPARE(audio, src.audioTracks);
        QCOMPARE(subtitles, src.subtitles);
        QCOMPARE(rotation, src.rotation);
        if (source == QLatin1String("mp4")) {
            QCOMPARE(info.value(QStringLiteral("format"))
                             .toObject()
                             .value(QStringLiteral("tags"))
                             .toObject()
                             .value(QStringLiteral("title"))
                             .toString(),
                     QStringLiteral("Export test"));
        }

        // The pictures.
        QVector<Frame> want;
        QVector<double> seams; // output times where a segment begins
        double seam = 0;
        // A joined file holds the segments in the given order, a separate one only its own. After
        // the loop seam is the length the whole file should have.
        for (int i = 0; i < expected.size(); ++i) {
            if (!joined && i != o)
                continue;
            seams.append(seam);
            want += expected.at(i);
            seam += (written.at(i).end - written.at(i).start) / 1000.0;
        }
        QByteArray pcm;
        QByteArray errors;
        QVector<Frame> got = readFrames(file, &pcm, &errors);
        // A file with a broken seam often still plays, but the decoder complains. Any word from it
        // is a failure.
        QVERIFY2(errors.isEmpty(), errors.constData());
        QCOMPARE(got.size(), want.size());
        // Counts the copied keyframes that were really compared, so the check cannot pass by
        // finding none.
        int copiedKeyframes = 0;
        for (int k = 0; k < got.size(); ++k) {
            if (mode == ZuExporter::KeyframeMode)
                QVERIFY2(got.at(k).md5 == want.at(k).md5,
                         qPrintable(QStringLiteral("picture %1").arg(k)));
            else
                QCOMPARE(got.at(k).number, want.at(k).number);
            // Smart mode copies from the first keyframe after the start: that picture is the
            // source's, bit for bit.
            if (mode == ZuExporter::SmartMode && want.at(k).key && k > 0
                && want.at(k - 1).number < want.at(k).number) {
                // The condition above asks for a number higher than the one before. At the joined
                // seam it falls from 59 to 11, and a picture there opens a segment instead of
                // following its encoded head. In the segment from 1.2 s the picture this applies
                // to is number 50, at 2.0 s.
                QVERIFY2(got.at(k).md5 == want.at(k).md5,
                         qPrintable(QStringLiteral("keyframe %1 was not copied")
                                            .arg(want.at(k).number)));
                ++copiedKeyframes;
            }
        }
        // Only the first file is sure to have one: its segment spans 1.2 to 2.4 s with the
        // keyframe at 2.0 s, while the second stops at 1.0 s, just before a keyframe.
        if (mode == ZuExporter::SmartMode && o == 0)
            QVERIFY(copiedKeyframes > 0);
        // Timestamps start at zero: the first picture's, or where a container has no negative
        // times (MPEG-TS), the first decoding time (the picture follows by the reordering delay).
        const double zero = got.first().pts;
        const double firstDts = firstDecodingTime(info);
        QVERIFY2(std::abs(zero) < 0.001 || (std::abs(firstDts) < 0.001 && zero < 0.2),
                 qPrintable(QStringLiteral("first picture at %1, decoded at %2")
                                    .arg(zero)
                                    .arg(firstDts)));
        // From here on the picture times count from the first picture, so files with and without a
        // delay at the start are treated alike.
        for (Frame &f : got)
            f.pts -= zero;
        // The last picture lasts as long as it did in the source.
        const double length = got.last().pts + want.last().duration;
        QVERIFY2(std::abs(length - seam) < 0.002,
                 qPrintable(QStringLiteral("%1 against %2").arg(length).arg(seam)));
        sumOfParts += length;

        // The sound starts and ends with the pictures...
        QPair<double, double> sound = span(info, QStringLiteral("audio"));
        // Moved by the same amount as the pictures. The distance between sound and picture is
        // kept, and that is what is being measured.
        sound.first -= zero;
        sound.second -= zero;
        // Sound is cut in whole frames of 1024 samples, about 21 ms, so it can miss the picture by
        // up to one of them; the extra millisecond covers rounding.
        QVERIFY2(std::abs(sound.first) <= kAudioFrameS + 0.001,
                 qPrintable(QStringLiteral("sound starts at %1").arg(sound.first)));
        QVERIFY2(std::abs(sound.second - length) <= kAudioFrameS + 0.001,
                 qPrintable(QStringLiteral("sound ends at %1, pictures at %2")
                                    .arg(sound.second)
                                    .arg(length)));
        // A subtitle shown at the end is cut short there.
        if (subtitles > 0) {
            const QPair<double, double> text = span(info, QStringLiteral("subtitle"));
            QVERIFY2(text.second - zero <= length + 0.002,
                     qPrintable(QStringLiteral("subtitles run to %1").arg(text.second - zero)));
        }
        // Every other sound track too (the second source track has 1024-sample frames at 44.1 kHz).
        for (int track = 1; track < audio; ++track) {
            // The start is the same kind of check as for the first track, but a frame at 44.1 kHz
            // lasts about 23 ms, hence the wider limit.
            const QPair<double, double> other = span(info, QStringLiteral("audio"), track);
            QVERIFY2(std::abs(other.first - zero) <= 1024.0 / 44100 + 0.001
                             && std::abs(other.second - zero - length) <= 1024.0 / 44100 + 0.001,
                     qPrintable(QStringLiteral("track %1 runs from %2 to %3")
                                        .arg(track + 1)
                                        .arg(other.first - zero)
                                        .arg(other.second - zero)));
        }
        // ...and each tick sounds with its picture, across every seam.
        const QVector<double> onsets = tickOnsets(pcm, sound.first);
        int ticks = 0;
        for (const Frame &f : got) {
            if (f.number % kTickEveryFrames != 0)
                continue;
            const double at = f.pts;
            // A tick within one sound frame of either end may have been cut off with it, so it is
            // not asked for.
            if (at < sound.first + kAudioFrameS || at > sound.second - kAudioFrameS)
                continue;
            ++ticks;
            double nearest = 1e9;
            for (double t : onsets)
                nearest = qMin(nearest, std::abs(t - at));
            QVERIFY2(nearest <= kAudioFrameS + 0.001,
                     qPrintable(QStringLiteral("tick of picture %1 is %2 s off")
                                        .arg(f.number)
                                        .arg(nearest)));
        }
        // Guards against a loop that judged nothing. The segment from 0.44 to 1.0 s, cut exactly,
        // has a single such picture, number 20.
        QVERIFY(ticks >= 1);
        // The other direction: sound must not contain a tick that belongs to no picture, such as
        // one left over from outside the segment. The list of seams begins with 0, so the start of
        // the file is excused like the joints.
        for (double t : onsets) {
            // A tick whose picture is just past a segment's end may sound in its last frame.
            bool atEnd = std::abs(t - length) <= kAudioFrameS;
            for (double s : seams)
                atEnd = atEnd || std::abs(t - s) <= kAudioFrameS;
            if (atEnd)
                continue;
            double nearest = 1e9;
            for (const Frame &f : got) {
                if (f.number % kTickEveryFrames == 0)
                    nearest = qMin(nearest, std::abs(t - f.pts));
            }
            QVERIFY2(nearest <= kAudioFrameS + 0.001,
                     qPrintable(QStringLiteral("a tick at %1 s has no picture").arg(t)));
        }
    }
    // Splitting must neither lose nor add time. The same segments are exported once more as one
    // file, in the same mode, and the lengths compared to within 2 ms.
    if (!joined) {
        // The joined export of the same segments is as long as these two together.
        ZuExporter whole;
        QTemporaryDir joinedOut(m_dir.filePath(QStringLiteral("joined-XXXXXX")));
        whole.setSource(src.path);
        whole.setSegments(segments, ZuExporter::Milliseconds);
        whole.setJoined(true);
        whole.setMode(ZuExporter::Mode(mode));
        whole.setOutputFolder(joinedOut.path());
        QVERIFY(runExport(whole));
        const QVector<Frame> all = readFrames(whole.files().first());
        QVERIFY(!all.isEmpty());
        // Measured from first to last picture, plus the length of the last one as the source has
        // it.
        const double length = all.last().pts - all.first().pts + expected.last().last().duration;
        QVERIFY2(std::abs(length - sumOfParts) < 0.002,
                 qPrintable(QStringLiteral("%1 against %2").arg(length).arg(sumOfParts)));
    }
}

// Two runs over one folder with the same exporter: the first must work around a file already
// there, the second is told to replace it.
void tst_ZuExporter::keepsExistingFiles()
{
    QTemporaryDir out(m_dir.filePath(QStringLiteral("names-XXXXXX")));
    const QString taken = QDir(out.path()).filePath(QStringLiteral("tracks-01.mp4"));
    QFile existing(taken);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // Not a video at all, so any writing to the file shows in the comparison further down.
    existing.write("somebody's file\n");
    existing.close();

    ZuExporter exporter;
    exporter.setSource(m_sources[QStringLiteral("mp4")].path);
    exporter.setSegments({{0, 1000}, {1000, 2000}}, ZuExporter::Milliseconds);
    exporter.setOutputFolder(out.path());
    QVERIFY(runExport(exporter));
    // The first number is taken, so the two outputs move on to 02 and 03 and the file under 01
    // keeps its place.
    QCOMPARE(filesIn(out.path()),
             QStringList({QStringLiteral("tracks-01.mp4"), QStringLiteral("tracks-02.mp4"),
                          QStringLiteral("tracks-03.mp4")}));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("somebody's file\n"));
    existing.close();

    // Asked to, it replaces them; whole seconds are a unit too.
    exporter.setOverwrite(true);
    exporter.setSegments({{1, 2}}, ZuExporter::Seconds);
    QVERIFY(runExport(exporter));
    // With replacing allowed, the numbering starts at 01 again and ignores the files of the first
    // run.
    QCOMPARE(exporter.files(), QStringList{taken});
    // One second at 25 a second. That it reads as a video at all shows the text file is gone.
    QCOMPARE(readFrames(taken).size(), 25);
}

// The ends lie one picture apart, so the last picture kept is 82, 83, 84 or 85, all in the group
// that starts at picture 75. Which of them wait for a later picture depends on the encoder, hence
// several in a row.
void tst_ZuExporter::smartEndsGroupsLater_data()
{
    QTest::addColumn<int>("endMs");
    // Four ends in a row: one of them falls where the last pictures wait for one after the end.
    for (int end : {3320, 3360, 3400, 3440})
        QTest::addRow("end at %d ms", end) << end;
}

void tst_ZuExporter::smartEndsGroupsLater()
{
    // A segment over several groups of pictures: the pictures at its end that copying cannot
    // close off are encoded again from the last group alone, and are still the source's.
    QFETCH(int, endMs);
    const Source &src = m_sources[QStringLiteral("mp4")];
    QTemporaryDir out(m_dir.filePath(QStringLiteral("out-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(src.path);
    // Starts at picture 11, between keyframes, and runs across those at 25, 50 and 75, so there is
    // something to encode at both ends and whole groups to copy between them.
    exporter.setSegments({{440, endMs}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::SmartMode);
    exporter.setOutputFolder(out.path());
    QString failure;
    QVERIFY2(runExport(exporter, &failure), qPrintable(failure));
    QCOMPARE(exporter.files().size(), 1);
    QByteArray errors;
    const QVector<Frame> got = readFrames(exporter.files().first(), nullptr, &errors);
    QVERIFY2(errors.isEmpty(), errors.constData());
    // For an end at 3320 ms these are pictures 11 to 82, 72 in all.
    QVector<Frame> want;
    for (int k = frameShownAt(src.frames, src.origin + 0.44);
         k < src.frames.size() && src.frames.at(k).pts < src.origin + endMs / 1000.0 - 0.0005; ++k)
        want.append(src.frames.at(k));
    QCOMPARE(got.size(), want.size());
    for (int k = 0; k < got.size(); ++k)
        QCOMPARE(got.at(k).number, want.at(k).number);
}

void tst_ZuExporter::smartKeepsProfile_data()
{
    QTest::addColumn<QString>("profile");
    // The profile number that H.264 stores in its sequence parameter set for each of these names.
    QTest::addColumn<int>("profileIdc");
    QTest::newRow("baseline") << QStringLiteral("baseline") << 66;
    QTest::newRow("main") << QStringLiteral("main") << 77;
    QTest::newRow("high") << QStringLiteral("high") << 100;
}

void tst_ZuExporter::smartKeepsProfile()
{
    // The pictures encoded again at both cuts carry parameter sets of their own, which name the
    // profile of the copied ones, whatever settings make them fast.
    QFETCH(QString, profile);
    QFETCH(int, profileIdc);
    Source src;
    // Made without sound, so readFrames() is not asked for samples here.
    QVERIFY(makeSource(QStringLiteral("profile-%1.mp4").arg(profile),
                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=160x120:rate=25:duration=2,")
                                + QLatin1String(kNumbered),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                        QStringLiteral("25"), QStringLiteral("-profile:v"), profile},
                       &src));
    QTemporaryDir out(m_dir.filePath(QStringLiteral("profile-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(src.path);
    // From picture 13 to 36 with one keyframe, number 25, between them. Both cuts fall inside a
    // group, so pictures before the keyframe and at the end may have to be encoded again.
    exporter.setSegments({{520, 1480}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::SmartMode);
    exporter.setOutputFolder(out.path());
    QString failure;
    QVERIFY2(runExport(exporter, &failure), qPrintable(failure));
    const QString file = exporter.files().first();
    QByteArray errors;
    const QVector<Frame> got = readFrames(file, nullptr, &errors);
    QVERIFY2(errors.isEmpty(), errors.constData());
    QCOMPARE(got.size(), 24);
    QCOMPARE(got.first().number, 13);
    QCOMPARE(got.last().number, 36);

    QByteArray trace;
    // Copies the stream through a filter that prints each header field to the log, without
    // decoding. The log level must be info, as the filter's lines do not appear at the error level
    // used elsewhere.
    tool(QStringLiteral("ffmpeg"),
         {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("info"),
          QStringLiteral("-i"), file, QStringLiteral("-map"), QStringLiteral("0:v"),
          QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-bsf:v"),
          QStringLiteral("trace_headers"), QStringLiteral("-f"), QStringLiteral("null"),
          QStringLiteral("-")},
         &trace);
    QSet<int> profiles;
    QSet<int> ids;
    // Picture parameter sets also name the sequence set they refer to. Ids are therefore collected
    // only between the heading of a sequence set and that of the next picture set.
    bool inSps = false;
    for (const QByteArray &line : trace.split('\n')) {
        // Each field's line ends in "= value", so the text after the last equals sign is the
        // number.
        const QByteArray value = line.mid(line.lastIndexOf('=') + 1).trimmed();
        if (line.contains("Sequence Parameter Set"))
            inSps = true;
        else if (line.contains("Picture Parameter Set"))
            inSps = false;
        if (line.contains(" profile_idc "))
            profiles.insert(value.toInt());
        if (inSps && line.contains(" seq_parameter_set_id "))
            ids.insert(value.toInt());
    }
    // A set with exactly one member: no sequence set in the file may name another profile.
    QCOMPARE(profiles, QSet<int>{profileIdc});
    // At least two different ids show that the encoded pictures brought a set of their own instead
    // of replacing the one the copied pictures refer to. On failure the start of the log is shown.
    QVERIFY2(ids.size() >= 2, qPrintable(QString::fromLatin1(trace.left(2000))));
}

void tst_ZuExporter::keepsOpenGroups_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<ZuExportSegment>>("segments");
    QTest::addColumn<bool>("joined");
    // Open groups: keyframes after the first are followed in decoding order by pictures shown
    // before them, which refer to the group before. Keyframes fall every 0.48 s; smart export
    // copies H.264 (CABAC in MP4, CAVLC with in-band parameter sets in MPEG-TS) and encodes
    // MPEG-2 frame-exact.
    const QString h264 = QStringLiteral("open-h264.mp4");
    // At 25 a second this runs from picture 5 to 44 and crosses the keyframes at 12, 24 and 36.
    const QList<ZuExportSegment> acrossKeyframes = {{200, 1800}};
    QTest::newRow("h264 across keyframes") << h264 << acrossKeyframes << false;
    // Starts at picture 10, two before the keyframe at 12: shown before it but decoded after it.
    QTest::newRow("h264 from a leading picture")
            << h264 << QList<ZuExportSegment>{{400, 1800}} << false;
    // Starts on the keyframe at picture 12 itself. The pictures decoded after it but shown before
    // it lie outside the segment and must not appear in the output.
    QTest::newRow("h264 from an open keyframe")
            << h264 << QList<ZuExportSegment>{{480, 1800}} << false;
    // The first ends among the pictures shown before a keyframe and decoded after it.
    QTest::newRow("h264 joined, ends in open groups")
            << h264 << QList<ZuExportSegment>{{2800, 3300}, {1380, 2000}} << true;
    QTest::newRow("h264 cavlc ts across keyframes")
            << QStringLiteral("open-h264-cavlc.ts") << acrossKeyframes << false;
    QTest::newRow("mpeg2 across keyframes")
            << QStringLiteral("open-mpeg2.mpg") << acrossKeyframes << false;
}

// Makes each kind of source on first use and shares it between the rows that name it. After the
// export the pictures are checked four ways: by number, by the decoder's log, by rising times and
// by likeness to the source.
void tst_ZuExporter::keepsOpenGroups()
{
    // Smart export of open groups: the pictures just before a copied keyframe are there, in
    // their place, and are the source's.
    QFETCH(QString, source);
    QFETCH(QList<ZuExportSegment>, segments);
    QFETCH(bool, joined);
    if (!m_sources.contains(source)) {
        // A group of 12 pictures at 25 a second gives the keyframe every 0.48 s that the segments
        // were chosen for.
        QStringList arguments = {QStringLiteral("-f"),
                                 QStringLiteral("lavfi"),
                                 QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=160x120:rate=25:duration=4,")
                                         + QLatin1String(kNumbered),
                                 QStringLiteral("-g"),
                                 QStringLiteral("12")};
        if (source.startsWith(QLatin1String("open-h264")))
            arguments += {QStringLiteral("-c:v"),
                          QStringLiteral("libx264"),
                          QStringLiteral("-bf"),
                          QStringLiteral("3"),
                          QStringLiteral("-x264-params"),
                          source.contains(QLatin1String("cavlc"))
                                  ? QStringLiteral("open-gop=1:cabac=0")
                                  : QStringLiteral("open-gop=1")};
        else
            arguments += {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                          QStringLiteral("-bf"),  QStringLiteral("2"),
                          QStringLiteral("-q:v"), QStringLiteral("3")};
        Source made;
        QVERIFY(makeSource(source, arguments, &made));
        // The fixture is what it should be: a keyframe after the first is decoded before a
        // picture shown ahead of it.
        QSet<int> keyframes;
        // Turns times into picture numbers, so 0.48 s after the first picture becomes 12. Rounding
        // absorbs the coarse clocks of some containers.
        for (const Frame &f : made.frames) {
            if (f.key)
                keyframes.insert(qRound((f.pts - made.origin) * 25));
        }
        bool open = false;
        double before = -1;
        // Packets come in decoding order and the source has a single stream, so each is a picture.
        // If one is shown earlier than the packet before it, and that packet is a keyframe other
        // than the first, the group is open.
        for (const QJsonValue &p : probe(made.path).value(QStringLiteral("packets")).toArray()) {
            const double pts = p.toObject().value(QStringLiteral("pts_time")).toString().toDouble();
            // Number of the packet before the current one. The starting value of -1 gives a
            // negative number, so the first packet cannot satisfy the test.
            const int number = qRound((before - made.origin) * 25);
            open = open || (pts < before && number > 0 && keyframes.contains(number));
            before = pts;
        }
        // An encoder that ignored the setting would make closed groups, and the rows would pass
        // without testing what they are for.
        QVERIFY(open);
        m_sources.insert(source, made);
    }
    const Source &src = m_sources[source];

    QTemporaryDir out(m_dir.filePath(QStringLiteral("open-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(src.path);
    exporter.setSegments(segments, ZuExporter::Milliseconds);
    exporter.setJoined(joined);
    exporter.setMode(ZuExporter::SmartMode);
    exporter.setOutputFolder(out.path());
    QString failure;
    QVERIFY2(runExport(exporter, &failure), qPrintable(failure));
    QCOMPARE(exporter.files().size(), joined ? 1 : segments.size());

    for (int o = 0; o < exporter.files().size(); ++o) {
        QVector<int> want;
        QVector<QPair<int, int>> runs; // the source's first picture and count, segment by segment
        for (int i = 0; i < segments.size(); ++i) {
            if (!joined && i != o)
                continue;
            // The same rule as in the exact modes above: start with the picture on screen, stop
            // before the one that begins at the end.
            const int first = frameShownAt(src.frames, src.origin + segments.at(i).start / 1000.0);
            int k = first;
            for (; k < src.frames.size()
                 && src.frames.at(k).pts < src.origin + segments.at(i).end / 1000.0 - 0.0005;
                 ++k)
                want.append(src.frames.at(k).number);
            // In the joined row the runs are 13 pictures from number 70 and 16 from number 34.
            runs.append(qMakePair(first, k - first));
        }
        const QString file = exporter.files().at(o);
        QByteArray errors;
        const QVector<Frame> got = readFrames(file, nullptr, &errors);
        QVERIFY2(errors.isEmpty(), errors.constData());
        // Nor does the decoder find pictures missing between those that refer to each other.
        tool(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("debug"), QStringLiteral("-i"), file,
              QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
              QStringLiteral("null"), QStringLiteral("-")},
             &errors);
        // The second run replaced the error text with a full debug log, which is not empty even
        // for a good file. It is therefore searched for the decoder's message about missing frame
        // numbers.
        QVERIFY2(!errors.contains("Frame num gap"), "a gap in the frame numbers");
        QVector<int> numbers;
        for (const Frame &f : got)
            numbers.append(f.number);
        auto list = [](const QVector<int> &v) {
            QStringList items;
            for (int n : v)
                items.append(QString::number(n));
            return items.join(u' ');
        };
        // Compares whole lists, so a missing, doubled or misplaced picture shows in the message
        // next to its neighbours.
        QVERIFY2(numbers == want,
                 qPrintable(QStringLiteral("got %1\nwant %2").arg(list(numbers), list(want))));
        for (int k = 1; k < got.size(); ++k)
            QVERIFY2(got.at(k).pts > got.at(k - 1).pts,
                     qPrintable(QStringLiteral("picture %1 at %2").arg(k).arg(got.at(k).pts)));
        // Not only numbered right: each picture looks like the source's.
        int at = 0;
        // Walks through the output run by run, with at as the index of the run's first picture
        // there: 0 for the first and 13 for the second in the joined row.
        for (const QPair<int, int> &run : qAsConst(runs)) {
            const double ssim = lowestSsim(file, at, src.path, run.first, run.second);
            // The number covers only the bottom rows, so a picture decoded from a wrong reference
            // could still be numbered right. A run that could not be compared in full gives -1 and
            // fails here too.
            QVERIFY2(ssim > 0.97,
                     qPrintable(QStringLiteral("lowest SSIM %1 from picture %2").arg(ssim).arg(at)));
            at += run.second;
        }
    }
}

// Asks for smart mode on a codec it does not copy. The export must succeed all the same, say once
// that it took another way, and cut as exactly as exact mode would.
void tst_ZuExporter::smartFallsBackOutsideH264()
{
    Source mpeg4;
    QVERIFY(makeSource(QStringLiteral("part2.avi"),
                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=160x120:rate=25:duration=2,")
                                + QLatin1String(kNumbered),
                        QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-g"),
                        QStringLiteral("25"), QStringLiteral("-q:v"), QStringLiteral("3")},
                       &mpeg4));
    QTemporaryDir out(m_dir.filePath(QStringLiteral("fallback-XXXXXX")));
    ZuExporter exporter;
    // Set up before the export starts, as the notice may come at any time during it.
    QSignalSpy notice(&exporter, &ZuExporter::notice);
    exporter.setSource(mpeg4.path);
    exporter.setSegments({{520, 1480}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::SmartMode);
    exporter.setOutputFolder(out.path());
    QVERIFY(runExport(exporter));
    QCOMPARE(notice.count(), 1);
    QVERIFY2(notice.first().first().toString().contains(QLatin1String("frame-exact instead")),
             qPrintable(notice.first().first().toString()));
    // Exported frame-exact, in the source's own codec and container.
    const QVector<Frame> got = readFrames(exporter.files().first());
    // The segment from 520 to 1480 ms holds pictures 13 to 36. Starting at 0, the keyframe before
    // the cut, would give more.
    QCOMPARE(got.size(), 24);
    QCOMPARE(got.first().number, 13);
    QCOMPARE(got.last().number, 36);
    QVERIFY(exporter.files().first().endsWith(QLatin1String(".avi")));
}

void tst_ZuExporter::choosesContainer_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("subtitles");
    // Matroska holds the MP4's text subtitles as its own; MPEG-TS holds none, so they are left
    // out and the sound stays.
    QTest::newRow("own") << QString() << QStringLiteral("mp4") << 1;
    QTest::newRow("matroska") << QStringLiteral("mkv") << QStringLiteral("mkv") << 0;
    QTest::newRow("transport stream") << QStringLiteral("ts") << QStringLiteral("ts") << 0;
}

// Cuts the same two seconds into different containers and checks suffix, tracks and picture count.
// The default mode is used, and both cuts lie on keyframes.
void tst_ZuExporter::choosesContainer()
{
    QFETCH(QString, container);
    QFETCH(QString, suffix);
    QFETCH(int, subtitles);

    QTemporaryDir out(m_dir.filePath(QStringLiteral("container-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(m_sources[QStringLiteral("mp4")].path);
    exporter.setSegments({{1000, 3000}}, ZuExporter::Milliseconds);
    exporter.setContainer(container);
    exporter.setOutputFolder(out.path());
    QSignalSpy progress(&exporter, &ZuExporter::progress);
    QVERIFY(runExport(exporter));
    QCOMPARE(QFileInfo(exporter.files().first()).suffix(), suffix);
    int audio = 0;
    int text = 0;
    for (const QJsonValue &st :
         probe(exporter.files().first()).value(QStringLiteral("streams")).toArray()) {
        audio += st.toObject().value(QStringLiteral("codec_type")).toString()
                == QLatin1String("audio");
        text += st.toObject().value(QStringLiteral("codec_type")).toString()
                == QLatin1String("subtitle");
    }
    QCOMPARE(audio, 2);
    QCOMPARE(text, subtitles);
    QCOMPARE(readFrames(exporter.files().first()).size(), 50);

    // The progress only grows, and ends complete.
    QVERIFY(!progress.isEmpty());
    // Each value of the first argument may repeat but not fall, starting from at least 0, and the
    // last must be exactly 1.
    double last = 0;
    for (const QList<QVariant> &step : qAsConst(progress)) {
        QVERIFY(step.at(0).toDouble() >= last);
        last = step.at(0).toDouble();
    }
    QCOMPARE(last, 1.0);
    // The signal's third value has to be down to 0 in the last report.
    QCOMPARE(progress.last().at(2).toLongLong(), 0);
}

void tst_ZuExporter::cutsSoundAlone_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("keyframe") << int(ZuExporter::KeyframeMode);
    QTest::newRow("exact") << int(ZuExporter::ExactMode);
    QTest::newRow("smart") << int(ZuExporter::SmartMode);
}

// A source with no picture stream, tried in all three modes. There are no keyframes or picture
// times to go by, so only the sound's length and the file names are checked.
void tst_ZuExporter::cutsSoundAlone()
{
    QFETCH(int, mode);
    // Made by whichever row runs first and reused by the others. makeSource() does not serve here,
    // since it turns down files without pictures.
    if (!QFileInfo::exists(m_dir.filePath(QStringLiteral("sound.m4a")))) {
        tool(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"),
              QLatin1String(kTicks) + QStringLiteral("4"), QStringLiteral("-c:a"),
              QStringLiteral("aac"), m_dir.filePath(QStringLiteral("sound.m4a"))});
    }
    // The source is also the output folder, with a pattern naming the source itself: it is
    // never replaced, even where replacing is asked for.
    ZuExporter exporter;
    exporter.setSource(m_dir.filePath(QStringLiteral("sound.m4a")));
    exporter.setSegments({{1000, 3000}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::Mode(mode));
    exporter.setOutputFolder(m_dir.path());
    exporter.setNamePattern(QStringLiteral("{name}"));
    exporter.setOverwrite(true);
    QVERIFY(runExport(exporter));
    const QString file = exporter.files().first();
    // The pattern alone would give sound.m4a, the source's own name, so the output moves on to a
    // numbered one.
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("sound-02.m4a"));
    const QPair<double, double> sound = span(probe(file), QStringLiteral("audio"));
    // Each end can miss the cut by one sound frame, so the length of two seconds may be off by two
    // of them.
    QVERIFY2(std::abs(sound.second - sound.first - 2.0) <= 2 * kAudioFrameS,
             qPrintable(QStringLiteral("%1 to %2").arg(sound.first).arg(sound.second)));
    // The output was written next to the shared sources, so it is taken away again before the next
    // row.
    QVERIFY(QFile::remove(file));
    // The source still reaches almost to its full 4 s, so it was not overwritten by the two-second
    // cut.
    QCOMPARE(span(probe(exporter.source()), QStringLiteral("audio")).second > 3.9, true);
}

// Each row spoils one thing and names a part of the message expected for it. "text", "missing" and
// "under-file" are not paths but marks that the test turns into one.
void tst_ZuExporter::refusesBadInput_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<ZuExportSegment>>("segments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");

    const QString good = QStringLiteral("mp4");
    const QList<ZuExportSegment> one = {{0, 1000}};
    // The first segment is good, so the message must point to the second, counting from one.
    QTest::newRow("reversed") << good << QList<ZuExportSegment>{{0, 1000}, {3000, 2000}}
                              << QString() << QString()
                              << QStringLiteral(
                                         "Segment 2 ends at 00:00:02.000, not after its start");
    QTest::newRow("empty") << good << QList<ZuExportSegment>{{1000, 1000}} << QString() << QString()
                           << QStringLiteral("Segment 1 ends at");
    // The source lasts 4 s. The start lies inside it, so the end has to be checked by itself.
    QTest::newRow("past the end") << good << QList<ZuExportSegment>{{3000, 9000}} << QString()
                                  << QString() << QStringLiteral("lies outside the source");
    QTest::newRow("before the start") << good << QList<ZuExportSegment>{{-500, 1000}} << QString()
                                      << QString() << QStringLiteral("lies outside the source");
    QTest::newRow("no segments") << good << QList<ZuExportSegment>{} << QString() << QString()
                                 << QStringLiteral("There are no segments to export.");
    QTest::newRow("not media") << QStringLiteral("text") << one << QString() << QString()
                               << QStringLiteral("cannot be opened");
    QTest::newRow("missing source") << QStringLiteral("missing") << one << QString() << QString()
                                    << QStringLiteral("does not exist");
    QTest::newRow("folder under a file") << good << one << QStringLiteral("under-file") << QString()
                                         << QStringLiteral("does not exist");
    QTest::newRow("pattern leaves the folder")
            << good << one << QString() << QStringLiteral("../{name}-{n}")
            << QStringLiteral("must be a plain file name");
}

// The refusal must arrive through the failed signal with its text: if start() returned false,
// runExport() would leave the text empty and the message check would fail.
void tst_ZuExporter::refusesBadInput()
{
    QFETCH(QString, source);
    QFETCH(QList<ZuExportSegment>, segments);
    QFETCH(QString, folder);
    QFETCH(QString, pattern);
    QFETCH(QString, message);

    QTemporaryDir out(m_dir.filePath(QStringLiteral("bad-XXXXXX")));
    // For names not in the map value() returns an empty source without adding one; the branches
    // below then supply the path.
    QString path = m_sources.value(source).path;
    if (source == QLatin1String("text")) {
        path = out.filePath(QStringLiteral("text.mp4"));
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is a text file, not a video.\n");
    } else if (source == QLatin1String("missing")) {
        path = out.filePath(QStringLiteral("nothing.mp4"));
    }
    QString target = out.path();
    if (folder == QLatin1String("under-file"))
        target = ZuFaultTest::pathUnderFile(out.path());
    // Taken after the text file is written, as that lies in the same folder and must survive the
    // refusal.
    const QStringList before = filesIn(out.path());

    ZuExporter exporter;
    exporter.setSource(path);
    exporter.setSegments(segments, ZuExporter::Milliseconds);
    exporter.setOutputFolder(target);
    // Set only by rows that test it, so the others run with the exporter's own default.
    if (!pattern.isEmpty())
        exporter.setNamePattern(pattern);
    QString failure;
    QVERIFY(!runExport(exporter, &failure));
    QVERIFY2(failure.contains(message), qPrintable(failure));
    // A loose check of form: the message ends as a sentence, in a bracket, or carries a detail
    // after a colon.
    QVERIFY(failure.endsWith(QLatin1Char('.')) || failure.endsWith(QLatin1Char(')'))
            || failure.contains(QLatin1String(": ")));
    QCOMPARE(filesIn(out.path()), before);
    // No unfinished file may be left among the sources either.
    QCOMPARE(filesIn(m_dir.path()).filter(QStringLiteral(".part")), QStringList());
}

void tst_ZuExporter::faultsLeaveNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancel, exact") << QStringLiteral("cancel") << int(ZuExporter::ExactMode)
                                   << QStringLiteral("The export was cancelled.");
    QTest::newRow("disk full, keyframe") << QStringLiteral("disk") << int(ZuExporter::KeyframeMode)
                                         << QStringLiteral("There is no space left on the disk");
    QTest::newRow("disk full, exact") << QStringLiteral("disk") << int(ZuExporter::ExactMode)
                                      << QStringLiteral("There is no space left on the disk");
    QTest::newRow("source deleted") << QStringLiteral("delete") << int(ZuExporter::ExactMode)
                                    << QStringLiteral("disappeared during the export");
}

// Breaks a running export in one of three ways and checks that the folder looks as it did before,
// without even the output that was already complete.
void tst_ZuExporter::faultsLeaveNothing()
{
    QFETCH(QString, fault);
    QFETCH(int, mode);
    QFETCH(QString, message);

    QTemporaryDir out(m_dir.filePath(QStringLiteral("fault-XXXXXX")));
    QString source = m_long;
    if (fault == QLatin1String("delete")) {
        // A copy is deleted, as the other rows still need the long source.
        source = out.filePath(QStringLiteral("going.mp4"));
        QVERIFY(QFile::copy(m_long, source));
    }
    const QStringList before = filesIn(out.path());
    ZuExporter exporter;
    exporter.setSource(source);
    // Three outputs: the fault strikes after the first is complete, and that one goes too.
    exporter.setSegments({{0, 4000}, {5000, 30000}, {1000, 3000}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::Mode(mode));
    exporter.setOutputFolder(out.path());

    bool struck = false;
    QStringList seenWhileRunning;
    connect(&exporter, &ZuExporter::progress, this, [&](double, int segment) {
        // Strikes once, at the first report from the second segment, since segments are counted
        // from zero here. The flag is set before acting, so a report sent during the cancel does
        // not strike again.
        if (struck || segment < 1)
            return;
        struck = true;
        seenWhileRunning = filesIn(out.path());
        if (fault == QLatin1String("cancel"))
            exporter.cancel();
        else if (fault == QLatin1String("delete"))
            QFile::remove(source);
    });
    QString failure;
    bool ok = false;
    {
        // Lives only in this block, so the disk has its space back before the folder is examined.
        std::unique_ptr<ZuFaultTest::DiskFull> full;
        if (fault == QLatin1String("disk")) {
            // Enough for the first output, not for the second.
            full = std::make_unique<ZuFaultTest::DiskFull>(400 * 1024);
            QVERIFY(full->isActive());
            // The full disk is the fault itself, so the progress handler has nothing to do. It
            // then records no files either, which is why that check is left out for these rows.
            struck = true;
        }
        ok = runExport(exporter, &failure);
    }
    QVERIFY(!ok);
    QVERIFY(struck);
    QVERIFY2(failure.contains(message), qPrintable(failure));
    if (fault != QLatin1String("disk")) {
        // The export was under way: the first output complete, the second begun.
        QVERIFY2(seenWhileRunning.size() >= before.size() + 1,
                 qPrintable(seenWhileRunning.join(u' ')));
    }
    QStringList after = filesIn(out.path());
    // The copied source is dropped from both lists: in the row that deletes it, its absence is the
    // fault and not the exporter's doing.
    after.removeAll(QStringLiteral("going.mp4"));
    QStringList expectedLeft = before;
    expectedLeft.removeAll(QStringLiteral("going.mp4"));
    QCOMPARE(after, expectedLeft);
}

void tst_ZuExporter::cancelsWhilePiecesRun()
{
    // Two segments starting just after the only keyframe in 11 s of 360p: each begins with
    // about ten seconds of pictures to encode again, on pieces that run for a good while after
    // the start, when the cancel comes. The export joins them and leaves nothing behind.
    Source src;
    // Eleven seconds make 275 pictures, fewer than the 300 allowed in a group, so no keyframe is
    // due after the first.
    QVERIFY(makeSource(QStringLiteral("one-group.mp4"),
                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=640x360:rate=25:duration=11"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                        QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("300")},
                       &src));
    QTemporaryDir out(m_dir.filePath(QStringLiteral("cancel-XXXXXX")));
    ZuExporter exporter;
    exporter.setSource(src.path);
    exporter.setSegments({{40, 10500}, {80, 10500}}, ZuExporter::Milliseconds);
    exporter.setMode(ZuExporter::SmartMode);
    exporter.setOutputFolder(out.path());
    // runExport() would wait for the end at once. Here the cancel has to come between start and
    // end, so the signals are watched directly.
    QSignalSpy finished(&exporter, &ZuExporter::finished);
    QSignalSpy failed(&exporter, &ZuExporter::failed);
    QVERIFY(exporter.start());
    // Fires from the event loop that the wait below keeps running.
    QTimer::singleShot(150, &exporter, &ZuExporter::cancel);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 60000);
    QCOMPARE(finished.count(), 0);
    // Exactly one: neither the pieces nor the cancel may report a second failure.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("The export was cancelled."));
    QVERIFY(!exporter.isRunning());
    QCOMPARE(filesIn(out.path()), QStringList());
}

// The exporter needs an event loop for its signals and the timer but no windows, so the test also
// runs without a display.
QTEST_GUILESS_MAIN(tst_ZuExporter)
#include "tst_zuexporter.moc"
