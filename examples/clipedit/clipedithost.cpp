#include "clipedithost.h"

#include "clipeditstyle.h"

#include <zuclipdialog.h>
#include <zumediapreviewwidget.h>
#include <zupclipplayer.h>
#include <zupplaycontrolthread.h>
#include <zupref.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUndoStack>

#include <cstdio>

namespace {

constexpr int kScreenshotPollMs = 50;
constexpr int kScreenshotMaxPolls = 200; // ten seconds to show the first picture
constexpr int kThumbnailSettleMs = 400; // rows load their thumbnails a moment after showing

} // namespace

ClipEditHost::ClipEditHost(const ClipEditOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{ }

ClipEditHost::~ClipEditHost()
{
    delete m_dialog;
}

bool ClipEditHost::start()
{
    // The dialog must know at construction whether the source has pictures, so look first.
    bool noVideo = false;
    qint64 startMs = 0;
    {
        ZuMediaPreviewWidget probe(nullptr, {}, false, false, nullptr, false);
        if (!probe.open(m_options.source)) {
            m_error = probe.errorString();
            return false;
        }
        noVideo = !probe.hasVideo();
        m_durationMs = probe.duration();
        startMs = probe.startTime();
        m_frameRate = probe.playControl ? probe.playControl->frameRate() : 0.0;
        probe.closeMedia();
    }

    QList<SegmentInfo> segments;
    bool whole = false;
    if (!m_options.segmentsFile.isEmpty() && !loadSegments(&segments, &whole))
        return false;

    if (m_options.minDuration >= 0)
        ZuClipDialog::setMinimumClipDuration(m_options.minDuration);
    // The dialog opens in the mode the user last left it in; the command line can choose.
    ZuPref::setValue(QStringLiteral("showClips"), m_options.advanced, false);

    const QString name = m_options.source.startsWith(QLatin1String("testsrc:"))
            ? tr("Test pattern")
            : QFileInfo(m_options.source).fileName();
    m_dialog = new ZuClipDialog(nullptr, name, ZuClipDialog::TYPE(m_options.type), noVideo,
                                m_options.msMode);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog->attributes.insert(QStringLiteral("identification"),
                                uint(qHash(QFileInfo(m_options.source).absoluteFilePath())));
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
    if (!player || !player->open(m_options.source)) {
        m_error = player ? player->errorString() : tr("The player could not be created.");
        delete m_dialog;
        return false;
    }
    if (!noVideo)
        m_dialog->setDefaultThum(QStringLiteral(":/clipedit/images/default-thumb.svg"));
    const qint64 duration = m_options.msMode ? m_durationMs : m_durationMs / 1000;
    m_dialog->setSourceTimeInfo(duration, startMs);
    if (m_options.segmentsFile.isEmpty()) {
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
}

bool ClipEditHost::loadSegments(QList<SegmentInfo> *segments, bool *whole)
{
    QFile file(m_options.segmentsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = tr("The segment file \"%1\" cannot be read: %2")
                          .arg(m_options.segmentsFile, file.errorString());
        return false;
    }
    ZuSegmentList list = makeList();
    if (!list.read(file.readAll())) {
        m_error = tr("The segment file \"%1\" is not valid: %2")
                          .arg(m_options.segmentsFile, list.errorString());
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
    std::printf("applied %d segment(s), whole=%s, stop conversion=%s\n", int(segments.size()),
                whole ? "yes" : "no", stopConversion ? "yes" : "no");
    std::fflush(stdout);
    offerExportAfterApply(segments, whole);
    if (!m_options.outputFile.isEmpty())
        writeResult(segments, whole, stopConversion);
}

void ClipEditHost::onCloseClip(ZuClipDialog *dialog)
{
    if (dialog != m_dialog)
        return;
    // The dialog is still inside its close event: release it once that has returned.
    m_dialog->deleteLater();
    m_dialog = nullptr;
    Q_EMIT finished(0);
}

void ClipEditHost::onReloadSegments(ZuClipDialog *dialog, uint)
{
    if (m_options.segmentsFile.isEmpty()) {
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
