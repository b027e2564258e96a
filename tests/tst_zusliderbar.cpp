/*
 * Drives a ZuSliderBar through synthetic mouse and wheel events and checks its values, its signals
 * and the pixels it paints. The helpers at the top build and send the events synchronously, so a
 * value can be checked right after a move, while drag signals may arrive later through a timer and
 * are polled with QTRY_COMPARE. Single-colour PNG files, written on demand to a temporary
 * directory, serve as the bar's images and give thumb and tags a known size to hit. Tests with a
 * _data partner run once per row, and each run builds its own bar, so only the image files are
 * shared.
 */
#include "zusliderbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Rows of the test images; every layer lies in its own band so the rendering can be read back.
constexpr int kGrooveTop = 2; // 4 px high
constexpr int kSpanTop = 8; // 4 px high
constexpr int kTagTop = 14; // 6 px high
// The thumb fills rows 21..28 of the 30 px high bar. Tests press at kThumbTop + 2 or kTagTop + 2
// to land inside the wanted band, and the rows between the bands stay background.
constexpr int kThumbTop = 21; // 8 px high

// Each layer has its own colour, so one pixel tells which layer painted it. PNG is lossless and
// qRgb() sets full alpha, which is also what pixel() returns for an RGB32 image, so colours can be
// compared exactly.
const QRgb kBackground = qRgb(0, 0, 0);
const QRgb kGroove = qRgb(255, 0, 0);
const QRgb kSpan = qRgb(0, 255, 0);
const QRgb kSpanSelected = qRgb(255, 255, 255);
const QRgb kStartTag = qRgb(0, 0, 255);
const QRgb kEndTag = qRgb(255, 255, 0);
const QRgb kThumb = qRgb(255, 0, 255);
const QRgb kDisabledThumb = qRgb(0, 255, 255);

// Sends one left-button event at widget coordinates, which may lie outside the widget, as in drags
// to x -40. sendEvent() delivers before it returns and does not take ownership, so the event can
// live on the stack.
void mouse(QWidget *widget, QEvent::Type type, int x, int y, Qt::MouseButtons buttons)
{
    // A move is caused by no button; the held ones are passed in buttons instead.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), widget->mapToGlobal(QPoint(x, y)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void pressAt(QWidget *w, int x, int y = 5)
{
    mouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
}

// Moves go to row 5 unless told otherwise, even after a press on the thumb or a tag further down,
// so a drag has to follow x alone.
void moveTo(QWidget *w, int x, int y = 5)
{
    mouse(w, QEvent::MouseMove, x, y, Qt::LeftButton);
}

// The buttons of a release describe the state after it, hence none is held.
void releaseAt(QWidget *w, int x, int y = 5)
{
    mouse(w, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
}

// The delta is the vertical angle, 120 for one notch of a common wheel; the pixel delta stays
// empty.
void wheelBy(QWidget *w, int delta)
{
    QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Gives the first argument of the newest emission. INT_MIN stands for "no emission yet", which
// lets QTRY_COMPARE poll an empty spy without reading a missing element.
int lastArg(const QSignalSpy &spy)
{
    return spy.isEmpty() ? INT_MIN : spy.last().at(0).toInt();
}

// Records every paint event's region, to see what a change repaints.
class PaintRecorder : public QObject
{
public:
    // Grows with each paint event until a test assigns an empty region, so it holds the union of
    // all repaints since then.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Letting the event through keeps the widget painting as usual.
        return false;
    }
};

} // namespace

// QtTest calls the private slots in declaration order, with initTestCase() first, and feeds each
// test from the slot of the same name plus _data. A new test therefore has to be declared under
// Q_SLOTS to run.
class tst_ZuSliderBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaults();
    void setRange_data();
    void setRange();
    void click_data();
    void click();
    void dragThumb_data();
    void dragThumb();
    void dragTag_data();
    void dragTag();
    void squeezedGroove();
    void throttle();
    void timerDeliversLastValue();
    void pressDropsPendingNotification();
    void heldThumbIgnoresSetValue();
    void notDragable();
    void modeWithoutThumb();
    void wheel_data();
    void wheel();
    void release_data();
    void release();
    void rendering_data();
    void rendering();
    void repaintsOnlyWhatMoved();

private:
    // Returns the path of a one-colour PNG, writing it at first use. The name alone is the key:
    // asking again for a known name with another size or colour returns the first file unchanged.
    QString image(const QString &name, int w, int h, QRgb colour);
    // A bar 220 px wide with a 10 px margin (groove x 10..209), range 0..1000, clip 200..600,
    // value 500, and the test images in their bands.
    std::unique_ptr<ZuSliderBar> imagedBar(int type);

    // Lives as long as the test object, so image paths stay valid for the whole run; the directory
    // is removed on destruction.
    QTemporaryDir dir;
};

void tst_ZuSliderBar::initTestCase()
{
    // If this fails, QtTest runs none of the test functions, which could not write their images.
    QVERIFY(dir.isValid());
}

QString tst_ZuSliderBar::image(const QString &name, int w, int h, QRgb colour)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!QFile::exists(path)) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        // QVERIFY returns without a value and so cannot be used in a function that returns a path;
        // a failed write is only logged here.
        if (!img.save(path))
            qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// The 200 px groove shows 1000 units, so a value v lies at x = 10 + v / 5. The clip 200..600 lies
// at x 50 and 130, the value 500 at x 110. The 6 px tags sit outside the clip (44..49 and
// 130..135) and the 8 px thumb is centred on its value (106..113). Many tests rely on these
// numbers, so changing a size, the margin or a value here shifts their press positions and
// expected colours.
std::unique_ptr<ZuSliderBar> tst_ZuSliderBar::imagedBar(int type)
{
    auto bar = std::make_unique<ZuSliderBar>();
    bar->resize(220, 30);
    bar->setHoriMargin(10);
    bar->setForeTop(kGrooveTop);
    bar->setFore(image(QStringLiteral("groove"), 10, 4, kGroove));
    bar->setClipForeTop(kSpanTop);
    bar->setClipFore(image(QStringLiteral("span"), 10, 4, kSpan));
    bar->setClipForeSelected(image(QStringLiteral("spanSelected"), 10, 4, kSpanSelected));
    bar->setClipTagTop(kTagTop);
    bar->setClipStart(image(QStringLiteral("start"), 6, 6, kStartTag));
    bar->setClipEnd(image(QStringLiteral("end"), 6, 6, kEndTag));
    bar->setThumbTop(kThumbTop);
    bar->setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));
    bar->setDisabaleThumb(image(QStringLiteral("thumbOff"), 8, 8, kDisabledThumb));
    // The type is a set of bits: 2 gives groove and clip span without a thumb, 3 adds the thumb, 7
    // adds the clip tags as well.
    bar->setType(type);
    bar->setMinClip(200);
    bar->setMaxClip(600);
    bar->setValue(500);
    return bar;
}

void tst_ZuSliderBar::defaults()
{
    ZuSliderBar bar;
    QCOMPARE(bar.value(), 0);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 1000);
    QCOMPARE(bar.minClip(), -1);
    QCOMPARE(bar.maxClip(), -1);
    QCOMPARE(bar.type(), 3);
    QVERIFY(bar.dragable());
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragNone);
    QCOMPARE(bar.sizeHint(), QSize(200, 30));
    QCOMPARE(bar.minimumSizeHint(), QSize(200, 20));

    // The look is all properties, so a style sheet can set it; the misspelt setter is the one
    // behind disableThumb.
    const QString thumb = image(QStringLiteral("thumbOff"), 8, 8, kDisabledThumb);
    // setProperty() returns true only for a property declared in the class; an unknown name would
    // just become a dynamic property and return false.
    QVERIFY(bar.setProperty("disableThumb", thumb));
    QCOMPARE(bar.disableThumb(), thumb);
    QVERIFY(bar.setProperty("horiMargin", 7));
    QCOMPARE(bar.horiMargin(), 7);
    QVERIFY(bar.setProperty("isThumbCenter", true));
    QVERIFY(bar.isThumbCenter());
    // The path is kept as given, even though no such file exists.
    bar.setGone(QStringLiteral("/nonexistent/gone.png"));
    QCOMPARE(bar.gone(), QStringLiteral("/nonexistent/gone.png"));

    // Without images only the style background is painted.
    bar.setStyleSheet(QStringLiteral("ZuSliderBar { background: black; border: none; }"));
    bar.resize(200, 30);
    // Mode 7 asks for every layer, so this also covers painting thumb, tags and span with no image
    // set and the clip still at -1.
    bar.setType(7);
    QImage img(bar.size(), QImage::Format_RGB32);
    // Grey differs from the expected black, so a pixel the bar leaves unpainted is noticed.
    img.fill(Qt::gray);
    bar.render(&img);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            QCOMPARE(img.pixel(x, y), kBackground);
}

// A range is taken only if its minimum is not negative and its maximum is larger than its minimum;
// otherwise range and clip both stay as they were. An accepted range replaces an unset clip (-1)
// by the full range and pulls a set clip inside, so 500..9000 becomes 1000..8000.
void tst_ZuSliderBar::setRange_data()
{
    QTest::addColumn<bool>("narrowFirst");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("expectedMin");
    QTest::addColumn<int>("expectedMax");
    QTest::addColumn<int>("expectedMinClip");
    QTest::addColumn<int>("expectedMaxClip");

    QTest::newRow("unset clip takes the range") << false << 0 << 10000 << 0 << 10000 << 0 << 10000;
    QTest::newRow("negative minimum refused") << false << -1 << 5 << 0 << 1000 << -1 << -1;
    QTest::newRow("empty range refused") << false << 5 << 5 << 0 << 1000 << -1 << -1;
    QTest::newRow("reversed range refused") << false << 9 << 5 << 0 << 1000 << -1 << -1;
    // Prepared: range 0..10000, clip 500..9000, value 9500.
    QTest::newRow("narrower range pulls clip in")
            << true << 1000 << 8000 << 1000 << 8000 << 1000 << 8000;
    QTest::newRow("clip inside stays") << true << 0 << 9500 << 0 << 9500 << 500 << 9000;
    QTest::newRow("refused after clip set") << true << 0 << 0 << 0 << 10000 << 500 << 9000;
}

void tst_ZuSliderBar::setRange()
{
    QFETCH(bool, narrowFirst);
    QFETCH(int, min);
    QFETCH(int, max);
    ZuSliderBar bar;
    int value = 0;
    if (narrowFirst) {
        // This first call already turns the unset clip into 0..10000; the two setters then narrow
        // it to 500..9000.
        bar.setRange(0, 10000);
        bar.setMinClip(500);
        bar.setMaxClip(9000);
        bar.setValue(9500);
        value = 9500;
    }
    // Created after the preparation, so it counts only signals from the setRange() under test.
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    bar.setRange(min, max);
    QTEST(bar.minimum(), "expectedMin");
    QTEST(bar.maximum(), "expectedMax");
    QTEST(bar.minClip(), "expectedMinClip");
    QTEST(bar.maxClip(), "expectedMaxClip");
    // The value is not pulled into the new range: after setRange(1000, 8000) it is still 9500, and
    // no signal tells of the change of range.
    QCOMPARE(bar.value(), value);
    QCOMPARE(spy.count(), 0);
}

// A click maps x to min + (x - margin) * (max - min) / (width - 2 * margin), rounded down. Pixel
// 100 of a 200 px bar with range 100..1100 gives 100 + 100 * 1000 / 200 = 600.
void tst_ZuSliderBar::click_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expected"); // INT_MIN: ignored, no signal

    QTest::newRow("middle") << 200 << 0 << 0 << 1000 << 100 << 500;
    QTest::newRow("left end") << 200 << 0 << 0 << 1000 << 0 << 0;
    // 199 * 1000 / 200 = 995: a click cannot reach the maximum here, while dragging the thumb to
    // the same pixel does.
    QTest::newRow("last pixel truncates") << 200 << 0 << 0 << 1000 << 199 << 995;
    QTest::newRow("with margin") << 220 << 10 << 0 << 1000 << 110 << 500;
    QTest::newRow("left margin ignored") << 220 << 10 << 0 << 1000 << 5 << INT_MIN;
    // The groove ends at x 209; pixel 215 would map to 1025, beyond the maximum.
    QTest::newRow("right of range ignored") << 220 << 10 << 0 << 1000 << 215 << INT_MIN;
    QTest::newRow("range not starting at 0") << 200 << 0 << 100 << 1100 << 100 << 600;
    // 20 - 2 * 10 leaves a groove of 0 px, which cannot be divided by. The click is then not
    // ignored but gives the minimum, and the next row expects the same for a negative width of 15
    // - 20 = -5.
    QTest::newRow("groove exactly twice the margin") << 20 << 10 << 0 << 1000 << 15 << 0;
    QTest::newRow("margins wider than the bar") << 15 << 10 << 0 << 1000 << 3 << 0;
    QTest::newRow("squeezed groove gives minimum") << 20 << 10 << 40 << 1000 << 2 << 40;
}

void tst_ZuSliderBar::click()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, x);
    QFETCH(int, expected);

    ZuSliderBar bar;
    bar.resize(width, 30);
    bar.setHoriMargin(margin);
    bar.setRange(min, max);
    // Starts 7 above the minimum, so the expected value differs from the old one in each row, even
    // where a click yields the minimum.
    bar.setValue(min == 0 ? 7 : min + 7);
    const int before = bar.value();
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    pressAt(&bar, x);
    releaseAt(&bar, x);
    if (expected == INT_MIN) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar.value(), before);
    } else {
        // Checked without waiting: a bar click notifies at once, unlike a drag, and the release
        // adds no second valueChanged.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(lastArg(spy), expected);
        QCOMPARE(bar.value(), expected);
    }
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragNone);
}

// While dragging, the last groove pixel counts as the maximum and positions beyond an end are held
// at that end. By plain scaling, pixel 299 of 300 would give only 996.
void tst_ZuSliderBar::dragThumb_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("expected");

    QTest::newRow("last pixel reaches maximum") << 200 << 0 << 1000 << 199 << 1000;
    QTest::newRow("last pixel, uneven scale") << 300 << 0 << 1000 << 299 << 1000;
    QTest::newRow("middle") << 200 << 0 << 1000 << 100 << 500;
    QTest::newRow("beyond the right end") << 220 << 10 << 1000 << 400 << 1000;
    QTest::newRow("beyond the left end") << 220 << 10 << 1000 << -40 << 0;
}

void tst_ZuSliderBar::dragThumb()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    QFETCH(int, max);
    QFETCH(int, x);
    QFETCH(int, expected);

    ZuSliderBar bar;
    bar.resize(width, 30);
    bar.setHoriMargin(margin);
    bar.setRange(0, max);
    bar.setThumbTop(0);
    bar.setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));
    bar.setValue(max / 4);
    // The value is a quarter of the range, so the thumb's centre lies a quarter along the groove:
    // 10 + 200 / 4 = 60 for the 220 px bar. Row 4 of the press is inside the thumb's rows 0..7.
    const int thumbX = margin + (width - 2 * margin) / 4;
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    pressAt(&bar, thumbX, 4);
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragThumb);
    moveTo(&bar, x);
    QCOMPARE(bar.value(), expected);
    releaseAt(&bar, x);
    // The value follows the move at once, but its signal may be held back by the throttle, so this
    // has to poll.
    QTRY_COMPARE(lastArg(spy), expected);
}

// A tag move that would leave less than leastClipTime between the tags is refused as a whole, not
// shortened to the limit. The start at 9000 would leave 1000, so it stays at 0 instead of going to
// 8000; at 8000 exactly 2000 remain, which is allowed.
void tst_ZuSliderBar::dragTag_data()
{
    QTest::addColumn<bool>("endTag");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("expected");

    // Range 0..10000 on a 200 px groove, clip 0..10000, leastClipTime 2000.
    QTest::newRow("start too close stays") << false << 9000 << 0;
    QTest::newRow("start at the limit moves") << false << 8000 << 8000;
    QTest::newRow("start inside moves") << false << 3000 << 3000;
    QTest::newRow("end too close stays") << true << 1000 << 10000;
    QTest::newRow("end at the limit moves") << true << 2000 << 2000;
    QTest::newRow("end past the start stays") << true << 0 << 10000;
}

void tst_ZuSliderBar::dragTag()
{
    QFETCH(bool, endTag);
    QFETCH(int, target);
    QFETCH(int, expected);

    ZuSliderBar bar;
    bar.resize(220, 30);
    bar.setHoriMargin(10);
    bar.setType(7);
    bar.setRange(0, 10000);
    bar.setLeastClipTime(2000);
    bar.setClipTagTop(10);
    bar.setClipStart(image(QStringLiteral("start"), 6, 6, kStartTag));
    bar.setClipEnd(image(QStringLiteral("end"), 6, 6, kEndTag));
    // setRange() filled the unset clip, which puts the tags at the two ends of the groove, where
    // the presses below expect them.
    QCOMPARE(bar.minClip(), 0);
    QCOMPARE(bar.maxClip(), 10000);

    QSignalSpy startSpy(&bar, &ZuSliderBar::clipStartChanged);
    QSignalSpy endSpy(&bar, &ZuSliderBar::clipEndChanged);
    QSignalSpy valueSpy(&bar, &ZuSliderBar::valueChanged);
    // Start tag lies left of x 10, the end tag right of x 210.
    pressAt(&bar, endTag ? 212 : 7, 12);
    QCOMPARE(bar.dragPart(), endTag ? ZuSliderBar::DragEndTag : ZuSliderBar::DragStartTag);
    // One pixel is 10000 / 200 = 50 units, so a target of 8000 lies at x = 10 + 160 = 170.
    const int x = 10 + target / 50;
    moveTo(&bar, x);
    // A second step past the limit never pushes the tag on.
    moveTo(&bar, endTag ? 10 : 209);
    const int expectedOther = endTag ? bar.minClip() : bar.maxClip();
    QCOMPARE(endTag ? bar.maxClip() : bar.minClip(), expected);
    QCOMPARE(endTag ? bar.minClip() : bar.maxClip(), expectedOther);
    // The distance is kept after refused and accepted moves alike.
    QVERIFY(qAbs(bar.maxClip() - bar.minClip()) >= 2000);
    releaseAt(&bar, x);

    QSignalSpy &spy = endTag ? endSpy : startSpy;
    // 10000 and 0 are the tags' starting positions; a row that expects them describes a refused
    // drag and has no signal to wait for.
    const bool moved = expected != (endTag ? 10000 : 0);
    if (moved)
        QTRY_COMPARE(lastArg(spy), expected);
    QCOMPARE((endTag ? startSpy : endSpy).count(), 0);
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(bar.value(), 0);
}

// The margin stays 10, so the widths 20 and 12 leave grooves of 0 and -8 px. The thumb is then
// found at the middle of the bar, x 10 and 6, and can still be grabbed.
void tst_ZuSliderBar::squeezedGroove()
{
    // Margins that leave no groove: nothing to map, so drags are ignored and painting copes.
    // Widths with the thumb's x there (position 500 of 0..1000).
    const QList<QPair<int, int>> cases = {{20, 10}, {12, 6}};
    for (const auto &c : cases) {
        auto bar = imagedBar(7);
        bar->resize(c.first, 30);
        QSignalSpy spy(bar.get(), &ZuSliderBar::valueChanged);
        pressAt(bar.get(), c.second, kThumbTop + 2);
        QCOMPARE(bar->dragPart(), ZuSliderBar::DragThumb);
        moveTo(bar.get(), 15);
        moveTo(bar.get(), 0);
        QCOMPARE(bar->value(), 500);
        releaseAt(bar.get(), 15);
        // No pixel is compared; rendering only has to get through without a usable groove width.
        QImage img(bar->size(), QImage::Format_RGB32);
        bar->render(&img);
        // Longer than the 300 ms notification interval, so a delayed valueChanged would have
        // arrived by now.
        QTest::qWait(350);
        QCOMPARE(spy.count(), 0);
    }
}

// During a drag, valueChanged comes at most about every 300 ms with the newest value, while the
// value itself follows each move.
void tst_ZuSliderBar::throttle()
{
    // One unit per pixel; the thumb is grabbed at x 0 and moved one pixel every 15 ms.
    ZuSliderBar bar;
    bar.resize(1000, 30);
    bar.setRange(0, 1000);
    bar.setThumbTop(0);
    bar.setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));

    QElapsedTimer clock;
    QVector<qint64> stamps;
    QVector<int> values;
    // A lambda takes the place of a QSignalSpy because the time of each emission is needed too.
    connect(&bar, &ZuSliderBar::valueChanged, this, [&](int v) {
        stamps.append(clock.nsecsElapsed());
        values.append(v);
    });

    clock.start();
    pressAt(&bar, 0, 4);
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragThumb);
    moveTo(&bar, 1);
    // Only a run that stayed within the first interval can prove that nothing was sent yet; a slow
    // machine skips the check.
    if (clock.elapsed() < 300)
        QVERIFY2(values.isEmpty(), "a move right after the press is reported by the timer");

    // The remaining 69 moves at 15 ms take about a second, long enough to span several
    // notification intervals.
    constexpr int kMoves = 70;
    int x = 1;
    QTimer mover;
    connect(&mover, &QTimer::timeout, this, [&] {
        // The timer may fire again before the polling below sees the last move; this keeps x from
        // running past kMoves.
        if (x < kMoves)
            moveTo(&bar, ++x);
    });
    mover.start(15);
    QTRY_COMPARE_WITH_TIMEOUT(x, kMoves, 20000);
    mover.stop();
    releaseAt(&bar, x);
    // last() must not be called on an empty vector, hence the -1. The final position can come from
    // the timer after the release, so this polls as well.
    QTRY_COMPARE_WITH_TIMEOUT(values.isEmpty() ? -1 : values.last(), kMoves, 5000);

    QVERIFY(values.size() < kMoves);
    for (int i = 1; i < stamps.size(); ++i) {
        const qint64 gapMs = (stamps.at(i) - stamps.at(i - 1)) / 1000000;
        // The gap is cut to whole milliseconds, so 299.9 ms reads as 299; the bound leaves room
        // for that.
        QVERIFY2(gapMs >= 299,
                 qPrintable(QStringLiteral("notifications %1 and %2 only %3 ms apart")
                                    .arg(i - 1)
                                    .arg(i)
                                    .arg(gapMs)));
        // Strictly rising values show that no position is reported twice and no older one after a
        // newer one.
        QVERIFY(values.at(i) > values.at(i - 1));
    }
}

// Two moves inside one interval, to 100 and to 200, end in a single notification with the later
// value.
void tst_ZuSliderBar::timerDeliversLastValue()
{
    ZuSliderBar bar;
    bar.resize(200, 30);
    bar.setType(7);
    bar.setRange(0, 1000);
    bar.setThumbTop(0);
    bar.setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    QElapsedTimer clock;
    clock.start();
    pressAt(&bar, 0, 4);
    moveTo(&bar, 20);
    moveTo(&bar, 40);
    releaseAt(&bar, 40);
    // Taken before any event loop runs. The two exact counts hold only if all events fell inside
    // the first interval; the final value is checked in either case.
    const bool quick = clock.elapsed() < 300;
    if (quick)
        QCOMPARE(spy.count(), 0);
    // The timer reports the newest position, after the release too.
    QTRY_COMPARE(lastArg(spy), 200);
    if (quick)
        QCOMPARE(spy.count(), 1);
}

// A new press cancels a notification still waiting from the drag before it, but the value reached
// by that drag stays.
void tst_ZuSliderBar::pressDropsPendingNotification()
{
    ZuSliderBar bar;
    bar.resize(200, 30);
    bar.setRange(0, 1000);
    bar.setThumbTop(0);
    bar.setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    QElapsedTimer clock;
    clock.start();
    pressAt(&bar, 0, 4);
    // Sets the value to 20 * 1000 / 200 = 100 at once and leaves its signal pending.
    moveTo(&bar, 20);
    releaseAt(&bar, 20);
    // A press on the bar's bottom row, below the thumb, grabs nothing and clicks nothing.
    bar.setDragable(false);
    pressAt(&bar, 150, 25);
    releaseAt(&bar, 150, 25);
    // Past 300 ms the move may have been notified directly, and a signal would then prove nothing
    // about the second press.
    if (clock.elapsed() >= 300)
        QSKIP("the machine was too slow to stay inside one notification interval");
    // Nothing to wait for: the dropped notification must simply never come.
    QTest::qWait(450);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(bar.value(), 100);
}

// setValue() is ignored from the press on the thumb until the release, before the first move as
// well as after it.
void tst_ZuSliderBar::heldThumbIgnoresSetValue()
{
    ZuSliderBar bar;
    bar.resize(200, 30);
    bar.setThumbTop(0);
    bar.setThumb(image(QStringLiteral("thumb"), 8, 8, kThumb));
    pressAt(&bar, 0, 4);
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragThumb);
    bar.setValue(700);
    QCOMPARE(bar.value(), 0);
    moveTo(&bar, 50);
    bar.setValue(700);
    // Pixel 50 of 200 gives 250; the 700 set just before had no effect.
    QCOMPARE(bar.value(), 250);
    releaseAt(&bar, 50);
    // Takes effect again although dragPart() still says DragThumb, so dragPart() alone does not
    // tell whether the thumb is held.
    bar.setValue(700);
    QCOMPARE(bar.value(), 700);
    // A release leaves the grabbed part until the next press.
    QCOMPARE(bar.dragPart(), ZuSliderBar::DragThumb);
}

// Switching dragging off stops thumb drags and bar clicks only; tags, wheel and release signals
// keep working.
void tst_ZuSliderBar::notDragable()
{
    auto bar = imagedBar(7);
    bar->setDragable(false);
    QSignalSpy valueSpy(bar.get(), &ZuSliderBar::valueChanged);
    QSignalSpy releaseSpy(bar.get(), &ZuSliderBar::thumbMouseRelease);
    QSignalSpy startSpy(bar.get(), &ZuSliderBar::clipStartChanged);

    // A bar click does not move the thumb.
    pressAt(bar.get(), 150, 25);
    releaseAt(bar.get(), 150, 25);
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(bar->value(), 500);
    QCOMPARE(releaseSpy.count(), 1);
    // The release reports the value under the pointer, (150 - 10) * 5 = 700, although the bar's
    // own value stays at 500.
    QCOMPARE(lastArg(releaseSpy), 700);

    // The thumb (x 106..113) cannot be grabbed.
    pressAt(bar.get(), 110, kThumbTop + 2);
    QCOMPARE(bar->dragPart(), ZuSliderBar::DragNone);
    moveTo(bar.get(), 180);
    releaseAt(bar.get(), 180);
    QCOMPARE(bar->value(), 500);
    QCOMPARE(valueSpy.count(), 0);
    QCOMPARE(releaseSpy.count(), 2);

    // The tags still can (start tag x 44..49).
    pressAt(bar.get(), 46, kTagTop + 2);
    QCOMPARE(bar->dragPart(), ZuSliderBar::DragStartTag);
    moveTo(bar.get(), 30);
    releaseAt(bar.get(), 30);
    QCOMPARE(bar->minClip(), 100);
    QTRY_COMPARE(lastArg(startSpy), 100);

    // The wheel still moves the value.
    wheelBy(bar.get(), -120);
    // One notch down adds 1, and the signal is there without waiting.
    QCOMPARE(bar->value(), 501);
    QCOMPARE(lastArg(valueSpy), 501);
}

void tst_ZuSliderBar::modeWithoutThumb()
{
    auto bar = imagedBar(2);
    QSignalSpy spy(bar.get(), &ZuSliderBar::valueChanged);
    // Where the thumb and the start tag would be: only a bar click.
    pressAt(bar.get(), 110, kThumbTop + 2);
    QCOMPARE(bar->dragPart(), ZuSliderBar::DragNone);
    // The value was 500 already, so a bar click notifies even when it changes nothing.
    QCOMPARE(lastArg(spy), 500);
    releaseAt(bar.get(), 110, kThumbTop + 2);
    pressAt(bar.get(), 46, kTagTop + 2);
    QCOMPARE(bar->dragPart(), ZuSliderBar::DragNone);
    // (46 - 10) * 5 = 180: without tags, a press where the start tag would be is a plain click on
    // the bar.
    QCOMPARE(lastArg(spy), 180);
    QCOMPARE(spy.count(), 2);
}

// Each 120 of delta moves the value one unit the other way, so -240 turns 500 into 502. The range
// is 100..1000, and at its ends a notch outwards changes nothing and sends nothing.
void tst_ZuSliderBar::wheel_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected"); // INT_MIN: ignored

    QTest::newRow("away from the user lowers") << 500 << 120 << 499;
    QTest::newRow("towards the user raises") << 500 << -240 << 502;
    QTest::newRow("at minimum, up does nothing") << 100 << 120 << INT_MIN;
    QTest::newRow("at maximum, down does nothing") << 1000 << -120 << INT_MIN;
    QTest::newRow("reaching maximum") << 999 << -120 << 1000;
}

void tst_ZuSliderBar::wheel()
{
    QFETCH(int, value);
    QFETCH(int, delta);
    QFETCH(int, expected);
    ZuSliderBar bar;
    bar.resize(200, 30);
    bar.setRange(100, 1000);
    bar.setValue(value);
    bar.setType(0); // the wheel does not care about the mode
    QSignalSpy spy(&bar, &ZuSliderBar::valueChanged);
    QWheelEvent event(QPointF(5, 5), bar.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Events start out accepted; clearing the flag makes the check below prove that the bar
    // accepted this one. That is why the event is built here and not by wheelBy().
    event.ignore();
    QApplication::sendEvent(&bar, &event);
    // Holds for the rows at the ends of the range too, where the wheel is taken without moving the
    // value.
    QVERIFY(event.isAccepted());
    if (expected == INT_MIN) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar.value(), value);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(lastArg(spy), expected);
        QCOMPARE(bar.value(), expected);
    }
}

// The press decides which of the three signals is sent, the release position decides its value,
// limited to the range.
void tst_ZuSliderBar::release_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pressX");
    QTest::addColumn<int>("pressY");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("signal"); // 0 thumb, 1 start tag, 2 end tag
    QTest::addColumn<int>("expected");

    // Imaged bar: groove x 10..209, range 0..1000, start tag 44..49, end tag 130..135.
    QTest::newRow("left of the groove") << 220 << 150 << 25 << -30 << 0 << 0;
    QTest::newRow("right of the groove") << 220 << 150 << 25 << 400 << 0 << 1000;
    // Pressed on the thumb and released at x 60 without a move: the signal carries (60 - 10) * 5 =
    // 250, not the bar's value 500.
    QTest::newRow("pointer, not the thumb") << 220 << 110 << kThumbTop + 2 << 60 << 0 << 250;
    QTest::newRow("start tag") << 220 << 46 << kTagTop + 2 << -5 << 1 << 0;
    QTest::newRow("end tag") << 220 << 132 << kTagTop + 2 << 300 << 2 << 1000;
    // Width 20 leaves no groove, so the release gives the minimum. The thumb is centred on x 10
    // and starts at 6, so the press at 5 misses it.
    QTest::newRow("squeezed groove") << 20 << 5 << 25 << 15 << 0 << 0;
}

void tst_ZuSliderBar::release()
{
    QFETCH(int, width);
    QFETCH(int, pressX);
    QFETCH(int, pressY);
    QFETCH(int, x);
    QFETCH(int, signal);
    QFETCH(int, expected);

    auto bar = imagedBar(7);
    bar->resize(width, 30);
    QSignalSpy thumbSpy(bar.get(), &ZuSliderBar::thumbMouseRelease);
    QSignalSpy startSpy(bar.get(), &ZuSliderBar::startTagMouseRelease);
    QSignalSpy endSpy(bar.get(), &ZuSliderBar::endTagMouseRelease);
    pressAt(bar.get(), pressX, pressY);
    releaseAt(bar.get(), x, pressY);
    // The order matches the numbers in the signal column, so the loop can check that exactly the
    // named signal came and the other two did not.
    QSignalSpy *spies[] = {&thumbSpy, &startSpy, &endSpy};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(spies[i]->count(), i == signal ? 1 : 0);
    QCOMPARE(lastArg(*spies[signal]), expected);
}

void tst_ZuSliderBar::rendering_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("center");
    QTest::addColumn<bool>("dragable");
    QTest::addColumn<bool>("selected");

    QTest::newRow("mode 2") << 2 << false << true << false;
    QTest::newRow("mode 2 selected") << 2 << false << true << true;
    QTest::newRow("mode 3") << 3 << false << true << false;
    QTest::newRow("mode 3 not dragable") << 3 << false << false << false;
    QTest::newRow("mode 7") << 7 << false << true << false;
    QTest::newRow("mode 7 centred tags") << 7 << true << true << false;
}

void tst_ZuSliderBar::rendering()
{
    QFETCH(int, mode);
    QFETCH(bool, center);
    QFETCH(bool, dragable);
    QFETCH(bool, selected);

    auto bar = imagedBar(mode);
    bar->setStyleSheet(QStringLiteral("ZuSliderBar { background: black; border: none; }"));
    bar->setIsThumbCenter(center);
    bar->setDragable(dragable);
    bar->updateSelctedSts(selected);
    QImage img(bar->size(), QImage::Format_RGB32);
    img.fill(Qt::gray);
    bar->render(&img);

    // Expected colour of every pixel, layer by layer.
    QImage expected(bar->size(), QImage::Format_RGB32);
    expected.fill(kBackground);
    // Fills a rectangle of the expected image; the bands do not overlap, so the order of the calls
    // does not matter.
    auto paint = [&](int x0, int y0, int w, int h, QRgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                expected.setPixel(x, y, c);
    };
    // The image is 10 px wide but has to cover 200 px. With one colour, stretching and tiling look
    // the same here.
    paint(10, kGrooveTop, 200, 4, kGroove); // clipped to the groove
    // Clip 200..600 at 0.2 px per unit: x 50..129.
    paint(50, kSpanTop, 80, 4, selected ? kSpanSelected : kSpan);
    if (mode & ZuSliderBar::ShowClipTags) {
        // The clip edges are at x 50 and 130. Centred tags start 3 px before their edge (47 and
        // 127); otherwise the start tag ends just before 50 and the end tag begins at 130.
        paint(center ? 47 : 44, kTagTop, 6, 6, kStartTag);
        paint(center ? 127 : 130, kTagTop, 6, 6, kEndTag);
    }
    if (mode & ZuSliderBar::ShowThumb)
        paint(106, kThumbTop, 8, 8, dragable ? kThumb : kDisabledThumb);

    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(QColor(img.pixel(x, y)).name())
                                         .arg(QColor(expected.pixel(x, y)).name())));
}

void tst_ZuSliderBar::repaintsOnlyWhatMoved()
{
    auto bar = imagedBar(7);
    PaintRecorder recorder;
    bar->installEventFilter(&recorder);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    // The first full paint must be over before recording starts, or it would count as part of the
    // change.
    QTRY_VERIFY(!recorder.painted.isEmpty());

    // A playback tick: the thumb's old place (106..113) and new place (x 150, 146..153).
    recorder.painted = QRegion();
    bar->setValue(700);
    QTRY_VERIFY(!recorder.painted.isEmpty());
    const QRegion thumbs = QRegion(106, kThumbTop, 8, 8) | QRegion(146, kThumbTop, 8, 8);
    // The repaint manager may merge the two places into one band; nothing else is repainted.
    QCOMPARE(recorder.painted.subtracted(thumbs.boundingRect()), QRegion());
    // Both places must be repainted in full, or the old thumb would leave traces and the new one
    // be cut off.
    QCOMPARE(thumbs.subtracted(recorder.painted), QRegion());

    // Moving the start tag repaints the clip area, not the rest of the bar.
    recorder.painted = QRegion();
    // Moves the start from x 50 to x 30, so the tag goes from 44..49 to 24..29. The points below
    // are the first column of the widened clip, the last column of the old tag, and a place well
    // right of the end tag.
    bar->setMinClip(100);
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QVERIFY(recorder.painted.contains(QPoint(30, kTagTop)));
    QVERIFY(recorder.painted.contains(QPoint(49, kTagTop)));
    QVERIFY(!recorder.painted.contains(QPoint(200, kTagTop)));
}

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it.
QTEST_MAIN(tst_ZuSliderBar)
#include "tst_zusliderbar.moc"
