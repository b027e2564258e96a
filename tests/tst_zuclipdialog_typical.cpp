// The clip dialog's everyday request from start to end: a host loads one segment of a 10 s
// source, the user splits it at 4 s, drags the second half above the first, applies and closes.

#include "zuclipdialog_testkit.h"

#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

using namespace ZuTest;

class tst_ZuClipDialogTypical : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void splitReorderApplyClose();

private:
    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogTypical::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogTypical::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ZuClipDialogTypical::splitReorderApplyClose()
{
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("holiday.mp4"),
                                                 ZuClipDialog::TYPE_NORMAL, false, true);
    HostLog host;
    attachHost(dialog.get(), &host);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    prepareTimeline(bar, m_tmp.path());
    QVERIFY(openSyntheticSource(p, QStringLiteral("duration=10,size=64x48")));

    // 1. The host describes the source and loads its one stored segment.
    dialog->setSourceTimeInfo(10000, 0);
    SegmentInfo stored = record(0, 10000, 42);
    stored.noThumb = false;
    dialog->setClipData({stored});
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QCOMPARE(ctrl->count(), 1);
    QCOMPARE(ctrl->currentRow(), 0);
    QCOMPARE(bar->minClip(), 0);
    QCOMPARE(bar->maxClip(), 10000);
    QCOMPARE(child<ZuClipTimeEdit>(dialog.get(), "info_end_time")->time(), QTime(0, 0, 10));
    QVERIFY(ctrl->isHidden());

    // 2. The user clicks the timeline at 4 s: the player goes there.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(timelineX(bar, 4000), 2));
    QCOMPARE(bar->value(), 4000);
    QTRY_COMPARE(playerPosition(p), 4000);

    // 3. Split: the segment ends at 4 s, the new one runs on to the end, is current, has the
    // frame at 4 s as its picture, and the list shows.
    dialog->updateUiState();
    QVERIFY(p->splitButton->isEnabled());
    QTest::mouseClick(p->splitButton, Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{0, 4000}, {4000, 10000}}));
    QCOMPARE(ctrl->currentRow(), 1);
    QVERIFY(!ctrl->isHidden());
    const SegmentInfo second = *ctrl->segmentInfo(1);
    QVERIFY(QFileInfo::exists(second.thumbPath));
    QCOMPARE(frameNumber(QImage(second.thumbPath)), 4000 / 40);

    // 4. The user drags the second row above the first.
    const QPoint target = ctrl->visualItemRect(ctrl->item(0)).center();
    std::unique_ptr<QMimeData> data(ctrl->dragMimeData(1));
    QVERIFY(data);
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &enter);
    QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &move);
    QDropEvent drop(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ctrl->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(spans(dialog.get()), Spans({{4000, 10000}, {0, 4000}}));
    QTRY_COMPARE(ctrl->currentRow(), 0);
    QVERIFY(button(dialog.get(), "applyButton")->isEnabled());

    // 5. Apply: no conversion is running, so no question; the two records in list order.
    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
    QCOMPARE(host.convertQueries, 1);
    QCOMPARE(host.applies.size(), 1);
    const HostLog::Apply &applied = host.applies.first();
    QCOMPARE(spansOf(applied.segments), Spans({{4000, 10000}, {0, 4000}}));
    QCOMPARE(applied.segments.at(0).instanceId, second.instanceId);
    QCOMPARE(applied.segments.at(0).clipId, -1);
    QCOMPARE(applied.segments.at(0).thumbPath, second.thumbPath);
    QCOMPARE(applied.segments.at(1).clipId, 42);
    for (const SegmentInfo &info : applied.segments) {
        QCOMPARE(info.rangeStart, 0);
        QCOMPARE(info.rangeEnd, 10000);
        QVERIFY(info.msMode);
    }
    QVERIFY(!applied.whole);
    // Nothing to stop: the flag stays at its default.
    QVERIFY(applied.stopConversion);
    QCOMPARE(host.order, QStringList({QStringLiteral("applyClip"), QStringLiteral("update")}));
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());

    // 6. Close: nothing is unsaved, so the window closes without a question.
    QTest::mouseClick(button(dialog.get(), "closeButton"), Qt::LeftButton);
    QCOMPARE(host.closes, 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(host.order.last(), QStringLiteral("closeClip"));
    dialog.reset();
}

QTEST_MAIN(tst_ZuClipDialogTypical)
#include "tst_zuclipdialog_typical.moc"
