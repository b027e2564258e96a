#include "zucliphistory.h"

#include "zuclipdialog.h"
#include "zuclipeditstep.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"

#include <QEvent>
#include <QTimer>
#include <QUndoStack>

#include <climits>

ZuClipHistory::Step::Step(ZuClipHistory *history, const char *name)
    : m_history(history), m_name(name)
{
    if (m_history)
        ++m_history->m_depth;
}

ZuClipHistory::Step::~Step()
{
    if (m_history && --m_history->m_depth == 0)
        m_history->record(m_name);
}

ZuClipHistory::ZuClipHistory(ZuClipDialog *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_stack(new QUndoStack(this))
    , m_depth(0)
    , m_restoring(false)
    , m_pushing(false)
    , m_quiet(false)
    , m_dropOpen(false)
    , m_settledIndex(0)
    , m_nextSerial(0)
    , m_openSerial(0)
    , m_lastSnapshotId(0)
    , m_snapshotStale(false)
    , m_undoLimit(ZuClipDialog::kDefaultUndoLimit)
{
    m_stack->setObjectName(QStringLiteral("clip_undo_stack"));
    // A long session must not grow without end: every step keeps two states, and the pictures
    // they name stay on disk while a step could bring them back.
    m_stack->setUndoLimit(m_undoLimit);
    connect(m_stack, &QUndoStack::indexChanged, this, &ZuClipHistory::onIndexChanged);
}

ZuClipHistory::~ZuClipHistory()
{
    // The stack, a child, goes after this body and signals as it empties: not to us.
    disconnect(m_stack, nullptr, this, nullptr);
}

void ZuClipHistory::restart()
{
    m_quiet = true;
    m_stack->clear();
    if (m_stack->undoLimit() != m_undoLimit)
        m_stack->setUndoLimit(m_undoLimit);
    m_quiet = false;
    m_current = m_dialog->segmentState();
    m_openSerial = 0;
    m_settledIndex = m_stack->index();
}

void ZuClipHistory::setUndoLimit(int steps)
{
    m_undoLimit = qMax(0, steps);
    // QUndoStack takes a new limit only while it is empty.
    if (m_stack->count() == 0)
        m_stack->setUndoLimit(m_undoLimit);
}

void ZuClipHistory::markClean()
{
    seal();
    m_stack->setClean();
}

void ZuClipHistory::amend()
{
    if (m_depth > 0 || m_restoring)
        return;
    const ZuClipSegmentState now = m_dialog->segmentState();
    auto take = [&now](ZuClipSegmentState &state) {
        const int row = state.currentRow;
        state = now;
        state.currentRow = row;
    };
    take(m_current);
    m_current.currentRow = now.currentRow;
    if (ZuClipEditStep *leading = stepAt(m_stack->index() - 1))
        take(leading->after());
    if (ZuClipEditStep *following = stepAt(m_stack->index()))
        take(following->before());
}

void ZuClipHistory::record(const char *name, Source source, int id)
{
    recordAt(name, source, id, INT_MIN);
}

void ZuClipHistory::recordAt(const char *name, Source source, int id, int currentRow)
{
    if (m_depth > 0 || m_restoring || m_quiet)
        return;
    ZuClipSegmentState now = m_dialog->segmentState();
    if (currentRow != INT_MIN)
        now.currentRow = currentRow;
    if (now.sameSegments(m_current)) {
        m_current.currentRow = now.currentRow;
        return;
    }
    const quint64 serial = ++m_nextSerial;
    const quint64 previous = m_openSerial;
    auto *step = new ZuClipEditStep(this, m_current, now, name, source, id, serial);
    m_current = now;
    m_pushing = true;
    m_stack->push(step); // may merge into the open step and delete this one
    m_pushing = false;
    const ZuClipEditStep *top = stepAt(m_stack->index() - 1);
    if (source == NoMerge || !top)
        m_openSerial = 0;
    else if (top->serial() == serial || (previous != 0 && top->serial() == previous))
        m_openSerial = top->serial();
    else {
        // Merged back to where it began, and dropped: a snapshot still on its way was asked for
        // by a state that no longer holds.
        m_openSerial = 0;
        m_snapshotStale = true;
    }
    m_settledIndex = m_stack->index();
    // A merged step that came back to where it began is gone: so may the change be.
    if (m_stack->isClean())
        m_dialog->setDataChanged(false);
}

void ZuClipHistory::retranslate()
{
    for (int i = 0; i < m_stack->count(); ++i)
        stepAt(i)->retranslate();
}

void ZuClipHistory::seal()
{
    m_openSerial = 0;
}

void ZuClipHistory::noteCurrentRow()
{
    if (m_depth > 0 || m_restoring)
        return;
    m_current.currentRow = m_dialog->segmentCtrl->currentRow();
}

void ZuClipHistory::noteSnapshotRequest(int id)
{
    m_lastSnapshotId = id;
    m_snapshotStale = false;
}

bool ZuClipHistory::isSnapshotStale(int id) const
{
    return m_snapshotStale && id == m_lastSnapshotId;
}

void ZuClipHistory::watchTimeEdit(ZuClipTimeEdit *edit)
{
    if (!edit)
        return;
    connect(edit, &QAbstractSpinBox::editingFinished, this, &ZuClipHistory::onEditingFinished,
            Qt::UniqueConnection);
}

void ZuClipHistory::beginDrop()
{
    if (m_dropOpen)
        return;
    m_dropOpen = true;
    ++m_depth;
    // A drop the list refuses sends nothing: the step closes once the drop has been handled.
    QTimer::singleShot(0, this, [this] { endDrop(-1); });
}

void ZuClipHistory::endDrop(int row)
{
    if (!m_dropOpen)
        return;
    m_dropOpen = false;
    if (--m_depth == 0)
        recordAt(QT_TRANSLATE_NOOP("ZuClipDialog", "Reorder Segments"), NoMerge, 0,
                 row >= 0 ? row : INT_MIN);
}

void ZuClipHistory::undo()
{
    if (isLocked())
        return;
    seal();
    m_stack->undo();
}

void ZuClipHistory::redo()
{
    if (isLocked())
        return;
    seal();
    m_stack->redo();
}

bool ZuClipHistory::isLocked() const
{
    return m_dialog->playingAll;
}

void ZuClipHistory::apply(const ZuClipSegmentState &state)
{
    m_openSerial = 0;
    if (isLocked())
        return;
    m_restoring = true;
    m_dialog->restoreSegmentState(state);
    m_restoring = false;
    m_current = m_dialog->segmentState();
    // A snapshot still on its way was asked for by the state just left.
    m_snapshotStale = true;
}

QStringList ZuClipHistory::heldThumbnails() const
{
    QStringList paths = m_current.thumbnails();
    for (int i = 0; i < m_stack->count(); ++i) {
        const ZuClipEditStep *step = stepAt(i);
        paths += step->before().thumbnails();
        paths += step->after().thumbnails();
    }
    paths.removeDuplicates();
    return paths;
}

bool ZuClipHistory::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A new press on the timeline is a new drag.
        if (watched == m_dialog->player->sliderBar)
            seal();
        break;
    case QEvent::Drop:
        if (watched == m_dialog->segmentCtrl->viewport())
            beginDrop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ZuClipHistory::onIndexChanged(int index)
{
    if (m_quiet || m_pushing)
        return;
    if (isLocked()) {
        // Play All holds the history: a move the host made on the stack is taken back.
        if (index != m_settledIndex) {
            QTimer::singleShot(0, this, [this] {
                if (m_stack->index() != m_settledIndex)
                    m_stack->setIndex(m_settledIndex);
            });
        }
        return;
    }
    m_settledIndex = index;
    m_dialog->setDataChanged(!m_stack->isClean());
}

void ZuClipHistory::onEditingFinished()
{
    // The editor reports its last value from the event loop, after this: seal after that.
    QTimer::singleShot(0, this, &ZuClipHistory::seal);
}

ZuClipEditStep *ZuClipHistory::stepAt(int index) const
{
    if (index < 0 || index >= m_stack->count())
        return nullptr;
    return static_cast<ZuClipEditStep *>(const_cast<QUndoCommand *>(m_stack->command(index)));
}

void ZuClipHistory::recordRowEdit(const char *name, Source source)
{
    const auto *row = qobject_cast<const ZuClipSegmentWidget *>(sender());
    record(name, source, row ? row->info.instanceId : 0);
}

void ZuClipHistory::rowStartEdited()
{
    recordRowEdit(QT_TRANSLATE_NOOP("ZuClipDialog", "Change Start"), RowStart);
}

void ZuClipHistory::rowEndEdited()
{
    recordRowEdit(QT_TRANSLATE_NOOP("ZuClipDialog", "Change End"), RowEnd);
}

void ZuClipHistory::infoStartEdited()
{
    record(QT_TRANSLATE_NOOP("ZuClipDialog", "Change Start"), InfoStart);
}

void ZuClipHistory::infoEndEdited()
{
    record(QT_TRANSLATE_NOOP("ZuClipDialog", "Change End"), InfoEnd);
}

void ZuClipHistory::tagStartDragged()
{
    record(QT_TRANSLATE_NOOP("ZuClipDialog", "Move Start"), TagStart);
}

void ZuClipHistory::tagEndDragged()
{
    record(QT_TRANSLATE_NOOP("ZuClipDialog", "Move End"), TagEnd);
}
