// The timeline's zoom: the mapping between positions and pixels at every zoom, the wheel around
// the pointer, and a view that follows playback and drags.

#include "zupclipplayer.h"
#include "zusliderbar.h"

#include <zupplaycontrolthread.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// A 1920 px groove with a 12 px margin each side, over two hours in milliseconds.
constexpr int kMargin = 12;
constexpr int kGroove = 1920;
constexpr int kWidth = kGroove + 2 * kMargin;
constexpr int kTwoHoursMs = 2 * 3600 * 1000;
constexpr int kThumbTop = 10;
const QRgb kThumb = qRgb(255, 0, 255);

void mouse(QWidget *widget, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPoint(x, y)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void wheelAt(QWidget *widget, int x, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(x, 5), widget->mapToGlobal(QPoint(x, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The position a click at \a x gives: the mouse's side of the mapping.
int clickedAt(ZuSliderBar &bar, int x)
{
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    mouse(&bar, QEvent::MouseButtonPress, x, 2, Qt::LeftButton);
    mouse(&bar, QEvent::MouseButtonRelease, x, 2, Qt::NoButton);
    return spy.isEmpty() ? INT_MIN : spy.last().at(0).toInt();
}

} // namespace

class tst_ZuSliderBarZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void offByDefault();
    void exactMapping_data();
    void exactMapping();
    void frameLevel();
    void wheelKeepsTimeUnderPointer_data();
    void wheelKeepsTimeUnderPointer();
    void followsPlayback();
    void followsDrag();
    void playerZoomControl();

private:
    std::unique_ptr<ZuSliderBar> bar();
    // The column of the thumb's centre in a painting of \a b.
    static int thumbColumn(ZuSliderBar &b);

    QTemporaryDir dir;
    QString thumbPath;
};

void tst_ZuSliderBarZoom::initTestCase()
{
    QVERIFY(dir.isValid());
    thumbPath = dir.filePath(QStringLiteral("thumb.png"));
    QImage thumb(9, 8, QImage::Format_RGB32);
    thumb.fill(kThumb);
    QVERIFY(thumb.save(thumbPath));
}

std::unique_ptr<ZuSliderBar> tst_ZuSliderBarZoom::bar()
{
    auto b = std::make_unique<ZuSliderBar>();
    b->resize(kWidth, 30);
    b->setHoriMargin(kMargin);
    b->setThumbTop(kThumbTop);
    b->setThumb(thumbPath);
    b->setRange(0, kTwoHoursMs);
    b->setZoomable(true);
    return b;
}

int tst_ZuSliderBarZoom::thumbColumn(ZuSliderBar &b)
{
    QImage image(b.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    b.render(&image);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, kThumbTop + 4) == kThumb) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // The thumb image is 9 px wide, drawn from its centre minus 4.
    return first < 0 ? INT_MIN
                     : (last - first == 8 ? first + 4 : (first == 0 ? last - 4 : first + 4));
}

void tst_ZuSliderBarZoom::offByDefault()
{
    // A bar nobody made zoomable: Ctrl+wheel nudges the thumb as the plain wheel does, and the
    // view is the whole range.
    ZuSliderBar plain;
    plain.resize(220, 30);
    plain.setValue(500);
    QSignalSpy moved(&plain, &ZuSliderBar::valueChanged);
    QSignalSpy view(&plain, &ZuSliderBar::viewChanged);
    wheelAt(&plain, 100, 120, Qt::ControlModifier);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(plain.value(), 499);
    QVERIFY(!plain.isZoomed());
    QCOMPARE(view.count(), 0);
    QCOMPARE(plain.viewStart(), 0);
    QCOMPARE(plain.viewEnd(), 1000);
    plain.setRange(0, 100000);
    plain.setView(100, 5100);
    QVERIFY(plain.isZoomed()); // a caller may zoom it; the user's wheel does not

    // Turning zoom off shows the whole again.
    auto b = bar();
    b->setView(1000, 5000);
    QVERIFY(b->isZoomed());
    b->setZoomable(false);
    QVERIFY(!b->isZoomed());
    QCOMPARE(b->viewStart(), 0);
    QCOMPARE(b->viewEnd(), kTwoHoursMs);
}

void tst_ZuSliderBarZoom::exactMapping_data()
{
    QTest::addColumn<int>("span"); // milliseconds across the groove
    QTest::addColumn<int>("where"); // 0: at the start, 1: in the middle, 2: at the end

    const QList<QPair<const char *, int>> zooms = {{"whole", kTwoHoursMs},
                                                   {"x7", kTwoHoursMs / 7},
                                                   {"x1000", kTwoHoursMs / 1000},
                                                   {"a minute", 60 * 1000},
                                                   {"deepest", 1000}};
    const char *places[] = {"start", "middle", "end"};
    for (const auto &zoom : zooms) {
        for (int where = 0; where < 3; ++where)
            QTest::newRow(qPrintable(
                    QStringLiteral("%1 at the %2")
                            .arg(QLatin1String(zoom.first), QLatin1String(places[where]))))
                    << zoom.second << where;
    }
}

void tst_ZuSliderBarZoom::exactMapping()
{
    QFETCH(int, span);
    QFETCH(int, where);
    auto b = bar();
    const qint64 start = where == 0 ? 0
            : where == 1            ? (kTwoHoursMs - span) / 3
                                    : kTwoHoursMs - span;
    b->setView(start, start + span);
    QCOMPARE(b->viewStart(), int(start));
    QCOMPARE(b->viewEnd(), int(start + span));
    QCOMPARE(b->isZoomed(), span < kTwoHoursMs);

    // The ends of the groove are the ends of the view, exactly, whatever the zoom: a click on
    // the first groove pixel and a drag to the last one.
    QCOMPARE(clickedAt(*b, kMargin), int(start));
    b->setValue(int(start + span / 2));
    QSignalSpy preview(b.get(), &ZuSliderBar::previewPositionChanged);
    const int thumbX = thumbColumn(*b);
    mouse(b.get(), QEvent::MouseButtonPress, thumbX, kThumbTop + 2, Qt::LeftButton);
    QCOMPARE(b->dragPart(), ZuSliderBar::DragThumb);
    mouse(b.get(), QEvent::MouseMove, kWidth - 1 - kMargin, kThumbTop + 2, Qt::LeftButton);
    QVERIFY(!preview.isEmpty());
    QCOMPARE(preview.last().at(0).toInt(), int(start + span));
    mouse(b.get(), QEvent::MouseButtonRelease, kWidth - 1 - kMargin, kThumbTop + 2, Qt::NoButton);

    // Painting and the mouse agree at both ends and in the middle: the thumb at a position is
    // drawn on the pixel a click there gives, and the click gives the first position of it.
    for (const qint64 p : {start, start + span / 2, start + span - 1}) {
        b->setValue(int(p));
        const int x = thumbColumn(*b);
        const qint64 expected = kMargin + (p - start) * kGroove / span;
        QCOMPARE(x, int(expected));
        const int clicked = clickedAt(*b, x);
        // Within the one pixel's worth of positions (rounded up) that the pixel stands for.
        QVERIFY2(clicked <= p && p - clicked <= (span + kGroove - 1) / kGroove,
                 qPrintable(
                         QStringLiteral("%1 at x %2 reads back as %3").arg(p).arg(x).arg(clicked)));
    }
    // The view's end is drawn at the groove's end.
    b->setValue(int(start + span));
    QCOMPARE(thumbColumn(*b), kMargin + kGroove);

    // Back to the whole, the mapping is the unzoomed one again.
    b->showWhole();
    QVERIFY(!b->isZoomed());
    QCOMPARE(clickedAt(*b, kMargin), 0);
    b->setValue(kTwoHoursMs / 2);
    QCOMPARE(thumbColumn(*b), kMargin + kGroove / 2);
}

void tst_ZuSliderBarZoom::frameLevel()
{
    auto b = bar();
    // Zooming in as far as it goes stops at a second across the groove.
    for (int i = 0; i < 80; ++i)
        wheelAt(b.get(), kMargin + kGroove / 2, 120, Qt::ControlModifier);
    QCOMPARE(b->viewEnd() - b->viewStart(), b->minimumViewLength());
    QCOMPARE(b->minimumViewLength(), 1000);
    // Each 40 ms frame of a 25 fps source has a slot of its own some 75 px wide: every pixel
    // of the groove is a millisecond or two, and the clicks across one frame stay within it.
    const int frameStart = clickedAt(*b, kMargin + 400);
    int x = kMargin + 400;
    while (clickedAt(*b, x + 1) < frameStart + 40)
        ++x;
    QVERIFY2(x - (kMargin + 400) >= 70, qPrintable(QString::number(x - kMargin - 400)));

    // With the source's frame length known, each slot's bounds are marked along the foot of
    // the bar: every 40 ms, where the mouse puts the frame's first millisecond.
    b->setFrameLength(40.0);
    b->setStyleSheet(QStringLiteral("ZuSliderBar { background: black; border: none; }"));
    QPalette palette = b->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    b->setPalette(palette);
    QImage image(b->size(), QImage::Format_RGB32);
    b->render(&image);
    QList<int> marks;
    for (int px = 0; px < image.width(); ++px) {
        if (qGray(image.pixel(px, b->height() - 2)) > 60)
            marks.append(px);
    }
    QVERIFY(marks.size() >= 24);
    for (int i = 1; i < marks.size(); ++i)
        QVERIFY2(qAbs(marks.at(i) - marks.at(i - 1) - 76) <= 1, qPrintable(QString::number(i)));
    for (int px : marks) {
        const int at = clickedAt(*b, px);
        QVERIFY2(at % 40 == 0 || at % 40 == 39, qPrintable(QString::number(at)));
    }
    // Far out, the slots would crowd: none is marked.
    b->setView(0, 600000);
    b->render(&image);
    for (int px = kMargin + 10; px < image.width() - kMargin - 10; ++px)
        QVERIFY(qGray(image.pixel(px, b->height() - 2)) <= 60);
    // And out again to the whole.
    for (int i = 0; i < 80; ++i)
        wheelAt(b.get(), kMargin + kGroove / 2, -120, Qt::ControlModifier);
    QVERIFY(!b->isZoomed());
    QCOMPARE(clickedAt(*b, kMargin + kGroove), kTwoHoursMs);
}

void tst_ZuSliderBarZoom::wheelKeepsTimeUnderPointer_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("steps");
    QTest::newRow("middle, in") << kMargin + kGroove / 2 << 6;
    QTest::newRow("a third, in") << kMargin + kGroove / 3 << 10;
    QTest::newRow("near the end, in") << kMargin + kGroove - 50 << 4;
    QTest::newRow("a third, out") << kMargin + kGroove / 3 << -6;
}

void tst_ZuSliderBarZoom::wheelKeepsTimeUnderPointer()
{
    QFETCH(int, x);
    QFETCH(int, steps);
    auto b = bar();
    if (steps < 0)
        b->setView(3000000, 3000000 + 600000); // ten minutes, to zoom out from
    const int under = clickedAt(*b, x);
    QSignalSpy view(b.get(), &ZuSliderBar::viewChanged);
    for (int i = 0; i < qAbs(steps); ++i) {
        wheelAt(b.get(), x, steps > 0 ? 120 : -120, Qt::ControlModifier);
        QCOMPARE(clickedAt(*b, x), under);
    }
    QCOMPARE(view.count(), qAbs(steps));
    QVERIFY(steps > 0 ? b->isZoomed() : b->viewEnd() - b->viewStart() > 600000);

    // Shift+wheel pans a zoomed view; the plain wheel still nudges the thumb.
    const int start = b->viewStart();
    wheelAt(b.get(), x, -120, Qt::ShiftModifier);
    QVERIFY(b->viewStart() > start);
    const int value = b->value();
    wheelAt(b.get(), x, 120, Qt::NoModifier);
    QCOMPARE(b->value(), value - 1);
}

void tst_ZuSliderBarZoom::followsPlayback()
{
    auto b = bar();
    b->setView(0, 60000);
    QSignalSpy view(b.get(), &ZuSliderBar::viewChanged);
    // Playback inside the view leaves it alone.
    for (int ms = 0; ms <= 60000; ms += 40)
        b->setValue(ms);
    QCOMPARE(view.count(), 0);
    // Past its end the page turns: the thumb carries on near the left.
    b->setValue(60040);
    QCOMPARE(view.count(), 1);
    QVERIFY(b->viewStart() <= 60040 && b->viewEnd() > 60040 + 50000);
    QCOMPARE(b->viewEnd() - b->viewStart(), 60000);
    // A jump elsewhere (a seek back) centres the view on it.
    b->setValue(1000000);
    QCOMPARE(b->viewStart(), 1000000 - 30000);
    // To the end of the range, the view stops at it.
    b->setValue(kTwoHoursMs);
    QCOMPARE(b->viewEnd(), kTwoHoursMs);
    // A held thumb is not moved by playback, nor its view.
    b->setValue(1000000);
    const int x = thumbColumn(*b);
    mouse(b.get(), QEvent::MouseButtonPress, x, kThumbTop + 2, Qt::LeftButton);
    const int before = b->viewStart();
    b->setValue(10);
    QCOMPARE(b->viewStart(), before);
    mouse(b.get(), QEvent::MouseButtonRelease, x, kThumbTop + 2, Qt::NoButton);
}

void tst_ZuSliderBarZoom::followsDrag()
{
    auto b = bar();
    b->setView(1000000, 1060000);
    b->setValue(1030000);
    const int x = thumbColumn(*b);
    QSignalSpy preview(b.get(), &ZuSliderBar::previewPositionChanged);
    mouse(b.get(), QEvent::MouseButtonPress, x, kThumbTop + 2, Qt::LeftButton);
    // Held at the right end of the groove, the view moves on and the thumb with it.
    mouse(b.get(), QEvent::MouseMove, kWidth - 1, kThumbTop + 2, Qt::LeftButton);
    QTRY_VERIFY(b->viewStart() > 1010000);
    QCOMPARE(preview.last().at(0).toInt(), b->viewEnd());
    QCOMPARE(b->value(), b->viewEnd());
    // Back inside, it stays.
    mouse(b.get(), QEvent::MouseMove, kMargin + kGroove / 2, kThumbTop + 2, Qt::LeftButton);
    const int held = b->viewStart();
    QTest::qWait(150);
    QCOMPARE(b->viewStart(), held);
    // At the left end it goes back, and not past the range.
    mouse(b.get(), QEvent::MouseMove, 0, kThumbTop + 2, Qt::LeftButton);
    QTRY_VERIFY(b->viewStart() < held);
    mouse(b.get(), QEvent::MouseButtonRelease, 0, kThumbTop + 2, Qt::NoButton);
    const int released = b->viewStart();
    QTest::qWait(150);
    QCOMPARE(b->viewStart(), released);
}

void tst_ZuSliderBarZoom::playerZoomControl()
{
    ZupClipPlayer player;
    QVERIFY(player.timelineZoom);
    QCOMPARE(player.timelineZoom->objectName(), QStringLiteral("clip_timeline_zoom"));
    QCOMPARE(player.timelineZoom->focusPolicy(), Qt::NoFocus);
    QVERIFY(player.timelineZoom->toolTip().contains(QStringLiteral("Ctrl+0")));
    QVERIFY(!player.timelineZoom->accessibleName().isEmpty());
    QVERIFY(player.sliderBar->isZoomable());
    ZuSliderBar *b = player.sliderBar;
    b->setRange(0, kTwoHoursMs);
    player.resize(1200, 500);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    // The control lies inside the control bar, clear of its items.
    const QRect zoomRect = player.timelineZoom->geometry();
    QVERIFY(player.controlBar->rect().contains(zoomRect));
    QVERIFY(!zoomRect.intersects(player.timeLabel->geometry()));

    // All the way up is the deepest zoom, around the thumb; down is the whole.
    b->setValue(3600000);
    player.timelineZoom->setValue(player.timelineZoom->maximum());
    QCOMPARE(b->viewEnd() - b->viewStart(), b->minimumViewLength());
    QVERIFY(b->viewStart() <= 3600000 && b->viewEnd() >= 3600000);
    player.timelineZoom->setValue(0);
    QVERIFY(!b->isZoomed());
    // The wheel's zoom shows on the control.
    wheelAt(b, b->width() / 2, 120 * 10, Qt::ControlModifier);
    QVERIFY(player.timelineZoom->value() > 0);
    // The keys: Ctrl+0 shows the whole.
    QApplication::setActiveWindow(&player);
    QVERIFY(QTest::qWaitForWindowActive(&player));
    QTest::keyClick(&player, Qt::Key_0, Qt::ControlModifier);
    QTRY_VERIFY(!b->isZoomed());
    QCOMPARE(player.timelineZoom->value(), 0);
    QTest::keyClick(&player, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_COMPARE(b->viewEnd() - b->viewStart(), kTwoHoursMs / 2);
    QTest::keyClick(&player, Qt::Key_Minus, Qt::ControlModifier);
    QTRY_VERIFY(!b->isZoomed());

    // Opening a source tells the timeline its frame length, and shows the whole of it.
    b->setView(1000, 5000);
    player.playControl->setManualClock(true);
    QVERIFY(player.open(QStringLiteral("testsrc:duration=2,rate=25")));
    QVERIFY(!b->isZoomed());
    QCOMPARE(b->frameLength(), 40.0);
    player.close();
}

QTEST_MAIN(tst_ZuSliderBarZoom)
#include "tst_zusliderbar_zoom.moc"
