/*
 * Drives a ZupClipPlayer through Qt Test and checks its layout, buttons, snapshots, time texts and
 * teardown. Test functions build their own player; those that need media open a synthetic
 * "testsrc:" source through openTestSource(), which puts the play control on a manual clock and
 * waits for the first picture. Functions ending in _data supply the rows that the function of the
 * same name fetches. Snapshot cases either perform a real seek or call slotPtsChanged() by hand,
 * then read what snapshotFinished reported through a signal spy. Checks reach straight into the
 * player's members, and cleanup() waits between tests until no top-level widget is left.
 */
#include "zupclipplayer.h"
#include "zuplayer_testkit.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zumediavideoview.h>
#include <zupdatareceiverthread.h>
#include <zupplaycontrolthread.h>

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>

#include <cmath>

namespace {

// Frames of the synthetic source carry exact timestamps; pos() adds half a
// microsecond.
bool near(double a, double b)
{
    // The tolerance of 10 microseconds is well above the half microsecond added by pos() and far
    // below the 40 ms between frames at rate=25, so a match identifies a single frame.
    return std::fabs(a - b) < 1e-5;
}

// One snapshotFinished emission, with the fields in the order of the signal's arguments: request
// id, picture, time in seconds. The aggregate initialisation in results() relies on that order.
struct Result
{
    int id;
    QImage image;
    double pts;
};

QList<Result> results(const QSignalSpy &spy)
{
    QList<Result> list;
    // The spy stores emissions in the order they came, and the list keeps it, so index 0 is the
    // first report. The spy must watch a signal with at least three arguments, or at(2) is out of
    // range.
    for (const QList<QVariant> &args : spy)
        list.append({args.at(0).toInt(), args.at(1).value<QImage>(), args.at(2).toDouble()});
    return list;
}

QImage black(const QSize &size)
{
    QImage image(size, QImage::Format_RGB888);
    // A QImage of a given size starts with uninitialised pixels, so the fill is needed. The format
    // matters as well: QImage's comparison treats pictures of different formats as unequal.
    image.fill(0);
    return image;
}

// Every tool tip of this class's context comes back in angle brackets.
class BracketTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        // A null string means "no translation here", which lets Qt go on to the next translator or
        // the source text. Other contexts therefore keep their wording.
        if (qstrcmp(context, "ZupClipPlayer") != 0)
            return QString();
        return QLatin1Char('<') + QLatin1String(sourceText) + QLatin1Char('>');
    }
    // A translator without a loaded file counts as empty, and installTranslator() returns false
    // for an empty one. retranslate() verifies that return value, so this override is required.
    bool isEmpty() const override { return false; }
};

// Remembers the position behind every time display refresh, i.e. every frame
// the player showed after a seek, a tick or a state change.
class RecordingPlayer : public ZupClipPlayer
{
public:
    // Positions in seconds, in the order of the refreshes. A seek that was carried out and later
    // overtaken still leaves its trace here, which the final position alone would not show.
    QList<double> shown;
    void updateProgress() override
    {
        // The position is taken before the base class does its refresh. Without a receiver there
        // is no position, so nothing is recorded.
        if (dataReceiver)
            shown.append(dataReceiver->pos());
        ZupClipPlayer::updateProgress();
    }
};

// Returns the last non-blank line of the trace log, or a null string if the file can't be opened
// or holds nothing but blank lines.
QString lastTraceLine()
{
    QFile file(traceLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A log that ends in a newline yields an empty last piece: "a\nb\n" splits into "a", "b" and
    // "". Walking backwards and skipping blank pieces gives "b".
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return QString::fromLocal8Bit(*it);
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots in declaration order, calls initTestCase() once at the start and
// cleanup() after every test function and data row. A new test must be declared among these slots
// to be run.
class tst_ZupClipPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void construction();
    void buttons_data();
    void buttons();
    void keys();
    void controlBarOrder();
    void retranslate();
    void jumpToHeldWhileSnapshotPending();
    void snapshot_data();
    void snapshot();
    void selectionAmongCollectedFrames();
    void frameWhileNothingPending();
    void newRequestReplacesPending();
    void timeText_data();
    void timeText();
    void timelineTip_data();
    void timelineTip();
    void getCurrentImage();
    void playFinished();
    void destroyedWhileBusy_data();
    void destroyedWhileBusy();

private:
    // A player paused on the first frame of a synthetic source, on the test
    // clock.
    bool openTestSource(ZupClipPlayer &player, const QString &source);
};

void tst_ZupClipPlayer::initTestCase()
{
    // Has to come before the first player is built, so that standard paths looked up from then on
    // lead to Qt's test directories and not to the user's own data.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ZupClipPlayer::cleanup()
{
    // The retrying check spins the event loop, which gives widgets that go through deleteLater(),
    // such as a tool tip, the chance to disappear. A window left behind fails here and not in some
    // later test.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Returns false if the source can't be opened, with the player's error as a warning, or if no
// picture turns up before qWaitFor() gives up. Callers wrap it in QVERIFY, since the checks after
// it need an open source.
bool tst_ZupClipPlayer::openTestSource(ZupClipPlayer &player, const QString &source)
{
    // Set before open(), so that the source never starts out on the wall clock.
    player.playControl->setManualClock(true);
    if (!player.open(source)) {
        qWarning("cannot open %s: %s", qPrintable(source), qPrintable(player.errorString()));
        return false;
    }
    // A successful open() does not mean that a frame is there yet. Polling with the event loop
    // running lets the first picture arrive; until then the conversion gives a null image.
    return QTest::qWaitFor([&] { return !player.makeCurrentVideoDataToImage().isNull(); });
}

void tst_ZupClipPlayer::construction()
{
    ZupClipPlayer player;
    // Pointers are verified before they are used: a failing QVERIFY returns from the function, so
    // the lines below don't dereference null.
    QVERIFY(player.sliderBar);
    QCOMPARE(player.sliderBar->objectName(), QStringLiteral("clip_slider"));
    QCOMPARE(player.minimumSize(), QSize(400, 300));
    QVERIFY(player.holdAtEnd);
    QVERIFY(player.videoView);
    QCOMPARE(player.videoView->objectName(), QStringLiteral("vc_clip_player"));
    QVERIFY(!player.videoView->togglePlayOnClick);

    // Picture, timeline, control bar, without margins or spacing.
    auto *layout = qobject_cast<QVBoxLayout *>(player.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 3);
    // The cast gives null for any other widget type, so the check below also proves that the
    // picture area is a QFrame.
    auto *viewport = qobject_cast<QFrame *>(layout->itemAt(0)->widget());
    QVERIFY(viewport);
    QCOMPARE(viewport->objectName(), QStringLiteral("clip_player_viewport"));
    QCOMPARE(viewport->layout()->contentsMargins(), QMargins());
    QCOMPARE(viewport->layout()->indexOf(player.videoView), 0);
    QCOMPARE(layout->itemAt(1)->widget(), player.sliderBar);
    QCOMPARE(layout->itemAt(2)->widget(), player.controlBar);

    // Nothing in the player takes keyboard focus: the letter keys belong to the
    // buttons.
    const QList<QWidget *> unfocused = {player.sliderBar,      player.playButton,
                                        player.pauseButton,    player.stopButton,
                                        player.muteButton,     player.remainingTimeButton,
                                        player.fitButton,      player.seekSlider,
                                        player.infoLabel,      player.videoView,
                                        player.prevMarkButton, player.splitButton};
    for (QWidget *widget : unfocused) {
        QVERIFY(widget);
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    }
    // Play and pause share Z. That works as long as one of the two is hidden; see keys().
    QCOMPARE(player.playButton->shortcut(), QKeySequence(Qt::Key_Z));
    QCOMPARE(player.pauseButton->shortcut(), QKeySequence(Qt::Key_Z));
    QCOMPARE(player.stopButton->shortcut(), QKeySequence(Qt::Key_X));
}

void tst_ZupClipPlayer::buttons_data()
{
    // The name column is the object name that buttons() searches for, and the index column is the
    // button's place in its member list. Values must be streamed with exactly the column's type,
    // hence the cast of the key to int.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<int>("index"); // creation order

    QTest::newRow("play all") << "clip_play_all_segments"
                              << "Play All Segments (A)" << int(Qt::Key_A) << false << 0;
    QTest::newRow("previous mark") << "clip_prev_mark"
                                   << "Previous Mark (C)" << int(Qt::Key_C) << false << 1;
    QTest::newRow("next mark") << "clip_next_mark"
                               << "Next Mark (N)" << int(Qt::Key_N) << false << 2;
    QTest::newRow("start point") << "clip_start_point"
                                 << "Set Start Point (E)" << int(Qt::Key_E) << false << 3;
    QTest::newRow("end point") << "clip_end_point"
                               << "Set End Point (R)" << int(Qt::Key_R) << false << 4;
    QTest::newRow("previous frame") << "clip_prev_frame"
                                    << "Previous Frame (V)" << int(Qt::Key_V) << true << 5;
    QTest::newRow("next frame") << "clip_next_frame"
                                << "Next Frame (B)" << int(Qt::Key_B) << true << 6;
    QTest::newRow("new clip") << "clip_add_clip"
                              << "New Clip (T)" << int(Qt::Key_T) << false << 7;
    QTest::newRow("split") << "clip_video_split"
                           << "Split (S)" << int(Qt::Key_S) << false << 8;
}

void tst_ZupClipPlayer::buttons()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(bool, repeats);
    QFETCH(int, index);

    ZupClipPlayer player;
    // The order here must match the index column of buttons_data(): "split" has index 8 and is the
    // ninth entry.
    const QList<QToolButton *> members
            = {player.playAllSegmentsButton, player.prevMarkButton, player.nextMarkButton,
               player.startPointButton,      player.endPointButton, player.prevFrameButton,
               player.nextFrameButton,       player.addClipButton,  player.splitButton};
    // The search goes by object name through the whole player. Comparing the result with the
    // member then ties name and member to the same button.
    auto *button = player.findChild<QToolButton *>(name);
    QVERIFY(button);
    QCOMPARE(members.at(index), button);
    // QTEST fetches the "toolTip" column itself, which is why it has no QFETCH above.
    QTEST(button->toolTip(), "toolTip");
    QCOMPARE(button->shortcut(), QKeySequence(key));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->text().isEmpty());
    QVERIFY(button->icon().isNull());
    QCOMPARE(button->autoRepeat(), repeats);
    // Just the two frame step buttons repeat. Held for 1.2 seconds, such a button repeats at about
    // 500, 800 and 1100 ms.
    if (repeats) {
        QCOMPARE(button->autoRepeatDelay(), 500);
        QCOMPARE(button->autoRepeatInterval(), 300);
    }
}

void tst_ZupClipPlayer::keys()
{
    ZupClipPlayer player;
    // Transport buttons only work on an open source.
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=2,rate=25")));
    // The dialog shows either play or pause; with both shown the Z key would be
    // ambiguous.
    player.pauseButton->hide();
    player.show();
    // Window shortcuts fire in the active window, so the key presses would be lost if they were
    // sent before activation.
    QApplication::setActiveWindow(&player);
    QVERIFY(QTest::qWaitForWindowActive(&player));

    const QList<QPair<QToolButton *, Qt::Key>> table = {{player.playAllSegmentsButton, Qt::Key_A},
                                                        {player.prevMarkButton, Qt::Key_C},
                                                        {player.nextMarkButton, Qt::Key_N},
                                                        {player.startPointButton, Qt::Key_E},
                                                        {player.endPointButton, Qt::Key_R},
                                                        {player.prevFrameButton, Qt::Key_V},
                                                        {player.nextFrameButton, Qt::Key_B},
                                                        {player.addClipButton, Qt::Key_T},
                                                        {player.splitButton, Qt::Key_S},
                                                        {player.playButton, Qt::Key_Z},
                                                        {player.stopButton, Qt::Key_X}};
    // Keys go to the player and not to the button, so a click can come only through the shortcut.
    // The spy is new for each entry and starts from zero.
    for (const auto &entry : table) {
        QSignalSpy spy(entry.first, &QToolButton::clicked);
        QTest::keyClick(&player, entry.second);
        // A shortcut animates the click, which lands a moment later.
        QTRY_VERIFY2(spy.count() == 1, qPrintable(entry.first->objectName()));
    }
    player.close();
}

void tst_ZupClipPlayer::controlBarOrder()
{
    ZupClipPlayer player;
    auto *bar = qobject_cast<QBoxLayout *>(player.controlBar->layout());
    QVERIFY(bar);
    QCOMPARE(bar->spacing(), 4);
    // The bar may run in either direction; stretches and spaces are measured along its own axis.
    const bool horizontal = bar->direction() == QBoxLayout::LeftToRight
            || bar->direction() == QBoxLayout::RightToLeft;
    // Markers that stand for spacers in the expected list. They are compared but never
    // dereferenced, and no real widget has address 1 or 2.
    QWidget *const stretch = reinterpret_cast<QWidget *>(1);
    QWidget *const space = reinterpret_cast<QWidget *>(2);
    const QList<QWidget *> expected = {stretch,
                                       player.playButton,
                                       player.pauseButton,
                                       player.playAllSegmentsButton,
                                       player.stopButton,
                                       space,
                                       player.prevMarkButton,
                                       player.prevFrameButton,
                                       player.nextFrameButton,
                                       player.nextMarkButton,
                                       space,
                                       player.startPointButton,
                                       player.endPointButton,
                                       player.addClipButton,
                                       player.splitButton,
                                       stretch,
                                       player.muteButton,
                                       player.remainingTimeButton,
                                       player.fitButton,
                                       player.timeLabel,
                                       stretch};
    // Checked first, so that the loop can rely on an item at every index up to 20.
    QCOMPARE(bar->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QLayoutItem *item = bar->itemAt(i);
        QSpacerItem *spacer = item->spacerItem();
        // A stretch is a spacer that can grow along the bar. A fixed space, in the next branch, is
        // 10 pixels long and must not grow in any direction.
        if (expected.at(i) == stretch) {
            QVERIFY2(spacer
                             && (spacer->expandingDirections()
                                 & (horizontal ? Qt::Horizontal : Qt::Vertical)),
                     qPrintable(QStringLiteral("item %1 is no stretch").arg(i)));
        } else if (expected.at(i) == space) {
            QVERIFY2(spacer, qPrintable(QStringLiteral("item %1 is no spacing").arg(i)));
            const QSize size = spacer->sizeHint();
            QCOMPARE(horizontal ? size.width() : size.height(), 10);
            QCOMPARE(spacer->expandingDirections(), Qt::Orientations());
        } else {
            // Without this, a member that is null would match a spacer, whose widget() is null
            // too.
            QVERIFY(expected.at(i));
            QCOMPARE(item->widget(), expected.at(i));
        }
    }
}

void tst_ZupClipPlayer::retranslate()
{
    ZupClipPlayer player;
    BracketTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    player.retranslate();
    // The key in parentheses stays outside the angle brackets: the player translates the plain
    // text and appends the key afterwards.
    QCOMPARE(player.playAllSegmentsButton->toolTip(), QStringLiteral("<Play All Segments> (A)"));
    QCOMPARE(player.prevFrameButton->toolTip(), QStringLiteral("<Previous Frame> (V)"));
    QCOMPARE(player.splitButton->toolTip(), QStringLiteral("<Split> (S)"));
    // With the translator gone, a second retranslate() must rebuild the texts from the source
    // strings and not from the translated ones. Should a check above fail, the translator's
    // destructor removes it from the application.
    QCoreApplication::removeTranslator(&translator);
    player.retranslate();
    QCOMPARE(player.splitButton->toolTip(), QStringLiteral("Split (S)"));
}

// Follows seeks that arrive during a snapshot. Request 7 waits for 2.0 s; the plain seeks to 1.0 s
// and 1.6 s are held, the flagged seek to 2.0 s runs, and once the snapshot is over the player
// goes on to 1.6 s without visiting 1.0 s.
void tst_ZupClipPlayer::jumpToHeldWhileSnapshotPending()
{
    RecordingPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=4,rate=25")));
    QSignalSpy spy(&player, &ZupClipPlayer::snapshotFinished);

    // Units differ between the two calls: the request takes seconds, jumpTo() takes milliseconds,
    // so 2.0 here and 2000 below mean the same frame.
    player.begintMonitorPts(2.0, 7);
    QVERIFY(player.dataReceiver->monitoring);
    player.jumpTo(1000, false);
    player.jumpTo(1600, false);
    // The snapshot's own seek goes through at once.
    player.jumpTo(2000, true);
    // A snapshot on target reports twice: a provisional result for the first frame, then the
    // selected one. Here both carry the same frame.
    QTRY_COMPARE(spy.count(), 2);
    const QList<Result> got = results(spy);
    for (const Result &r : got) {
        QCOMPARE(r.id, 7);
        QVERIFY(near(r.pts, 2.0));
        QVERIFY(!r.image.isNull());
    }
    QCOMPARE(got.at(0).image, got.at(1).image);
    QVERIFY(!player.dataReceiver->monitoring);

    // Then the last held seek, and only that one.
    QTRY_VERIFY2(near(player.dataReceiver->pos(), 1.6),
                 qPrintable(QString::number(player.dataReceiver->pos())));
    // Runs after the player has reached 1.6 s, when a seek to 1.0 s would already have left its
    // entry. qAsConst keeps the loop from detaching the list.
    for (double pos : qAsConst(player.shown))
        QVERIFY2(!near(pos, 1.0), "a held-back seek that was replaced was performed");

    // With the snapshot over, plain seeks go through again.
    player.jumpTo(3000, false);
    QTRY_VERIFY(near(player.dataReceiver->pos(), 3.0));
    QCOMPARE(spy.count(), 2);
}

void tst_ZupClipPlayer::snapshot_data()
{
    // The rows sit on both sides of two limits, 0.2 s and 0.3 s from the target. Nearer than the
    // first, the picture comes twice; between them, the final result has a null picture; beyond
    // the second, there is a single black one.
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("expected"); // result kinds in order

    QTest::newRow("on target") << 0.0 << "frame frame";
    QTest::newRow("0.1 s after") << 0.1 << "frame frame";
    QTest::newRow("0.19 s before") << -0.19 << "frame frame";
    QTest::newRow("0.21 s after") << 0.21 << "frame null";
    QTest::newRow("0.29 s before") << -0.29 << "frame null";
    QTest::newRow("0.31 s after") << 0.31 << "black";
    QTest::newRow("far before") << -1.5 << "black";
}

void tst_ZupClipPlayer::snapshot()
{
    QFETCH(double, offset);
    QFETCH(QString, expected);

    ZupClipPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=4,rate=25,size=160x120")));
    // No seek for the snapshot takes place before the frame is announced by hand, so the picture
    // reported must be the one already on screen.
    const QImage onScreen = player.makeCurrentVideoDataToImage();
    QSignalSpy spy(&player, &ZupClipPlayer::snapshotFinished);
    // A seek held back by the snapshot runs when it ends, whatever the result.
    player.begintMonitorPts(2.0, 9);
    player.jumpTo(3000, false);
    // Called directly, so the results are in the spy on return and need no waiting. For the offset
    // 0.21 it announces 2.21 s, and both results carry that time although the request was for 2.0
    // s.
    player.slotPtsChanged(2.0 + offset);

    const QStringList kinds = expected.split(QLatin1Char(' '));
    const QList<Result> got = results(spy);
    // Must hold before the loop, which uses the same index for both lists.
    QCOMPARE(got.size(), kinds.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).id, 9);
        QCOMPARE(got.at(i).pts, 2.0 + offset);
        if (kinds.at(i) == QLatin1String("frame"))
            QCOMPARE(got.at(i).image, onScreen);
        else if (kinds.at(i) == QLatin1String("null"))
            QVERIFY(got.at(i).image.isNull());
        else
            QCOMPARE(got.at(i).image, black(QSize(160, 120)));
    }
    // A result that ends in a null picture is also logged, and that entry has to be the last one
    // in the trace file.
    if (expected.endsWith(QLatin1String("null"))) {
        const QString trace = lastTraceLine();
        QVERIFY2(trace.startsWith(QLatin1String("zupclipplayer.cpp("))
                         && trace.contains(QLatin1String("in SelectSnapshotImage")),
                 qPrintable(trace));
    }
    QVERIFY(!player.dataReceiver->monitoring);
    // The plain seek made during the request was held back; reaching 3.0 s shows that it ran
    // afterwards for frame, null and black results alike.
    QTRY_VERIFY(near(player.dataReceiver->pos(), 3.0));

    // Over: a later frame is no longer this snapshot's.
    spy.clear();
    // Even a frame exactly at the old target gets the id -1 now, because request 9 is finished.
    player.slotPtsChanged(2.0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), -1);
}

void tst_ZupClipPlayer::selectionAmongCollectedFrames()
{
    // Nothing open: frames are collected until six are in or one is close, then
    // the nearest (the earlier on a tie) is judged.
    ZupClipPlayer player;
    QVERIFY(!player.isOpened());
    QSignalSpy spy(&player, &ZupClipPlayer::snapshotFinished);

    player.begintMonitorPts(1.0, 4);
    // The distances are 0.25, 0.25, 0.26, 0.26 and 0.27 s: none is close enough to end the
    // collection, and five frames are one short of six.
    for (double pts : {1.25, 0.75, 1.26, 0.74, 1.27})
        player.slotPtsChanged(pts);
    QCOMPARE(spy.count(), 1); // the provisional first frame
    QCOMPARE(spy.at(0).at(0).toInt(), 4);
    QCOMPARE(spy.at(0).at(2).toDouble(), 1.25);
    // The sixth frame completes the set. 1.25 and 0.75 are both 0.25 s away, and 1.25 wins because
    // it arrived first, although 0.75 is the earlier media time. A distance of 0.25 s lies in the
    // range where the final picture is null.
    player.slotPtsChanged(0.73);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 4);
    QCOMPARE(spy.at(1).at(2).toDouble(), 1.25);
    QVERIFY(spy.at(1).at(1).value<QImage>().isNull());

    spy.clear();
    player.begintMonitorPts(1.0, 5);
    player.slotPtsChanged(1.2);
    // At 0.14 s from the target this frame ends the collection after two frames. The check for
    // 0.86 below rules out that 1.2 had already ended it.
    player.slotPtsChanged(0.86);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 5);
    QCOMPARE(spy.at(1).at(2).toDouble(), 0.86);

    // Far frames of a closed player end nothing.
    spy.clear();
    player.begintMonitorPts(1.0, 6);
    // Two seconds off target. An open player answers such a frame with a black picture; a closed
    // one doesn't even send the provisional result.
    player.slotPtsChanged(3.0);
    QCOMPARE(spy.count(), 0);
}

void tst_ZupClipPlayer::frameWhileNothingPending()
{
    ZupClipPlayer player;
    QSignalSpy spy(&player, &ZupClipPlayer::snapshotFinished);
    player.slotPtsChanged(0.5);
    QCOMPARE(spy.count(), 0); // nothing open, nothing to say

    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=2,rate=25,size=64x48")));
    // With a source open but no request, the frame is reported once, under id -1 and with a black
    // picture of the source's size.
    player.slotPtsChanged(0.5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), -1);
    QCOMPARE(spy.at(0).at(1).value<QImage>(), black(QSize(64, 48)));
    QCOMPARE(spy.at(0).at(2).toDouble(), 0.5);

    // A seek with the snapshot flag but no request reports its frame the same
    // way.
    spy.clear();
    // The flag alone does not create a request, so the result has id -1 and monitoring stays off.
    player.jumpTo(1000, true);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), -1);
    QVERIFY(near(spy.at(0).at(2).toDouble(), 1.0));
    QVERIFY(!player.dataReceiver->monitoring);
}

void tst_ZupClipPlayer::newRequestReplacesPending()
{
    ZupClipPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=4,rate=25")));
    QSignalSpy spy(&player, &ZupClipPlayer::snapshotFinished);
    player.begintMonitorPts(1.0, 1);
    // Takes the place of request 1, which gets no result at all. The targets differ, so the time
    // in the results proves that the new target was taken over along with the new id.
    player.begintMonitorPts(3.0, 2);
    player.jumpTo(3000, true);
    QTRY_COMPARE(spy.count(), 2);
    for (const Result &r : results(spy)) {
        QCOMPARE(r.id, 2);
        QVERIFY(near(r.pts, 3.0));
    }
}

void tst_ZupClipPlayer::timeText_data()
{
    // rangeEnd counts timeline units, unit is the milliseconds in one of them, and pos is in
    // milliseconds from the start of the source. Time left is rangeEnd * unit - pos, not below
    // zero: 10000 - 1500 gives 8500, and 1000 - 1500 gives 0. Positions fall on whole frames, such
    // as 65250 ms at rate=4, which is frame 261.
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rangeEnd");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("remaining");
    QTest::addColumn<int>("shownMs");
    QTest::addColumn<int>("unit");

    QTest::newRow("played") << "testsrc:duration=10,rate=10" << 10000 << 1500 << false << 1500 << 1;
    QTest::newRow("remaining") << "testsrc:duration=10,rate=10" << 10000 << 1500 << true << 8500
                               << 1;
    QTest::newRow("start offset") << "testsrc:duration=10,rate=10,start=1.5" << 10000 << 1000
                                  << false << 1000 << 1;
    QTest::newRow("minutes") << "testsrc:duration=600,rate=4" << 600000 << 65250 << false << 65250
                             << 1;
    QTest::newRow("first frame") << "testsrc:duration=10,rate=10" << 10000 << 0 << false << 0 << 1;
    // The timeline's range not yet set to the source: no negative time left.
    QTest::newRow("remaining past the range")
            << "testsrc:duration=10,rate=10" << 1000 << 1500 << true << 0 << 1;
    // A timeline in whole seconds: its range of 10 is ten seconds, not ten milliseconds.
    QTest::newRow("seconds timeline")
            << "testsrc:duration=10,rate=10" << 10 << 1500 << true << 8500 << 1000;
}

void tst_ZupClipPlayer::timeText()
{
    QFETCH(QString, source);
    QFETCH(int, rangeEnd);
    QFETCH(int, pos);
    QFETCH(bool, remaining);
    QFETCH(int, shownMs);
    QFETCH(int, unit);

    ZupClipPlayer player;
    QVERIFY(openTestSource(player, source));
    player.setTimelineUnit(unit);
    QCOMPARE(player.sliderBar->property("msPerUnit").toInt(), unit);
    player.sliderBar->setRange(0, rangeEnd);
    // Set directly on the member, so the label is not relied on to follow; the explicit
    // updateProgress() below rebuilds the text from the final state.
    player.showRemainingTime = remaining;
    player.jumpTo(pos, false);
    // pos() includes the start of the source: for start=1.5 and a seek to 1000 it is 2.5 s, and
    // 2500 - 1500 gives 1000. The half microsecond that pos() adds keeps the cast to int from
    // dropping to 999.
    QTRY_COMPARE(int(player.dataReceiver->pos() * 1000.0 - player.playControl->startTime()), pos);
    player.updateProgress();

    // formatTime() gets whole seconds; the rest is padded to three digits. 65250 ms becomes
    // formatTime(65) followed by ".250".
    auto text = [](int ms) {
        return ZuMediaPreviewWidget::formatTime(ms / 1000) + QLatin1Char('.')
                + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    // The minus sign belongs to the mode and not to the value, so it stays in front of a remaining
    // time of zero.
    const QString expected = (remaining ? QStringLiteral("-") : QString()) + text(shownMs)
            + QStringLiteral(" / ") + text(rangeEnd * unit);
    QCOMPARE(player.timeLabel->text(), expected);
}

void tst_ZupClipPlayer::timelineTip_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("tip");
    // Both rows point at pixel 654 of the groove, which is 6540 ms. With whole seconds a unit
    // covers 100 pixels, so the tip shows second 6 and no fraction.
    QTest::newRow("milliseconds") << 1 << QStringLiteral("00:00:06.540");
    QTest::newRow("whole seconds") << 1000 << QStringLiteral("00:00:06");
}

void tst_ZupClipPlayer::timelineTip()
{
    QFETCH(int, unit);
    QFETCH(QString, tip);

    ZupClipPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=10")));
    player.setTimelineUnit(unit);
    ZuSliderBar *bar = player.sliderBar;
    bar->setRange(0, 10000 / unit);
    // Leaves 200 pixels more than the bar needs, so that its fixed width below fits into the
    // window.
    player.resize(bar->horiMargin() * 2 + 1000 + 200, 400);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    // One pixel of groove is 10 ms; the tip names the time under the cursor, margins aside.
    bar->setFixedWidth(bar->horiMargin() * 2 + 1000);
    // The layout applies the new width later, and the mapping of 10 ms to a pixel holds only from
    // then on.
    QTRY_COMPARE(bar->width(), bar->horiMargin() * 2 + 1000);
    const QPoint at(bar->horiMargin() + 654, bar->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    // A tip is a top-level widget and would keep cleanup() waiting.
    QToolTip::hideText();
}

void tst_ZupClipPlayer::getCurrentImage()
{
    ZupClipPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=2,rate=25,size=64x48")));
    player.jumpTo(1000, false);
    QTRY_VERIFY(near(player.dataReceiver->pos(), 1.0));

    QImage image;
    double pts = -1;
    QVERIFY(player.getCurrentImage(image, pts));
    // Compared without a tolerance: the player is paused, so the time returned must be the
    // receiver's current position.
    QCOMPARE(pts, player.dataReceiver->pos());
    QCOMPARE(image.size(), QSize(64, 48));

    // Without a receiver nothing is touched.
    ZupDataReceiverThread *receiver = player.dataReceiver;
    player.dataReceiver = nullptr;
    QImage untouched(3, 3, QImage::Format_RGB32);
    untouched.fill(Qt::red);
    QImage given = untouched;
    double givenPts = 42.0;
    const bool ok = player.getCurrentImage(given, givenPts);
    // Put back before the checks: a failing one returns at once, and the player would then be
    // destroyed without its receiver.
    player.dataReceiver = receiver;
    QVERIFY(!ok);
    QCOMPARE(given, untouched);
    QCOMPARE(givenPts, 42.0);
}

void tst_ZupClipPlayer::playFinished()
{
    ZupClipPlayer player;
    QVERIFY(openTestSource(player, QStringLiteral("testsrc:duration=1,rate=25")));
    QSignalSpy spy(&player, &ZupClipPlayer::signalPlayFinished);
    player.play();
    // Media time moves once the player runs; keep the test clock going until the
    // end arrives.
    QTRY_VERIFY([&] {
        // Every poll pushes the clock on by 200 before it reads the spy. The macro may evaluate
        // the lambda again after it has succeeded, which does no harm, since the count doesn't
        // fall.
        player.playControl->advanceClock(200);
        return spy.count() > 0;
    }());
    // Advancing the clock past the end must not send the signal a second time.
    QCOMPARE(spy.count(), 1);
    // The editor decides what comes next: the player holds instead of rewinding.
    QVERIFY(!player.isStoped());
}

void tst_ZupClipPlayer::destroyedWhileBusy_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("wallClock");
    // Four actions with two clocks each give eight rows, named like "seek, wall clock".
    for (const char *action : {"seek", "play", "snapshot", "step back"}) {
        for (bool wall : {false, true}) {
            QTest::addRow("%s, %s clock", action, wall ? "wall" : "test")
                    << QString::fromLatin1(action) << wall;
        }
    }
}

void tst_ZupClipPlayer::destroyedWhileBusy()
{
    QFETCH(QString, action);
    QFETCH(bool, wallClock);
    // Large pictures, so that the threads are still at work when the player goes.
    const QString source = QStringLiteral("testsrc:duration=60,rate=50,size=1280x720");
    // The rounds vary the moment of destruction: even ones act right after open(), odd ones wait
    // for the first picture, and rounds 3 to 5 also run the event loop for 3 to 5 ms before the
    // player goes.
    for (int round = 0; round < 6; ++round) {
        // Held by pointer so that the player can be destroyed in the middle of the round, with
        // checks still to follow.
        auto player = std::make_unique<ZupClipPlayer>();
        player->playControl->setManualClock(!wallClock);
        QVERIFY(player->open(source));
        if (round % 2)
            QTRY_VERIFY(!player->makeCurrentVideoDataToImage().isNull());
        if (action == QLatin1String("seek")) {
            player->jumpTo(20000 + round * 1000, false);
        } else if (action == QLatin1String("play")) {
            player->play();
            player->playControl->advanceClock(1000);
        } else if (action == QLatin1String("snapshot")) {
            player->begintMonitorPts(30.0, 7);
            player->jumpTo(30000, true);
        } else {
            // Steps back are requested straight after a seek, without waiting for it, so both
            // kinds of work can be under way at destruction.
            player->jumpTo(10000, false);
            player->preFrame();
            player->preFrame();
        }
        // Now and then with answers of the threads already posted to the player.
        if (round >= 3)
            QTest::qWait(round);
        // Destroys the player while its threads may still be working. The events are processed
        // afterwards so that anything wrongly delivered to the dead object shows up here, and the
        // wait for the media threads keeps the rounds apart.
        player.reset();
        // Anything still posted for the player must die with it.
        QCoreApplication::processEvents();
        // QThread::wait() returns before the system thread is quite gone.
        QTRY_VERIFY(ZuPlayerTest::mediaThreads() <= 0);
    }
}

// Creates the QApplication that the widgets need. The moc output has to be included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ZupClipPlayer)
#include "tst_zupclipplayer.moc"
