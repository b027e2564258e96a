// Playback navigation of the clip dialog with the real player on the synthetic source and its
// manual clock: play-all runs, pause and resume, plain playback to the end, the marks and the
// frame steps with their position refreshes.

#include "zuclipdialog_testkit.h"

#include <QTemporaryDir>

using namespace ZuTest;

namespace {

constexpr int kFrameMs = 40; // the synthetic source's default 25 frames per second

QStringList g_debugMessages;
QtMessageHandler g_previousHandler = nullptr;

void collectDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        g_debugMessages.append(message);
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

/// Lets media time pass in frame-sized steps until \a done holds; each step waits until the
/// player has shown the frames of that step, so no tick is skipped.
bool playUntil(ZupClipPlayer *p, const std::function<bool()> &done, int limitMs = 20000)
{
    for (int passed = 0; passed <= limitMs; passed += kFrameMs) {
        if (done())
            return true;
        const int before = playerPosition(p);
        p->playControl->advanceClock(kFrameMs);
        // A step either shows the next frame, or ends in a seek or a stop that the slots made.
        // A seek made by a slot re-anchors the clock; a step lost to it is simply made again.
        if (!QTest::qWaitFor([p, before, &done] { return playerPosition(p) != before || done(); },
                             1000))
            continue;
    }
    return done();
}

/// Presses a mark button the way the user can: the periodic state update enables it from the
/// player's position first. At the last mark the button is off; the slot is then reached
/// directly, to show that it does nothing there either.
void pressMark(ZuClipDialog *dialog, QToolButton *button, const char *slot)
{
    dialog->updateUiState();
    if (button->isEnabled())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QVERIFY(QMetaObject::invokeMethod(dialog, slot));
}

} // namespace

class tst_ZuClipDialogPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void playAllRun_data();
    void playAllRun();
    void pauseAndResumeRun();
    void selectingRowDuringRun();
    void plainPlaybackToEnd();
    void marks_data();
    void marks();
    void marksAtTags();
    void frameStepRefreshes_data();
    void frameStepRefreshes();
    void closedWhilePlayAllRuns_data();
    void closedWhilePlayAllRuns();
    void sourceGoneWhilePlaying_data();
    void sourceGoneWhilePlaying();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(const QList<SegmentInfo> &records, bool msMode = true,
                                             qint64 duration = 10000);

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogPlayback::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogPlayback::init()
{
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogPlayback::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogPlayback::makeDialog(const QList<SegmentInfo> &records,
                                                                   bool msMode, qint64 duration)
{
    DialogOptions options;
    options.records = records;
    options.noVideo = false;
    options.msMode = msMode;
    options.duration = duration;
    options.source = QStringLiteral("duration=10,size=64x48");
    options.waitExposed = true;
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogPlayback::playAllRun_data()
{
    QTest::addColumn<int>("lastEnd");
    QTest::newRow("a tick reaches the last end") << 6000;
    QTest::newRow("the media ends first") << 10000;
}

void tst_ZuClipDialogPlayback::playAllRun()
{
    QFETCH(int, lastEnd);
    auto dialog = makeDialog({record(0, 2000, 1), record(5000, lastEnd, 2)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    ctrl->setCurrentRow(1);
    QVERIFY(seekTestSource(p, 3000));

    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    // The run starts at the first segment, whatever was current.
    QVERIFY(p->isPlaying());
    QCOMPARE(ctrl->currentRow(), 0);
    QTRY_COMPARE(playerPosition(p), 0);
    QVERIFY(!p->sliderBar->dragable());
    QVERIFY(p->playAllSegmentsButton->isHidden());

    // The thumb follows the ticks.
    QVERIFY(playUntil(p, [p] { return playerPosition(p) >= 1000; }));
    QTRY_COMPARE(p->sliderBar->value(), playerPosition(p));

    // The first tick at the first segment's end moves on to the second.
    QVERIFY(playUntil(p, [ctrl] { return ctrl->currentRow() == 1; }));
    QTRY_COMPARE(playerPosition(p), 5000);
    QVERIFY(p->isPlaying());
    QCOMPARE(p->sliderBar->minClip(), 5000);
    QCOMPARE(p->sliderBar->maxClip(), lastEnd);
    QVERIFY(!p->playButton->isEnabled());

    // The second segment's end (or the end of the media) ends the run.
    QVERIFY(playUntil(p, [p] { return p->isStoped(); }));
    QCOMPARE(p->sliderBar->value(), 0);
    QVERIFY(p->playButton->isEnabled());
    QVERIFY(!p->playButton->isHidden());
    QVERIFY(p->playAllSegmentsButton->isEnabled());
    QVERIFY(p->sliderBar->dragable());
    // Row 0 is scrolled into view.
    QVERIFY(list(dialog.get())
                    ->viewport()
                    ->rect()
                    .intersects(list(dialog.get())->visualItemRect(list(dialog.get())->item(0))));

    // A new run starts from the first segment again.
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QVERIFY(p->isPlaying());
    QTRY_COMPARE(ctrl->currentRow(), 0);
    QTRY_COMPARE(playerPosition(p), 0);
    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QVERIFY(p->isStoped());
    QVERIFY(p->playAllSegmentsButton->isEnabled());
}

void tst_ZuClipDialogPlayback::pauseAndResumeRun()
{
    auto dialog = makeDialog({record(0, 2000, 1), record(5000, 6000, 2)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(seekTestSource(p, 3000));

    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QTRY_COMPARE(playerPosition(p), 0);
    QVERIFY(playUntil(p, [p] { return playerPosition(p) >= 1200; }));
    QTest::mouseClick(p->pauseButton, Qt::LeftButton);
    QVERIFY(p->isPaused());
    const int paused = playerPosition(p);
    QVERIFY(paused >= 1200 && paused < 2000);
    QVERIFY(p->playAllSegmentsButton->isEnabled());
    QVERIFY(!p->playAllSegmentsButton->isHidden());
    QVERIFY(!p->playButton->isEnabled());

    // Play All resumes where the run stands: no seek back to the segment's start.
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QVERIFY(p->isPlaying());
    QCOMPARE(list(dialog.get())->currentRow(), 0);
    p->playControl->advanceClock(kFrameMs);
    QTRY_COMPARE(playerPosition(p), paused + kFrameMs);
    // Still a run: it goes on to the second segment.
    QVERIFY(playUntil(p, [dialog = dialog.get()] { return list(dialog)->currentRow() == 1; }));
    QTRY_COMPARE(playerPosition(p), 5000);
    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QVERIFY(p->isStoped());
}

void tst_ZuClipDialogPlayback::selectingRowDuringRun()
{
    auto dialog = makeDialog({record(0, 2000, 1), record(5000, 6000, 2), record(8000, 9500, 3)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QVERIFY(seekTestSource(p, 3000));

    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QTRY_COMPARE(playerPosition(p), 0);
    QVERIFY(playUntil(p, [p] { return playerPosition(p) >= 400; }));

    // The user clicks the third row: the player jumps to its start.
    const QRect third = ctrl->visualItemRect(ctrl->item(2));
    QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(third.right() - 2, third.center().y()));
    QCOMPARE(ctrl->currentRow(), 2);
    QTRY_COMPARE(playerPosition(p), 8000);
    QVERIFY(p->isPlaying());

    // The run still plays the first segment: the next tick finds it done and moves on to the
    // second, not to the fourth.
    QVERIFY(playUntil(
            p, [ctrl] { return ctrl->currentRow() == 1; }, 400));
    QTRY_COMPARE(playerPosition(p), 5000);
    QTest::mouseClick(p->stopButton, Qt::LeftButton);
    QVERIFY(p->isStoped());
}

void tst_ZuClipDialogPlayback::plainPlaybackToEnd()
{
    auto dialog = makeDialog({record(0, 2000, 1)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QSignalSpy finished(p, &ZupClipPlayer::signalPlayFinished);
    QVERIFY(seekTestSource(p, 9000));

    QTest::mouseClick(p->playButton, Qt::LeftButton);
    QVERIFY(p->isPlaying());
    QVERIFY(!p->pauseButton->isHidden());
    // Plain playback ignores the segment's end.
    QVERIFY(playUntil(
            p, [&finished] { return !finished.isEmpty(); }, 2000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(p->isStoped());
    QCOMPARE(p->sliderBar->value(), 0);
    QTRY_COMPARE(playerPosition(p), 0);
    QVERIFY(p->playButton->isEnabled());
    QVERIFY(!p->playButton->isHidden());
    QVERIFY(p->pauseButton->isHidden());
    QCOMPARE(list(dialog.get())->currentRow(), 0);
    QCOMPARE(spans(dialog.get()), Spans({{0, 2000}}));
}

void tst_ZuClipDialogPlayback::marks_data()
{
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<QList<int>>("forward"); // Next Mark from the source start
    QTest::addColumn<QList<int>>("backward"); // Previous Mark from there

    QTest::newRow("milliseconds") << true << QList<int>{3000, 7000, 9800}
                                  << QList<int>{7000, 3000, 0};
    QTest::newRow("seconds") << false << QList<int>{3, 7, 9} << QList<int>{7, 3, 0};
}

void tst_ZuClipDialogPlayback::marks()
{
    QFETCH(bool, msMode);
    QFETCH(QList<int>, forward);
    QFETCH(QList<int>, backward);

    const int unit = msMode ? 1000 : 1;
    auto dialog = makeDialog({record(3 * unit, 7 * unit, 1, 0, 10 * unit, msMode)}, msMode,
                             10 * unit);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    QCOMPARE(bar->value(), 0);

    // Stopped, no tick moves the thumb: each press has to leave it on its mark.
    for (int target : qAsConst(forward)) {
        pressMark(dialog.get(), p->nextMarkButton, "slotNextMark");
        QCOMPARE(bar->value(), target);
        const int ms = msMode ? target : target * 1000;
        QTRY_COMPARE(playerPosition(p), ms - ms % kFrameMs);
        dialog->updateUiState();
        QVERIFY(p->prevMarkButton->isEnabled());
    }
    pressMark(dialog.get(), p->nextMarkButton, "slotNextMark");
    QCOMPARE(bar->value(), forward.last());

    for (int target : qAsConst(backward)) {
        pressMark(dialog.get(), p->prevMarkButton, "slotPreviousMark");
        QCOMPARE(bar->value(), target);
        QTRY_COMPARE(playerPosition(p), msMode ? target : target * 1000);
    }
    dialog->updateUiState();
    QVERIFY(!p->prevMarkButton->isEnabled());
    // At the source start there is no previous mark.
    pressMark(dialog.get(), p->prevMarkButton, "slotPreviousMark");
    QCOMPARE(bar->value(), 0);
    QCOMPARE(spans(dialog.get()), Spans({{3 * unit, 7 * unit}}));
}

void tst_ZuClipDialogPlayback::marksAtTags()
{
    auto dialog = makeDialog({record(3000, 7000, 1)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *bar = p->sliderBar;
    // Exactly on the end tag the previous mark is the start tag; on the start tag, the source
    // start.
    QVERIFY(seekTestSource(p, 7000));
    bar->setValue(7000);
    pressMark(dialog.get(), p->prevMarkButton, "slotPreviousMark");
    QCOMPARE(bar->value(), 3000);
    QTRY_COMPARE(playerPosition(p), 3000);
    pressMark(dialog.get(), p->prevMarkButton, "slotPreviousMark");
    QCOMPARE(bar->value(), 0);
    QVERIFY(seekTestSource(p, 5000));
    bar->setValue(5000);
    pressMark(dialog.get(), p->nextMarkButton, "slotNextMark");
    QCOMPARE(bar->value(), 7000);
    QTRY_COMPARE(playerPosition(p), 7000);
}

void tst_ZuClipDialogPlayback::frameStepRefreshes_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("beyondDuration");
    QTest::newRow("next frame") << true << false;
    QTest::newRow("previous frame") << false << false;
    QTest::newRow("next frame, counted") << true << true;
    QTest::newRow("previous frame, counted") << false << true;
}

void tst_ZuClipDialogPlayback::frameStepRefreshes()
{
    QFETCH(bool, forward);
    QFETCH(bool, beyondDuration);
    // Counted: the dialog is told of a 2 s source, so every refresh finds the position beyond
    // it and reports it on the debug output, which counts the refreshes one by one.
    const int duration = beyondDuration ? 2000 : 10000;
    auto dialog = makeDialog({record(0, 1000, 1, 0, duration)}, true, duration);
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    QVERIFY(seekTestSource(p, 4000));
    QTest::mouseClick(p->playButton, Qt::LeftButton);
    QTest::mouseClick(p->pauseButton, Qt::LeftButton);
    QVERIFY(p->isPaused());

    g_debugMessages.clear();
    g_previousHandler = qInstallMessageHandler(collectDebug);
    QTest::mouseClick(forward ? p->nextFrameButton : p->prevFrameButton, Qt::LeftButton);
    const int expected = forward ? 4000 + kFrameMs : 4000 - kFrameMs;
    // The step leaves the player paused, and the paused status is shown.
    QVERIFY(p->isPaused());
    QVERIFY(p->pauseButton->isHidden());
    QVERIFY(p->playButton->isEnabled());
    QTRY_COMPARE(playerPosition(p), expected);
    if (!beyondDuration) {
        // The refreshes bring the thumb to the new frame.
        QTRY_COMPARE(p->sliderBar->value(), expected);
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(g_debugMessages.isEmpty());
        return;
    }
    QTRY_COMPARE(g_debugMessages.size(), 10);
    // The eleventh timer ends the series.
    QTest::qWait(200);
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(g_debugMessages.size(), 10);
    QCOMPARE(g_debugMessages.last(), QString::number(expected));
}

void tst_ZuClipDialogPlayback::closedWhilePlayAllRuns_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"closed, nothing unsaved", "closed, answered No",
                            "closed, answered Yes", "destroyed while asking", "destroyed"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void tst_ZuClipDialogPlayback::closedWhilePlayAllRuns()
{
    QFETCH(QString, way);
    HostLog host;
    std::unique_ptr<ZuClipDialog> owned = makeDialog({record(0, 2000, 1), record(5000, 6000, 2)});
    QVERIFY(owned);
    QPointer<ZuClipDialog> dialog = owned.release();
    attachHost(dialog, &host);
    QPointer<ZupClipPlayer> p = player(dialog);
    // Something unsaved: the end of the last segment.
    list(dialog)->setCurrentRow(1);
    rowWidget(dialog, 1)->endTimeEdit->setTime(QTime(0, 0, 7));
    QTRY_VERIFY(button(dialog, "applyButton")->isEnabled());
    QTest::mouseClick(p->playAllSegmentsButton, Qt::LeftButton);
    QVERIFY(p->isPlaying());
    QVERIFY(playUntil(p, [p] { return playerPosition(p) >= 1000; }));

    // Media time passes while the question is up, so the run moves on to the next segment.
    QVERIFY(endDialog(dialog, way, [p] {
        if (p)
            p->playControl->advanceClock(200);
    }));
    QVERIFY(p.isNull());
    // What the threads had posted to the window and its player dies with them.
    QTest::qWait(50);
    const bool applied = way == QLatin1String("closed, nothing unsaved")
            || way == QLatin1String("closed, answered Yes");
    QCOMPARE(host.applies.size(), applied ? 1 : 0);
    if (applied)
        QCOMPARE(spansOf(host.applies.first().segments), Spans({{0, 2000}, {5000, 7000}}));
    QCOMPARE(host.closes, way.startsWith(QLatin1String("closed")) ? 1 : 0);
}

void tst_ZuClipDialogPlayback::sourceGoneWhilePlaying_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("deleted") << true;
    QTest::newRow("cut to nothing") << false;
}

void tst_ZuClipDialogPlayback::sourceGoneWhilePlaying()
{
    QFETCH(bool, deleted);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is needed to make the test video");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.mp4"));
    QVERIFY(ZuPlayerTest::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=320x240:rate=25:duration=6"), QStringLiteral("-qp"),
             QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("25"), path}));

    HostLog host;
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    attachHost(&dialog, &host);
    ZupClipPlayer *p = player(&dialog);
    p->playControl->setManualClock(true);
    QVERIFY2(p->open(path), qPrintable(p->errorString()));
    QTRY_VERIFY(!p->makeCurrentVideoDataToImage().isNull());
    dialog.setSourceTimeInfo(6000, 0);
    dialog.setClipData({record(0, 6000, 1, 0, 6000)});
    dialog.show();
    QTest::mouseClick(p->playButton, Qt::LeftButton);
    QVERIFY(playUntil(p, [p] { return playerPosition(p) >= 1000; }));

    if (deleted)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QFile::resize(path, 0));
    // A question would be a fault: answered, so that the test cannot hang on it, and counted.
    BoxAnswerer boxes({QDialogButtonBox::NoButton, QDialogButtonBox::NoButton});
    QVERIFY(playUntil(p, [p] { return p->isStoped(); }));

    // Still an editor: the timeline, the time editors, a new segment and Apply all work. A deleted
    // file stays readable while open, so the picture still follows the timeline.
    ZuSliderBar *bar = p->sliderBar;
    const int groove = bar->width() - 2 * bar->horiMargin();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      QPoint(bar->horiMargin() + groove / 2, bar->height() / 2));
    QTRY_VERIFY(bar->value() > 2500 && bar->value() < 3500);
    if (deleted)
        QTRY_VERIFY(qAbs(playerPosition(p) - bar->value()) < 40);
    rowWidget(&dialog, 0)->endTimeEdit->setTime(QTime(0, 0, 4));
    QTRY_COMPARE(spans(&dialog), Spans({{0, 4000}}));
    QTest::mouseClick(button(&dialog, "clip_new_clip"), Qt::LeftButton);
    QCOMPARE(list(&dialog)->count(), 2);
    QTest::mouseClick(button(&dialog, "applyButton"), Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(host.applies.first().segments.size(), 2);
    QCOMPARE(spansOf(host.applies.first().segments).first(), qMakePair(0, 4000));
    QCOMPARE(boxes.texts, QStringList());
}

QTEST_MAIN(tst_ZuClipDialogPlayback)
#include "tst_zuclipdialog_playback.moc"
