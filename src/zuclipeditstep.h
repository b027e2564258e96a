#ifndef ZUCLIPEDITSTEP_H
#define ZUCLIPEDITSTEP_H

#include "zuclipsegmentstate.h"

#include <QUndoCommand>

class ZuClipHistory;

/// One step of the clip dialog's history: the segments' whole state before and after it, and
/// its name, translated in the clip dialog's context.
///
/// Undo puts back the state before, redo the state after. The first redo, which QUndoStack runs
/// as the step is pushed, does nothing: the dialog already shows that state. A step from a
/// merging source (one drag, one editor) takes the later changes of the same source while the
/// history keeps it open, and becomes obsolete once it ends where it began.
class ZuClipEditStep : public QUndoCommand
{
public:
    ZuClipEditStep(ZuClipHistory *history, const ZuClipSegmentState &before,
                   const ZuClipSegmentState &after, const char *name, int source, int sourceId,
                   quint64 serial);
    ~ZuClipEditStep() override;

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    ZuClipSegmentState &before() { return m_before; }
    ZuClipSegmentState &after() { return m_after; }
    const ZuClipSegmentState &before() const { return m_before; }
    const ZuClipSegmentState &after() const { return m_after; }
    quint64 serial() const { return m_serial; }
    /// The name again, in the current language.
    void retranslate();

private:
    ZuClipHistory *m_history;
    const char *m_name; ///< untranslated, in the clip dialog's context
    ZuClipSegmentState m_before;
    ZuClipSegmentState m_after;
    int m_source;
    int m_sourceId;
    quint64 m_serial;
    bool m_pushed;
};

#endif // ZUCLIPEDITSTEP_H
