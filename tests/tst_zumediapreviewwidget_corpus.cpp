// The player against a corpus of bad and awkward sources, generated at test time by
// tests/corpus/make_corpus.sh: every entry either plays (pictures where it has video, the
// position moving, seeks and frame steps answered) or is refused by open() with one clear
// sentence. A watchdog thread bounds the time spent on each entry and names the entry that hangs.
//
// Environment:
//   ZU_CORPUS_ALL=1          every entry (the default is a deterministic subset, see subset())
//   ZU_CORPUS_VERBOSE=1      list every refusal with its message
//   ZU_CORPUS_FILE_SECONDS=N time allowed per entry (default 20)
//   ZU_CORPUS_ONLY=SUBSTRING only the entries whose path contains SUBSTRING (reproducing one)

#include <zumediapreviewwidget.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

/// Aborts the process, naming the entry, when one entry takes longer than its allowance. It runs
/// on a thread of its own because a hang may well be a blocked GUI thread.
class Watchdog
{
public:
    Watchdog() : m_thread([this] { run(); }) { }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    void arm(const QString &name, int seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name.toStdString();
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        m_armed = true;
        m_cond.notify_all();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_cond.wait(lock);
                continue;
            }
            if (m_cond.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed
                && std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr, "FAIL: the player hangs on \"%s\" (over its time allowance)\n",
                             m_name.c_str());
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_quit = false;
    std::thread m_thread;
};

/// The player writes one warning for each refused source; count those, pass on anything else.
std::atomic<int> g_openWarnings{0};
QtMessageHandler g_previousHandler = nullptr;

void messageFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("ZuMediaPreviewWidget:"))) {
        ++g_openWarnings;
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

qint64 positionMs(const ZuMediaPreviewWidget &player)
{
    return qint64(player.dataReceiver->pos() * 1000.0) - player.startTime();
}

/// One sentence: a capital or a quote first, a full stop last, no line break, no second sentence
/// (a full stop followed by a space), and the name of the entry in it.
bool isClearMessage(const QString &message, const QString &path)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z\"][^\\n]*\\.$"));
    if (!shape.match(message).hasMatch())
        return false;
    const QString withoutName = QString(message).remove(path);
    if (withoutName.size() == message.size())
        return false;
    return !withoutName.contains(QLatin1String(". "));
}

/// Whether \a message shows FFmpeg's technical text in parentheses: a codec name such as
/// "(none)" or an error string such as "(Operation not permitted)", which tell a user nothing.
bool hasRawError(const QString &message)
{
    static const QRegularExpression raw(
            QStringLiteral("\\((none|[A-Z][a-z]*(?: [A-Za-z0-9-]+)+)\\)"));
    return raw.match(message).hasMatch();
}

} // namespace

class tst_ZuMediaPreviewWidgetCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void cleanupTestCase();
    void playRightAfterOpenWithoutPicture();
    void playRightAfterFrameSteps();

private:
    QStringList subset(const QStringList &entries) const;

    QTemporaryDir m_dir;
    QStringList m_entries;
    std::unique_ptr<Watchdog> m_watchdog;
    int m_tried = 0;
    int m_refused = 0;
    int m_played = 0;
    QStringList m_refusals;
};

void tst_ZuMediaPreviewWidgetCorpus::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("the corpus is made with the ffmpeg program, which is not installed");
    QVERIFY(m_dir.isValid());
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("bash"),
               {QStringLiteral(ZU_TEST_DATA_DIR "/../corpus/make_corpus.sh"),
                QStringLiteral(ZU_TEST_BUILD_DIR "/zucorpus_damage"), m_dir.path()});
    QVERIFY(make.waitForFinished(120000));
    QVERIFY2(make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0,
             make.readAll().constData());

    const QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System
            | QDir::Hidden;
    const QDir top(m_dir.path());
    for (const QString &group : top.entryList(filters, QDir::Name)) {
        const QDir dir(top.filePath(group));
        for (const QString &name : dir.entryList(filters, QDir::Name))
            m_entries.append(dir.filePath(name));
    }
    QVERIFY2(m_entries.size() >= 250, qPrintable(QString::number(m_entries.size())));
    g_previousHandler = qInstallMessageHandler(messageFilter);
    m_watchdog = std::make_unique<Watchdog>();
}

void tst_ZuMediaPreviewWidgetCorpus::cleanupTestCase()
{
    m_watchdog.reset();
    qInstallMessageHandler(g_previousHandler);
    std::printf("corpus: %d files tried, %d refused with a message, %d played, %d failed\n",
                m_tried, m_refused, m_played, m_tried - m_refused - m_played);
    if (envInt("ZU_CORPUS_VERBOSE", 0) != 0) {
        for (const QString &line : qAsConst(m_refusals))
            std::printf("  refused %s\n", qPrintable(line));
    }
    std::fflush(stdout);
}

/// Every valid file and every odd entry, and a deterministic share of the damaged copies (the
/// 2nd, 5th and 8th ninth of each truncation, two noise and one flip seed, and two copies whose
/// refusal once showed FFmpeg's own error text); ZU_CORPUS_ALL=1 takes them all.
QStringList tst_ZuMediaPreviewWidgetCorpus::subset(const QStringList &entries) const
{
    const QString only = qEnvironmentVariable("ZU_CORPUS_ONLY");
    static const QRegularExpression kept(QStringLiteral(
            "\\.(cut[258]of9|noise[13]|flip2)$|/h264\\.mp4\\.noise2$|/theora\\.ogv\\.flip3$"));
    const bool all = envInt("ZU_CORPUS_ALL", 0) != 0;
    QStringList chosen;
    for (const QString &entry : entries) {
        if (!only.isEmpty()) {
            if (entry.contains(only))
                chosen.append(entry);
            continue;
        }
        if (all || !entry.contains(QLatin1String("/damaged/")) || kept.match(entry).hasMatch())
            chosen.append(entry);
    }
    return chosen;
}

void tst_ZuMediaPreviewWidgetCorpus::corpus_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : subset(m_entries)) {
        const QByteArray name = QDir(m_dir.path()).relativeFilePath(path).toUtf8();
        QTest::newRow(name.constData()) << path;
    }
}

void tst_ZuMediaPreviewWidgetCorpus::corpus()
{
    QFETCH(QString, path);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    const bool valid = name.startsWith(QLatin1String("valid/"));
    const int waitMs = 5000; // for one answer of the player (a picture, a seek, a step)
    QElapsedTimer elapsed;
    elapsed.start();
    ++m_tried;
    m_watchdog->arm(name, envInt("ZU_CORPUS_FILE_SECONDS", 20));
    struct Disarm
    {
        Watchdog *watchdog;
        ~Disarm() { watchdog->disarm(); }
    } disarm{m_watchdog.get()};
    QStringList failures;
    auto fail = [&](const QString &what) { failures.append(what); };

    auto player = std::make_unique<ZuMediaPreviewWidget>(nullptr, Qt::WindowFlags(), false, false,
                                                         nullptr, false);
    player->playControl->setManualClock(true);
    player->holdAtEnd = true;
    // Every answer of the player (the first position too) comes with ptsChanged.
    player->dataReceiver->monitoring = true;
    QSignalSpy pts(player->dataReceiver, &ZupDataReceiverThread::ptsChanged);
    QSignalSpy openedSpy(player.get(), &ZuMediaPreviewWidget::opened);
    const int warningsBefore = g_openWarnings;
    if (!player->open(path)) {
        ++m_refused;
        const QString message = player->errorString();
        m_refusals.append(name + QLatin1String(": ") + message);
        QVERIFY2(!valid, qPrintable(QLatin1String("a playable file was refused: ") + message));
        QVERIFY2(isClearMessage(message, path), qPrintable(message));
        QVERIFY2(!hasRawError(message), qPrintable(message));
        QCOMPARE(g_openWarnings, warningsBefore + 1);
        QVERIFY(!player->isOpened());
        QVERIFY(openedSpy.isEmpty());
        // The refused player stays usable: the transport does nothing harmful.
        player->play();
        player->setPos(1000);
        player->nextFrame();
        player->stop();
        QTest::qWait(0);
        return;
    }
    if (name.endsWith(QLatin1String("a_directory.mp4")))
        fail(QStringLiteral("a folder was opened as media"));
    if (name.endsWith(QLatin1String("unreadable.mp4")) && ::geteuid() != 0)
        fail(QStringLiteral("a file without read permission was opened"));
    if (openedSpy.count() != 1)
        fail(QStringLiteral("opened() was emitted %1 times").arg(openedSpy.count()));

    const bool video = player->hasVideo();
    if (name.contains(QLatin1String("audio_cover")) && video)
        fail(QStringLiteral("the cover picture was taken for a video stream"));
    if (name.contains(QLatin1String("audio_only")) && video)
        fail(QStringLiteral("a sound file was taken for a video"));
    const qint64 duration = player->duration();
    bool ok = QTest::qWaitFor([&] { return !pts.isEmpty(); }, waitMs)
            && (!video || !player->makeCurrentVideoDataToImage().isNull());
    if (!ok) {
        QVERIFY2(false,
                 qPrintable(name + QLatin1String(": opened but never showed its first ")
                            + (video ? QLatin1String("picture") : QLatin1String("position"))));
    }

    // A little playback on the test clock: the position must move.
    {
        const qint64 before = positionMs(*player);
        QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
        player->play();
        for (int i = 0; i < 5; ++i)
            player->playControl->advanceClock(40);
        if (!QTest::qWaitFor([&] { return positionMs(*player) > before || !finished.isEmpty(); },
                             waitMs))
            fail(QStringLiteral("playing did not move the position from %1 ms").arg(before));
        player->pause();
    }

    // Seeks to the start, the middle and the end, each answered by a frame (or position).
    for (const qint64 target : {qint64(0), duration / 2, qMax<qint64>(0, duration - 1)}) {
        pts.clear();
        player->setPosEx(target, true);
        if (!QTest::qWaitFor([&] { return !pts.isEmpty(); }, waitMs))
            fail(QStringLiteral("no answer to a seek to %1 ms of %2 ms").arg(target).arg(duration));
        else if (video && player->makeCurrentVideoDataToImage().isNull())
            fail(QStringLiteral("no picture after a seek to %1 ms").arg(target));
    }

    // Frame steps from the start: forwards twice, back once. A damaged file may have nothing
    // decodable after its first picture, so only the valid ones must answer every step.
    if (video) {
        pts.clear();
        player->setPosEx(0, true);
        (void)QTest::qWaitFor([&] { return !pts.isEmpty(); }, waitMs);
        const bool oneFrame = name.contains(QLatin1String("one_frame"))
                || name.contains(QLatin1String("still_picture"));
        for (const bool forward : {true, true, false}) {
            pts.clear();
            forward ? player->nextFrame() : player->preFrame();
            // Each step is waited for, so that a step that goes unanswered is named here.
            const bool answered = QTest::qWaitFor([&] { return !pts.isEmpty(); },
                                                  valid && !oneFrame ? waitMs : 300);
            if (!answered && valid && !oneFrame) {
                fail(QStringLiteral("no answer to a frame step %1")
                             .arg(forward ? QStringLiteral("forwards") : QStringLiteral("back")));
                break;
            }
        }
        if (!player->isPaused() && !player->isStoped())
            fail(QStringLiteral("a frame step left the player playing"));
    }

    // Play past the end: finished once.
    {
        QSignalSpy finished(player->playControl, &ZupPlayControlThread::playFinished);
        player->play();
        player->playControl->advanceClock(duration + 10000);
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, waitMs))
            fail(QStringLiteral("playing past the end did not finish"));
    }
    player->closeMedia();
    player.reset();
    if (envInt("ZU_CORPUS_VERBOSE", 0) != 0)
        std::printf("  %5lld ms %s\n", elapsed.elapsed(), qPrintable(name));
    if (failures.isEmpty())
        ++m_played;
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
}

/// Without a picture the player runs a position clock; media time advanced on the test clock
/// right after play() must count even when the open's first seek has not been answered yet.
void tst_ZuMediaPreviewWidgetCorpus::playRightAfterOpenWithoutPicture()
{
    ZuMediaPreviewWidget player(nullptr, Qt::WindowFlags(), false, false, nullptr, false);
    player.playControl->setManualClock(true);
    QVERIFY(player.open(QStringLiteral("testsrc:duration=3,video=0")));
    player.play();
    player.playControl->advanceClock(200);
    // Whether the seek is answered before or after play() is a race: either way counts.
    QTRY_COMPARE_WITH_TIMEOUT(positionMs(player), qint64(200), 2000);
}

/// Frame steps asked for in a burst and play() right after them: the media time advanced on the
/// test clock after play() must still be played.
void tst_ZuMediaPreviewWidgetCorpus::playRightAfterFrameSteps()
{
    ZuMediaPreviewWidget player(nullptr, Qt::WindowFlags(), false, false, nullptr, false);
    player.playControl->setManualClock(true);
    player.dataReceiver->monitoring = true;
    QSignalSpy pts(player.dataReceiver, &ZupDataReceiverThread::ptsChanged);
    QVERIFY(player.open(QStringLiteral("testsrc:duration=2")));
    QVERIFY(pts.wait(5000));
    QSignalSpy finished(player.playControl, &ZupPlayControlThread::playFinished);
    player.nextFrame();
    player.nextFrame();
    player.preFrame();
    player.play();
    // The steps end on the frame at 40 ms, whenever they are served: 200 ms on from there.
    player.playControl->advanceClock(200);
    QTRY_COMPARE_WITH_TIMEOUT(positionMs(player), qint64(240), 3000);
    player.playControl->advanceClock(5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
}

QTEST_MAIN(tst_ZuMediaPreviewWidgetCorpus)
#include "tst_zumediapreviewwidget_corpus.moc"
