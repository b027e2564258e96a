// The demo host end to end: in process through its real dialog, and as the installed program.
#include "clipedit_testkit.h"
#include "clipedithost.h"
#include "zumedia_testkit.h"

#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zumessagebox.h>
#include <zupclipplayer.h>
#include <zupref.h>
#include <zusegmentlist.h>
#include <zusliderbar.h>

#include <QtTest>

#include <functional>

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// Drives the host in two ways: some tests fill a ClipEditOptions, start a ClipEditHost, find its
// widgets by type or object name, act on them and check rows or written files; the others run
// CLIPEDIT_BINARY and judge its exit code, streams and output. All of them share the temporary
// directory and the one video that initTestCase() makes. init() empties the preferences before
// each test, and cleanup() insists that no top-level window is left, so a test has to dispose of
// its dialog. Modal windows are answered from timers that must be armed before the step that opens
// them.
class tst_ClipEditHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void splitReorderApply();
    void listsInAndOut();
    void editMenuUndoesAndRedoes();
    void snapSwitch_data();
    void snapSwitch();
    void refusesBadInput_data();
    void refusesBadInput();
    void screenshotUnderXvfb();
    void opensInModeForSegments_data();
    void opensInModeForSegments();
    void dropOpensFile();
    void exportsAfterApply();
    void exportsWithoutWindow_data();
    void exportsWithoutWindow();

private:
    // Answers the next modal window of type T with \a answer once it shows.
    template<typename T>
    void whenModal(std::function<void(T *)> answer);
    QString writeFile(const QString &name, const QByteArray &content);
    static QJsonArray readSegments(const QString &path);

    // Holds the video, the lists, the results and, through TMPDIR, temporary files as well; it is
    // deleted with the test object.
    QTemporaryDir m_dir;
    // Made once and read by nearly every test, so a test that needs another file copies it, as
    // dropOpensFile() does, and leaves this one unchanged.
    QString m_video;
};

// Puts content into the shared directory and returns the full path. A name used twice is
// overwritten. A failed open is not reported here: the path comes back all the same and the
// failure shows where the file is read. The local QFile closes on return, so the content is on
// disk before the caller uses the path.
QString tst_ClipEditHost::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

// Types the file's name into the file dialog, as a user does, and accepts it.
static void chooseFile(QFileDialog *files, const QString &path)
{
    // The directory is set first because only the bare file name is typed below, and the dialog
    // resolves it against its current directory.
    files->setDirectory(QFileInfo(path).absolutePath());
    // This line edit belongs to Qt's own file dialog; a native one has no such child, and the
    // check below would then fail. QVERIFY leaves only this helper, not the test that armed it.
    auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->clear();
    QTest::keyClicks(name, QFileInfo(path).fileName());
    QTest::keyClick(name, Qt::Key_Return);
}

// Polls every 50 ms from the event loop, so it also works while the code that opened the window is
// blocked in that window's own loop. Windows of another type are left alone, which lets two polls
// for different types be armed at once. A poll ends only when it has met its window.
template<typename T>
void tst_ClipEditHost::whenModal(std::function<void(T *)> answer)
{
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [poll, answer] {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            // Stopped before the answer runs: the answer may process events, and another tick
            // would then answer the same window twice.
            poll->stop();
            answer(window);
        }
    });
    poll->start();
}

// A missing file, invalid JSON and a document whose top level is not an object all give an empty
// array, so callers notice them by comparing the size.
QJsonArray tst_ClipEditHost::readSegments(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("segments"))
            .toArray();
}

void tst_ClipEditHost::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // On Unix QDir::tempPath() follows TMPDIR, so temporary files and the trace log land in the
    // test's directory. The programs started later inherit the setting through
    // systemEnvironment().
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    // A 4 s H.264 source with a keyframe every second, made here rather than shipped.
    m_video = m_dir.filePath(QStringLiteral("four_seconds.mp4"));
    QVERIFY(ZuTest::makeTestVideo(m_video, QStringLiteral("320x240"), 4, 25));
}

// Runs before every test function and every data row. The window mode is remembered between runs,
// so without this a test's starting mode would depend on the one before it.
void tst_ClipEditHost::init()
{
    ZuPref::settings()->clear();
}

void tst_ClipEditHost::cleanup()
{
    // Hidden windows count too, so closing a dialog is not enough, it must be destroyed. The retry
    // leaves time for deferred deletion, and a leftover is reported against the test that caused
    // it.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ClipEditHost::splitReorderApply()
{
    ClipEditOptions options;
    options.source = m_video;
    // The two segments meet at 3000 and carry different ids, so the result shows both where the
    // cut fell and which row went where.
    options.segmentsFile = writeFile(QStringLiteral("two.json"), R"({"segments": [
            {"startTime": 0, "endTime": 3000, "clipId": 11},
            {"startTime": 3000, "endTime": 4000, "clipId": 12}]})");
    options.outputFile = m_dir.filePath(QStringLiteral("result.json"));
    options.advanced = true;
    options.interactiveErrors = false;

    ClipEditHost host(options);
    QSignalSpy finished(&host, &ClipEditHost::finished);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    ZuClipDialog *dialog = host.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
    QVERIFY(player);
    auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);

    // A click three eighths of the way along the timeline moves the position into the first
    // segment, at least the minimum length (1 s) from both its ends.
    ZuSliderBar *bar = player->sliderBar;
    QCOMPARE(bar->maximum(), 4000);
    // The groove lies between the two margins. With the whole range in view, three eighths of it
    // stands for 4000 * 3 / 8 = 1500 ms; the check below allows 300 ms either way for pixel
    // rounding.
    const int groove = bar->width() - 2 * bar->horiMargin();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      QPoint(bar->horiMargin() + groove * 3 / 8, bar->height() / 2));
    QTRY_VERIFY(bar->value() > 1200 && bar->value() < 1800);
    // The real position is kept instead of assuming 1500, because the expected spans further down
    // must match the cut to the millisecond.
    const int cut = bar->value();

    // The status machine enables Split once the position is inside the segment.
    QTRY_VERIFY(player->splitButton->isEnabled());
    QTest::mouseClick(player->splitButton, Qt::LeftButton);
    QTRY_COMPARE(list->count(), 3);
    // The new second half is current; move the last row up above it.
    list->setCurrentRow(2);
    auto *moveUp = dialog->findChild<QPushButton *>(QStringLiteral("clip_moveup"));
    QVERIFY(moveUp);
    QTRY_VERIFY(moveUp->isEnabled());
    QTest::mouseClick(moveUp, Qt::LeftButton);

    auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("applyButton"));
    QVERIFY(apply);
    QTRY_VERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(options.outputFile));

    const QJsonArray segments = readSegments(options.outputFile);
    QCOMPARE(segments.size(), 3);
    // toInt() gives 0 for a missing key, so an absent endTime would show up as 0 in the
    // comparison.
    const auto span = [&](int i) {
        const QJsonObject o = segments.at(i).toObject();
        return qMakePair(o.value(QStringLiteral("startTime")).toInt(),
                         o.value(QStringLiteral("endTime")).toInt());
    };
    QCOMPARE(span(0), qMakePair(0, cut));
    QCOMPARE(span(1), qMakePair(3000, 4000));
    QCOMPARE(span(2), qMakePair(cut, 3000));
    // The ids must travel with their rows: 12 belonged to the second input segment and is still
    // attached to 3000 to 4000 after the move.
    QCOMPARE(segments.at(0).toObject().value(QStringLiteral("clipId")).toInt(), 11);
    QCOMPARE(segments.at(1).toObject().value(QStringLiteral("clipId")).toInt(), 12);

    // Nothing is unsaved now, so Close ends the program without a question.
    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("closeButton"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

void tst_ClipEditHost::listsInAndOut()
{
    // Chapters in, CSV out on apply, an EDL exported and a broken CSV imported from the menu.
    ClipEditOptions options;
    options.source = m_video;
    // Chapters give only starts, so each one ends where the next begins and the last at the end of
    // the source: 0 to 1500, 1500 to 3000 and 3000 to 4000. The comma in the second name has to
    // survive the CSV written on apply.
    options.segmentsFile = writeFile(QStringLiteral("chapters.txt"),
                                     "0:00 Intro\n0:01.500 Middle, part\n0:03 End\n");
    options.outputFile = m_dir.filePath(QStringLiteral("result.csv"));
    options.advanced = true;
    options.interactiveErrors = false;

    ClipEditHost host(options);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    ZuClipDialog *dialog = host.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->segmentInfo(1)->startTime, 1500);
    QCOMPARE(list->segmentInfo(2)->endTime, 4000);

    // No row was edited, so the dialog is marked as changed by hand before Apply is clicked; a
    // click on a disabled button would do nothing.
    dialog->setDataChanged(true);
    auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("applyButton"));
    QVERIFY(apply);
    QTest::mouseClick(apply, Qt::LeftButton);
    // The result is read back with the library's own list reader, which is given the source length
    // of 4000 ms.
    ZuSegmentList result(true, 4000);
    QVERIFY2(result.readFile(options.outputFile), qPrintable(result.errorString()));
    QCOMPARE(result.readFormat(), ZuSegmentList::Csv);
    QCOMPARE(result.entries().size(), 3);
    QCOMPARE(result.entries().at(1).name, QStringLiteral("Middle, part"));
    QCOMPARE(result.entries().at(1).segment.endTime, 3000);

    // Export: the key opens the file dialog; the name's extension chooses the format.
    dialog->activateWindow();
    // A shortcut is matched only in the active window, so the key press has to wait until the
    // dialog is active.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    const QString edl = m_dir.filePath(QStringLiteral("exported.edl"));
    // Armed before the key press, since the file dialog may hold that call in its own event loop
    // until it is answered.
    whenModal<QFileDialog>([edl](QFileDialog *files) { chooseFile(files, edl); });
    QTest::keyClick(dialog, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(QFile::exists(edl));
    ZuSegmentList exported(true, 4000);
    // An EDL counts time in frames, so the reader needs the video's rate. At 25 frames per second
    // 3000 ms is exactly frame 75, whereas 1500 ms would fall between frames 37 and 38; the start
    // compared below therefore survives the trip without rounding.
    exported.setFrameRate(25, 1);
    QVERIFY2(exported.readFile(edl), qPrintable(exported.errorString()));
    QCOMPARE(exported.readFormat(), ZuSegmentList::Edl);
    QCOMPARE(exported.entries().size(), 3);
    QCOMPARE(exported.entries().at(0).name, QStringLiteral("Intro"));
    QCOMPARE(exported.entries().at(2).segment.startTime, 3000);

    // Import: a list with a mistake says where, and on Yes the valid lines are taken.
    const QString csv = writeFile(QStringLiteral("import.csv"),
                                  "start;end;name\n0;1,25;first\n3;2;backwards\n2;4;last\n");
    whenModal<QFileDialog>([csv](QFileDialog *files) { chooseFile(files, csv); });
    QString question;
    // Waits side by side with the poll for the file dialog. That one matches only a QFileDialog,
    // so this answer runs when the message box appears after the file has been chosen.
    whenModal<QMessageBox>([&question](QMessageBox *box) {
        question = box->text();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!question.isEmpty());
    QVERIFY2(question.contains(QStringLiteral("line 3: end 00:00:02.000 is before start "
                                              "00:00:03.000")),
             qPrintable(question));
    QTRY_COMPARE(list->count(), 2);
    QCOMPARE(list->segmentInfo(0)->endTime, 1250);
    QCOMPARE(list->segmentInfo(1)->startTime, 2000);

    // The names travel with the rows into the next result.
    QTest::mouseClick(apply, Qt::LeftButton);
    // The same output file and the same reader are used again; two entries show that the three
    // from the first apply were replaced, not added to.
    QVERIFY(result.readFile(options.outputFile));
    QCOMPARE(result.entries().size(), 2);
    QCOMPARE(result.entries().at(1).name, QStringLiteral("last"));
    dialog->close();
}

void tst_ClipEditHost::editMenuUndoesAndRedoes()
{
    ClipEditOptions options;
    options.source = m_video;
    // The ids 1, 2 and 3 identify the rows: moving the last one up gives 1, 3, 2, undo restores 1,
    // 2, 3, and redo gives 1, 3, 2 again.
    options.segmentsFile = writeFile(QStringLiteral("three.json"), R"({"segments": [
            {"startTime": 0, "endTime": 1000, "clipId": 1},
            {"startTime": 1000, "endTime": 2000, "clipId": 2},
            {"startTime": 2000, "endTime": 4000, "clipId": 3}]})");
    options.advanced = true;
    options.interactiveErrors = false;

    ClipEditHost host(options);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    ZuClipDialog *dialog = host.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto *menu = dialog->findChild<QMenu *>(QStringLiteral("clipedit_edit_menu"));
    auto *undo = dialog->findChild<QAction *>(QStringLiteral("clipedit_undo"));
    auto *redo = dialog->findChild<QAction *>(QStringLiteral("clipedit_redo"));
    QVERIFY(menu && undo && redo);
    QVERIFY(dialog->findChild<QMenuBar *>()->isVisible());
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo"));

    auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
    list->setCurrentRow(2);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("clip_moveup")),
                      Qt::LeftButton);
    QCOMPARE(list->segmentInfo(1)->clipId, 3);
    // Named after the step it would take back.
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo Move Up"));
    QVERIFY(undo->toolTip().contains(QLatin1String("Ctrl+Z")));

    undo->trigger();
    QCOMPARE(list->segmentInfo(1)->clipId, 2);
    QCOMPARE(list->segmentInfo(2)->clipId, 3);
    // One step was made and taken back, so there is nothing left to undo, and the step's name has
    // moved over to Redo.
    QVERIFY(!undo->isEnabled());
    QCOMPARE(redo->text(), QStringLiteral("&Redo Move Up"));
    redo->trigger();
    QCOMPARE(list->segmentInfo(1)->clipId, 3);
    QCOMPARE(redo->text(), QStringLiteral("&Redo"));

    // Clears the mark left by the move; otherwise closing would ask about saving, and no poll is
    // armed here to answer.
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ClipEditHost::snapSwitch_data()
{
    QTest::addColumn<bool>("fromCommandLine");
    QTest::newRow("off by default") << false;
    QTest::newRow("on from --snap-keyframes") << true;
}

void tst_ClipEditHost::snapSwitch()
{
    QFETCH(bool, fromCommandLine);
    ClipEditOptions options;
    options.source = m_video;
    options.interactiveErrors = false;
    options.snapKeyframes = fromCommandLine;
    ClipEditHost host(options);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    ZuClipDialog *dialog = host.dialog();
    auto *snap = dialog->findChild<QAction *>(QStringLiteral("clipedit_snap_keyframes"));
    QVERIFY(snap);
    QVERIFY(snap->isCheckable());
    QCOMPARE(snap->isChecked(), fromCommandLine);
    QCOMPARE(dialog->snapToKeyframes(), fromCommandLine);
    // The first trigger must flip the dialog's setting and the second bring it back, whichever
    // state the row started in, so both directions are covered for each start.
    snap->trigger();
    QCOMPARE(dialog->snapToKeyframes(), !fromCommandLine);
    snap->trigger();
    QCOMPARE(dialog->snapToKeyframes(), fromCommandLine);
    dialog->setDataChanged(false);
    dialog->close();
}

// Rows are built after initTestCase() has run, so the video and the directory already exist here.
// Each row pairs the arguments with a part of the message expected on the error stream.
void tst_ClipEditHost::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QStringList{m_dir.filePath(QStringLiteral("nothing.mp4"))}
                                  << QStringLiteral("does not exist");
    QTest::newRow("not a video") << QStringList{writeFile(QStringLiteral("text.mp4"), "hello\n")}
                                 << QStringLiteral("not a media file");
    QTest::newRow("bad record")
            << QStringList{m_video, QStringLiteral("--segments"),
                           writeFile(QStringLiteral("bad.json"),
                                     R"([{"startTime": 0, "endTime": 100}, {"startTime": 1}])")}
            << QStringLiteral("segment 2: \"endTime\" is missing");
    QTest::newRow("bad json") << QStringList{m_video, QStringLiteral("--segments"),
                                             writeFile(QStringLiteral("broken.json"),
                                                       "{\"segments\": [")}
                              << QStringLiteral("not valid JSON");
    QTest::newRow("bad csv line")
            << QStringList{m_video, QStringLiteral("--segments"),
                           writeFile(QStringLiteral("bad.csv"), "0,1\n2,9\n")}
            << QStringLiteral("line 2: end 00:00:09.000 is beyond the end of the source "
                              "(00:00:04.000)");
    QTest::newRow("unknown list")
            << QStringList{m_video, QStringLiteral("--segments"),
                           writeFile(QStringLiteral("letter.txt"), "Dear list,\nhello.\n")}
            << QStringLiteral("none of the known formats (json, csv, edl, ffmetadata, chapters)");
    // This row and the next name no source at all; the complaint about the option's value must
    // come through regardless.
    QTest::newRow("bad format") << QStringList{QStringLiteral("--format"), QStringLiteral("xls")}
                                << QStringLiteral("--format takes one of json, csv, edl, "
                                                  "ffmetadata, chapters.");
    QTest::newRow("bad option") << QStringList{QStringLiteral("--mode"), QStringLiteral("fancy")}
                                << QStringLiteral("--mode takes basic or advanced");
}

void tst_ClipEditHost::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess clipedit;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    clipedit.setProcessEnvironment(env);
    // Every row is run with --batch on the offscreen platform, so no display is needed and no
    // window waits for an answer.
    clipedit.start(QStringLiteral(CLIPEDIT_BINARY), arguments << QStringLiteral("--batch"));
    QVERIFY(clipedit.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash is ruled out before the
    // code is compared.
    QCOMPARE(clipedit.exitStatus(), QProcess::NormalExit);
    QCOMPARE(clipedit.exitCode(), 2);
    const QString err = QString::fromUtf8(clipedit.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("clipedit: ")) && err.contains(message), qPrintable(err));
}

void tst_ClipEditHost::screenshotUnderXvfb()
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        QSKIP("xvfb-run is not installed");
    const QString shot = m_dir.filePath(QStringLiteral("window.png"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test itself may run offscreen; with the variable removed, the program picks its platform
    // afresh and can use the X server that xvfb-run provides.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), m_dir.path()); // the demo's preferences stay in the test
    run.setProcessEnvironment(env);
    run.start(xvfbRun,
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
               QStringLiteral(CLIPEDIT_BINARY), m_video, QStringLiteral("--mode"),
               QStringLiteral("advanced"), QStringLiteral("--screenshot"), shot});
    QVERIFY(run.waitForFinished(120000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());

    const QImage image(shot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 760);

    // The timeline's clip span (its fill colour in the light look) runs across the upper half,
    // and the row's own span bar across the lower half.
    const auto longestRun = [&](int y0, int y1, QRgb colour) {
        int best = 0;
        for (int y = y0; y < y1; ++y) {
            int run = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const bool near = qAbs(qRed(p) - qRed(colour)) < 24
                        && qAbs(qGreen(p) - qGreen(colour)) < 24
                        && qAbs(qBlue(p) - qBlue(colour)) < 24;
                run = near ? run + 1 : 0;
                best = qMax(best, run);
            }
        }
        return best;
    };
    const QRgb spanBlue = qRgb(0x2a, 0x74, 0xd9);
    const QRgb spanLight = qRgb(0x6f, 0xa0, 0xe8);
    const int half = image.height() / 2;
    // Either shade is accepted, but a run must keep to one of them. In the narrowest image
    // allowed, 760 px, the timeline's run must be longer than 380 px and the row's bar longer than
    // 253 px.
    QVERIFY2(qMax(longestRun(0, half, spanBlue), longestRun(0, half, spanLight)) > image.width() / 2,
             "no timeline span in the upper half");
    QVERIFY2(qMax(longestRun(half, image.height(), spanBlue),
                  longestRun(half, image.height(), spanLight))
                     > image.width() / 3,
             "no row span bar in the lower half");

    // The row's thumbnail is a picture of the source: the test pattern's colours appear in the
    // list area, where nothing else of the window has them.
    int colourful = 0;
    for (int y = half; y < image.height(); ++y) {
        for (int x = 0; x < image.width() / 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            // 215 is about the hue of both span blues, so hues from 195 to 235 are ignored and the
            // bar cannot pass for a picture. Greys have no hue, but their saturation of 0 already
            // rules them out.
            if (c.saturation() > 150 && c.value() > 120 && qAbs(c.hue() - 215) > 20)
                ++colourful;
        }
    }
    QVERIFY2(colourful > 100, qPrintable(QStringLiteral("only %1 picture pixels").arg(colourful)));
}

// The last row is the deciding one: several segments open the advanced mode even though the
// previous run was left in basic.
void tst_ClipEditHost::opensInModeForSegments_data()
{
    QTest::addColumn<QString>("lastUsed"); // the mode the previous run left, "" for none
    QTest::addColumn<int>("segments");
    QTest::addColumn<bool>("advanced");

    QTest::newRow("first run, one segment") << "" << 1 << false;
    QTest::newRow("last used advanced") << "advanced" << 1 << true;
    QTest::newRow("last used basic") << "basic" << 1 << false;
    QTest::newRow("last used basic, three segments") << "basic" << 3 << true;
}

void tst_ClipEditHost::opensInModeForSegments()
{
    QFETCH(QString, lastUsed);
    QFETCH(int, segments);
    QFETCH(bool, advanced);

    QJsonArray records;
    // Back-to-back segments of one second; with three of them the last ends at 3000, still inside
    // the 4 s source.
    for (int i = 0; i < segments; ++i)
        records.append(QJsonObject{{QStringLiteral("startTime"), i * 1000},
                                   {QStringLiteral("endTime"), i * 1000 + 1000}});
    ClipEditOptions options;
    options.source = m_video;
    options.segmentsFile
            = writeFile(QStringLiteral("mode.json"),
                        QJsonDocument(QJsonObject{{QStringLiteral("segments"), records}}).toJson());
    options.interactiveErrors = false;
    // The previous run: the mode is what its window was left in when it closed.
    if (!lastUsed.isEmpty()) {
        // The earlier run gets no segments and exactly one explicit mode. The later run sets
        // neither flag, so its mode can come only from the preferences and the number of segments.
        ClipEditOptions before = options;
        before.segmentsFile.clear();
        before.advanced = lastUsed == QLatin1String("advanced");
        before.basic = !before.advanced;
        ClipEditHost first(before);
        QVERIFY(first.start());
        first.dialog()->close();
        // The second host must not start until the first window is really gone, because the mode
        // is taken from how that window was left.
        QTRY_VERIFY(!first.dialog());
    }

    ClipEditHost host(options);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    auto *mode = host.dialog()->findChild<QToolButton *>(QStringLiteral("clip_show_clip"));
    QCOMPARE(mode->isChecked(), advanced);
    QCOMPARE(host.dialog()->findChild<ZuClipSegmentCtrl *>()->count(), segments);
    // In basic mode the dialog hands back a single clip; in advanced mode it hands back one for
    // each row.
    QCOMPARE(host.dialog()->clipData().size(), advanced ? segments : 1);
    host.dialog()->close();
    QTRY_VERIFY(!host.dialog());
}

void tst_ClipEditHost::dropOpensFile()
{
    const QString other = m_dir.filePath(QStringLiteral("other.mp4"));
    // The content is the same and only the name differs, so source() and the window title can tell
    // which file is open.
    QVERIFY(QFile::copy(m_video, other));
    const QString text = writeFile(QStringLiteral("notes.mp4"), "not a video\n");
    ClipEditOptions options;
    options.source = m_video;
    options.interactiveErrors = false;
    ClipEditHost host(options);
    QSignalSpy finished(&host, &ClipEditHost::finished);
    QVERIFY(host.start());
    // A QPointer turns null when the dialog is destroyed, which is how the replacement further
    // down is recognised.
    QPointer<ZuClipDialog> first = host.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(first));

    // Dropped where the user lets go: on the picture, a child deep inside the window.
    QWidget *target = first->previewWidget();
    // Sends the drag's enter and then, only if that was accepted, the drop, as a real drag would.
    // The result says whether the window took the drop, not whether the file could be opened: the
    // text file is accepted here and refused afterwards.
    const auto drop = [&](const QString &path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    };

    // Not a media file: refused as on the command line, and the open window stays as it was.
    QVERIFY(drop(text));
    // That nothing happens cannot be polled for, so a fixed pause gives a wrongly started
    // replacement the time to show itself.
    QTest::qWait(100);
    QCOMPARE(host.dialog(), first.data());
    QCOMPARE(host.source(), m_video);

    // Text is left to the widgets.
    QMimeData plain;
    plain.setText(QStringLiteral("hello"));
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enterText);
    QVERIFY(!enterText.isAccepted());

    // With changes not applied, the window asks first; kept open, it stays and so does its file.
    first->setDataChanged(true);
    QString asked;
    whenModal<ZuMessageBox>([&asked](ZuMessageBox *box) {
        asked = box->findChild<QLabel *>(QStringLiteral("zu_messagebox_text"))->text();
        QTest::mouseClick(box->buttonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(drop(other));
    QTRY_COMPARE(asked, QStringLiteral("Do you want to save the changes?"));
    QTest::qWait(100);
    QCOMPARE(host.dialog(), first.data());
    QCOMPARE(host.source(), m_video);
    // Without unsaved changes the next drop must replace the window with no question; no poll is
    // armed to answer one.
    first->setDataChanged(false);

    // A video: the window closes (nothing unsaved, no question) and one for the new file opens.
    QVERIFY(drop(other));
    QTRY_COMPARE(host.source(), other);
    QTRY_VERIFY(!first);
    QVERIFY(host.dialog());
    QVERIFY(host.dialog()->windowTitle().contains(QStringLiteral("other.mp4")));
    QCOMPARE(host.dialog()->findChild<ZuClipSegmentCtrl *>()->count(), 1);
    // Replacing the window is not the end of the program: finished() may come only after the
    // second window is closed.
    QVERIFY(finished.isEmpty());
    host.dialog()->close();
    QTRY_COMPARE(finished.count(), 1);
}

void tst_ClipEditHost::exportsAfterApply()
{
    QTemporaryDir out(m_dir.filePath(QStringLiteral("export-XXXXXX")));
    ClipEditOptions options;
    options.source = m_video;
    options.segmentsFile = writeFile(QStringLiteral("export.json"), R"({"segments": [
            {"startTime": 0, "endTime": 1000}, {"startTime": 2000, "endTime": 3000}]})");
    options.advanced = true;
    options.interactiveErrors = false;
    options.offerExport = true;

    ClipEditHost host(options);
    QVERIFY2(host.start(), qPrintable(host.errorString()));
    ZuClipDialog *dialog = host.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The modal windows are answered as a person would, from a timer: the offer gets a folder,
    // the exact mode and a click on Export; the closing message is read and confirmed.
    QString listed;
    bool offered = false;
    QTimer answer;
    answer.setInterval(50);
    // One repeating timer serves both windows, since the offer and the closing message appear one
    // after the other. Any other modal window is ignored and looked at again on the next tick.
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal->objectName() == QLatin1String("exportOffer")) {
            auto *folder = modal->findChild<QLineEdit *>(QStringLiteral("exportFolder"));
            auto *mode = modal->findChild<QComboBox *>(QStringLiteral("exportMode"));
            auto *go = modal->findChild<QPushButton *>(QStringLiteral("exportStart"));
            // If any of the three widgets is not found, this tick does nothing and the next one
            // tries again.
            if (!folder || !mode || !go)
                return;
            offered = true;
            folder->setText(out.path());
            mode->setCurrentIndex(1); // exact
            QTest::mouseClick(go, Qt::LeftButton);
        } else if (auto *done = qobject_cast<QMessageBox *>(modal)) {
            if (done->objectName() != QLatin1String("exportResult"))
                return;
            listed = done->informativeText();
            QTest::mouseClick(done->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    answer.start();
    // The signal is emitted directly with the dialog's current clips, so the export offer is
    // reached without an edit or a click on Apply.
    Q_EMIT dialog->applyClip(dialog, dialog->clipData(), false, false);
    // The text is filled in only from the closing message, so waiting for it covers the whole
    // export, hence the limit of a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), 60000);
    QVERIFY(offered);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    answer.stop();

    // Each segment becomes a file of its own, named after the source with a two-digit number
    // starting at 01.
    const QString first = QDir(out.path()).filePath(QStringLiteral("four_seconds-01.mp4"));
    const QString second = QDir(out.path()).filePath(QStringLiteral("four_seconds-02.mp4"));
    QVERIFY2(listed.contains(QDir::toNativeSeparators(first))
                     && listed.contains(QDir::toNativeSeparators(second)),
             qPrintable(listed));
    QVERIFY(QFileInfo(first).size() > 0 && QFileInfo(second).size() > 0);

    // Deleted outright, without going through close and its possible question; cleanup() would
    // otherwise find the window still there.
    delete host.dialog();
}

void tst_ClipEditHost::exportsWithoutWindow_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("files");

    // The flag "whole" joins the segments, so two of them yield one file. Both start halfway
    // between the video's one-second keyframes, at 500 and 2500 ms.
    const QString two = R"({"segments": [{"startTime": 500, "endTime": 1500},
            {"startTime": 2500, "endTime": 3500}], "whole": true})";
    QTest::newRow("joined, smart")
            << QStringLiteral("smart") << two << 0 << QStringLiteral("100%") << 1;
    // The segment ends at 9000 in a source of 4000 ms. The export fails with code 1 and leaves no
    // file behind, whereas the unknown mode in the next row is a usage error with code 2.
    QTest::newRow("past the end") << QStringLiteral("keyframe")
                                  << QStringLiteral(R"([{"startTime": 3000, "endTime": 9000}])")
                                  << 1 << QStringLiteral("lies outside the source") << 0;
    QTest::newRow("unknown mode") << QStringLiteral("fast") << two << 2
                                  << QStringLiteral("--export-mode takes keyframe, exact or smart")
                                  << 0;
}

void tst_ClipEditHost::exportsWithoutWindow()
{
    QFETCH(QString, mode);
    QFETCH(QString, segments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, files);

    QTemporaryDir out(m_dir.filePath(QStringLiteral("batch-XXXXXX")));
    QProcess clipedit;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    clipedit.setProcessEnvironment(env);
    clipedit.start(QStringLiteral(CLIPEDIT_BINARY),
                   {m_video, QStringLiteral("--segments"),
                    writeFile(QStringLiteral("batch.json"), segments.toUtf8()),
                    QStringLiteral("--export"), out.path(), QStringLiteral("--export-mode"), mode,
                    QStringLiteral("--batch")});
    QVERIFY(clipedit.waitForFinished(60000));
    QCOMPARE(clipedit.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(clipedit.readAllStandardError());
    // Checked with a message instead of QCOMPARE, so a failure prints what the program wrote to
    // its error stream.
    QVERIFY2(clipedit.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));
    // Hidden files are counted as well, so a leftover partial file with a dotted name would also
    // fail the comparison.
    const QStringList written = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(written.size(), files);
    if (files > 0) {
        QVERIFY(err.contains(QLatin1Char('#'))); // the progress bar
        // Progress goes to the error stream, while the path of the finished file goes to standard
        // output, where a script can pick it up.
        QVERIFY(QString::fromUtf8(clipedit.readAllStandardOutput())
                        .contains(QDir(out.path()).filePath(written.first())));
    }
}

// Creates the application object and runs the slots. The moc include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ClipEditHost)
#include "tst_clipedithost.moc"
