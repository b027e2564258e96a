#include "clipedithost.h"

#include "clipeditstyle.h"

#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zumediapreviewwidget.h>
#include <zupclipplayer.h>
#include <zupplaycontrolthread.h>
#include <zupref.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kScreenshotPollMs = 50;
constexpr int kScreenshotMaxPolls = 200; // ten seconds to show the first picture
constexpr int kThumbnailSettleMs = 400; // rows load their thumbnails a moment after showing

} // namespace

ClipEditHost::ClipEditHost(const ClipEditOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_source(options.source)
    , m_segmentsFile(options.segmentsFile)
{ }

ClipEditHost::~ClipEditHost()
{
    delete m_dialog;
}

bool ClipEditHost::start()
{
    qApp->installEventFilter(this);
    return openSource(m_options.source, m_options.segmentsFile);
}

bool ClipEditHost::openSource(const QString &source, const QString &segmentsFile)
{
    // The dialog must know at construction whether the source has pictures, so look first.
    bool noVideo = false;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    double frameRate = 0.0;
    {
        ZuMediaPreviewWidget probe(nullptr, {}, false, false, nullptr, false);
        if (!probe.open(source)) {
            m_error = probe.errorString();
            return false;
        }
        noVideo = !probe.hasVideo();
        durationMs = probe.duration();
        startMs = probe.startTime();
        frameRate = probe.playControl ? probe.playControl->frameRate() : 0.0;
        probe.closeMedia();
    }
    m_source = source;
    m_segmentsFile = segmentsFile;
    m_durationMs = durationMs;
    m_frameRate = frameRate;
    m_names.clear();

    QList<SegmentInfo> segments;
    bool whole = false;
    if (!m_segmentsFile.isEmpty() && !loadSegments(&segments, &whole))
        return false;

    if (m_options.minDuration >= 0)
        ZuClipDialog::setMinimumClipDuration(m_options.minDuration);
    // The dialog opens in the mode the user last left it in, unless the command line chose;
    // with more than one segment it opens in advanced mode, where all of them are on show.
    bool advanced = ZuPref::value(QStringLiteral("showClips"), false).toBool();
    if (m_options.advanced || m_options.basic)
        advanced = m_options.advanced;
    if (segments.size() > 1)
        advanced = true;
    ZuPref::setValue(QStringLiteral("showClips"), advanced, false);

    const QString name = source.startsWith(QLatin1String("testsrc:"))
            ? tr("Test pattern")
            : QFileInfo(source).fileName();
    m_dialog = new ZuClipDialog(nullptr, name, ZuClipDialog::TYPE(m_options.type), noVideo,
                                m_options.msMode);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog->setAcceptDrops(true);
    m_dialog->attributes.insert(QStringLiteral("identification"),
                                uint(qHash(QFileInfo(source).absoluteFilePath())));
    // Unapplied edits survive a crash: the dialog keeps them in the user's data folder and
    // offers them back when the same source is opened again.
    const QString recovery = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!recovery.isEmpty() && !m_dialog->setRecoveryFolder(recovery + QStringLiteral("/recovery")))
        std::fprintf(stderr, "clipedit: %s\n",
                     qPrintable(tr("Edits cannot be kept for recovery in \"%1\".").arg(recovery)));
    connect(m_dialog, &ZuClipDialog::applyClip, this, &ClipEditHost::onApplyClip);
    connect(m_dialog, &ZuClipDialog::closeClip, this, &ClipEditHost::onCloseClip);
    connect(m_dialog, &ZuClipDialog::reloadSegments, this, &ClipEditHost::onReloadSegments);
    // The dialog reads the answer right after emitting: it must be a direct call.
    connect(m_dialog, &ZuClipDialog::getClipConvertState, this,
            &ClipEditHost::onGetClipConvertState, Qt::DirectConnection);

    ZuMediaPreviewWidget *player = m_dialog->previewWidget();
    if (!player || !player->open(source)) {
        m_error = player ? player->errorString() : tr("The player could not be created.");
        delete m_dialog;
        return false;
    }
    if (!noVideo)
        m_dialog->setDefaultThum(QStringLiteral(":/clipedit/images/default-thumb.svg"));
    const qint64 duration = m_options.msMode ? m_durationMs : m_durationMs / 1000;
    m_dialog->setSourceTimeInfo(duration, startMs);
    if (m_segmentsFile.isEmpty()) {
        m_dialog->createDefaultSegment();
    } else {
        m_dialog->setClipData(segments);
        m_dialog->setOutputAsWhole(whole);
    }

    // The language was chosen before this window existed, and the window's width for a language
    // is set only by retranslate().
    m_dialog->retranslate();
    addEditMenu();
    nameIconButtons(m_dialog);
    addListMenu();
    m_dialog->show();
    nameIconButtons(m_dialog);
    if (!m_options.screenshot.isEmpty())
        QTimer::singleShot(kScreenshotPollMs, this, &ClipEditHost::takeScreenshotWhenReady);
    return true;
}

bool ClipEditHost::openDropped(const QString &path)
{
    // The same checks as for the command line's file, before anything of the open one changes.
    {
        ZuMediaPreviewWidget probe(nullptr, {}, false, false, nullptr, false);
        if (!probe.open(path)) {
            reportError(probe.errorString());
            return false;
        }
        probe.closeMedia();
    }
    if (m_dialog) {
        // Closing asks about unsaved changes; the user may keep the window open.
        m_replacing = true;
        QPointer<ZuClipDialog> old = m_dialog;
        old->close();
        m_replacing = false;
        if (m_dialog)
            return false;
        // Gone now, so its mode is stored before the next window reads it.
        delete old;
    }
    if (!openSource(path, QString())) {
        reportError(m_error);
        Q_EMIT finished(2);
        return false;
    }
    std::printf("opened %s\n", qPrintable(path));
    std::fflush(stdout);
    return true;
}

bool ClipEditHost::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!m_dialog || !widget || widget->window() != m_dialog)
        return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    const QList<QUrl> urls = drop->mimeData()->urls();
    // One local file: anything else (the list's own rows, text) is left to the widgets.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QObject::eventFilter(watched, event);
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        // Opened once the drop has returned: the window it landed on is about to go.
        const QString path = urls.first().toLocalFile();
        QTimer::singleShot(0, this, [this, path] { openDropped(path); });
    }
    return true;
}

void ClipEditHost::showAllSegments()
{
    if (!m_dialog)
        return;
    auto *list = m_dialog->findChild<ZuClipSegmentCtrl *>();
    auto *mode = m_dialog->findChild<QToolButton *>(QStringLiteral("clip_show_clip"));
    if (list && list->count() > 1 && mode && !mode->isChecked())
        mode->click();
}

void ClipEditHost::reportError(const QString &message)
{
    std::fprintf(stderr, "clipedit: %s\n", qPrintable(message));
    if (m_options.interactiveErrors && m_dialog)
        QMessageBox::warning(m_dialog, tr("Clip editor"), message);
}

void ClipEditHost::addEditMenu()
{
    QUndoStack *history = m_dialog->undoStack();
    if (!history || !m_dialog->layout())
        return;
    // Another part of the host may have given the window a menu bar already: share it.
    auto *bar = qobject_cast<QMenuBar *>(m_dialog->layout()->menuBar());
    if (!bar) {
        bar = new QMenuBar(m_dialog);
        bar->setObjectName(QStringLiteral("clipedit_menubar"));
        m_dialog->layout()->setMenuBar(bar);
    }
    QMenu *menu = bar->addMenu(tr("&Edit"));
    menu->setObjectName(QStringLiteral("clipedit_edit_menu"));
    // The dialog owns the keys; an action with the same shortcut would make them ambiguous, so
    // the actions only show them.
    QAction *undo = menu->addAction(QString());
    undo->setObjectName(QStringLiteral("clipedit_undo"));
    QAction *redo = menu->addAction(QString());
    redo->setObjectName(QStringLiteral("clipedit_redo"));
    auto name = [history, undo, redo] {
        const QString next = history->undoText();
        const QString again = history->redoText();
        undo->setText(next.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(next));
        redo->setText(again.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(again));
        undo->setToolTip(undo->text().remove(QLatin1Char('&')) + QStringLiteral(" (Ctrl+Z)"));
        redo->setToolTip(redo->text().remove(QLatin1Char('&')) + QStringLiteral(" (Ctrl+Y)"));
        undo->setEnabled(history->canUndo());
        redo->setEnabled(history->canRedo());
    };
    connect(undo, &QAction::triggered, history, &QUndoStack::undo);
    connect(redo, &QAction::triggered, history, &QUndoStack::redo);
    connect(history, &QUndoStack::indexChanged, undo, name);
    connect(history, &QUndoStack::cleanChanged, undo, name);
    name();

    // The switch for snapping the bounds to keyframes, off unless the command line asked.
    menu->addSeparator();
    QAction *snap = menu->addAction(tr("Snap to &Keyframes"));
    snap->setObjectName(QStringLiteral("clipedit_snap_keyframes"));
    snap->setCheckable(true);
    snap->setChecked(m_options.snapKeyframes);
    m_dialog->setSnapToKeyframes(m_options.snapKeyframes);
    connect(snap, &QAction::toggled, m_dialog, &ZuClipDialog::setSnapToKeyframes);
}

bool ClipEditHost::loadSegments(QList<SegmentInfo> *segments, bool *whole)
{
    QFile file(m_segmentsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = tr("The segment file \"%1\" cannot be read: %2")
                          .arg(m_segmentsFile, file.errorString());
        return false;
    }
    ZuSegmentList list = makeList();
    if (!list.read(file.readAll())) {
        m_error = tr("The segment file \"%1\" is not valid: %2")
                          .arg(m_segmentsFile, list.errorString());
        return false;
    }
    rememberNames(list);
    *segments = list.segments();
    *whole = list.whole();
    return true;
}

void ClipEditHost::onApplyClip(ZuClipDialog *, const QList<SegmentInfo> &segments, bool whole,
                               bool stopConversion)
{
    // What the user handed over, said where a person running the demo from a terminal looks.
    QStringList spans;
    for (const SegmentInfo &info : segments) {
        spans.append(ZuClipSegmentWidget::formatTime(info.startTime, m_options.msMode)
                     + QLatin1Char('-')
                     + ZuClipSegmentWidget::formatTime(info.endTime, m_options.msMode));
    }
    std::printf("applied %d segment(s): %s; whole=%s", int(segments.size()),
                qPrintable(spans.join(QStringLiteral(", "))), whole ? "yes" : "no");
    // The answer means something only while a conversion runs.
    if (m_options.converting)
        std::printf(", stop conversion=%s", stopConversion ? "yes" : "no");
    std::printf("\n");
    std::fflush(stdout);
    // The result is kept first: the export offered next may take a while, or be declined.
    if (!m_options.outputFile.isEmpty() && writeResult(segments, whole, stopConversion)) {
        std::printf("wrote %d segment(s) to %s\n", int(segments.size()),
                    qPrintable(m_options.outputFile));
        std::fflush(stdout);
    }
    offerExportAfterApply(segments, whole);
}

void ClipEditHost::onCloseClip(ZuClipDialog *dialog)
{
    if (dialog != m_dialog)
        return;
    // The dialog is still inside its close event: release it once that has returned (or, when
    // a dropped file takes its place, right after that).
    if (!m_replacing)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    if (!m_replacing)
        Q_EMIT finished(0);
}

void ClipEditHost::onReloadSegments(ZuClipDialog *dialog, uint)
{
    if (m_segmentsFile.isEmpty()) {
        dialog->createDefaultSegment();
        return;
    }
    QList<SegmentInfo> segments;
    bool whole = false;
    if (!loadSegments(&segments, &whole)) {
        std::fprintf(stderr, "clipedit: %s\n", qPrintable(m_error));
        return;
    }
    dialog->setClipData(segments);
    dialog->setOutputAsWhole(whole);
    if (dialog == m_dialog)
        showAllSegments();
}

void ClipEditHost::onGetClipConvertState(ZuClipDialog *, bool &converting)
{
    converting = m_options.converting;
}

void ClipEditHost::takeScreenshotWhenReady()
{
    if (!m_dialog)
        return;
    ZuMediaPreviewWidget *player = m_dialog->previewWidget();
    const bool pictureShown = !player || !player->hasVideo()
            || !player->makeCurrentVideoDataToImage().isNull();
    if (!pictureShown && ++m_screenshotPolls < kScreenshotMaxPolls) {
        QTimer::singleShot(kScreenshotPollMs, this, &ClipEditHost::takeScreenshotWhenReady);
        return;
    }
    QTimer::singleShot(kThumbnailSettleMs, this, [this] {
        if (!m_dialog)
            return;
        const QPixmap picture = m_dialog->grab();
        if (!picture.save(m_options.screenshot, "PNG")) {
            std::fprintf(stderr, "clipedit: %s\n",
                         qPrintable(tr("The screenshot cannot be written to \"%1\".")
                                            .arg(m_options.screenshot)));
            Q_EMIT finished(1);
            return;
        }
        std::printf("screenshot written to %s\n", qPrintable(m_options.screenshot));
        std::fflush(stdout);
        Q_EMIT finished(0);
    });
}
