/*
 * Plays generated films and sounds through the player and checks that picture, sound and end of
 * playback agree. For most tests time is a manual clock: advanceClock() lets TestSink play the
 * sound due, which it reads from the player, and the tests then compare the count of frames heard
 * with the frame number read from the picture. Each second of the test sound has its own tone, so
 * the place that is heard can be told from the samples alone. Sink and test share a State guarded
 * by a mutex. The clock and the sink factory are set before open(), and the tests wait after clock
 * steps because the player works in threads of its own.
 */
#include "zuclipdialog_testkit.h"

#include <zumediapreviewwidget.h>
#include <zupaudiosink.h>
#include <zupclipplayer.h>
#include <zupref.h>

#include <QAccessible>
#include <QApplication>
#include <QAudio>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// One frame lasts 40 ms, which is also the tolerance of the picture against sound checks.
constexpr int kRate = 25;
constexpr int kSeconds = 10;

/// Second s of the test sound is a tone of this frequency.
int toneOf(int second)
{
    // Second 0 gives 400 Hz and second 6 gives 1000 Hz. Neighbouring seconds lie 100 Hz apart, so
    // the frequency checks must stay well below that. toneExpression() repeats this formula and
    // has to change with it.
    return 400 + 100 * second;
}

using ZuPlayerTest::frameNumber;

// The tone changes without a click: at t = 1 both 400 Hz and 500 Hz have completed whole cycles,
// so the sine passes through zero on both sides. The amplitude 0.5 is used again in
// muteAndVolumePersist() to work out the expected level.
QString toneExpression()
{
    return QStringLiteral("aevalsrc=0.5*sin(2*PI*(400+100*floor(t))*t):s=48000:d=%1");
}

/// A video of \a seconds whose frames carry their number and whose sound changes its tone
/// every second (toneOf()).
bool encodeTestVideo(const QString &path, int seconds, int gop = kRate)
{
    ZuPlayerTest::Encoding encoding;
    encoding.width = kWidth;
    encoding.height = kHeight;
    encoding.rate = kRate;
    encoding.frames = seconds * kRate;
    encoding.gop = gop;
    // Set only when a caller asks for another group length than the usual one second, as for
    // onegroup.mp4, whose 250 frames form a single group.
    encoding.fixedGop = gop != kRate;
    encoding.sound = toneExpression().arg(seconds);
    encoding.timeoutMs = 120000;
    return ZuPlayerTest::encodeFrames(path, encoding);
}

bool encodeTestSound(const QString &path, int seconds)
{
    // The input is sound alone, so the result has no picture stream; soundOnlySourceReachesEnd()
    // depends on that.
    return ZuPlayerTest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"),
                                    QStringLiteral("-i"), toneExpression().arg(seconds),
                                    QStringLiteral("-c:a"), QStringLiteral("aac"), path})
            && QFile::exists(path);
}

/// Frequency of the first channel of \a samples (interleaved) by counting upward zero crossings.
double frequencyOf(const std::vector<qint16> &samples, size_t firstFrame, size_t frames,
                   int channels, int rate)
{
    // The samples must reach to firstFrame + frames. With 2400 frames at 48000 Hz, a 1000 Hz tone
    // crosses 50 times, and 50 * 48000 / 2400 gives 1000. One crossing more or less shifts that
    // result by 20 Hz, so short windows need a wider tolerance than long ones.
    int crossings = 0;
    for (size_t i = firstFrame + 1; i < firstFrame + frames; ++i) {
        const qint16 before = samples[(i - 1) * size_t(channels)];
        const qint16 now = samples[i * size_t(channels)];
        // Zero counts as positive, so a wave that lands exactly on zero is counted once and not
        // again at the next sample.
        if (before < 0 && now >= 0)
            ++crossings;
    }
    return double(crossings) * rate / double(frames);
}

/// A sound device made of the test clock: it plays \a speed seconds of sound per second of the
/// manual clock and keeps \a bufferMs of sound read ahead of what it has played, as a device's
/// buffer does. What it played is kept for the test to look at.
class TestSink : public ZupAudioSink
{
public:
    // Held by shared_ptr in the test, the sink and the sink factory, so the test can read what was
    // heard whatever becomes of the sink.
    struct State
    {
        std::mutex mutex;
        Source *source = nullptr;
        int rate = 0;
        int channels = 0;
        double speed = 1.0;
        // Holds milliseconds until open() turns it into frames, so a test sets it before opening:
        // 60 becomes 2880 at 48000 Hz.
        qint64 bufferFrames = 0;
        double owed = 0.0; ///< frames the device should have played by now
        qint64 readFrames = 0; ///< frames read from the player
        std::vector<qint16> played; ///< the frames heard, interleaved
        std::vector<qint16> pending; ///< read but not yet heard
        qint64 failAfterFrames = -1; ///< reports a lost device after this many frames
        bool failed = false;
        int flushes = 0;

        // Takes no lock, so the caller must hold the mutex. Before open() there are no channels
        // yet, and qMax() avoids a division by zero.
        qint64 playedFrames() const { return qint64(played.size()) / qMax(1, channels); }
    };

    explicit TestSink(std::shared_ptr<State> state) : m_state(std::move(state)) { }

    // Takes the offered format as it is and leaves it unchanged. The rate becomes known to the
    // tests here, which is why they read it after open().
    bool open(ZupAudioFormat *format, Source *source, QString *) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->source = source;
        m_state->rate = format->sampleRate;
        m_state->channels = format->channels;
        m_state->bufferFrames = m_state->bufferFrames * format->sampleRate / 1000;
        return true;
    }
    // Pausing needs no work here: sound is played as owed grows, and owed grows in clockAdvanced()
    // alone.
    void setPlaying(bool playing) override
    {
        if (playing)
            pull(); // fills the buffer before time passes, as a device does at its start
    }
    // Frames read are the frames played plus those pending. Taking the pending ones off again
    // makes pull() refill the whole buffer from the new position; otherwise it would think the
    // buffer was still full.
    void flush() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // What the buffer held is never heard; the debt of time stays.
        m_state->readFrames -= qint64(m_state->pending.size()) / m_state->channels;
        m_state->pending.clear();
        ++m_state->flushes;
    }
    // pull() stops when the source has nothing to give; this call takes it up again with the debt
    // that was left.
    void dataAvailable() override { pull(); }
    void clockAdvanced(double seconds) override
    {
        {
            // The lock must end with this block, because pull() takes the same mutex and
            // std::mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Kept as a fraction so that many small steps lose nothing: 7 ms at speed 1.03 and
            // 48000 Hz adds 346.08 frames.
            m_state->owed += seconds * m_state->speed * m_state->rate;
        }
        pull();
    }

private:
    // Alternates between playing what is due and reading more, until the buffer is full again, the
    // source has nothing or the device fails. With a buffer of 1920 frames already read, a step of
    // 960 plays 960 of them and then reads 960 new ones.
    void pull()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        State &s = *m_state;
        if (!s.source || s.failed)
            return;
        // Samples are 16 bit, so a frame takes two bytes per channel.
        const int bpf = s.channels * 2;
        std::vector<qint16> buffer;
        // A shortage is made up later: with 960 frames due and 500 pending, 500 are played now and
        // the other 460 as soon as they have been read.
        for (;;) {
            // Play what the buffer holds, as far as the clock says.
            const qint64 playable = qMin<qint64>(qint64(s.owed) - s.playedFrames(),
                                                 qint64(s.pending.size()) / s.channels);
            if (playable > 0) {
                s.played.insert(s.played.end(), s.pending.begin(),
                                s.pending.begin() + playable * s.channels);
                s.pending.erase(s.pending.begin(), s.pending.begin() + playable * s.channels);
            }
            // Checked after playing, so the sound up to the limit is kept in played. The flag is
            // set first, so later calls return at once. The mutex is held during sinkFailed(),
            // which therefore must not lead back into this sink on the same thread.
            if (s.failAfterFrames >= 0 && s.playedFrames() >= s.failAfterFrames) {
                s.failed = true;
                s.source->sinkFailed(QStringLiteral("the test device went away"));
                return;
            }
            // Keep the buffer filled ahead of what is heard.
            const qint64 want = qint64(s.owed) + s.bufferFrames - s.readFrames;
            // Without a buffer, want is just the sound already due, so nothing is read before the
            // clock moves. With one, setPlaying(true) already reads that much while owed is still
            // zero.
            if (want <= 0)
                return;
            // A large demand is met in rounds, with playing in between: 5000 frames are read as
            // 2048, 2048 and 904 if the source delivers in full.
            const qint64 frames = qMin<qint64>(want, 2048);
            buffer.resize(size_t(frames * s.channels));
            // In bytes, as readAudio() counts: the sound already taken from the source but not
            // heard yet. It separates what was read from what is heard.
            const qint64 unplayed = qint64(s.pending.size()) * 2;
            const qint64 got = s.source->readAudio(reinterpret_cast<char *>(buffer.data()),
                                                   frames * bpf, unplayed);
            if (got <= 0)
                return;
            // The source may give less than asked for, so only the first got bytes of the buffer
            // count: got / 2 samples, or got / bpf frames.
            s.pending.insert(s.pending.end(), buffer.begin(), buffer.begin() + got / 2);
            s.readFrames += got / bpf;
        }
    }

    std::shared_ptr<State> m_state;
};

/// An output that opens but never asks for sound (a device that hangs).
class DeadSink : public ZupAudioSink
{
public:
    // Opening succeeds, so the player counts on sound at first. That sets this case apart from a
    // device that cannot be opened.
    bool open(ZupAudioFormat *, Source *, QString *) override { return true; }
    void setPlaying(bool) override { }
    void flush() override { }
};

// Gives a player that has not opened a file yet, so the clock and the sink are in place before
// open() needs them. The factory holds its own reference to the state. With a null state the
// player keeps its own kind of sink.
std::unique_ptr<ZuMediaPreviewWidget> makePlayer(const std::shared_ptr<TestSink::State> &state)
{
    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    if (state) {
        player->playControl->setAudioSinkFactory(
                [state] { return std::make_unique<TestSink>(state); });
    }
    return player;
}

// Locks the mutex itself, so it must not be called while the caller holds it.
qint64 playedFrames(const std::shared_ptr<TestSink::State> &state)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->playedFrames();
}

// Sorts its own copy and leaves the caller's order alone. An even count gives the upper of the two
// middle values, so 1, 2, 3, 4 gives 3; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

class tst_ZupAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void pictureFollowsSound_data();
    void pictureFollowsSound();
    void firstSoundAfterJump_data();
    void firstSoundAfterJump();
    void playAllJumpIsHeardAtOnce();
    void playsSilentlyWithoutDevice_data();
    void playsSilentlyWithoutDevice();
    void deviceGoneWhilePlaying();
    void hangingDeviceIsGivenUp();
    void soundOnlySourceReachesEnd();
    void destroyedWhileSounding_data();
    void destroyedWhileSounding();
    void sourceGoneWhileSounding_data();
    void sourceGoneWhileSounding();
    void soundEndsBeforePicture();
    void muteAndVolumePersist();
    void controlsHaveKeysAndNames();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // Stays false unless each test file was made; the tests that play them then skip instead of
    // failing.
    bool m_haveMedia = false;
};

void tst_ZupAudio::initTestCase()
{
    // Sends the writable standard locations to test directories, before a player is created.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (!ZuPlayerTest::haveFfmpeg())
        return;
    // The first failure ends the chain. The group length of onegroup.mp4 equals its frame count,
    // 10 * 25 = 250, so it has no second keyframe to seek to.
    m_haveMedia = encodeTestVideo(path(QStringLiteral("tones.mp4")), kSeconds)
            && encodeTestVideo(path(QStringLiteral("onegroup.mp4")), kSeconds, kSeconds * kRate)
            && encodeTestVideo(path(QStringLiteral("short.mp4")), 1)
            && encodeTestSound(path(QStringLiteral("tones.m4a")), 3);
}

void tst_ZupAudio::init()
{
    // Mute and volume outlast a player, so a muted one in an earlier test would turn the tones of
    // the next into silence.
    ZuPref::remove(QStringLiteral("previewMuted"));
    ZuPref::remove(QStringLiteral("previewVolume"));
}

void tst_ZupAudio::pictureFollowsSound_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("bufferMs");
    QTest::newRow("device in step with the clock") << 1.0 << 40;
    // A device that plays 3 % fast behind a 100 ms buffer: the picture follows what is heard,
    // not the clock and not what was read.
    QTest::newRow("fast device with a buffer") << 1.03 << 100;
}

// Moves the clock in small steps. After each step it waits for the exact amount of sound, then for
// the picture that belongs to the sound heard. A separate list records how far apart the two were
// each time a picture changed.
void tst_ZupAudio::pictureFollowsSound()
{
    QFETCH(double, speed);
    QFETCH(int, bufferMs);
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    auto state = std::make_shared<TestSink::State>();
    state->speed = speed;
    state->bufferFrames = bufferMs;
    auto player = makePlayer(state);
    QVERIFY2(player->open(path(QStringLiteral("tones.mp4"))), qPrintable(player->errorString()));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    QVERIFY(player->playControl->isAudioPlaying());
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);

    // Every frame put on screen is compared with the sound heard at that moment.
    std::vector<double> offsets;
    int rate = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        rate = state->rate;
    }
    QVERIFY(rate > 0);
    player->dataReceiver->monitoring = true;
    // With this test object as context the lambda runs in the test's thread, whichever thread
    // emits the signal, so offsets needs no lock.
    connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, this, [&] {
        const int frame = frameNumber(player->makeCurrentVideoDataToImage());
        const double heard = double(playedFrames(state)) / rate;
        // Positive when the sound is past the start of the frame: frame 25 starts at 1.000 s, so
        // with 1.010 s heard the offset is 10 ms. The right frame gives 0 to 40 ms.
        offsets.push_back(heard - double(frame) / kRate);
    });

    player->play();
    // Uneven steps meet the frame borders at changing distances. The longest, 29 ms, is about 30
    // ms of sound at speed 1.03 and so still shorter than a frame; no frame is jumped over.
    const int steps[] = {7, 13, 23, 17, 11, 29, 5};
    qint64 clockMs = 0;
    int i = 0;
    while (clockMs < (kSeconds - 1) * 1000) {
        const int step = steps[i++ % 7];
        player->playControl->advanceClock(step);
        clockMs += step;
        // After 1000 ms at speed 1.03 and 48000 Hz, 49440 frames are due. One frame of slack
        // covers rounding, since the sink adds up its debt step by step while this multiplies
        // once.
        const qint64 expected = qint64(double(clockMs) / 1000.0 * speed * rate);
        QTRY_VERIFY(qAbs(playedFrames(state) - expected) <= 1);
        const double heard = double(playedFrames(state)) / rate;
        // The small addend keeps a value such as 6.9999999 from being taken for frame 6 when
        // rounding alone put it below 7.
        const int due = int(std::floor(heard * kRate + 1e-6));
        QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), due);
    }
    // The sound heard is the sound of its second.
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Looks at the middle of each second, from 0.1 s to 0.9 s, so that the change of tone
        // stays outside. For second 3 at 48000 Hz these are frames 148800 to 187200.
        for (int second = 0; second < kSeconds - 1; ++second) {
            const double f = frequencyOf(state->played, size_t(second * rate + rate / 10),
                                         size_t(rate * 8 / 10), state->channels, rate);
            QVERIFY2(qAbs(f - toneOf(second)) < 30,
                     qPrintable(QStringLiteral("second %1: %2 Hz").arg(second).arg(f)));
        }
    }
    std::vector<double> magnitudes;
    for (double o : offsets)
        magnitudes.push_back(qAbs(o));
    // More than 200 pictures must have been compared. This also ensures that the searches for the
    // extremes below have values to work on.
    QVERIFY(offsets.size() > size_t((kSeconds - 2) * kRate));
    const double worst = *std::max_element(magnitudes.begin(), magnitudes.end());
    const auto range = std::minmax_element(offsets.begin(), offsets.end());
    qInfo("picture vs sound over %zu frames: median %.1f ms, worst %.1f ms (sound heard minus "
          "the start of the frame on screen, from %.1f to %.1f ms)",
          offsets.size(), median(magnitudes) * 1000.0, worst * 1000.0, *range.first * 1000.0,
          *range.second * 1000.0);
    QVERIFY2(worst < 0.040, qPrintable(QString::number(worst * 1000.0)));
    // About one second of the film is left, so this step runs past its end; the end must be
    // reported exactly once.
    player->playControl->advanceClock(5000);
    QTRY_COMPARE(finished.count(), 1);
}

void tst_ZupAudio::firstSoundAfterJump_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("targetMs");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("seekFrames"); ///< the player's bound on the frames a seek decodes
    const QString tones = QStringLiteral("tones.mp4");
    QTest::newRow("seek while playing") << "playing" << 6500 << tones << 0;
    QTest::newRow("seek while paused") << "paused" << 3500 << tones << 0;
    // What the clip dialog does at the end of a segment: jump, then play.
    QTest::newRow("play-all jump") << "jump" << 7250 << tones << 0;
    // These two rows have no target: the test works out where the sound should go on from what was
    // heard or stepped.
    QTest::newRow("frame steps, then play") << "steps" << 0 << tones << 0;
    QTest::newRow("pause, then play") << "resume" << 0 << tones << 0;
    // One group of pictures: from the frame on screen (57) the target (112) is decoded on to
    // within the bound; from the keyframe (0) the bound would stop the seek short of it.
    QTest::newRow("seek on in the group while playing")
            << "playing" << 4500 << QStringLiteral("onegroup.mp4") << 80;
}

// Plays 300 ms from 2 s on, does what the row says, then measures the first 50 ms heard
// afterwards. The device buffer holds 60 ms, so if it were not emptied on a seek, the old 600 Hz
// tone would fill the whole measured window.
void tst_ZupAudio::firstSoundAfterJump()
{
    QFETCH(QString, how);
    QFETCH(int, targetMs);
    QFETCH(QString, file);
    QFETCH(int, seekFrames);
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    auto state = std::make_shared<TestSink::State>();
    state->bufferFrames = 60; // a device buffer that a seek must empty
    int firstShown = -1; // the frame of the first picture after the seek (outlives the player)
    auto player = makePlayer(state);
    player->maxSeekFrames = seekFrames;
    QVERIFY2(player->open(path(file)), qPrintable(player->errorString()));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);

    // Play a while in the third second (600 Hz) first.
    player->setPos(2000);
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 50);
    player->play();
    for (int t = 0; t < 300; t += 20) {
        player->playControl->advanceClock(20);
        QTRY_VERIFY(playedFrames(state) >= qint64((t + 20) / 1000.0 * state->rate) - 1);
    }
    // Known only once the file is open; the sink's open() sets it.
    int rate = state->rate;
    double startSec = 0.0; // where the sound is to go on from
    // Count of frames heard before the action. What lies behind it in played belongs to the new
    // position.
    qint64 mark = 0;
    if (how == QLatin1String("resume")) {
        player->pause();
        mark = playedFrames(state);
        player->playControl->advanceClock(500); // paused: nothing is heard
        QCOMPARE(playedFrames(state), mark);
        // With 14400 frames heard at 48000 Hz this is 2.3 s, so the tone must still be that of
        // second 2.
        startSec = 2.0 + double(mark) / rate;
        player->play();
    } else if (how == QLatin1String("steps")) {
        const double heard = 2.0 + double(playedFrames(state)) / rate;
        // The picture must have caught up with the sound before the pause, or the frame that the
        // steps are counted from could still change. After 2.3 s it is floor(57.5) = 57.
        QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()),
                     int(std::floor(heard * kRate + 1e-6)));
        player->pause();
        const int before = frameNumber(player->makeCurrentVideoDataToImage());
        for (int k = 0; k < 30; ++k)
            player->nextFrame();
        QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), before + 30);
        mark = playedFrames(state); // steps are silent
        player->playControl->advanceClock(100);
        QCOMPARE(playedFrames(state), mark);
        // From frame 57 the 30 steps lead to 87, which is 3.48 s. That lies in the next second, so
        // the tone tells whether the sound followed the steps.
        startSec = double(before + 30) / kRate;
        player->play();
    } else {
        if (how == QLatin1String("paused"))
            player->pause();
        // The manual clock stands still from here until after the seek, so no old sound is added
        // behind the mark.
        mark = playedFrames(state);
        // The first picture after the seek is the target's own, not the best one within the
        // bound that playback then catches up from.
        if (seekFrames > 0) {
            player->dataReceiver->monitoring = true;
            connect(player->dataReceiver, &ZupDataReceiverThread::ptsChanged, player.get(), [&] {
                // Keeps the first picture alone; those that playback brings later must not replace
                // it.
                if (firstShown < 0)
                    firstShown = frameNumber(player->makeCurrentVideoDataToImage());
            });
        }
        player->setPos(targetMs);
        if (how == QLatin1String("jump"))
            player->play();
        startSec = targetMs / 1000.0;
        // For 4500 ms this is 4500 * 25 / 1000 = 112, cut down from 112.5.
        if (seekFrames > 0)
            QTRY_COMPARE(firstShown, targetMs * kRate / 1000);
        if (how == QLatin1String("paused")) {
            QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()),
                         targetMs * kRate / 1000);
            player->play();
        }
    }
    for (int t = 0; t < 200; t += 10) {
        player->playControl->advanceClock(10);
        QTRY_VERIFY(playedFrames(state) - mark >= qint64((t + 10) / 1000.0 * rate) - 1);
    }
    const int expectedSecond = int(std::floor(startSec + 1e-9));
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // In a window of 1/20 s one crossing is worth 20 Hz. The limit of 45 Hz allows for two
        // miscounts and still tells tones 100 Hz apart.
        const double f = frequencyOf(state->played, size_t(mark), size_t(rate / 20),
                                     state->channels, rate);
        QVERIFY2(qAbs(f - toneOf(expectedSecond)) < 45,
                 qPrintable(QStringLiteral("first sound: %1 Hz, expected %2 Hz")
                                    .arg(f)
                                    .arg(toneOf(expectedSecond))));
    }
    // And the picture is where the sound is.
    const double heard = startSec + double(playedFrames(state) - mark) / rate;
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()),
                 int(std::floor(heard * kRate + 1e-6)));
}

// Checks the same promise through the clip dialog, where the jump comes from playing all segments
// and not from a call in the test.
void tst_ZupAudio::playAllJumpIsHeardAtOnce()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    auto state = std::make_shared<TestSink::State>();
    state->bufferFrames = 60;
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    ZupClipPlayer *p = ZuTest::player(&dialog);
    p->playControl->setManualClock(true);
    p->playControl->setAudioSinkFactory([state] { return std::make_unique<TestSink>(state); });
    QVERIFY(p->open(path(QStringLiteral("tones.mp4"))));
    dialog.setSourceTimeInfo(kSeconds * 1000, 0);
    // The segments lie in seconds 1 and 6, so their tones, 500 and 1000 Hz, are far apart.
    dialog.setClipData({ZuTest::record(1000, 2000, 1), ZuTest::record(6000, 7000, 2)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(!p->makeCurrentVideoDataToImage().isNull());

    // The sound heard when the run moves on to the second segment.
    ZuClipSegmentCtrl *ctrl = ZuTest::list(&dialog);
    qint64 mark = -1;
    connect(ctrl, &ZuClipSegmentCtrl::currentRowChanged, this, [&](int row) {
        // Row 1 is the second segment. Only the first change to it counts, as mark then splits the
        // heard samples into the two segments.
        if (row == 1 && mark < 0)
            mark = playedFrames(state);
    });
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QVERIFY(p->isPlaying());
    const int rate = state->rate;
    // The picture stays with the sound, across the jump too.
    const auto heardMs = [&] {
        // Turns frames heard into a position in the film. With mark at 48000 and 52800 played at
        // 48000 Hz, the sound is at 6000 + 100 = 6100 ms.
        const qint64 played = playedFrames(state);
        return mark < 0 ? 1000 + played * 1000 / rate : 6000 + (played - mark) * 1000 / rate;
    };
    // Covers the first segment, one second long, and half of the second, so the run is still
    // playing afterwards.
    for (int t = 20; t <= 1500; t += 20) {
        p->playControl->advanceClock(20);
        QTRY_VERIFY(playedFrames(state) >= qint64(t / 1000.0 * rate) - 1);
        QTRY_VERIFY2(qAbs(ZuTest::playerPosition(p) - heardMs()) < 40,
                     qPrintable(QStringLiteral("picture %1 ms, sound %2 ms")
                                        .arg(ZuTest::playerPosition(p))
                                        .arg(heardMs())));
    }
    QVERIFY(mark > 0);
    QVERIFY(p->isPlaying());
    // Held to the end, so playedFrames(state) must not be called below. Being declared last, it is
    // released before the dialog is destroyed.
    std::lock_guard<std::mutex> lock(state->mutex);
    // The first segment sounds its second's tone, then the second segment's at once.
    const double first = frequencyOf(state->played, size_t(rate / 10), size_t(rate / 2),
                                     state->channels, rate);
    QVERIFY2(qAbs(first - toneOf(1)) < 30, qPrintable(QString::number(first)));
    const double after = frequencyOf(state->played, size_t(mark), size_t(rate / 20),
                                     state->channels, rate);
    QVERIFY2(qAbs(after - toneOf(6)) < 45, qPrintable(QString::number(after)));
}

void tst_ZupAudio::playsSilentlyWithoutDevice_data()
{
    QTest::addColumn<bool>("manualClock");
    QTest::addColumn<QString>("device");
    QTest::newRow("no such device, test clock") << true << "no such device";
    QTest::newRow("no such device, wall clock") << false << "no such device";
    // This machine's own default output, whatever it has (a build machine usually has none).
    QTest::newRow("default output, wall clock") << false << "";
}

void tst_ZupAudio::playsSilentlyWithoutDevice()
{
    QFETCH(bool, manualClock);
    QFETCH(QString, device);
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    ZuMediaPreviewWidget player(nullptr, {}, false, false, nullptr, false);
    player.playControl->setManualClock(manualClock);
    // An empty name leaves the player's own choice of output in place.
    if (!device.isEmpty()) {
        player.playControl->setAudioSinkFactory(
                [device] { return std::make_unique<ZupQtAudioSink>(device); });
        // QTest also fails the test if an announced message does not come, so this checks that the
        // warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("plays without sound"));
    }
    QSignalSpy finished(player.playControl, &ZupPlayControlThread::playFinished);
    QVERIFY2(player.open(path(QStringLiteral("short.mp4"))), qPrintable(player.errorString()));
    // Only the invented device is known to be missing; whether the default output opens depends on
    // the machine.
    if (!device.isEmpty())
        QVERIFY(!player.playControl->isAudioPlaying());
    QTRY_COMPARE(frameNumber(player.makeCurrentVideoDataToImage()), 0);
    player.play();
    if (manualClock)
        player.playControl->advanceClock(1500);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(player.isStoped());
    // Waits a little longer to see that the end is not reported a second time.
    QVERIFY(!finished.wait(200));
}

void tst_ZupAudio::deviceGoneWhilePlaying()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    auto state = std::make_shared<TestSink::State>();
    auto player = makePlayer(state);
    QVERIFY(player->open(path(QStringLiteral("short.mp4"))));
    QTRY_COMPARE(frameNumber(player->makeCurrentVideoDataToImage()), 0);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Three tenths of a second, 14400 frames at 48000 Hz. It can only be set after open(),
        // when the rate is known.
        state->failAfterFrames = state->rate * 3 / 10;
    }
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the sound of .* stops"));
    player->play();
    // Does not wait for sound after each step as other tests do, since the device fails at 300 of
    // these 400 ms.
    for (int t = 0; t < 400; t += 20)
        player->playControl->advanceClock(20);
    // Frame 9, expected next, starts at 360 ms. The sound stopped at about 300 ms, in frame 7, so
    // the picture can only get there on the clock.
    QTRY_VERIFY(!player->playControl->isAudioPlaying());
    // The picture goes on where the sound stopped, on the clock.
    QTRY_VERIFY(frameNumber(player->makeCurrentVideoDataToImage()) >= 9);
    player->playControl->advanceClock(2000);
    QTRY_COMPARE(finished.count(), 1);
}

void tst_ZupAudio::hangingDeviceIsGivenUp()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    // On the wall clock: the picture waits for sound that never comes only a little while.
    ZuMediaPreviewWidget player(nullptr, {}, false, false, nullptr, false);
    player.playControl->setAudioSinkFactory([] { return std::make_unique<DeadSink>(); });
    QVERIFY(player.open(path(QStringLiteral("short.mp4"))));
    // The device opened, so it counts as playing until the player gives it up; the last check of
    // this test expects the opposite.
    QVERIFY(player.playControl->isAudioPlaying());
    QSignalSpy finished(player.playControl, &ZupPlayControlThread::playFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the sound of .* stops"));
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QVERIFY(!player.playControl->isAudioPlaying());
}

void tst_ZupAudio::soundOnlySourceReachesEnd()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with aac is needed to make the test sound");
    auto state = std::make_shared<TestSink::State>();
    auto player = makePlayer(state);
    QVERIFY2(player->open(path(QStringLiteral("tones.m4a"))), qPrintable(player->errorString()));
    QVERIFY(!player->hasVideo());
    QVERIFY(player->playControl->isAudioPlaying());
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    QSignalSpy ticks(player->dataReceiver, &ZupDataReceiverThread::progressChanged);
    player->play();
    const int rate = state->rate;
    for (int t = 0; t < 1000; t += 20) {
        player->playControl->advanceClock(20);
        QTRY_VERIFY(playedFrames(state) >= qint64((t + 20) / 1000.0 * rate) - 1);
    }
    // pos() is in seconds, whereas setPos() takes milliseconds.
    QTRY_VERIFY(qAbs(player->dataReceiver->pos() - 1.0) < 0.045);
    // Without pictures, progress must still be reported, here at least 20 times for one second of
    // sound.
    QVERIFY(ticks.count() >= 20);
    // Stops moving the clock once the end is reported. The short wait gives the player time
    // between two steps.
    for (int t = 0; t < 3000 && finished.isEmpty(); t += 50) {
        player->playControl->advanceClock(50);
        QTest::qWait(1);
    }
    QTRY_COMPARE(finished.count(), 1);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // At least 2.9 of the 3 seconds must have been heard, so the end may not cut off the last
        // sound.
        QVERIFY(state->playedFrames() > rate * 29 / 10);
        const double f = frequencyOf(state->played, size_t(rate * 21 / 10), size_t(rate / 2),
                                     state->channels, rate);
        QVERIFY2(qAbs(f - toneOf(2)) < 30, qPrintable(QString::number(f)));
    }
}

void tst_ZupAudio::destroyedWhileSounding_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("hangingDevice");
    for (const char *action : {"play", "seek", "step"})
        QTest::addRow("video and sound, %s", action) << "tones.mp4" << action << false;
    QTest::newRow("sound only, play") << "tones.m4a"
                                      << "play" << false;
    QTest::newRow("sound only, seek") << "tones.m4a"
                                      << "seek" << false;
    QTest::newRow("hanging device, play") << "tones.mp4"
                                          << "play" << true;
}

void tst_ZupAudio::destroyedWhileSounding()
{
    QFETCH(QString, source);
    QFETCH(QString, action);
    QFETCH(bool, hangingDevice);
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    // The first two rounds destroy the player at once, the others after 10 and 15 ms, to catch its
    // threads at different points of their work.
    for (int round = 0; round < 4; ++round) {
        // A new state for each round, because open() converts the buffer size in place and played
        // keeps growing.
        auto state = std::make_shared<TestSink::State>();
        state->bufferFrames = 100;
        std::unique_ptr<ZuMediaPreviewWidget> player;
        if (hangingDevice) {
            // On the wall clock, so that the picture is still waiting for the sound.
            player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false,
                                                            false, nullptr, false);
            player->playControl->setAudioSinkFactory([] { return std::make_unique<DeadSink>(); });
        } else {
            player = makePlayer(state);
        }
        QVERIFY2(player->open(path(source)), qPrintable(player->errorString()));
        QVERIFY(player->playControl->isAudioPlaying());
        if (action == QLatin1String("play")) {
            player->play();
            // Nothing waits for this step to be carried out, so the player may be destroyed in the
            // middle of it.
            player->playControl->advanceClock(300);
        } else if (action == QLatin1String("seek")) {
            player->play();
            player->setPos(1500 + round * 100);
            player->playControl->advanceClock(100);
        } else {
            player->setPos(2000);
            player->preFrame();
            player->nextFrame();
        }
        if (round >= 2)
            QTest::qWait(round * 5);
        player.reset();
        // Handles the events that the destroyed player may have left in the queue before its
        // threads are counted.
        QCoreApplication::processEvents();
        // QThread::wait() returns before the system thread is quite gone.
        QTRY_VERIFY(ZuPlayerTest::mediaThreads() <= 0);
    }
}

void tst_ZupAudio::soundEndsBeforePicture()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    // Two seconds of pictures with one second of sound.
    const QString file = m_dir.filePath(QStringLiteral("short_sound.mp4"));
    QVERIFY(ZuPlayerTest::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), toneExpression().arg(1),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
             QStringLiteral("aac"), file}));
    auto state = std::make_shared<TestSink::State>();
    state->bufferFrames = 40;
    auto player = makePlayer(state);
    // Keeps the last picture at the end, so that the final position can be checked below.
    player->holdAtEnd = true;
    QVERIFY2(player->open(file), qPrintable(player->errorString()));
    QVERIFY(player->playControl->isAudioPlaying());
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    player->play();
    // After the last sound the picture goes on, on the clock, to its own end.
    for (int t = 0; t < 3000 && finished.isEmpty(); t += 20) {
        player->playControl->advanceClock(20);
        // Allows the picture to lag by 100 ms: after 1000 ms it must have reached 0.9 s. The cap
        // of 1.9 s is needed because the position stops at the last frame while the clock runs on.
        QTRY_VERIFY(finished.count() == 1
                    || player->dataReceiver->pos() >= qMin(1.9, (t + 20) / 1000.0 - 0.1));
    }
    QTRY_COMPARE(finished.count(), 1);
    // The last of the 50 frames has number 49 and starts at 49 / 25 = 1.96 s.
    QVERIFY(qAbs(player->dataReceiver->pos() - 1.96) < 0.001);
}

void tst_ZupAudio::sourceGoneWhileSounding_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("deleted");
    for (const char *source : {"tones.mp4", "tones.m4a"}) {
        QTest::addRow("%s, deleted", source) << QString::fromLatin1(source) << true;
        QTest::addRow("%s, cut to nothing", source) << QString::fromLatin1(source) << false;
    }
}

void tst_ZupAudio::sourceGoneWhileSounding()
{
    QFETCH(QString, source);
    QFETCH(bool, deleted);
    if (!m_haveMedia)
        QSKIP("ffmpeg with libx264 and aac is needed to make the test video");
    QTemporaryDir dir;
    const QString copy = dir.filePath(source);
    // Works on a copy, because the original is needed by other tests and rows.
    QVERIFY(QFile::copy(path(source), copy));
    auto state = std::make_shared<TestSink::State>();
    state->bufferFrames = 100;
    auto player = makePlayer(state);
    player->holdAtEnd = true;
    QVERIFY2(player->open(copy), qPrintable(player->errorString()));
    QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
    player->play();
    for (int t = 0; t < 500; t += 20) {
        player->playControl->advanceClock(20);
        QTRY_VERIFY(playedFrames(state) >= qint64((t + 20) / 1000.0 * state->rate) - 1);
    }
    // Deleting takes the name away, while cutting leaves a file that can be opened but holds no
    // data.
    if (deleted)
        QVERIFY(QFile::remove(copy));
    else
        QVERIFY(QFile::resize(copy, 0));
    // The sound plays on from what was read before, as far as it goes, and the run ends: the
    // picture reads further ahead than the sound, so here the sound often ends first.
    auto playOn = [&player, &finished](int count) {
        // The condition itself moves the clock by 50 ms each time it is polled. It asks for the
        // exact count, so an end reported twice would make the wait run out.
        return QTest::qWaitFor(
                [&] {
                    player->playControl->advanceClock(50);
                    return finished.count() == count;
                },
                30000);
    };
    QVERIFY(playOn(1));
    // Half a second was heard before the file went, so the end may not come at an earlier
    // position.
    QVERIFY(player->dataReceiver->pos() > 0.5);
    // Losing the source is not losing the device: the sound output stays in use.
    QVERIFY(player->playControl->isAudioPlaying());
    const qint64 heard = playedFrames(state);
    QVERIFY(heard > state->rate / 2);

    // A seek reads the file again: it lands, or the player keeps what it has; playing ends again.
    player->setPos(1000);
    player->play();
    QVERIFY(playOn(2));
    // Equal is allowed, because a seek that fails may bring no new sound.
    QVERIFY(playedFrames(state) >= heard);
}

void tst_ZupAudio::muteAndVolumePersist()
{
    if (!m_haveMedia)
        QSKIP("ffmpeg with aac is needed to make the test sound");
    {
        // init() removed the stored values, so these are the defaults. The block destroys this
        // player before the next one is created.
        ZuMediaPreviewWidget first(nullptr, {}, false, false, nullptr, false);
        QCOMPARE(first.volume(), 100);
        QVERIFY(!first.isMuted());
        first.setVolume(40);
        first.muteButton->click();
        QVERIFY(first.isMuted());
    }
    // The next player, and the clip editor's, start as the last one was left.
    ZupClipPlayer clipPlayer;
    QCOMPARE(clipPlayer.volume(), 40);
    QVERIFY(clipPlayer.isMuted());
    QVERIFY(clipPlayer.muteButton->isChecked());

    // Muted, the sound is silence (and still keeps time); unmuted, it has the volume's level.
    auto state = std::make_shared<TestSink::State>();
    auto player = makePlayer(state);
    QCOMPARE(player->volume(), 40);
    QVERIFY(player->open(path(QStringLiteral("tones.m4a"))));
    player->play();
    for (int t = 0; t < 200; t += 20)
        player->playControl->advanceClock(20);
    const int rate = state->rate;
    // The muted 200 ms must be heard in full before the sound is switched on, or the silent part
    // checked below would be shorter.
    QTRY_VERIFY(playedFrames(state) >= rate / 5 - 1);
    player->setMuted(false);
    for (int t = 0; t < 200; t += 20)
        player->playControl->advanceClock(20);
    QTRY_VERIFY(playedFrames(state) >= rate * 2 / 5 - 1);
    std::lock_guard<std::mutex> lock(state->mutex);
    // Largest sample of any channel, without its sign. Widening to int first gives even -32768 a
    // positive counterpart. The caller holds the mutex.
    const auto peak = [&](size_t from, size_t frames) {
        int p = 0;
        for (size_t i = from * size_t(state->channels);
             i < (from + frames) * size_t(state->channels); ++i)
            p = qMax(p, qAbs(int(state->played[i])));
        return p;
    };
    QCOMPARE(peak(0, size_t(rate / 10)), 0);
    // Samples are read a little ahead of the change, so look well after it.
    const double gain = QAudio::convertVolume(0.4, QAudio::LogarithmicVolumeScale,
                                              QAudio::LinearVolumeScale);
    // Covers 300 to 400 ms; the sound was switched on at 200 ms.
    const int level = peak(size_t(rate * 3 / 10), size_t(rate / 10));
    QVERIFY2(qAbs(level - 0.5 * 32767 * gain) < 0.05 * 32767,
             qPrintable(QStringLiteral("%1 vs %2").arg(level).arg(0.5 * 32767 * gain)));
}

void tst_ZupAudio::controlsHaveKeysAndNames()
{
    ZuMediaPreviewWidget player(nullptr, {}, false, false, nullptr, false);
    QCOMPARE(player.muteButton->shortcut(), QKeySequence(Qt::Key_M));
    QVERIFY(!player.muteButton->toolTip().isEmpty());
    QVERIFY(!player.muteButton->accessibleName().isEmpty());
    QVERIFY(player.volumeSlider);
    QVERIFY(!player.volumeSlider->accessibleName().isEmpty());
    QVERIFY(player.volumeSlider->toolTip().contains(QStringLiteral("(9, 0; M)")));
    QVERIFY(player.muteButton->menu());
    // None of the keys is one of the clip editor's letters.
    const QString clipKeys = QStringLiteral("ABCENRSTVXZ");
    QList<QKeySequence> keys{player.muteButton->shortcut()};
    for (QAction *action : player.actions())
        keys << action->shortcut();
    // The mute button and two actions. A further action would change the count and so be noticed
    // here.
    QCOMPARE(keys.size(), 3);
    for (const QKeySequence &key : keys)
        QVERIFY2(!clipKeys.contains(key.toString()), qPrintable(key.toString()));

    player.show();
    // Shortcuts are delivered to the active window, so the keys below need this.
    QVERIFY(QTest::qWaitForWindowActive(&player));
    QTest::keyClick(&player, Qt::Key_9);
    QCOMPARE(player.volume(), 90);
    // One step up leads from 90 back to 100; the second must stop at that limit.
    QTest::keyClick(&player, Qt::Key_0);
    QTest::keyClick(&player, Qt::Key_0);
    QCOMPARE(player.volume(), 100);
    QTest::keyClick(&player, Qt::Key_M);
    QTRY_VERIFY(player.isMuted()); // a button's key clicks it with a short animation
    // The setting is stored while the player still exists, not when it is destroyed.
    QCOMPARE(ZuPref::value(QStringLiteral("previewMuted")).toBool(), true);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here as well.
QTEST_MAIN(tst_ZupAudio)
#include "tst_zupaudio.moc"
