// Twenty dialogs at once, each playing its own file on the real clock: they open, play, seek and
// close together without a deadlock, hold at most twenty times what one holds, and leave no
// thread, descriptor or memory behind when they have gone. A watchdog aborts the run, naming
// the step, when nothing moves for a minute.
#include "zuclipdialog_testkit.h"
#include "zumedia_testkit.h"
#include "zuresource_testkit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#    include <malloc.h>
#endif

using namespace ZuTest;

namespace {

constexpr int kDialogs = 20;
constexpr int kSourceMs = 4000;
constexpr int kStepTimeoutMs = 60000;

/// The resources in use now. The allocator's free lists go back to the system first: they hold
/// what was freed in whatever shape the threads left it, which is not memory in use, and how much
/// of it a round keeps depends on how the threads happened to interleave.
ResourceSample sampleInUse()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    return sampleResources(QDir::tempPath(), 0);
}

/// Aborts the process when step() has not been called for kStepTimeoutMs: a deadlock would
/// otherwise hold the suite until the harness kills it, without saying where.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_quit) {
                const int seen = m_steps;
                if (!m_wake.wait_for(lock, std::chrono::milliseconds(kStepTimeoutMs),
                                     [&] { return m_quit || m_steps != seen; })) {
                    std::fprintf(stderr, "deadlock: nothing moved for %d s in \"%s\"\n",
                                 kStepTimeoutMs / 1000, m_name.c_str());
                    std::abort();
                }
            }
        })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void step(const char *name)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_name = name;
            ++m_steps;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_name;
    int m_steps = 0;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

class tst_ZuClipDialogMany : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void twentyAtOnce();

private:
    /// Opens, plays and seeks \a count dialogs together, samples the process while they all
    /// play, then closes them together. False at the first step that does not complete.
    bool round(int count, ResourceSample *playing);

    QTemporaryDir m_dir;
    QStringList m_files;
    Watchdog *m_watchdog = nullptr;
};

void tst_ZuClipDialogMany::initTestCase()
{
    useTestPreferences();
    clearPreferences();
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("tmp"))));
    const QString first = m_dir.filePath(QStringLiteral("source00.mp4"));
    QVERIFY(makeTestVideo(first, QStringLiteral("320x240"), kSourceMs / 1000, 25));
    // A file of its own for each dialog.
    m_files.append(first);
    for (int i = 1; i < kDialogs; ++i) {
        const QString copy = m_dir.filePath(
                QStringLiteral("source%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(QFile::copy(first, copy));
        m_files.append(copy);
    }
}

void tst_ZuClipDialogMany::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

bool tst_ZuClipDialogMany::round(int count, ResourceSample *playing)
{
    QList<QPointer<ZuClipDialog>> dialogs;
    for (int i = 0; i < count; ++i) {
        m_watchdog->step("open");
        auto *dialog = new ZuClipDialog(nullptr, QStringLiteral("item %1").arg(i),
                                        ZuClipDialog::TYPE_NORMAL, false, true);
        QObject::connect(dialog, &ZuClipDialog::closeClip, dialog, &QObject::deleteLater);
        dialogs.append(dialog);
        if (!player(dialog)->open(m_files.at(i)))
            return false;
        dialog->setSourceTimeInfo(player(dialog)->duration(), player(dialog)->startTime());
        dialog->setClipData({record(0, kSourceMs / 2, 1, 0, kSourceMs),
                             record(kSourceMs / 2, kSourceMs, 2, 0, kSourceMs)});
        dialog->resize(760, 560);
        dialog->show();
    }
    for (ZuClipDialog *dialog : dialogs) {
        m_watchdog->step("first picture");
        if (!QTest::qWaitForWindowExposed(dialog)
            || !QTest::qWaitFor(
                    [dialog] { return !player(dialog)->makeCurrentVideoDataToImage().isNull(); },
                    30000))
            return false;
    }
    m_watchdog->step("play");
    for (ZuClipDialog *dialog : dialogs)
        QTest::mouseClick(player(dialog)->playButton, Qt::LeftButton);
    for (ZuClipDialog *dialog : dialogs) {
        m_watchdog->step("playing");
        if (!QTest::qWaitFor([dialog] { return playerPosition(player(dialog)) > 300; }, 30000))
            return false;
    }
    // Seeks while they play, to places of their own.
    for (int i = 0; i < dialogs.size(); ++i)
        player(dialogs.at(i))->jumpTo(kSourceMs / 2 + 50 * i % (kSourceMs / 3), false);
    for (int i = 0; i < dialogs.size(); ++i) {
        m_watchdog->step("seek");
        const int target = kSourceMs / 2 + 50 * i % (kSourceMs / 3);
        ZupClipPlayer *p = player(dialogs.at(i));
        if (!QTest::qWaitFor([p, target] { return playerPosition(p) >= target; }, 30000))
            return false;
    }
    m_watchdog->step("sample");
    *playing = sampleInUse();
    m_watchdog->step("close");
    for (ZuClipDialog *dialog : dialogs)
        dialog->close();
    m_watchdog->step("closed");
    const bool gone = QTest::qWaitFor(
            [&dialogs] {
                for (const QPointer<ZuClipDialog> &d : dialogs) {
                    if (d)
                        return false;
                }
                return true;
            },
            30000);
    // The host's event loop runs on once the windows have gone, and gets to what they left.
    QCoreApplication::processEvents();
    return gone;
}

void tst_ZuClipDialogMany::twentyAtOnce()
{
    Watchdog watchdog;
    m_watchdog = &watchdog;
    // One dialog alone, the first of the process: it pays for what all players share (codecs,
    // fonts, styles) too, as a host's first window does.
    const ResourceSample before1 = sampleInUse();
    ResourceSample one;
    QVERIFY2(round(1, &one), "one dialog did not open, play, seek and close");
    const ResourceSample after1 = sampleInUse();

    ResourceSample twenty;
    QVERIFY2(round(kDialogs, &twenty), "twenty dialogs did not open, play, seek and close");
    const ResourceSample after20 = sampleInUse();
    ResourceSample again;
    QVERIFY2(round(kDialogs, &again), "twenty dialogs did not do it a second time");
    const ResourceSample afterAgain = sampleInUse();
    ResourceSample third;
    QVERIFY2(round(kDialogs, &third), "twenty dialogs did not do it a third time");
    const ResourceSample afterThird = sampleInUse();
    m_watchdog = nullptr;

    const qint64 oneKiB = one.rssKiB - before1.rssKiB;
    const qint64 twentyKiB = twenty.rssKiB - before1.rssKiB;
    std::printf("many: one dialog %lld KiB, %d threads, %d descriptors; twenty %lld KiB (%.1f "
                "per dialog, %.2f x one each), %d threads, %d descriptors; after closing: %+lld "
                "KiB, %+d threads, %+d descriptors; after a second twenty: %+lld KiB, a third: "
                "%+lld KiB\n",
                oneKiB, one.threads - before1.threads, one.openFiles - before1.openFiles, twentyKiB,
                double(twentyKiB) / kDialogs,
                oneKiB > 0 ? double(twentyKiB) / kDialogs / double(oneKiB) : 0.0,
                twenty.threads - before1.threads, twenty.openFiles - before1.openFiles,
                after20.rssKiB - before1.rssKiB, after20.threads - before1.threads,
                after20.openFiles - before1.openFiles, afterAgain.rssKiB - after20.rssKiB,
                afterThird.rssKiB - afterAgain.rssKiB);
    // Bytes malloc hands out against bytes it holds: a gap is the allocator's, not ours.
    std::printf("many: malloc in use before %lld, after twenty %lld, after a third %lld KiB; "
                "held %lld, %lld, %lld KiB\n",
                before1.heapInUseKiB, after20.heapInUseKiB, afterThird.heapInUseKiB,
                before1.heapHeldKiB, after20.heapHeldKiB, afterThird.heapHeldKiB);
    std::fflush(stdout);

    // Twenty hold no more than twenty times what one holds: threads, descriptors, memory.
    QVERIFY(one.threads > before1.threads);
    // Qt's global thread pool serves every dialog at once and may still be busy while they play:
    // its threads, up to its bound, belong to none of them.
    const int shared = QThreadPool::globalInstance()->maxThreadCount();
    QVERIFY(twenty.threads - before1.threads <= kDialogs * (one.threads - before1.threads) + shared);
    QVERIFY(twenty.openFiles - before1.openFiles
            <= kDialogs * (one.openFiles - before1.openFiles) + shared);
    // Nothing stays once they have gone.
    QCOMPARE(after1.threads, before1.threads);
    QCOMPARE(after20.threads, before1.threads);
    QCOMPARE(afterAgain.threads, before1.threads);
    QCOMPARE(after20.openFiles, before1.openFiles);
    QCOMPARE(afterAgain.openFiles, before1.openFiles);
    QCOMPARE(afterThird.threads, before1.threads);
    QCOMPARE(afterThird.openFiles, before1.openFiles);
#if !defined(__SANITIZE_ADDRESS__)
    // Memory only without the sanitizers, whose quarantine holds freed memory by design. The
    // allocator keeps much of what twenty dialogs freed (an arena per thread) and settles in the
    // second round; from there on each round must reuse what the one before freed.
    QVERIFY2(twentyKiB <= kDialogs * oneKiB * 11 / 10,
             "twenty dialogs hold more than twenty times one");
    QVERIFY2(afterThird.rssKiB - afterAgain.rssKiB <= oneKiB,
             "the third twenty left more than one dialog's worth behind");
    // What the players' threads freed goes back to the system once the windows have gone: the
    // player's memory pool stays, most of the rest does not.
    QVERIFY2(after20.rssKiB - before1.rssKiB <= twentyKiB / 2,
             "closed, twenty dialogs leave more than half of what they held resident");
#endif
}

QTEST_MAIN(tst_ZuClipDialogMany)
#include "tst_zuclipdialog_many.moc"
