// Cutting in the dialog: how well the picture follows a drag of the timeline's thumb, and how
// soon a key acts. Both go through the real dialog and its real widgets: the drag is mouse
// events on the timeline (press on the thumb, a move every 20 ms for 2 s, release), the key a
// key event through the same path the window system takes (shortcut override, then the press).
//
// "scrub preview": distinct pictures per second that reached the screen during the drag, on
// 1080p H.264 with a keyframe every 250 frames, beside the same drag with the timeline's
// throttled notifications alone (what the dialog listened to before it had a preview of its own)
// and beside the goal of 20 pictures a second; the drag runs forward (16.48 s to 36.48 s) and
// backward. After the release the exact frame of the place must come, or the run fails.
// "key latency": from the key press to the button's clicked() signal, beside a mouse click on
// the same button (press and release, clicked() at the release).

#include "refdecoder.h"
#include "zubench.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

#include <segmentinfo.h>
#include <zuclipdialog.h>
#include <zupclipplayer.h>
#include <zupref.h>
#include <zusliderbar.h>

#include <QToolButton>

namespace zubench {

namespace {

constexpr const char *kScrubFile = "h264_1080p.mp4";
constexpr int kDragMoves = 100; // one every 20 ms: a 2 s drag
constexpr int kDragIntervalMs = 20;
constexpr int kDragFromMs = 16480;
constexpr int kDragToMs = 36480;
constexpr int kWaitMs = 15000;
constexpr int kKeyPresses = 20;
const QSize kWindowSize(1280, 860);

/// A shown dialog with a source open and a timeline that can be grabbed.
class DialogRig
{
public:
    bool open(const QString &source, qint64 durationMs, benchmark::State &state)
    {
        ZuPref::setValue(QStringLiteral("showClips"), QVariant(false));
        dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("bench"),
                                                ZuClipDialog::TYPE_NORMAL, false, true);
        player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
        if (!player || !player->dataReceiver) {
            state.SkipWithError("the dialog has no player");
            return false;
        }
        bar = player->sliderBar;
        // The host's style sheet gives the timeline its images; these stand in for it.
        bar->setHoriMargin(10);
        bar->setThumbTop(0);
        bar->setClipTagTop(16);
        bar->setThumb(image("thumb", QSize(15, 15)));
        bar->setDisabaleThumb(image("thumb_off", QSize(15, 15)));
        bar->setClipStart(image("start", QSize(9, 12)));
        bar->setClipEnd(image("end", QSize(9, 12)));
        bar->setMinimumHeight(30);
        dialog->resize(kWindowSize);
        if (!player->open(source)) {
            state.SkipWithError(player->errorString().toStdString().c_str());
            return false;
        }
        dialog->setSourceTimeInfo(durationMs, 0);
        SegmentInfo whole;
        whole.startTime = 0;
        whole.endTime = int(durationMs);
        whole.rangeStart = 0;
        whole.rangeEnd = int(durationMs);
        whole.msMode = true;
        dialog->setClipData({whole});
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        if (!pumpUntil([&] { return !player->isBusy() && dialog->isActiveWindow(); }, kWaitMs)) {
            state.SkipWithError("the dialog never showed its first picture");
            return false;
        }
        return true;
    }

    /// Seeks to \a ms and waits until the player is idle there.
    bool seek(int ms)
    {
        player->jumpTo(ms, false);
        bar->setValue(ms);
        return pumpUntil([&] { return !player->isBusy(); }, kWaitMs);
    }

    QPoint thumbPoint() const { return QPoint(xOf(bar->value()), 7); }

    int xOf(int ms) const
    {
        const double scale = double(bar->width() - 20) / (bar->maximum() - bar->minimum());
        return int(ms * scale + 10);
    }

    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, bar->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }

    std::unique_ptr<ZuClipDialog> dialog;
    ZupClipPlayer *player = nullptr;
    ZuSliderBar *bar = nullptr;

private:
    QString image(const char *name, QSize size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(220, 220, 220));
        const QString path = m_images.filePath(QLatin1String(name) + QStringLiteral(".png"));
        picture.save(path);
        return path;
    }

    QTemporaryDir m_images;
};

/// The drag, forward or \a backward; \a previewed false leaves the dialog only the timeline's
/// throttled notifications.
void scrubOurs(benchmark::State &state, bool previewed, bool backward = false)
{
    const QString file = mediaFile(QString::fromLatin1(kScrubFile));
    const FrameIndex *index = FrameIndex::of(file);
    if (!index->isValid()) {
        state.SkipWithError("media missing or unreadable (run bench/make_media.sh)");
        return;
    }
    DialogRig rig;
    if (!rig.open(file, qint64(index->durationMs()), state))
        return;
    if (!previewed)
        QObject::disconnect(rig.bar, &ZuSliderBar::previewPositionChanged, nullptr, nullptr);
    double rate = 0.0;
    for (auto _ : state) {
        const int from = backward ? kDragToMs : kDragFromMs;
        const int to = backward ? kDragFromMs : kDragToMs;
        if (!rig.seek(from)) {
            state.SkipWithError("cannot position the player");
            return;
        }
        const QPoint grab = rig.thumbPoint();
        rig.mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
        int moves = 0;
        int pictures = 0;
        double shown = rig.player->dataReceiver->pos();
        QTimer drag;
        drag.setTimerType(Qt::PreciseTimer);
        QObject::connect(&drag, &QTimer::timeout, &drag, [&] {
            if (moves >= kDragMoves)
                return;
            ++moves;
            const int ms = from + (to - from) * moves / kDragMoves;
            rig.mouse(QEvent::MouseMove, QPoint(rig.xOf(ms), grab.y()), Qt::LeftButton);
        });
        const double t0 = now();
        drag.start(kDragIntervalMs);
        pumpUntil(
                [&] {
                    const double pos = rig.player->dataReceiver->pos();
                    if (pos != shown) {
                        shown = pos;
                        ++pictures;
                    }
                    return moves >= kDragMoves;
                },
                kWaitMs);
        const double elapsed = now() - t0;
        drag.stop();
        const QPoint last(rig.xOf(to), grab.y());
        rig.mouse(QEvent::MouseButtonRelease, last, Qt::NoButton);
        state.SetIterationTime(elapsed);
        rate = pictures / elapsed;
        // Where the hand stopped, the exact frame.
        const double expect = index->frameAt(rig.bar->value());
        if (!pumpUntil([&] { return std::fabs(rig.player->dataReceiver->pos() - expect) < 2e-4; },
                       kWaitMs)) {
            state.SkipWithError("the frame where the drag ended never came");
            return;
        }
    }
    state.counters["fps"] = rate;
}

/// One press of the next- or previous-frame key (B, V), or a click on its button, timed to the
/// button's clicked(); alternating, so the picture stays where it is.
void keyLatency(benchmark::State &state, bool key)
{
    DialogRig rig;
    if (!rig.open(QStringLiteral("testsrc:duration=10,size=320x240"), 10000, state)
        || !rig.seek(5000))
        return;
    rig.dialog->updateUiState();
    double clickedAt = 0.0;
    QToolButton *buttons[] = {rig.player->nextFrameButton, rig.player->prevFrameButton};
    for (QToolButton *b : buttons)
        QObject::connect(b, &QToolButton::clicked, b, [&] { clickedAt = now(); });
    int turn = 0;
    for (auto _ : state) {
        double total = 0.0;
        for (int i = 0; i < kKeyPresses; ++i, ++turn) {
            QToolButton *button = buttons[turn % 2];
            if (!button->isVisible() || !button->isEnabled()) {
                state.SkipWithError("the frame buttons are not available");
                return;
            }
            clickedAt = 0.0;
            const double t0 = now();
            if (key) {
                QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget()
                                                             : rig.dialog.get();
                QTest::keyPress(focus, turn % 2 ? Qt::Key_V : Qt::Key_B);
                if (clickedAt > 0.0)
                    total += clickedAt - t0;
                QTest::keyRelease(focus, turn % 2 ? Qt::Key_V : Qt::Key_B);
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
                if (clickedAt > 0.0)
                    total += clickedAt - t0;
            }
            if (clickedAt <= 0.0) {
                state.SkipWithError("the button was not clicked at once");
                return;
            }
            if (!pumpUntil([&] { return !rig.player->isBusy(); }, kWaitMs)) {
                state.SkipWithError("the frame step never ended");
                return;
            }
        }
        state.SetIterationTime(total / kKeyPresses);
    }
}

} // namespace

void registerCutting()
{
    add("cutting/scrub/preview", [](benchmark::State &s) { scrubOurs(s, true); })->Iterations(1);
    add("cutting/scrub/preview-back", [](benchmark::State &s) {
        scrubOurs(s, true, true);
    })->Iterations(1);
    add("cutting/scrub/throttled", [](benchmark::State &s) { scrubOurs(s, false); })->Iterations(1);
    add("cutting/key/press", [](benchmark::State &s) { keyLatency(s, true); })
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
    add("cutting/key/click", [](benchmark::State &s) { keyLatency(s, false); })
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);

    // Pictures per second of a drag, at least goalRatio times the reference.
    auto rate = [](const char *title, const char *run, Extract reference, const char *label,
                   double ratio) {
        Figure f;
        f.title = title;
        f.unit = "fps";
        f.ours = counter(run, "fps");
        f.reference = std::move(reference);
        f.referenceLabel = label;
        f.goal = Figure::Goal::AtLeast;
        f.goalRatio = ratio;
        addFigure(f);
    };
    rate("scrub preview: pictures/s during a 2 s thumb drag, 1080p H.264", "cutting/scrub/preview",
         counter("cutting/scrub/throttled", "fps"), "throttled notifications alone", 3.0);
    rate("scrub preview against the goal of 20 pictures/s", "cutting/scrub/preview", constant(20.0),
         "goal", 1.0);
    rate("scrub preview, the same drag backwards, against the goal", "cutting/scrub/preview-back",
         constant(20.0), "goal", 1.0);

    Figure key;
    key.title = "key latency: key press to the button's clicked()";
    key.unit = "us";
    key.ours = timeUs("cutting/key/press");
    key.reference = timeUs("cutting/key/click");
    key.referenceLabel = "mouse click on the button";
    key.goalRatio = 1.5;
    addFigure(key);
}

} // namespace zubench
