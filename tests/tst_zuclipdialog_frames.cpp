// Bounds taken from the player are the frame on screen: after a click or a drag on the timeline,
// the point keys, New Clip, Split and the tag drags, every bound equals the start of the frame
// the picture shows, read back from the synthetic source's frame number, and the thumb shows
// that frame. A typed time stays as typed; a source without pictures keeps the timeline's place.

#include "zuclipdialog_testkit.h"

#include <QTemporaryDir>

using namespace ZuTest;

namespace {

/// The frame rate of a synthetic source, as its settings write it.
struct Rate
{
    int num;
    int den;
};

/// The first whole millisecond that shows frame \a n: its start, rounded up.
int frameStartMs(int n, Rate rate)
{
    const qint64 scaled = qint64(n) * rate.den * 1000;
    return int((scaled + rate.num - 1) / rate.num);
}

/// The frame that shows millisecond \a ms.
int frameAtMs(int ms, Rate rate)
{
    return int(qint64(ms) * rate.num / (qint64(rate.den) * 1000));
}

} // namespace

class tst_ZuClipDialogFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void boundIsFrameOnScreen_data();
    void boundIsFrameOnScreen();
    void typedTimeStaysAsTyped();
    void sourceWithoutPictures();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(const QString &settings);

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogFrames::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogFrames::init()
{
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogFrames::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogFrames::makeDialog(const QString &settings)
{
    DialogOptions options;
    options.noVideo = settings.contains(QLatin1String("video=0"));
    SegmentInfo stored = record(0, 10000, 1);
    stored.noThumb = options.noVideo;
    options.records = {stored};
    options.source = settings;
    options.timelineDir = m_tmp.path();
    options.waitExposed = true;
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogFrames::boundIsFrameOnScreen_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("move"); // how the player is brought to the place
    QTest::addColumn<QString>("bound"); // what takes the bound
    // 2 460 ms (x = 133) lies inside a frame at both rates: frame 61 at 25 fps (from 2 440),
    // frame 73 at 30000/1001 (from 2 435.77).
    for (const char *rate : {"25", "30000/1001"}) {
        for (const char *move : {"click", "thumb drag"}) {
            for (const char *bound : {"start key", "end key", "new clip", "split"})
                QTest::addRow("%s, %s, %s", rate, move, bound) << rate << move << bound;
        }
        QTest::addRow("%s, start tag", rate) << rate << "start tag"
                                             << "tag";
        QTest::addRow("%s, end tag", rate) << rate << "end tag"
                                           << "tag";
    }
}

void tst_ZuClipDialogFrames::boundIsFrameOnScreen()
{
    QFETCH(QString, rate);
    QFETCH(QString, move);
    QFETCH(QString, bound);
    const QStringList parts = rate.split(QLatin1Char('/'));
    const Rate r{parts.at(0).toInt(), parts.size() > 1 ? parts.at(1).toInt() : 1};
    auto dialog = makeDialog(QStringLiteral("duration=10,size=64x48,rate=") + rate);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    auto shownFrame = [p] { return frameNumber(p->makeCurrentVideoDataToImage()); };

    const int x = kTimelineMarginPx + 123;
    const int place = (x - kTimelineMarginPx) * 10000 / kTimelineGroovePx;
    const int frame = frameAtMs(place, r);
    const int expected = frameStartMs(frame, r);
    QVERIFY(expected != place);

    if (move == QLatin1String("click")) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, 2));
    } else if (move == QLatin1String("thumb drag")) {
        dragOnTimeline(bar, thumbPoint(bar), QPoint(x, 2));
    } else if (move == QLatin1String("start tag")) {
        dragOnTimeline(bar, startTagPoint(bar), QPoint(x, kTagTopPx));
    } else {
        dragOnTimeline(bar, endTagPoint(bar), QPoint(x, kTagTopPx));
    }
    // The picture shows the frame of the place; the thumb and the time show that frame.
    QTRY_COMPARE(shownFrame(), frame);
    QTRY_COMPARE(bar->value(), expected);
    QCOMPARE(playerPosition(p), int(qint64(frame) * r.den * 1000 / r.num));

    if (bound == QLatin1String("tag")) {
        const bool start = move == QLatin1String("start tag");
        const QPair<int, int> span = start ? qMakePair(expected, 10000) : qMakePair(0, expected);
        QCOMPARE(spans(dialog.get()), Spans({span}));
        QCOMPARE(start ? bar->minClip() : bar->maxClip(), expected);
        // The timeline's throttled notification of the drag comes later and keeps the frame.
        QTest::qWait(400);
        QCOMPARE(spans(dialog.get()), Spans({span}));
        QCOMPARE(start ? bar->minClip() : bar->maxClip(), expected);
        QCOMPARE(rowWidget(dialog.get(), 0)->info.startTime, span.first);
        return;
    }

    dialog->updateUiState();
    if (bound == QLatin1String("start key")) {
        QTest::keyClick(dialog.get(), Qt::Key_E);
        QCOMPARE(spans(dialog.get()), Spans({{expected, 10000}}));
        QCOMPARE(bar->minClip(), expected);
        QCOMPARE(frameNumber(QImage(rowWidget(dialog.get(), 0)->info.thumbPath)), frame);
    } else if (bound == QLatin1String("end key")) {
        QTest::keyClick(dialog.get(), Qt::Key_R);
        QCOMPARE(spans(dialog.get()), Spans({{0, expected}}));
        QCOMPARE(bar->maxClip(), expected);
    } else if (bound == QLatin1String("new clip")) {
        QTest::keyClick(dialog.get(), Qt::Key_T);
        QCOMPARE(ctrl->count(), 2);
        QCOMPARE(ctrl->segmentInfo(ctrl->currentRow())->startTime, expected);
        QCOMPARE(frameNumber(QImage(ctrl->segmentInfo(ctrl->currentRow())->thumbPath)), frame);
    } else {
        QTest::keyClick(dialog.get(), Qt::Key_S);
        QCOMPARE(spans(dialog.get()), Spans({{0, expected}, {expected, 10000}}));
        QCOMPARE(frameNumber(QImage(ctrl->segmentInfo(1)->thumbPath)), frame);
    }
    // Nothing moved the picture: the bound and the frame on screen still agree.
    QTRY_COMPARE(bar->value(), expected);
    QCOMPARE(shownFrame(), frame);
}

void tst_ZuClipDialogFrames::typedTimeStaysAsTyped()
{
    auto dialog = makeDialog(QStringLiteral("duration=10,size=64x48,rate=25"));
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);

    // 2 470 ms lies in frame 61 (from 2 440): the start keeps what was typed, the picture shows
    // the frame that contains it, and the thumb moves to that frame.
    row->startTimeEdit->setTime(QTime(0, 0, 2, 470));
    QTRY_COMPARE(row->info.startTime, 2470);
    QTRY_COMPARE(frameNumber(p->makeCurrentVideoDataToImage()), 61);
    QCOMPARE(bar->minClip(), 2470);
    QTRY_COMPARE(bar->value(), 2440);
    QTest::qWait(100);
    QCOMPARE(row->info.startTime, 2470);
}

void tst_ZuClipDialogFrames::sourceWithoutPictures()
{
    auto dialog = makeDialog(QStringLiteral("duration=10,video=0"));
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(kTimelineMarginPx + 123, 2));
    QCOMPARE(bar->value(), 2460);
    QTRY_COMPARE(playerPosition(p), 2460);
    dialog->updateUiState();
    QTest::keyClick(dialog.get(), Qt::Key_S);
    QCOMPARE(spans(dialog.get()), Spans({{0, 2460}, {2460, 10000}}));
    QCOMPARE(bar->value(), 2460);
}

QTEST_MAIN(tst_ZuClipDialogFrames)
#include "tst_zuclipdialog_frames.moc"
