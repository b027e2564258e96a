// Timeline: one repaint of a 1920 px bar while its thumb moves, against a QSlider of the same
// size repainted for a value change. Both are real top-level widgets on the offscreen platform,
// so the time is the whole path from the event to the finished paint (dirty region, backing
// store, painting), and the painted area is counted from the paint events themselves.

#include "zubench.h"

#include <zupwaveform.h>
#include <zusliderbar.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

#include <memory>

namespace zubench {

namespace {

constexpr int kBarWidthPx = 1920;
constexpr int kBarHeightPx = 30;
constexpr int kRangeMs = 60000;
constexpr int kStepPx = 3;
constexpr int kMovesPerRepetition = 200;
constexpr int kFrameMs = 40;
constexpr int kZoomedViewMs = 10000;
// Two pages of the zoomed view.
constexpr int kPlaybackFrames = 2 * kZoomedViewMs / kFrameMs;

/// Counts the paint events a widget receives and the pixels they cover.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(QWidget *widget) { widget->installEventFilter(this); }

    int paints = 0;
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

/// Handles events until the widget has painted once more; returns false if it never does.
bool waitForPaint(const PaintProbe &probe, int paintsBefore)
{
    const double deadline = now() + 2.0;
    while (probe.paints == paintsBefore) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (now() > deadline)
            return false;
    }
    return true;
}

/// The images of a styled timeline, drawn once into a temporary directory.
class TimelineImages
{
public:
    TimelineImages()
    {
        save("groove.png", QSize(24, 6), QColor(70, 70, 70), QColor(40, 40, 40));
        save("span.png", QSize(24, 6), QColor(40, 120, 220), QColor(20, 80, 160));
        save("span_sel.png", QSize(24, 6), QColor(60, 160, 250), QColor(20, 80, 160));
        save("start.png", QSize(9, 18), QColor(240, 180, 40), QColor(160, 110, 20));
        save("end.png", QSize(9, 18), QColor(240, 180, 40), QColor(160, 110, 20));
        save("thumb.png", QSize(15, 15), QColor(230, 230, 230), QColor(90, 90, 90));
        save("thumb_off.png", QSize(15, 15), QColor(150, 150, 150), QColor(90, 90, 90));
    }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    void save(const char *name, QSize size, QColor fill, QColor border)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 2, 2);
        p.end();
        image.save(path(name));
    }

    QTemporaryDir m_dir;
};

const TimelineImages &timelineImages()
{
    static TimelineImages images;
    return images;
}

void styleBar(ZuSliderBar *bar)
{
    const TimelineImages &img = timelineImages();
    bar->setHoriMargin(8);
    bar->setForeTop(12);
    bar->setClipForeTop(12);
    bar->setClipTagTop(6);
    bar->setThumbTop(7);
    bar->setFore(img.path("groove.png"));
    bar->setClipFore(img.path("span.png"));
    bar->setClipForeSelected(img.path("span_sel.png"));
    bar->setClipStart(img.path("start.png"));
    bar->setClipEnd(img.path("end.png"));
    bar->setThumb(img.path("thumb.png"));
    bar->setDisabaleThumb(img.path("thumb_off.png"));
}

/// The player's timeline as the editor shows it: 1920 px, mode 7, a clip from 10 s to 40 s of 60.
void setUpPlayerBar(ZuSliderBar *bar)
{
    styleBar(bar);
    bar->setFixedSize(kBarWidthPx, kBarHeightPx);
    bar->setRange(0, kRangeMs);
    bar->setMinClip(10000);
    bar->setMaxClip(40000);
    bar->setType(7);
}

void sendMouse(QWidget *w, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
{
    const QPointF local(x, y);
    QMouseEvent event(type, local, w->mapToGlobal(local.toPoint()),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Ours: the user drags the thumb of the player's timeline in mode 7 (thumb, span and tags); each
// move repaints what moved.
void timelineOurs(benchmark::State &state)
{
    ZuSliderBar bar;
    setUpPlayerBar(&bar);
    bar.show();
    PaintProbe probe(&bar);
    if (!waitForPaint(probe, 0)) {
        state.SkipWithError("the bar never painted");
        return;
    }

    const int thumbY = bar.thumbTop() + 7;
    int x = -1;
    auto grab = [&] {
        bar.setValue(1000);
        QCoreApplication::processEvents();
        const double scale = double(kBarWidthPx - 2 * bar.horiMargin()) / kRangeMs;
        x = int(bar.value() * scale + bar.horiMargin());
        sendMouse(&bar, QEvent::MouseButtonPress, x, thumbY, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    grab();
    if (bar.dragPart() != ZuSliderBar::DragThumb) {
        state.SkipWithError("the press did not grab the thumb");
        return;
    }

    qint64 pixels = 0;
    for (auto _ : state) {
        if (x + kStepPx >= kBarWidthPx - bar.horiMargin() - 1) {
            sendMouse(&bar, QEvent::MouseButtonRelease, x, thumbY, Qt::NoButton);
            grab();
        }
        x += kStepPx;
        const int before = probe.paints;
        const qint64 pixelsBefore = probe.pixels;
        const double t0 = now();
        sendMouse(&bar, QEvent::MouseMove, x, thumbY, Qt::LeftButton);
        if (!waitForPaint(probe, before)) {
            state.SkipWithError("a thumb move did not repaint");
            return;
        }
        state.SetIterationTime(now() - t0);
        pixels += probe.pixels - pixelsBefore;
    }
    sendMouse(&bar, QEvent::MouseButtonRelease, x, thumbY, Qt::NoButton);
    state.counters["px"] = double(pixels) / double(state.iterations());
}

// Reference: a stock QSlider of the same size, its value changed by the same distance.
void timelineReference(benchmark::State &state)
{
    QSlider slider(Qt::Horizontal);
    slider.setFixedSize(kBarWidthPx, kBarHeightPx);
    slider.setRange(0, kRangeMs);
    slider.show();
    PaintProbe probe(&slider);
    if (!waitForPaint(probe, 0)) {
        state.SkipWithError("the slider never painted");
        return;
    }
    const int step = kRangeMs * kStepPx / kBarWidthPx;
    qint64 pixels = 0;
    for (auto _ : state) {
        const int next = slider.value() + step > kRangeMs ? 0 : slider.value() + step;
        const int before = probe.paints;
        const qint64 pixelsBefore = probe.pixels;
        const double t0 = now();
        slider.setValue(next);
        if (!waitForPaint(probe, before)) {
            state.SkipWithError("a value change did not repaint");
            return;
        }
        state.SetIterationTime(now() - t0);
        pixels += probe.pixels - pixelsBefore;
    }
    state.counters["px"] = double(pixels) / double(state.iterations());
}

// The envelope of the 60 s source, read once for the playback repaints.
ZupWaveform *playbackWaveform()
{
    static ZupWaveform *waveform = [] {
        auto *w = new ZupWaveform(QCoreApplication::instance());
        w->start(mediaFile(QStringLiteral("h264_360p.mp4")));
        pumpUntil([w] { return w->isComplete() || !w->isRunning(); }, 60000);
        return w;
    }();
    return waveform;
}

// A timeline during playback, its envelope drawn: the thumb moves a 25 fps frame at a time and
// each move repaints what moved. \a viewMs: the zoomed view's length (0: the whole 60 s), which
// turns its page as the thumb runs off it.
void playbackRepaint(benchmark::State &state, int viewMs)
{
    ZupWaveform *waveform = playbackWaveform();
    if (!waveform->isComplete()) {
        state.SkipWithError("no envelope of the source");
        return;
    }
    ZuSliderBar bar;
    setUpPlayerBar(&bar);
    bar.setZoomable(true);
    bar.setWaveform(waveform);
    if (viewMs > 0)
        bar.setView(0, viewMs);
    bar.show();
    PaintProbe probe(&bar);
    if (!waitForPaint(probe, 0)) {
        state.SkipWithError("the bar never painted");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        value = value + kFrameMs > kRangeMs ? 0 : value + kFrameMs;
        const int before = probe.paints;
        const double t0 = now();
        bar.setValue(value);
        if (!waitForPaint(probe, before)) {
            state.SkipWithError("a thumb move did not repaint");
            return;
        }
        state.SetIterationTime(now() - t0);
    }
}

} // namespace

void registerTimeline()
{
    add("timeline/playback-zoomed", [](benchmark::State &s) { playbackRepaint(s, kZoomedViewMs); })
            ->Iterations(kPlaybackFrames)
            ->Unit(benchmark::kMicrosecond);
    add("timeline/playback-whole", [](benchmark::State &s) { playbackRepaint(s, 0); })
            ->Iterations(kPlaybackFrames)
            ->Unit(benchmark::kMicrosecond);
    Figure playback;
    playback.title = "timeline: repaint per frame of playback, zoomed to 10 s, with the envelope";
    playback.unit = "us";
    playback.ours = timeUs("timeline/playback-zoomed");
    playback.reference = timeUs("timeline/playback-whole");
    playback.referenceLabel = "the same unzoomed";
    playback.goal = Figure::Goal::AtMost;
    playback.goalRatio = 1.5;
    addFigure(playback);

    add("timeline/ours", timelineOurs)
            ->Iterations(kMovesPerRepetition)
            ->Unit(benchmark::kMicrosecond);
    add("timeline/ref", timelineReference)
            ->Iterations(kMovesPerRepetition)
            ->Unit(benchmark::kMicrosecond);

    Figure repaint;
    repaint.title = "timeline: repaint per 3 px thumb move, 1920 px, mode 7";
    repaint.unit = "us";
    repaint.ours = timeUs("timeline/ours");
    repaint.reference = timeUs("timeline/ref");
    repaint.referenceLabel = "QSlider";
    repaint.goal = Figure::Goal::AtMost;
    repaint.goalRatio = 1.0;
    addFigure(repaint);

    Figure area;
    area.title = "timeline: pixels painted per move";
    area.unit = "px";
    area.ours = counter("timeline/ours", "px");
    area.reference = counter("timeline/ref", "px");
    area.referenceLabel = "QSlider";
    area.goal = Figure::Goal::Info;
    addFigure(area);
}

} // namespace zubench
