/*
 * Undo and redo hand a stored state to the history's apply(), which has the dialog restore it.
 * When a step is pushed, QUndoStack compares id() with the step on top and, if they match, calls
 * mergeWith() on that older step. The history's open serial then decides whether it may still
 * grow.
 */
#include "zuclipeditstep.h"

#include "zuclipdialog.h"
#include "zucliphistory.h"

namespace {

/// Every merging step shares one id; mergeWith() tells the sources apart.
constexpr int kMergingStepId = 1;

} // namespace

ZuClipEditStep::ZuClipEditStep(ZuClipHistory *history, const ZuClipSegmentState &before,
                               const ZuClipSegmentState &after, const char *name, int source,
                               int sourceId, quint64 serial)
    : QUndoCommand(ZuClipDialog::tr(name))
    , m_history(history)
    , m_name(name)
    , m_before(before)
    , m_after(after)
    , m_source(source)
    , m_sourceId(sourceId)
    , m_serial(serial)
    , m_pushed(false)
{ }

ZuClipEditStep::~ZuClipEditStep() = default;

void ZuClipEditStep::retranslate()
{
    setText(ZuClipDialog::tr(m_name));
}

void ZuClipEditStep::undo()
{
    m_history->apply(m_before);
}

void ZuClipEditStep::redo()
{
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_history->apply(m_after);
}

int ZuClipEditStep::id() const
{
    // QUndoStack does not try to merge a command whose id is -1.
    return m_source == ZuClipHistory::NoMerge ? -1 : kMergingStepId;
}

bool ZuClipEditStep::mergeWith(const QUndoCommand *other)
{
    const auto *later = static_cast<const ZuClipEditStep *>(other);
    if (m_serial != m_history->openSerial() || later->m_source != m_source
        || later->m_sourceId != m_sourceId)
        return false;
    // The state before and the serial stay those of the first change, so a start dragged from 5
    // over 6 to 7 is undone to 5 at once. Dragged back to 5, the step is obsolete and the stack
    // drops it.
    m_after = later->m_after;
    setObsolete(m_before.sameSegments(m_after));
    return true;
}
