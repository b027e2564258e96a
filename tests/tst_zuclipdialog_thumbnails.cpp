// Segment thumbnails of the clip dialog: every snapshot result becomes its own bitmap file in the
// library's temporary directory and reaches the row whose segment asked for it.

#include "zuclipdialog_testkit.h"
#include "zufault_testkit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace ZuTest;
using namespace ZuFaultTest;

namespace {

SegmentInfo pictured(int start, int end, int clipId)
{
    SegmentInfo info = record(start, end, clipId);
    info.noThumb = false;
    return info;
}

QImage filled(QRgb colour)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class tst_ZuClipDialogThumbnails : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void twoResultsForOneRequest();
    void resultForAnotherRow();
    void resultAfterRowDeleted();
    void nullImage();
    void defaultThumbUntilSnapshot();
    void fileNamesNeverRepeat();
    void tempDirUnusable_data();
    void tempDirUnusable();
    void closedWhileSnapshotPending_data();
    void closedWhileSnapshotPending();
    void filesGoWhenNoLongerNeeded();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(const QList<SegmentInfo> &records, bool open = true);

    QTemporaryDir m_tmp;
};

void tst_ZuClipDialogThumbnails::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    useTestPreferences();
}

void tst_ZuClipDialogThumbnails::init()
{
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_ZuClipDialogThumbnails::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

std::unique_ptr<ZuClipDialog> tst_ZuClipDialogThumbnails::makeDialog(
        const QList<SegmentInfo> &records, bool open)
{
    DialogOptions options;
    options.records = records;
    options.noVideo = false;
    if (open)
        options.source = QStringLiteral("duration=10,rate=1000,size=64x48");
    return ZuTest::makeDialog(options);
}

void tst_ZuClipDialogThumbnails::twoResultsForOneRequest()
{
    auto dialog = makeDialog({pictured(0, 10000, 1)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    const QStringList before = thumbnailFiles();

    // The file each result became: the dialog hears the player first.
    QStringList written;
    QList<int> ids;
    connect(p, &ZupClipPlayer::snapshotFinished, this, [&](int id, const QImage &, double) {
        ids.append(id);
        for (const QString &name : thumbnailFiles()) {
            if (!before.contains(name) && !written.contains(name))
                written.append(name);
        }
    });

    // A start change from the row's editor asks the real player for the frame at 2 500: it
    // answers with a provisional frame, then the chosen one.
    row->startTimeEdit->setTime(QTime(0, 0, 2, 500));
    QTRY_COMPARE(ids.size(), 2);
    QCOMPARE(ids, QList<int>({row->info.instanceId, row->info.instanceId}));
    QCOMPARE(written.size(), 2);
    QVERIFY(written.at(0) != written.at(1));
    QCOMPARE(QFileInfo(row->info.thumbPath).fileName(), written.at(1));
    QCOMPARE(frameNumber(QImage(row->info.thumbPath)), 2500);
    QVERIFY(!row->thumbLabel->pixmap(Qt::ReturnByValue).isNull());
}

void tst_ZuClipDialogThumbnails::resultForAnotherRow()
{
    auto dialog = makeDialog(
            {pictured(0, 1000, 1), pictured(2000, 3000, 2), pictured(4000, 5000, 3)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    // Reordered first: the result finds its segment by id, not by place.
    list(dialog.get())->setCurrentRow(2);
    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QCOMPARE(spans(dialog.get()), Spans({{4000, 5000}, {0, 1000}, {2000, 3000}}));
    list(dialog.get())->setCurrentRow(0);
    ZuClipSegmentWidget *current = rowWidget(dialog.get(), 0);
    ZuClipSegmentWidget *target = rowWidget(dialog.get(), 2);
    const QString currentThumb = current->info.thumbPath;

    Q_EMIT p->snapshotFinished(target->info.instanceId, filled(0xff336699), 2.0);
    QVERIFY(QFileInfo::exists(target->info.thumbPath));
    QCOMPARE(QImage(target->info.thumbPath).pixel(1, 1), 0xff336699);
    QCOMPARE(current->info.thumbPath, currentThumb);
    QVERIFY(rowWidget(dialog.get(), 1)->info.thumbPath.isEmpty());
}

void tst_ZuClipDialogThumbnails::resultAfterRowDeleted()
{
    auto dialog = makeDialog({pictured(0, 1000, 1), pictured(2000, 3000, 2)});
    QVERIFY(dialog);
    ZupClipPlayer *p = player(dialog.get());
    list(dialog.get())->setCurrentRow(1);
    const int gone = rowWidget(dialog.get(), 1)->info.instanceId;
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(list(dialog.get())->count(), 1);
    const QStringList before = thumbnailFiles();

    Q_EMIT p->snapshotFinished(gone, filled(0xff00aa00), 2.0);
    // Written all the same, and left on disk; no row took it.
    QCOMPARE(thumbnailFiles().size(), before.size() + 1);
    QVERIFY(rowWidget(dialog.get(), 0)->info.thumbPath.isEmpty());

    // Frames reported while nothing was pending carry -1: saved, and no row's.
    Q_EMIT p->snapshotFinished(-1, filled(0xff0000aa), 2.0);
    QCOMPARE(thumbnailFiles().size(), before.size() + 2);
    QVERIFY(rowWidget(dialog.get(), 0)->info.thumbPath.isEmpty());
}

void tst_ZuClipDialogThumbnails::nullImage()
{
    auto dialog = makeDialog({pictured(0, 1000, 1)});
    QVERIFY(dialog);
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    Q_EMIT player(dialog.get())->snapshotFinished(row->info.instanceId, filled(0xff112233), 0.0);
    const QString shown = row->info.thumbPath;
    QVERIFY(QFileInfo::exists(shown));
    const QStringList before = thumbnailFiles();

    Q_EMIT player(dialog.get())->snapshotFinished(row->info.instanceId, QImage(), 0.0);
    QCOMPARE(thumbnailFiles(), before);
    QCOMPARE(row->info.thumbPath, shown);
}

void tst_ZuClipDialogThumbnails::defaultThumbUntilSnapshot()
{
    // No source yet, so no picture on screen: the new segment asks for a snapshot instead.
    auto dialog = makeDialog({}, false);
    QVERIFY(dialog);
    const QString fallback = solidImage(m_tmp.path(), QStringLiteral("default"), 0xff999999);
    QVERIFY(!dialog->setDefaultThum(QString()));
    QVERIFY(dialog->setDefaultThum(fallback));
    ZupClipPlayer *p = player(dialog.get());
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    QVERIFY(row);
    QCOMPARE(row->info.thumbPath, fallback);
    QTRY_VERIFY(!row->thumbLabel->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(snapshots.isEmpty());

    // The first picture the player shows answers the pending request.
    QVERIFY(openSyntheticSource(p, QStringLiteral("duration=10,rate=1000,size=64x48")));
    QTRY_VERIFY(!snapshots.isEmpty());
    QCOMPARE(snapshots.last().at(0).toInt(), row->info.instanceId);
    QTRY_VERIFY(row->info.thumbPath != fallback);
    QCOMPARE(QFileInfo(row->info.thumbPath).absolutePath(),
             QFileInfo(Zu::tempPath()).absoluteFilePath());
    QCOMPARE(frameNumber(QImage(row->info.thumbPath)), 0);
}

void tst_ZuClipDialogThumbnails::fileNamesNeverRepeat()
{
    auto dialog = makeDialog({pictured(0, 1000, 1)});
    QVERIFY(dialog);
    ZuClipSegmentWidget *row = rowWidget(dialog.get(), 0);
    const QRegularExpression uuidName(QStringLiteral(
            "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.bmp$"));
    const QStringList before = thumbnailFiles();
    QSet<QString> seen;
    constexpr int kResults = 25;
    for (int i = 0; i < kResults; ++i) {
        // The same picture every time: the files still differ.
        Q_EMIT player(dialog.get())->snapshotFinished(row->info.instanceId, filled(0xff445566), 0.0);
        const QString name = QFileInfo(row->info.thumbPath).fileName();
        QVERIFY2(uuidName.match(name).hasMatch(), qPrintable(name));
        QVERIFY(!before.contains(name));
        seen.insert(name);
    }
    QCOMPARE(seen.size(), kResults);
    QCOMPARE(thumbnailFiles().size(), before.size() + kResults);
}

void tst_ZuClipDialogThumbnails::tempDirUnusable_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("directory under a plain file") << false;
    QTest::newRow("disk full") << true;
}

void tst_ZuClipDialogThumbnails::tempDirUnusable()
{
    QFETCH(bool, diskFull);
    HostLog host;
    auto dialog = makeDialog({pictured(0, 4000, 1), pictured(4000, 10000, 2)});
    QVERIFY(dialog);
    attachHost(dialog.get(), &host);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentWidget *first = rowWidget(dialog.get(), 0);
    Q_EMIT p->snapshotFinished(first->info.instanceId, filled(0xff224466), 0.0);
    const QString earlierThumb = first->info.thumbPath;
    QVERIFY(QFileInfo::exists(earlierThumb));

    QTemporaryDir faultDir;
    std::unique_ptr<ScopedTempDir> unusableDir;
    std::unique_ptr<DiskFull> full;
    if (diskFull) {
        // Room for part of a bitmap's header: the file is made, and the write fails in it.
        full = std::make_unique<DiskFull>(64);
        QVERIFY(full->isActive());
    } else {
        unusableDir = std::make_unique<ScopedTempDir>(pathUnderFile(faultDir.path()));
        QVERIFY(!QFileInfo(Zu::tempPath()).isDir());
    }
    // A question would be a fault: it is answered, so the test cannot hang on it, and counted.
    BoxAnswerer boxes({QDialogButtonBox::NoButton, QDialogButtonBox::NoButton});
    QSignalSpy snapshots(p, &ZupClipPlayer::snapshotFinished);

    // A snapshot of a new start: answered by the player, not written, the old picture stays.
    first->startTimeEdit->setTime(QTime(0, 0, 1, 500));
    QTRY_COMPARE(snapshots.size(), 2);
    QCOMPARE(first->info.thumbPath, earlierThumb);
    // Set Start Point, a split and a new segment, each from the frame on screen.
    auto press = [&dialog](QAbstractButton *b) {
        dialog->updateUiState(); // enables the buttons for the position, as the timer does
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // The picture and the timeline both at the position, as after the user moved there.
    auto moveTo = [p](int ms) {
        p->sliderBar->setValue(ms);
        return seekTestSource(p, ms);
    };
    list(dialog.get())->setCurrentRow(1);
    QVERIFY(moveTo(6000));
    press(p->startPointButton);
    QVERIFY(moveTo(8000));
    press(p->splitButton);
    QVERIFY(moveTo(9000));
    press(button(dialog.get(), "clip_new_clip"));
    const Spans expected{{1500, 4000}, {6000, 8000}, {8000, 10000}, {9000, 10000}};
    QCOMPARE(spans(dialog.get()), expected);

    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    QCOMPARE(spansOf(host.applies.first().segments), expected);
    // No record names a picture that is not there to be shown.
    for (const SegmentInfo &info : qAsConst(host.applies.first().segments)) {
        QVERIFY2(info.thumbPath.isEmpty() || !QImage(info.thumbPath).isNull(),
                 qPrintable(info.thumbPath));
    }
    QCOMPARE(host.applies.first().segments.first().thumbPath, earlierThumb);
    QCOMPARE(boxes.texts, QStringList());

    // Pictures are made again as soon as the directory can be written.
    full.reset();
    unusableDir.reset();
    list(dialog.get())->setCurrentRow(0);
    first->startTimeEdit->setTime(QTime(0, 0, 2));
    QTRY_VERIFY(first->info.thumbPath != earlierThumb);
    QCOMPARE(frameNumber(QImage(first->info.thumbPath)), 2000);
}

void tst_ZuClipDialogThumbnails::closedWhileSnapshotPending_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"closed, nothing unsaved", "closed, answered No",
                            "closed, answered Yes", "destroyed while asking", "destroyed"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void tst_ZuClipDialogThumbnails::closedWhileSnapshotPending()
{
    QFETCH(QString, way);
    HostLog host;
    std::unique_ptr<ZuClipDialog> owned = makeDialog({pictured(0, 4000, 1)}, false);
    QVERIFY(owned);
    QPointer<ZuClipDialog> dialog = owned.release();
    attachHost(dialog, &host);
    ZupClipPlayer *p = player(dialog);
    // Opened, but no picture yet: a new segment asks for a snapshot, which the first frame, still
    // being made, answers.
    p->playControl->setManualClock(true);
    QVERIFY(p->open(QStringLiteral("testsrc:duration=10,size=1280x720")));
    QTest::mouseClick(button(dialog, "clip_new_clip"), Qt::LeftButton);
    QCOMPARE(list(dialog)->count(), 2);
    QVERIFY(p->dataReceiver->monitoring);

    // While a question is up the answer may still come; once the window is gone, nothing it had
    // posted is carried out.
    QVERIFY(endDialog(dialog, way));
    const QStringList after = thumbnailFiles();
    QTest::qWait(50);
    QCOMPARE(thumbnailFiles(), after);
    const bool applied = way == QLatin1String("closed, nothing unsaved")
            || way == QLatin1String("closed, answered Yes");
    QCOMPARE(host.applies.size(), applied ? 1 : 0);
    if (applied)
        QCOMPARE(host.applies.first().segments.size(), 2);
    QCOMPARE(host.closes, way.startsWith(QLatin1String("closed")) ? 1 : 0);
}

void tst_ZuClipDialogThumbnails::filesGoWhenNoLongerNeeded()
{
    HostLog host;
    auto dialog = makeDialog({pictured(0, 4000, 1), pictured(4000, 10000, 2)});
    QVERIFY(dialog);
    attachHost(dialog.get(), &host);
    ZupClipPlayer *p = player(dialog.get());
    ZuClipSegmentWidget *first = rowWidget(dialog.get(), 0);
    ZuClipSegmentWidget *second = rowWidget(dialog.get(), 1);
    const QStringList before = thumbnailFiles();
    const auto plus = [&before](const QString &path) {
        QStringList files = before + QStringList{QFileInfo(path).fileName()};
        files.sort();
        return files;
    };

    // A 720p frame is written at the width a list shows, in proportion.
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(0xff204060);
    Q_EMIT p->snapshotFinished(first->info.instanceId, frame, 0.0);
    const QString superseded = first->info.thumbPath;
    QCOMPARE(QImage(superseded).size(), QSize(320, 180));
    Q_EMIT p->snapshotFinished(first->info.instanceId, filled(0xff406080), 0.0);
    const QString handed = first->info.thumbPath;
    Q_EMIT p->snapshotFinished(-1, filled(0xff608020), 0.0);
    QTRY_VERIFY(!QFileInfo::exists(superseded));
    QTRY_COMPARE(thumbnailFiles(), plus(handed));

    // Handed to the host, a picture is the host's: superseded later, it stays.
    dialog->setDataChanged(true);
    QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
    QCOMPARE(host.applies.size(), 1);
    Q_EMIT p->snapshotFinished(first->info.instanceId, filled(0xff000080), 0.0);
    Q_EMIT p->snapshotFinished(second->info.instanceId, filled(0xff008000), 0.0);
    const QStringList unhanded{first->info.thumbPath, second->info.thumbPath};
    QTest::qWait(20);
    QVERIFY(QFileInfo::exists(handed));
    for (const QString &path : unhanded)
        QVERIFY(QFileInfo::exists(path));

    // A deleted row's picture stays while an undo can bring the row back, and goes with the
    // history that held it; closing removes what the host never received.
    list(dialog.get())->setCurrentRow(1);
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QTest::qWait(20);
    QVERIFY(QFileInfo::exists(unhanded.at(1)));
    dialog->undoStack()->undo();
    QCOMPARE(list(dialog.get())->count(), 2);
    QCOMPARE(rowWidget(dialog.get(), 1)->info.thumbPath, unhanded.at(1));
    dialog->undoStack()->redo();
    QCOMPARE(list(dialog.get())->count(), 1);
    dialog->setClipData(dialog->clipData());
    QTRY_VERIFY(!QFileInfo::exists(unhanded.at(1)));
    QVERIFY(QFileInfo::exists(unhanded.at(0)));
    dialog->setDataChanged(false);
    dialog->close();
    QVERIFY(!QFileInfo::exists(unhanded.at(0)));
    QVERIFY(QFileInfo::exists(handed));
    dialog.reset();
    QCOMPARE(thumbnailFiles(), plus(handed));
    QFile::remove(handed);
}

QTEST_MAIN(tst_ZuClipDialogThumbnails)
#include "tst_zuclipdialog_thumbnails.moc"
