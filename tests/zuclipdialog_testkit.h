#ifndef ZUCLIPDIALOG_TESTKIT_H
#define ZUCLIPDIALOG_TESTKIT_H

// Shared by the clip dialog suites: a host that records what the dialog tells it, a helper that
// answers the dialog's questions by clicking the real message box, and record builders.

#include "zuplayer_testkit.h"

#include <segmentinfo.h>
#include <zu.h>
#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zumessagebox.h>
#include <zupclipplayer.h>
#include <zupref.h>
#include <zusliderbar.h>

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(ZuClipDialog::TYPE)

namespace ZuTest {

inline SegmentInfo record(int start, int end, int clipId = 0, int rangeStart = 0,
                          int rangeEnd = 10000, bool msMode = true)
{
    SegmentInfo info;
    info.startTime = start;
    info.endTime = end;
    info.rangeStart = rangeStart;
    info.rangeEnd = rangeEnd;
    info.clipId = clipId;
    info.clipDataIndex = clipId;
    info.msMode = msMode;
    info.noThumb = true;
    return info;
}

/// Test mode for the preference store (before any QSettings is made) and a clean store.
inline void useTestPreferences()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("zupclip-tests"));
    // One preference file per suite: suites run in parallel and must not share "showClips".
    QCoreApplication::setApplicationName(
            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

inline void clearPreferences()
{
    if (QSettings *settings = ZuPref::settings()) {
        settings->clear();
        settings->sync();
    }
}

/// What the dialog told its host.
struct HostLog
{
    struct Apply
    {
        QList<SegmentInfo> segments;
        bool whole;
        bool stopConversion;
    };
    QList<Apply> applies;
    QStringList order; // signal names in the order they came
    int closes = 0;
    QList<uint> reloads;
    int convertQueries = 0;
    bool converting = false; // the answer to getClipConvertState
};

/// Connects \a log to every host signal of \a dialog, getClipConvertState directly.
inline void attachHost(ZuClipDialog *dialog, HostLog *log)
{
    QObject::connect(dialog, &ZuClipDialog::applyClip, dialog,
                     [log](ZuClipDialog *, const QList<SegmentInfo> &segments, bool whole,
                           bool stop) {
                         log->applies.append({segments, whole, stop});
                         log->order.append(QStringLiteral("applyClip"));
                     });
    QObject::connect(dialog, &ZuClipDialog::signalUpdateClipList, dialog,
                     [log](ZuClipDialog *) { log->order.append(QStringLiteral("update")); });
    QObject::connect(dialog, &ZuClipDialog::closeClip, dialog, [log](ZuClipDialog *) {
        ++log->closes;
        log->order.append(QStringLiteral("closeClip"));
    });
    QObject::connect(dialog, &ZuClipDialog::reloadSegments, dialog,
                     [log](ZuClipDialog *, uint id) { log->reloads.append(id); });
    QObject::connect(
            dialog, &ZuClipDialog::getClipConvertState, dialog,
            [log](ZuClipDialog *, bool &converting) {
                ++log->convertQueries;
                converting = log->converting;
            },
            Qt::DirectConnection);
}

/// Answers the next message boxes by clicking their buttons; NoButton dismisses with Escape.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<QDialogButtonBox::StandardButton> answers)
        : m_answers(std::move(answers))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start();
    }

    QStringList texts; // the questions, in order
    int pending() const { return m_answers.size(); }

private:
    void poll()
    {
        auto *box = qobject_cast<ZuMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("zu_messagebox") || box == m_lastBox
            || m_answers.isEmpty())
            return;
        m_lastBox = box;
        auto *label = box->findChild<QLabel *>(QStringLiteral("zu_messagebox_text"));
        texts.append(label ? label->text() : QString());
        const QDialogButtonBox::StandardButton answer = m_answers.takeFirst();
        if (answer == QDialogButtonBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        auto *buttons = box->findChild<QDialogButtonBox *>();
        QAbstractButton *button = buttons ? buttons->button(answer) : nullptr;
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            box->reject();
    }

    QList<QDialogButtonBox::StandardButton> m_answers;
    QTimer m_timer;
    QPointer<ZuMessageBox> m_lastBox;
};

template<typename T>
T *child(QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

inline ZupClipPlayer *player(ZuClipDialog *dialog)
{
    return qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
}

inline ZuClipSegmentCtrl *list(ZuClipDialog *dialog)
{
    return child<ZuClipSegmentCtrl>(dialog, "clip_segmentctrl");
}

inline QPushButton *button(ZuClipDialog *dialog, const char *name)
{
    return child<QPushButton>(dialog, name);
}

/// Start and end of each row, in list order.
inline QList<QPair<int, int>> spans(ZuClipDialog *dialog)
{
    QList<QPair<int, int>> result;
    ZuClipSegmentCtrl *ctrl = list(dialog);
    for (int row = 0; row < ctrl->count(); ++row) {
        const SegmentInfo *info = ctrl->segmentInfo(row);
        result.append(info ? qMakePair(info->startTime, info->endTime) : qMakePair(-1, -1));
    }
    return result;
}

inline QList<QPair<int, int>> spansOf(const QList<SegmentInfo> &records)
{
    QList<QPair<int, int>> result;
    for (const SegmentInfo &info : records)
        result.append(qMakePair(info.startTime, info.endTime));
    return result;
}

using Spans = QList<QPair<int, int>>;

/// Opens a synthetic source of \a durationMs in the player, on the manual test clock, and waits
/// for its first position. Without \a video the source has no pictures (a position clock).
inline bool openTestSource(ZupClipPlayer *p, int durationMs, bool video = false)
{
    p->playControl->setManualClock(true);
    const QString source = QStringLiteral("testsrc:duration=%1%2")
                                   .arg(durationMs / 1000.0)
                                   .arg(video ? QString() : QStringLiteral(",video=0"));
    if (!p->open(source))
        return false;
    return QTest::qWaitFor([p, video] {
        return p->isOpened() && (!video || !p->makeCurrentVideoDataToImage().isNull());
    });
}

/// The player's position in milliseconds from the start of the source.
inline int playerPosition(ZupClipPlayer *p)
{
    return p->dataReceiver ? int(p->dataReceiver->pos() * 1000.0 - p->startTime()) : -1;
}

/// Seeks the player and waits until it reports the position.
inline bool seekTestSource(ZupClipPlayer *p, int ms)
{
    p->jumpTo(ms, false);
    return QTest::qWaitFor([p, ms] { return playerPosition(p) == ms; });
}

/// Opens "testsrc:" + \a settings (for example "duration=10,rate=1000,size=64x48") on the manual
/// test clock and waits for the first picture (or, with "video=0", for the source to open).
inline bool openSyntheticSource(ZupClipPlayer *p, const QString &settings)
{
    p->playControl->setManualClock(true);
    if (!p->open(QStringLiteral("testsrc:") + settings))
        return false;
    const bool video = !settings.contains(QLatin1String("video=0"));
    return QTest::qWaitFor([p, video] {
        return p->isOpened() && (!video || !p->makeCurrentVideoDataToImage().isNull());
    });
}

/// Timeline geometry the drag helpers rely on: a 500 px groove between 10 px margins, the thumb
/// image at the top, the tag images below it, so that every part can be grabbed.
constexpr int kTimelineMarginPx = 10;
constexpr int kTimelineGroovePx = 500;
constexpr int kTagTopPx = 12;
constexpr int kPartSizePx = 8;

inline QString solidImage(const QString &dir, const QString &name, QRgb colour)
{
    QImage image(kPartSizePx, kPartSizePx, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

/// Gives \a bar grabbable images and the fixed geometry above; the images go to \a dir.
inline void prepareTimeline(ZuSliderBar *bar, const QString &dir)
{
    bar->setHoriMargin(kTimelineMarginPx);
    bar->setThumbTop(0);
    bar->setClipTagTop(kTagTopPx);
    bar->setThumb(solidImage(dir, QStringLiteral("thumb"), 0xffff0000));
    bar->setDisabaleThumb(solidImage(dir, QStringLiteral("thumb_off"), 0xff808080));
    bar->setClipStart(solidImage(dir, QStringLiteral("tag_start"), 0xff00ff00));
    bar->setClipEnd(solidImage(dir, QStringLiteral("tag_end"), 0xff0000ff));
    bar->setFixedSize(kTimelineGroovePx + 2 * kTimelineMarginPx, kTagTopPx + kPartSizePx + 4);
}

/// The player's timeline as the dialog sets it, in the slider bar's own flags: the thumb and the
/// clip's span, and with records the span's tags too.
constexpr int kTimelineThumbAndSpan = ZuSliderBar::ShowThumb | ZuSliderBar::ShowClipSpan;
constexpr int kTimelineWithTags = kTimelineThumbAndSpan | ZuSliderBar::ShowClipTags;

/// A dialog as the suites make it: what each of them varies, the rest as a host sets it.
struct DialogOptions
{
    QList<SegmentInfo> records; ///< setClipData()
    ZuClipDialog::TYPE type = ZuClipDialog::TYPE_NORMAL;
    bool noVideo = true;
    bool msMode = true;
    qint64 duration = 10000; ///< setSourceTimeInfo(), in the dialog's unit
    std::optional<bool> showClips; ///< the stored mode (advanced) before the dialog is made
    /// Settings of a synthetic source opened in the player first (openSyntheticSource());
    /// empty: no source.
    QString source;
    /// The folder for prepareTimeline()'s images; empty: the timeline as the dialog makes it.
    QString timelineDir;
    /// false: the periodic state update is off (enableUpdateUi(false)), so that it enables and
    /// disables nothing behind the test's back.
    bool periodicUpdate = true;
    bool waitExposed = false; ///< waits for the window to be shown on screen
};

/// Makes, fills and shows a dialog; null when its source does not open or its window does not
/// show.
inline std::unique_ptr<ZuClipDialog> makeDialog(const DialogOptions &options)
{
    if (options.showClips)
        ZuPref::setValue(QStringLiteral("showClips"), *options.showClips);
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"), options.type,
                                                 options.noVideo, options.msMode);
    ZupClipPlayer *p = player(dialog.get());
    if (!options.timelineDir.isEmpty())
        prepareTimeline(p->sliderBar, options.timelineDir);
    if (!options.periodicUpdate)
        dialog->enableUpdateUi(false);
    if (!options.source.isEmpty() && !openSyntheticSource(p, options.source))
        return nullptr;
    dialog->setSourceTimeInfo(options.duration, 0);
    dialog->setClipData(options.records);
    dialog->show();
    if (options.waitExposed && !QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    return dialog;
}

/// The x of a timeline position (the groove's own mapping, for a bar set up by prepareTimeline).
inline int timelineX(const ZuSliderBar *bar, int position)
{
    const qint64 range = qint64(bar->maximum()) - bar->minimum();
    return int(qint64(position) * kTimelineGroovePx / range) + kTimelineMarginPx;
}

inline QPoint thumbPoint(const ZuSliderBar *bar)
{
    return QPoint(timelineX(bar, bar->value()), kPartSizePx / 2);
}

inline QPoint startTagPoint(const ZuSliderBar *bar)
{
    return QPoint(timelineX(bar, bar->minClip()) - kPartSizePx / 2, kTagTopPx + kPartSizePx / 2);
}

inline QPoint endTagPoint(const ZuSliderBar *bar)
{
    return QPoint(timelineX(bar, bar->maxClip()) + kPartSizePx / 2, kTagTopPx + kPartSizePx / 2);
}

/// Presses at \a from, moves with the left button held to \a to and releases there.
inline void dragOnTimeline(ZuSliderBar *bar, const QPoint &from, const QPoint &to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, bar->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

inline ZuClipSegmentWidget *rowWidget(ZuClipDialog *dialog, int row)
{
    ZuClipSegmentCtrl *ctrl = list(dialog);
    QListWidgetItem *item = ctrl->item(row);
    return item ? qobject_cast<ZuClipSegmentWidget *>(ctrl->itemWidget(item)) : nullptr;
}

/// The thumbnail files in the library's temporary directory.
inline QStringList thumbnailFiles()
{
    return QDir(Zu::tempPath()).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
}

/// Ends \a dialog, while whatever the test started runs on, in one of the ways a user and a host
/// end a window (the host deletes it after closeClip, with deleteLater):
/// "closed, nothing unsaved" (Apply first, then the window frame's close), "closed, answered No"
/// and "closed, answered Yes" (unsaved changes and the question answered so), "destroyed while
/// asking" (the host destroys the window while the question is up) and "destroyed" (the host
/// destroys it without closing it). \a whileAsking runs while the question is up. True when the
/// window and any question are gone.
inline bool endDialog(QPointer<ZuClipDialog> dialog, const QString &way,
                      const std::function<void()> &whileAsking = {})
{
    if (!dialog)
        return false;
    QObject::connect(dialog, &ZuClipDialog::closeClip, dialog, &QObject::deleteLater);
    QPushButton *apply = button(dialog, "applyButton");
    const bool unsaved = apply->isEnabled();
    if (way == QLatin1String("destroyed")) {
        delete dialog.data();
    } else if (way == QLatin1String("destroyed while asking")) {
        if (!unsaved)
            return false;
        QTimer killer;
        killer.setInterval(20);
        QObject::connect(&killer, &QTimer::timeout, [dialog, whileAsking] {
            if (!dialog || !qobject_cast<ZuMessageBox *>(QApplication::activeModalWidget()))
                return;
            if (whileAsking)
                whileAsking();
            delete dialog.data();
        });
        killer.start();
        dialog->close();
    } else if (way == QLatin1String("closed, nothing unsaved")) {
        if (unsaved)
            QTest::mouseClick(apply, Qt::LeftButton);
        dialog->close();
    } else {
        if (!unsaved)
            return false;
        const bool yes = way == QLatin1String("closed, answered Yes");
        BoxAnswerer answerer({yes ? QDialogButtonBox::Yes : QDialogButtonBox::No});
        QTimer busy;
        busy.setInterval(20);
        if (whileAsking)
            QObject::connect(&busy, &QTimer::timeout, whileAsking);
        busy.start();
        dialog->close();
    }
    if (!QTest::qWaitFor([dialog] { return dialog.isNull(); }))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<ZuMessageBox *>(w))
            return false;
    }
    return true;
}

using ZuPlayerTest::frameNumber;

} // namespace ZuTest

#endif // ZUCLIPDIALOG_TESTKIT_H
