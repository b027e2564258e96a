// The timeline's marks: keyframe ticks and every segment's span, read back from the painted
// image, a press on another segment's span, and the bar unchanged while the marks are off.

#include "zusliderbar.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

constexpr int kMargin = 10;
constexpr int kGroove = 400;
constexpr int kRange = 1000;
constexpr int kHeight = 30;
constexpr int kTickTop = 2;
constexpr int kTickHeight = 5;
constexpr int kBandTop = 20;
constexpr int kBandHeight = 8;

const QRgb kBackground = qRgb(0, 0, 0);
const QRgb kTick = qRgb(255, 255, 0);
const QRgb kOther = qRgb(0, 0, 255);
const QRgb kCurrent = qRgb(255, 0, 0);

/// The x of a position: the groove's own linear layout, worked out here independently.
int xOf(int position)
{
    return kMargin + position * kGroove / kRange;
}

std::unique_ptr<ZuSliderBar> plainBar()
{
    auto bar = std::make_unique<ZuSliderBar>();
    bar->setStyleSheet(QStringLiteral("ZuSliderBar { background: black; border: none; }"));
    bar->setHoriMargin(kMargin);
    bar->resize(kGroove + 2 * kMargin, kHeight);
    bar->setRange(0, kRange);
    bar->setType(ZuSliderBar::ShowThumb | ZuSliderBar::ShowClipSpan);
    return bar;
}

std::unique_ptr<ZuSliderBar> markedBar()
{
    auto bar = plainBar();
    bar->setKeyframeColor(QColor(kTick));
    bar->setKeyframeTop(kTickTop);
    bar->setKeyframeHeight(kTickHeight);
    bar->setSegmentSpanColor(QColor(kOther));
    bar->setCurrentSpanColor(QColor(kCurrent));
    bar->setSegmentSpanTop(kBandTop);
    bar->setSegmentSpanHeight(kBandHeight);
    return bar;
}

QImage image(ZuSliderBar *bar)
{
    QImage img(bar->size(), QImage::Format_RGB32);
    img.fill(Qt::gray);
    bar->render(&img);
    return img;
}

void press(ZuSliderBar *bar, const QPoint &at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
}

using Spans = QVector<QPair<int, int>>;

} // namespace

Q_DECLARE_METATYPE(Spans)

class tst_ZuSliderBarMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offByDefault();
    void keyframeTicks();
    void spans_data();
    void spans();
    void pressOnSpan();
    void followZoomedView();
};

void tst_ZuSliderBarMarks::offByDefault()
{
    auto plain = plainBar();
    auto marked = markedBar();
    QVERIFY(!marked->showKeyframes());
    QVERIFY(!marked->showSegmentSpans());
    QVERIFY(!plainBar()->property("showKeyframes").toBool());
    marked->setKeyframes({0, 100, 500});
    marked->setSegmentSpans({{0, 300}, {200, 700}}, 1);
    // Marks set but off: the same picture, and a press on a span moves the thumb as before.
    QCOMPARE(image(marked.get()), image(plain.get()));
    QVERIFY(marked->segmentSpanRect(0).isEmpty());
    QSignalSpy moved(marked.get(), &ZuSliderBar::valueChanged);
    QSignalSpy spanClicked(marked.get(), &ZuSliderBar::segmentSpanClicked);
    QSignalSpy released(marked.get(), &ZuSliderBar::thumbMouseRelease);
    press(marked.get(), QPoint(xOf(100), kBandTop + 1));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 100);
    QCOMPARE(released.count(), 1);
    QCOMPARE(spanClicked.count(), 0);
}

void tst_ZuSliderBarMarks::keyframeTicks()
{
    auto bar = markedBar();
    // Out of order, a duplicate, two on one pixel (401 and 402 land on x 170), one out of range.
    const QVector<int> keyframes{1000, 0, 250, 401, 402, 250, 777, 1200};
    bar->setKeyframes(keyframes);
    bar->setShowKeyframes(true);
    QCOMPARE(bar->keyframes(), (QVector<int>{0, 250, 401, 402, 777, 1000, 1200}));
    const QImage img = image(bar.get());
    QVector<int> columns;
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, kTickTop) == kTick)
            columns.append(x);
    }
    QCOMPARE(columns, (QVector<int>{xOf(0), xOf(250), xOf(401), xOf(777), xOf(1000)}));
    for (int x : columns) {
        for (int y = 0; y < kHeight; ++y) {
            const bool inTick = y >= kTickTop && y < kTickTop + kTickHeight;
            QCOMPARE(img.pixel(x, y) == kTick, inTick);
        }
    }
}

void tst_ZuSliderBarMarks::spans_data()
{
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVector<int>>("lanes"); ///< the row each span is expected in
    QTest::addColumn<int>("laneCount");

    QTest::newRow("apart") << Spans{{0, 250}, {500, 750}, {800, 1000}} << 1 << QVector<int>{0, 0, 0}
                           << 1;
    QTest::newRow("touching ends share a row")
            << Spans{{100, 400}, {400, 600}} << 0 << QVector<int>{0, 0} << 1;
    QTest::newRow("overlap in two rows")
            << Spans{{100, 500}, {300, 800}, {600, 900}} << 2 << QVector<int>{0, 1, 0} << 2;
    QTest::newRow("nested, listed out of order")
            << Spans{{400, 500}, {0, 1000}, {450, 700}} << 1 << QVector<int>{1, 0, 2} << 3;
    QTest::newRow("no current") << Spans{{200, 300}} << -1 << QVector<int>{0} << 1;
}

void tst_ZuSliderBarMarks::spans()
{
    QFETCH(Spans, spans);
    QFETCH(int, current);
    QFETCH(QVector<int>, lanes);
    QFETCH(int, laneCount);

    auto bar = markedBar();
    bar->setShowSegmentSpans(true);
    bar->setSegmentSpans(spans, current);
    QCOMPARE(bar->currentSegmentSpan(), current);
    const QImage img = image(bar.get());
    for (int i = 0; i < spans.size(); ++i) {
        const int left = xOf(spans[i].first);
        const int right = xOf(spans[i].second) - 1;
        const int top = kBandTop + lanes[i] * kBandHeight / laneCount;
        const int bottom = kBandTop + (lanes[i] + 1) * kBandHeight / laneCount - 1;
        QCOMPARE(bar->segmentSpanRect(i), QRect(QPoint(left, top), QPoint(right, bottom)));
        const QRgb colour = i == current ? kCurrent : kOther;
        // Inside every pixel has the span's colour; just outside, no span of that row starts.
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (img.pixel(x, y) != colour)
                    QFAIL(qPrintable(QStringLiteral("span %1: pixel (%2, %3) is %4")
                                             .arg(i)
                                             .arg(x)
                                             .arg(y)
                                             .arg(img.pixel(x, y), 0, 16)));
            }
        }
        const auto outside = [&](int x) {
            for (int j = 0; j < spans.size(); ++j) {
                if (j != i && lanes[j] == lanes[i] && x >= xOf(spans[j].first)
                    && x < xOf(spans[j].second))
                    return false;
            }
            return true;
        };
        if (left > 0 && outside(left - 1))
            QCOMPARE(img.pixel(left - 1, top), kBackground);
        if (outside(right + 1))
            QCOMPARE(img.pixel(right + 1, top), kBackground);
    }
    // Nothing is drawn outside the band.
    for (int x = 0; x < img.width(); ++x) {
        QCOMPARE(img.pixel(x, kBandTop - 1), kBackground);
        QCOMPARE(img.pixel(x, kBandTop + kBandHeight), kBackground);
    }
}

void tst_ZuSliderBarMarks::pressOnSpan()
{
    auto bar = markedBar();
    bar->setShowSegmentSpans(true);
    bar->setSegmentSpans({{100, 500}, {300, 800}}, 0);
    QSignalSpy moved(bar.get(), &ZuSliderBar::valueChanged);
    QSignalSpy spanClicked(bar.get(), &ZuSliderBar::segmentSpanClicked);
    QSignalSpy released(bar.get(), &ZuSliderBar::thumbMouseRelease);

    // Another segment's span (row 1, where the two overlap too): it is asked for, nothing moves.
    press(bar.get(), QPoint(xOf(400), kBandTop + kBandHeight - 1));
    QCOMPARE(spanClicked.count(), 1);
    QCOMPARE(spanClicked.at(0).at(0).toInt(), 1);
    QCOMPARE(bar->dragPart(), ZuSliderBar::DragSegmentSpan);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(released.count(), 0);

    // The current span, the band where no span lies, and above the band: a click on the bar.
    press(bar.get(), QPoint(xOf(200), kBandTop));
    press(bar.get(), QPoint(xOf(900), kBandTop + kBandHeight - 1));
    press(bar.get(), QPoint(xOf(400), kBandTop - 1));
    QCOMPARE(spanClicked.count(), 1);
    QCOMPARE(moved.count(), 3);
    QCOMPARE(moved.at(0).at(0).toInt(), 200);
    QCOMPARE(moved.at(2).at(0).toInt(), 400);
    QCOMPARE(released.count(), 3);
}

void tst_ZuSliderBarMarks::followZoomedView()
{
    // A range of 100 s in milliseconds, the view on its middle half.
    constexpr int kLong = 100000;
    constexpr int kViewStart = 25000;
    constexpr int kViewEnd = 75000;
    const auto x = [](int position) {
        return kMargin + int(qint64(position - kViewStart) * kGroove / (kViewEnd - kViewStart));
    };
    auto bar = markedBar();
    bar->setRange(0, kLong);
    bar->setShowKeyframes(true);
    bar->setShowSegmentSpans(true);
    bar->setKeyframes({10000, 30000, 60000, 90000});
    bar->setSegmentSpans({{0, 40000}, {50000, 90000}}, 1);
    bar->setView(kViewStart, kViewEnd);
    QCOMPARE(bar->viewStart(), kViewStart);
    QCOMPARE(bar->viewEnd(), kViewEnd);

    // Only the ticks in view, where the view puts them.
    const QImage img = image(bar.get());
    QVector<int> columns;
    for (int px = 0; px < img.width(); ++px) {
        if (img.pixel(px, kTickTop) == kTick)
            columns.append(px);
    }
    QCOMPARE(columns, (QVector<int>{x(30000), x(60000)}));
    // Spans cut at the view's ends, none of them in the margins.
    QCOMPARE(bar->segmentSpanRect(0).left(), kMargin);
    QCOMPARE(bar->segmentSpanRect(0).right(), x(40000) - 1);
    QCOMPARE(bar->segmentSpanRect(1).left(), x(50000));
    QCOMPARE(bar->segmentSpanRect(1).right(), kMargin + kGroove);
    const int y = bar->segmentSpanRect(0).top();
    QCOMPARE(img.pixel(kMargin - 1, y), kBackground);
    QCOMPARE(img.pixel(kMargin, y), kOther);
    QCOMPARE(img.pixel(x(50000), y), kCurrent);
    QCOMPARE(img.pixel(kMargin + kGroove + 1, y), kBackground);

    // A press on the other span in view makes it current, as unzoomed.
    QSignalSpy spanClicked(bar.get(), &ZuSliderBar::segmentSpanClicked);
    press(bar.get(), QPoint(x(30000), y));
    QCOMPARE(spanClicked.count(), 1);
    QCOMPARE(spanClicked.at(0).at(0).toInt(), 0);
}

QTEST_MAIN(tst_ZuSliderBarMarks)
#include "tst_zusliderbar_marks.moc"
