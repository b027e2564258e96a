// Random user actions on a clip dialog with the synthetic source and the test clock, with the
// dialog's invariants checked after every action. A closed window is released and the item
// opened again in a fresh one, loaded with what was applied; at every close and at the end,
// undoing every step of the window's history must give back the records it was loaded with (or
// last reloaded) and redoing every step the records the actions left. Reproducible: the
// seed comes from ZU_MONKEY_SEED (default fixed), the number of actions from ZU_MONKEY_ACTIONS
// (default 2000); a failure prints the seed and every action up to it.
//
// The soak (ZU_SOAK_SECONDS=N, `make soak`) runs the same actions for N seconds on a real file
// with the real clock, playing and seeking, with the recovery journal on, and samples the
// process every 10 s: after the warm-up (the first third, at most 5 minutes, or
// ZU_SOAK_WARM_UP_SECONDS) memory may grow by ZU_SOAK_MEMORY_PERCENT (default 5), threads,
// descriptors and temporary files not at all.

#include "zuclipdialog_testkit.h"
#include "zumedia_testkit.h"
#include "zuresource_testkit.h"

#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedPointer>
#include <QUndoStack>

#include <algorithm>
#include <random>

using namespace ZuTest;

namespace {

constexpr int kDurationMs = 20000;
constexpr qint64 kSoakSampleMs = 10000;
constexpr qint64 kSoakLongestWarmUpS = 300;
constexpr int kSoakMostRows = 12; // more rows are deleted first: a session's list stays its size
constexpr int kSoakLogLines = 400;

/// Reads the protected QObject::receivers() through a member pointer of QObject's own type.
struct ReceiverPeek : QObject
{
    static int count(const QObject *object, const char *signal)
    {
        int (QObject::*receivers)(const char *) const = &ReceiverPeek::receivers;
        return (object->*receivers)(signal);
    }
};

using Span = QPair<int, int>;

/// The elements of \a a missing from \a b, counted as multisets.
int missingFrom(QList<Span> a, QList<Span> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    QList<Span> missing;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    return missing.size();
}

/// The first field in which two record lists differ, or an empty string.
QString firstDifference(const QList<SegmentInfo> &a, const QList<SegmentInfo> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 rows, expected %2").arg(a.size()).arg(b.size());
    for (int row = 0; row < a.size(); ++row) {
        const SegmentInfo &x = a.at(row);
        const SegmentInfo &y = b.at(row);
        const QList<QPair<const char *, QPair<QString, QString>>> fields{
                {"startTime", {QString::number(x.startTime), QString::number(y.startTime)}},
                {"endTime", {QString::number(x.endTime), QString::number(y.endTime)}},
                {"rangeStart", {QString::number(x.rangeStart), QString::number(y.rangeStart)}},
                {"rangeEnd", {QString::number(x.rangeEnd), QString::number(y.rangeEnd)}},
                {"clipId", {QString::number(x.clipId), QString::number(y.clipId)}},
                {"clipDataIndex",
                 {QString::number(x.clipDataIndex), QString::number(y.clipDataIndex)}},
                {"reserved", {QString::number(x.reserved), QString::number(y.reserved)}},
                {"noThumb", {QString::number(x.noThumb), QString::number(y.noThumb)}},
                {"thumbPath", {x.thumbPath, y.thumbPath}},
                {"instanceId", {QString::number(x.instanceId), QString::number(y.instanceId)}},
                {"msMode", {QString::number(x.msMode), QString::number(y.msMode)}}};
        for (const auto &field : fields) {
            if (field.second.first != field.second.second)
                return QStringLiteral("row %1 %2 is %3, expected %4")
                        .arg(row)
                        .arg(QLatin1String(field.first), field.second.first, field.second.second);
        }
    }
    return QString();
}

QString describe(const QList<Span> &spans)
{
    QStringList parts;
    for (const Span &span : spans)
        parts.append(QStringLiteral("%1..%2").arg(span.first).arg(span.second));
    return parts.join(QLatin1Char(' '));
}

/// Answers every message box the dialog opens with one of its buttons, chosen by the seed.
class AnyBoxAnswerer : public QObject
{
public:
    explicit AnyBoxAnswerer(std::mt19937 *rng, QStringList *log) : m_rng(rng), m_log(log)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &AnyBoxAnswerer::poll);
        m_timer.start();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<ZuMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("zu_messagebox"))
            return;
        auto *buttonBox = box->findChild<QDialogButtonBox *>();
        const QList<QAbstractButton *> buttons = buttonBox ? buttonBox->buttons()
                                                           : QList<QAbstractButton *>();
        if (buttons.isEmpty()) {
            box->reject();
            return;
        }
        QAbstractButton *button = buttons.at(int((*m_rng)() % unsigned(buttons.size())));
        m_log->append(QStringLiteral("    answered \"%1\"").arg(button->text()));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::mt19937 *m_rng;
    QStringList *m_log;
    QTimer m_timer;
};

/// The growth after the warm-up, printed as a table and checked against the bounds.
void checkSoak(const QList<ZuTest::ResourceSample> &samples)
{
    QVERIFY2(samples.size() >= 4, "the soak ran too short to compare");
    const qint64 total = samples.last().seconds;
    // A short run on a slow machine may reach its working set only later:
    // ZU_SOAK_WARM_UP_SECONDS sets the warm-up's length there.
    bool warmUpSet = false;
    const qint64 warmUpAsked = qEnvironmentVariableIntValue("ZU_SOAK_WARM_UP_SECONDS", &warmUpSet);
    const qint64 warmUp = warmUpSet && warmUpAsked > 0 && warmUpAsked < total
            ? warmUpAsked
            : qMin(kSoakLongestWarmUpS, total / 3);
    // The reference is the highest of the samples around the end of the warm-up. Memory is judged
    // by the highest of the last three samples, since playback buffers come and go between any two.
    // Threads and files are judged by the lowest of them: a worker or a reader that lives for a
    // moment can be caught by any one sample, while a leaked one is in every sample after it.
    ZuTest::ResourceSample reference;
    ZuTest::ResourceSample last;
    int tail = 0;
    for (int i = samples.size() - 1; i >= 0; --i) {
        const ZuTest::ResourceSample &s = samples.at(i);
        const bool first = tail == 0;
        if (tail++ < 3) {
            last.rssKiB = qMax(last.rssKiB, s.rssKiB);
            last.heapInUseKiB = qMax(last.heapInUseKiB, s.heapInUseKiB);
            last.heapHeldKiB = qMax(last.heapHeldKiB, s.heapHeldKiB);
            last.threads = first ? s.threads : qMin(last.threads, s.threads);
            last.openFiles = first ? s.openFiles : qMin(last.openFiles, s.openFiles);
            if (first || s.tempFiles - s.thumbnails < last.tempFiles - last.thumbnails) {
                last.tempFiles = s.tempFiles;
                last.thumbnails = s.thumbnails;
            }
        }
        if (s.seconds <= warmUp && s.seconds + 30 >= warmUp) {
            reference.rssKiB = qMax(reference.rssKiB, s.rssKiB);
            reference.threads = qMax(reference.threads, s.threads);
            reference.openFiles = qMax(reference.openFiles, s.openFiles);
            reference.tempFiles = qMax(reference.tempFiles, s.tempFiles);
            reference.thumbnails = qMax(reference.thumbnails, s.thumbnails);
            reference.heapInUseKiB = qMax(reference.heapInUseKiB, s.heapInUseKiB);
            reference.heapHeldKiB = qMax(reference.heapHeldKiB, s.heapHeldKiB);
        }
    }
    const double memoryPercent = reference.rssKiB > 0
            ? 100.0 * double(last.rssKiB - reference.rssKiB) / double(reference.rssKiB)
            : 0.0;
    std::printf("soak: %lld s, warm-up %lld s; growth after it: memory %+.1f %% (%lld -> %lld "
                "KiB), threads %+d, open files %+d, temporary files %+d (thumbnails %+d)\n",
                total, warmUp, memoryPercent, reference.rssKiB, last.rssKiB,
                last.threads - reference.threads, last.openFiles - reference.openFiles,
                last.tempFiles - reference.tempFiles, last.thumbnails - reference.thumbnails);
    std::printf("soak: malloc after the warm-up: in use %lld -> %lld KiB, held from the system "
                "%lld -> %lld KiB\n",
                reference.heapInUseKiB, last.heapInUseKiB, reference.heapHeldKiB, last.heapHeldKiB);
    std::fflush(stdout);
    QVERIFY2(last.threads <= reference.threads, "threads grew");
    QVERIFY2(last.openFiles <= reference.openFiles, "open files grew");
    QVERIFY2(last.tempFiles - last.thumbnails <= reference.tempFiles - reference.thumbnails,
             "temporary files grew");
#if !defined(__SANITIZE_ADDRESS__)
    // Memory is compared only without the sanitizers, whose quarantine grows by design.
    bool ok = false;
    int allowed = qEnvironmentVariableIntValue("ZU_SOAK_MEMORY_PERCENT", &ok);
    if (!ok)
        allowed = 5;
    QVERIFY2(memoryPercent <= allowed, "memory grew");
#endif
}

QtMessageHandler g_previousHandler = nullptr;

void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class tst_ZuClipDialogMonkey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomActions_data();
    void randomActions();
    void cleanup();

private:
    QTemporaryDir m_soakDir;
    QString m_soakFile;
};

void tst_ZuClipDialogMonkey::initTestCase()
{
    // The offscreen platform warns at every window shown; thousands of those would bury a failure.
    g_previousHandler = qInstallMessageHandler(dropSizeHintWarnings);
    useTestPreferences();
    // Runs with other seeds go side by side: each keeps its own preferences ("showClips").
    if (qEnvironmentVariableIsSet("ZU_MONKEY_SEED"))
        QCoreApplication::setApplicationName(QCoreApplication::applicationName() + QLatin1Char('_')
                                             + qEnvironmentVariable("ZU_MONKEY_SEED"));
    clearPreferences();
    if (qEnvironmentVariableIntValue("ZU_SOAK_SECONDS") <= 0)
        return;
    // The soak's temporary directory is its own, so that every file in it is the run's.
    QVERIFY(m_soakDir.isValid());
    QVERIFY(QDir().mkpath(m_soakDir.filePath(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(m_soakDir.filePath(QStringLiteral("tmp"))));
    m_soakFile = m_soakDir.filePath(QStringLiteral("soak.mp4"));
    QVERIFY(makeTestVideo(m_soakFile, QStringLiteral("640x360"), kDurationMs / 1000, 50));
}

void tst_ZuClipDialogMonkey::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ZuClipDialogMonkey::randomActions_data()
{
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("soak");
    QTest::newRow("ms, no picture") << true << false << false;
    QTest::newRow("seconds, picture") << false << true << false;
    if (qEnvironmentVariableIntValue("ZU_SOAK_SECONDS") > 0)
        QTest::newRow("soak") << true << true << true;
}

void tst_ZuClipDialogMonkey::randomActions()
{
    QFETCH(bool, msMode);
    QFETCH(bool, video);
    QFETCH(bool, soak);
    const qint64 soakMs = soak ? qint64(qEnvironmentVariableIntValue("ZU_SOAK_SECONDS")) * 1000 : 0;
    bool ok = false;
    uint seed = qEnvironmentVariableIntValue("ZU_MONKEY_SEED", &ok);
    if (!ok)
        seed = 20261222;
    seed += msMode ? 0 : 1;
    int actions = qEnvironmentVariableIntValue("ZU_MONKEY_ACTIONS", &ok);
    if (!ok || actions <= 0)
        actions = 2000;
    actions /= 2; // shared by the two rows
    if (soak)
        actions = INT_MAX; // until the time is up
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return n > 0 ? int(rng() % unsigned(n)) : 0; };

    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
    const int unit = msMode ? 1 : 1000;
    const int length = kDurationMs / unit;
    const int minimum = msMode ? 1000 : 1;
    // One record the host stored the wrong way round; it keeps its bounds until edited.
    const QList<SegmentInfo> records{record(0, 4000 / unit, 1, 0, length, msMode),
                                     record(5000 / unit, 9000 / unit, 2, 0, length, msMode),
                                     soak ? record(12000, 15000, 3, 0, length, msMode)
                                          : record(15000 / unit, 12000 / unit, 3, 0, length,
                                                   msMode)};
    QList<Span> hostBad;
    for (const SegmentInfo &info : records) {
        if (info.startTime + minimum > info.endTime)
            hostBad.append(qMakePair(info.startTime, info.endTime));
    }

    // The host's side: it keeps what was applied and, when the window is closed, releases it and
    // opens the item again in a fresh window, as a user who goes back to the item would; it
    // answers a reload offer with what it keeps. Each window's history runs from its load (or
    // its last reload) to its close, and is checked then.
    std::unique_ptr<ZuClipDialog> dialog;
    HostLog host;
    QList<SegmentInfo> stored = records;
    // The pictures the dialog handed over are the host's: as a host does, it removes those of
    // what it stored before once what it stores now no longer names them.
    QSet<QString> handedPictures;
    auto keepPicturesOf = [&](const QList<SegmentInfo> &handed) {
        QSet<QString> named;
        for (const SegmentInfo &info : handed)
            named.insert(info.thumbPath);
        for (const SegmentInfo &info : qAsConst(stored)) {
            if (!named.contains(info.thumbPath) && handedPictures.remove(info.thumbPath))
                QFile::remove(info.thumbPath);
        }
        for (const QString &path : qAsConst(named)) {
            if (!path.isEmpty())
                handedPictures.insert(path);
        }
    };
    bool storedWhole = false;
    QList<SegmentInfo> loaded; // what the window's history starts from
    bool closed = false;
    bool reloaded = false;
    ZupClipPlayer *p = nullptr;
    ZuClipSegmentCtrl *segments = nullptr;
    ZuSliderBar *slider = nullptr;
    ZuClipTimeEdit *infoStart = nullptr;
    ZuClipTimeEdit *infoEnd = nullptr;
    int windows = 0;
    int checkedSteps = 0;
    int longestHistory = 0;
    // Once the history has been full, each new step dropped its oldest: undoing every step then
    // goes back only as far as the history keeps, no longer to what was loaded.
    bool historyFull = false;

    QStringList log;
    AnyBoxAnswerer answerer(&rng, &log);
    auto failure = [&](const QString &what) {
        // The fault is said again after the actions: a log cut in the middle keeps both ends.
        const QString where = QStringLiteral(
                                      "seed %1 (ZU_MONKEY_SEED=%2), window %3, action %4: %5")
                                      .arg(seed)
                                      .arg(seed - (msMode ? 0 : 1))
                                      .arg(windows)
                                      .arg(log.size())
                                      .arg(what);
        return QStringLiteral("%1\nactions:\n%2\n%1").arg(where, log.join(QLatin1Char('\n')));
    };

    // What a step did is read from the buttons' clicked() signals: a shortcut key clicks its
    // button only a moment later (an animated click), maybe during the next action.
    int deletes = 0;
    int adds = 0;
    int edits = 0;

    // Returns what went wrong, or an empty string.
    auto open = [&]() -> QString {
        ++windows;
        closed = false;
        historyFull = false;
        host.applies.clear();
        dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                ZuClipDialog::TYPE_NORMAL, !video, msMode);
        ZuClipDialog *d = dialog.get();
        attachHost(d, &host);
        d->attributes.insert(QStringLiteral("identification"), uint(17));
        QObject::connect(d, &ZuClipDialog::applyClip, d,
                         [&](ZuClipDialog *, const QList<SegmentInfo> &handed, bool whole) {
                             if (soak)
                                 keepPicturesOf(handed);
                             stored = handed;
                             storedWhole = whole;
                         });
        QObject::connect(d, &ZuClipDialog::closeClip, d, [&] { closed = true; });
        QObject::connect(d, &ZuClipDialog::reloadSegments, d, [&, d] {
            d->setClipData(stored);
            d->setOutputAsWhole(storedWhole);
            loaded = stored;
            historyFull = false;
            reloaded = true;
        });
        d->setSourceTimeInfo(length, 0);
        d->setClipData(stored);
        d->setOutputAsWhole(storedWhole);
        loaded = stored;
        if (soak && !d->setRecoveryFolder(m_soakDir.filePath(QStringLiteral("recovery"))))
            return QStringLiteral("the recovery folder cannot be used");
        d->resize(900, 700);
        d->show();
        if (!QTest::qWaitForWindowExposed(d))
            return QStringLiteral("the window is not shown");
        p = player(d);
        if (soak) {
            // The real clock: the play buttons play, the timeline seeks, as in a session.
            if (!p->open(m_soakFile))
                return QStringLiteral("the soak file does not open");
            if (!QTest::qWaitFor([&] {
                    return p->isOpened() && !p->makeCurrentVideoDataToImage().isNull();
                }))
                return QStringLiteral("the soak file shows no picture");
        } else if (!openTestSource(p, kDurationMs, video)) {
            return QStringLiteral("the test source does not open");
        }
        segments = list(d);
        slider = p->sliderBar;
        infoStart = child<ZuClipTimeEdit>(d, "info_start_time");
        infoEnd = child<ZuClipTimeEdit>(d, "info_end_time");
        if (!segments || !slider || !infoStart || !infoEnd)
            return QStringLiteral("controls missing");
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>()) {
            const QString name = b->objectName();
            int *counter = nullptr;
            if (name == QLatin1String("clip_segment_delete"))
                counter = &deletes;
            else if (name == QLatin1String("clip_new_clip")
                     || name == QLatin1String("clip_add_clip")
                     || name == QLatin1String("clip_video_split"))
                counter = &adds;
            if (name == QLatin1String("clip_video_split")
                || name == QLatin1String("clip_start_point")
                || name == QLatin1String("clip_end_point"))
                QObject::connect(b, &QAbstractButton::clicked, b, [&edits] { ++edits; });
            if (counter)
                QObject::connect(b, &QAbstractButton::clicked, b, [counter] { ++*counter; });
        }
        // The timeline delivers a tag drag's last position up to 300 ms after the release (its
        // throttle), so that edit may land during a later action.
        QObject::connect(slider, &ZuSliderBar::clipStartChanged, slider, [&edits] { ++edits; });
        QObject::connect(slider, &ZuSliderBar::clipEndChanged, slider, [&edits] { ++edits; });
        return QString();
    };

    auto rows = [&] {
        QList<SegmentInfo> result;
        for (int row = 0; row < segments->count(); ++row) {
            if (ZuClipSegmentWidget *w = dialog->getClipSegmentWidget(row))
                result.append(w->info);
        }
        return result;
    };
    // Undoing every step of the window's history gives back what it was loaded with, redoing
    // every step what the actions left. Returns what went wrong, or an empty string.
    auto checkHistory = [&]() -> QString {
        // Once playback has stopped (Play All holds the history) and the timeline's last
        // notification and any snapshot have come.
        p->stop();
        if (!QTest::qWaitFor([p] { return p->isStoped(); }))
            return QStringLiteral("the player does not stop");
        QMetaObject::invokeMethod(dialog.get(), "slotStop");
        if (!QTest::qWaitFor([&] { return !slider->isNotifyPending(); }, 400))
            return QStringLiteral("the timeline keeps a notification back");
        if (video) {
            QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);
            while (snapshots.wait(150)) { }
        }
        const QList<SegmentInfo> last = rows();
        QUndoStack *history = dialog->undoStack();
        const int steps = history->index();
        log.append(QStringLiteral("undo all %1 steps").arg(steps));
        while (history->canUndo())
            history->undo();
        QString difference = historyFull ? QString() : firstDifference(rows(), loaded);
        if (!difference.isEmpty())
            return QStringLiteral("undoing every step: %1").arg(difference);
        if (history->index() != 0)
            return QStringLiteral("undoing every step stops at step %1").arg(history->index());
        const int current = segments->currentRow();
        if (current >= 0
            && (slider->minClip() != rows().at(current).startTime
                || slider->maxClip() != rows().at(current).endTime))
            return QStringLiteral("undoing every step: the tags are wrong");
        log.append(QStringLiteral("redo all"));
        while (history->canRedo())
            history->redo();
        difference = firstDifference(rows(), last);
        if (!difference.isEmpty())
            return QStringLiteral("redoing every step: %1").arg(difference);
        checkedSteps += steps;
        longestHistory = qMax(longestHistory, steps);
        return QString();
    };

    QString problem = open();
    if (!problem.isEmpty())
        QFAIL(qPrintable(failure(problem)));

    // What a row looks like when it was just connected: the reference for every row.
    const int startReceivers = ReceiverPeek::count(dialog->getClipSegmentWidget(0),
                                                   SIGNAL(startTimeChanged(int)));
    const int endReceivers = ReceiverPeek::count(dialog->getClipSegmentWidget(0),
                                                 SIGNAL(endTimeChanged(int)));
    const int selectReceivers = ReceiverPeek::count(dialog->getClipSegmentWidget(0),
                                                    SIGNAL(itemSelected()));
    QVERIFY(startReceivers >= 2 && endReceivers >= 2 && selectReceivers >= 1);

    QList<Span> applied = spans(dialog.get());
    bool infoTyped = false;
    int refusedOnShow = 0;
    int partialApplies = 0;
    enum Kind { Neutral, Edit };

    auto visibleButtons = [&]() {
        QList<QAbstractButton *> result;
        const QList<QAbstractButton *> all = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : all) {
            if (b->isVisible() && b->isEnabled() && b->window() == dialog.get()
                && b->objectName() != QLatin1String("closeButton")
                && !qobject_cast<ZuMessageBox *>(b->window()))
                result.append(b);
        }
        return result;
    };
    auto rowAt = [&](int row) { return segments->visualItemRect(segments->item(row)).center(); };

    QElapsedTimer clock;
    clock.start();
    QList<ResourceSample> samples;
    const QString tempDir = QDir::tempPath();
    if (soak) {
        printSampleHeader();
        samples.append(sampleResources(tempDir, 0));
        printSample(samples.last());
    }
    int done = 0;
    for (int step = 0; soak ? clock.elapsed() < soakMs : step < actions; ++step) {
        done = step + 1;
        if (soak) {
            if (clock.elapsed() >= qint64(samples.size()) * kSoakSampleMs) {
                samples.append(sampleResources(tempDir, clock.elapsed() / 1000));
                printSample(samples.last());
            }
            // The failure report names the last actions; a long run keeps only those.
            if (log.size() > kSoakLogLines)
                log.erase(log.begin(), log.begin() + (log.size() - kSoakLogLines / 2));
        }
        const QList<Span> before = spans(dialog.get());
        deletes = adds = edits = 0;
        Kind kind = Neutral;
        // A time editor validates what it shows when it loses the focus, so any action that
        // takes the focus from one (a click on a button or a row, a key, hiding the list) may
        // correct its segment: a host record stored the wrong way round, for one.
        // The focused widget may go during the action (its row deleted): keep a guarded pointer
        // and the name.
        const QPointer<QWidget> focusedBefore = QApplication::focusWidget();
        const QString focusedName = focusedBefore ? focusedBefore->objectName() : QString();
        bool editorFocused = false;
        for (QWidget *w = focusedBefore; w && !editorFocused; w = w->parentWidget())
            editorFocused = qobject_cast<ZuClipTimeEdit *>(w) != nullptr;
        // Hiding the information editors (the list switched on, a mode switch) makes a spin box
        // read what was typed into it: a time typed there and not yet taken is taken then.
        const bool infoShownBefore = infoStart->isVisible() || infoEnd->isVisible();
        // So does a row's editor that is hidden (a mode switch) with a text it has not read.
        auto unread = [](const ZuClipTimeEdit *e) {
            return e->text() != e->time().toString(e->displayFormat());
        };
        QList<QPointer<ZuClipTimeEdit>> unreadBefore;
        for (ZuClipTimeEdit *e : dialog->findChildren<ZuClipTimeEdit *>()) {
            if (unread(e))
                unreadBefore.append(e);
        }
        QString action;
        const int choice = pick(100);
        auto *deleteButton = button(dialog.get(), "clip_segment_delete");
        if (soak && segments->count() > kSoakMostRows && deleteButton->isVisible()
            && deleteButton->isEnabled()) {
            log.append(QStringLiteral("click clip_segment_delete (the list is long)"));
            QTest::mouseClick(deleteButton, Qt::LeftButton);
        } else if (choice < 30) {
            const QList<QAbstractButton *> buttons = visibleButtons();
            if (buttons.isEmpty())
                continue;
            QAbstractButton *b = buttons.at(pick(buttons.size()));
            const QString name = b->objectName();
            action = QStringLiteral("click %1 \"%2\"").arg(name, b->text());
            log.append(action);
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (choice < 42) {
            static const Qt::Key keys[] = {Qt::Key_A,     Qt::Key_C,     Qt::Key_N,  Qt::Key_E,
                                           Qt::Key_R,     Qt::Key_V,     Qt::Key_B,  Qt::Key_T,
                                           Qt::Key_S,     Qt::Key_Space, Qt::Key_Up, Qt::Key_Down,
                                           Qt::Key_Delete};
            const Qt::Key key = keys[pick(int(sizeof keys / sizeof *keys))];
            const Qt::KeyboardModifiers modifiers = pick(4) == 0 ? Qt::ControlModifier
                                                                 : Qt::NoModifier;
            kind = Edit; // a key may step the focused editor
            QWidget *target = QApplication::focusWidget() && pick(2) ? QApplication::focusWidget()
                                                                     : dialog.get();
            infoTyped = infoTyped || target == infoStart || target == infoEnd;
            log.append(QStringLiteral("key %1%2 to %3")
                               .arg(modifiers ? QStringLiteral("Ctrl+") : QString())
                               .arg(QKeySequence(key).toString(), target->objectName()));
            QTest::keyClick(target, key, modifiers);
        } else if (choice < 60) {
            // A drag on the timeline: press, a few moves, release, at random places.
            const int y = pick(slider->height());
            QPoint at(pick(slider->width()), y);
            log.append(QStringLiteral("timeline drag from %1,%2").arg(at.x()).arg(at.y()));
            kind = Edit;
            QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &press);
            for (int i = pick(4); i >= 0; --i) {
                at = QPoint(pick(slider->width() + 40) - 20, y + pick(9) - 4);
                log.last() += QStringLiteral(" %1,%2").arg(at.x()).arg(at.y());
                QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(slider, &move);
                if (pick(2))
                    QTest::qWait(pick(400));
            }
            QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &release);
        } else if (choice < 67) {
            if (!segments->isVisible() || segments->count() < 2)
                continue;
            const int from = pick(segments->count());
            const int to = pick(segments->count());
            const QPoint pos = rowAt(to) + QPoint(0, pick(11) - 5);
            log.append(QStringLiteral("drop row %1 on row %2").arg(from).arg(to));
            QScopedPointer<QMimeData> data(segments->dragMimeData(from));
            QWidget *viewport = segments->viewport();
            QDragEnterEvent enter(pos, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            if (enter.isAccepted()) {
                QDragMoveEvent move(pos, Qt::MoveAction, data.data(), Qt::LeftButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                QDropEvent drop(pos, Qt::MoveAction, data.data(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
            }
        } else if (choice < 72) {
            if (!segments->isVisible() || segments->count() == 0)
                continue;
            const int row = pick(segments->count());
            log.append(QStringLiteral("click row %1").arg(row));
            QTest::mouseClick(segments->viewport(), Qt::LeftButton, Qt::NoModifier, rowAt(row));
        } else if (choice < 84) {
            // Typing into a time editor: the information editors or a row's.
            QList<ZuClipTimeEdit *> editors;
            for (ZuClipTimeEdit *e : dialog->findChildren<ZuClipTimeEdit *>()) {
                if (e->isVisible() && e->isEnabled())
                    editors.append(e);
            }
            if (editors.isEmpty())
                continue;
            ZuClipTimeEdit *edit = editors.at(pick(editors.size()));
            QString text;
            for (int i = pick(5); i >= 0; --i)
                text += QChar(QLatin1Char(char('0' + pick(10))));
            static const Qt::Key finish[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Down,
                                             Qt::Key_Escape};
            const Qt::Key last = finish[pick(5)];
            log.append(QStringLiteral("type \"%1\" then %2 into %3 (%4)")
                               .arg(text, QKeySequence(last).toString(), edit->objectName(),
                                    edit->parentWidget() ? edit->parentWidget()->objectName()
                                                         : QString()));
            kind = Edit;
            infoTyped = infoTyped || edit == infoStart || edit == infoEnd;
            edit->setFocus(Qt::MouseFocusReason);
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier,
                              QPoint(pick(qMax(1, edit->width())), edit->height() / 2));
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, last);
        } else if (choice < 88) {
            log.append(QStringLiteral("toggle the segment list"));
            QTest::mouseClick(child<QToolButton>(dialog.get(), "clip_show_clip"), Qt::LeftButton);
        } else if (choice < 89) {
            // The host saw the item change elsewhere: the window offers to reload it.
            log.append(QStringLiteral("host offers a reload"));
            QCoreApplication::postEvent(dialog.get(), new QEvent(QEvent::Type(2000)));
        } else {
            const int ms = pick(3000);
            if (soak) {
                log.append(QStringLiteral("wait %1 ms").arg(ms / 4));
                QTest::qWait(ms / 4);
            } else {
                log.append(QStringLiteral("clock +%1 ms").arg(ms));
                p->playControl->advanceClock(ms);
            }
        }
        QTest::qWait(pick(3) == 0 ? 30 : 1);
        {
            const QUndoStack *history = dialog->undoStack();
            historyFull = historyFull
                    || (history->undoLimit() > 0 && history->count() >= history->undoLimit());
        }

        if (closed && soak) {
            // One long session with the recovery journal on: the same window is shown again,
            // and its history is checked at the end.
            closed = false;
            log.append(QStringLiteral("show the window again"));
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            continue;
        }
        if (closed) {
            log.last() += QStringLiteral("  -> closed");
            problem = checkHistory();
            if (!problem.isEmpty())
                QFAIL(qPrintable(failure(problem)));
            // The host releases the window once its close has returned, then opens the item again.
            dialog.reset();
            log.append(QStringLiteral("open the item again"));
            problem = open();
            if (!problem.isEmpty())
                QFAIL(qPrintable(failure(problem)));
            applied = spans(dialog.get());
            infoTyped = false;
            continue;
        }
        if (reloaded) {
            // New rows from the host: nothing to compare with the rows before.
            reloaded = false;
            applied = spans(dialog.get());
            infoTyped = false;
            log.last() += QStringLiteral("  -> reloaded %1").arg(describe(applied));
            continue;
        }

        if (infoTyped && infoShownBefore && !infoStart->isVisible() && !infoEnd->isVisible())
            kind = Edit;
        for (const QPointer<ZuClipTimeEdit> &e : qAsConst(unreadBefore)) {
            if (e && !unread(e))
                kind = Edit;
        }
        // An editor that lost the focus has settled what was typed into it; one whose row went
        // away (a drop makes a fresh row) lost it too, even when the focus went nowhere.
        if (editorFocused
            && (focusedBefore.isNull() || QApplication::focusWidget() != focusedBefore)) {
            kind = Edit;
            if (!log.isEmpty())
                log.last() += QStringLiteral(" (focus left %1)").arg(focusedName);
        }

        // The invariants.
        const QList<Span> after = spans(dialog.get());
        if (!log.isEmpty())
            log.last() += QStringLiteral("  -> %1, row %2")
                                  .arg(describe(after))
                                  .arg(segments->currentRow());
        if (segments->count() == 0)
            QFAIL(qPrintable(failure(QStringLiteral("the list is empty"))));
        for (int row = 0; row < segments->count(); ++row) {
            ZuClipSegmentWidget *w = dialog->getClipSegmentWidget(row);
            if (!w)
                QFAIL(qPrintable(failure(QStringLiteral("row %1 has no row widget").arg(row))));
            if (ReceiverPeek::count(w, SIGNAL(startTimeChanged(int))) != startReceivers
                || ReceiverPeek::count(w, SIGNAL(endTimeChanged(int))) != endReceivers
                || ReceiverPeek::count(w, SIGNAL(itemSelected())) != selectReceivers)
                QFAIL(qPrintable(
                        failure(QStringLiteral("row %1's widget is not connected once").arg(row))));
            for (int other = row + 1; other < segments->count(); ++other) {
                if (dialog->getClipSegmentWidget(other) == w)
                    QFAIL(qPrintable(failure(
                            QStringLiteral("rows %1 and %2 share a widget").arg(row).arg(other))));
            }
            const Span span = after.at(row);
            if (span.first + minimum > span.second && !hostBad.contains(span))
                QFAIL(qPrintable(failure(QStringLiteral("row %1 is %2..%3, shorter than %4")
                                                 .arg(row)
                                                 .arg(span.first)
                                                 .arg(span.second)
                                                 .arg(minimum))));
            if ((span.first < 0 || span.second > length) && !hostBad.contains(span))
                QFAIL(qPrintable(failure(QStringLiteral("row %1 is %2..%3, outside the source "
                                                        "(0..%4)")
                                                 .arg(row)
                                                 .arg(span.first)
                                                 .arg(span.second)
                                                 .arg(length))));
        }
        // On the real clock, playback and deferred clicks change the rows between any two looks:
        // what one action did cannot be told apart, only the state of the rows is checked.
        if (soak)
            continue;
        const int current = segments->currentRow();
        if (current >= 0 && current < after.size()) {
            const Span span = after.at(current);
            if (slider->minClip() != span.first || slider->maxClip() != span.second)
                QFAIL(qPrintable(failure(QStringLiteral("the timeline tags show %1..%2, row %3 "
                                                        "is %4..%5")
                                                 .arg(slider->minClip())
                                                 .arg(slider->maxClip())
                                                 .arg(current)
                                                 .arg(span.first)
                                                 .arg(span.second))));
            // Compared in the dialog's unit: in seconds mode the editors keep the milliseconds
            // typed. A change the dialog refuses (too short) stays on show in the editor it was
            // typed into until the editors are shown again; only a mismatch without typing into
            // them since they last agreed is a fault.
            const bool agree = zuTimeToValue(infoStart->time(), msMode) == span.first
                    && zuTimeToValue(infoEnd->time(), msMode) == span.second;
            // A text pasted or typed that the editor has not read yet (it reads it when it is
            // left) may still turn into a refused time on show.
            if (agree && !unread(infoStart) && !unread(infoEnd)) {
                infoTyped = false;
            } else if (infoTyped) {
                ++refusedOnShow;
            } else
                QFAIL(qPrintable(failure(
                        QStringLiteral("the information editors show %1..%2, "
                                       "row %3 is %4..%5")
                                .arg(infoStart->time().toString(QStringLiteral("hh:mm:ss.zzz")),
                                     infoEnd->time().toString(QStringLiteral("hh:mm:ss.zzz")))
                                .arg(current)
                                .arg(span.first)
                                .arg(span.second))));
        }
        auto *apply = button(dialog.get(), "applyButton");
        if (!host.applies.isEmpty()) {
            // In basic mode only the current segment is handed over, the others stay in the
            // list: the baseline for Apply is what the list held.
            if (spansOf(host.applies.last().segments) != after)
                ++partialApplies;
            applied = after;
            host.applies.clear();
            if (apply->isEnabled())
                QFAIL(qPrintable(failure(QStringLiteral("Apply stays enabled after applying"))));
        }
        if (after != applied && !apply->isEnabled())
            QFAIL(qPrintable(
                    failure(QStringLiteral("the segments changed (%1, last applied or loaded "
                                           "%2) but Apply is off")
                                    .arg(describe(after), describe(applied)))));
        const int lost = missingFrom(before, after);
        const int gained = missingFrom(after, before);
        const int change = after.size() - before.size();
        const int edited = edits + (kind == Edit ? 1 : 0);
        if (change < -deletes || change > adds || lost > deletes + edited || gained > adds + edited)
            QFAIL(qPrintable(failure(QStringLiteral("segments lost or duplicated: %1 before, %2 "
                                                    "after (%3 deleted, %4 added, %5 edited)")
                                             .arg(before.size())
                                             .arg(after.size())
                                             .arg(deletes)
                                             .arg(adds)
                                             .arg(edited))));
    }

    problem = checkHistory();
    if (!problem.isEmpty())
        QFAIL(qPrintable(failure(problem)));

    std::printf("monkey: %d actions, seed %u, %d rows at the end, 0 invariant violations, %d "
                "refused edits left on show, %d applies of the current segment only, %d windows, "
                "%d steps "
                "undone and redone (at most %d in one window)\n",
                done, seed, int(segments->count()), refusedOnShow, partialApplies, windows,
                checkedSteps, longestHistory);
    // Leave without questions: nothing unsaved.
    dialog->setDataChanged(false);
    dialog->close();
    dialog.reset();
    if (soak)
        checkSoak(samples);
}

QTEST_MAIN(tst_ZuClipDialogMonkey)
#include "tst_zuclipdialog_monkey.moc"
