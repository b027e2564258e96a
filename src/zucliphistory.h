#ifndef ZUCLIPHISTORY_H
#define ZUCLIPHISTORY_H

#include "zuclipsegmentstate.h"

#include <QObject>
#include <QString>

class QUndoStack;
class ZuClipDialog;
class ZuClipEditStep;
class ZuClipTimeEdit;

/// The clip dialog's edit history: its undo stack, the state the stack stands at, and the rules
/// that turn the dialog's changes into steps.
///
/// Every step keeps the whole state before and after it (ZuClipSegmentState), so undoing one
/// puts back exactly what was, whatever the operation did on the way. An operation opens a Step
/// for its duration; whatever the segments look like when the outermost Step ends, compared
/// with the state the history stands at, is one step, named after that operation. Changes that
/// arrive as signals outside any operation (a tag dragged, a time typed) are recorded as they
/// come; those of one drag or of one editor until it is left merge into one step. Changes that
/// are no step of their own (a thumbnail arriving for a row, the host's "whole" flag) amend the
/// state the history stands at.
class ZuClipHistory : public QObject
{
    Q_OBJECT
public:
    /// Which source a merging change comes from.
    enum Source { NoMerge = 0, RowStart, RowEnd, InfoStart, InfoEnd, TagStart, TagEnd };

    /// Holds the history for an operation; the outermost one records the step as it ends.
    class Step
    {
    public:
        /// \a name is the untranslated step name, in the clip dialog's context (QT_TR_NOOP).
        Step(ZuClipHistory *history, const char *name);
        ~Step();
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;

    private:
        ZuClipHistory *m_history;
        const char *m_name;
    };

    explicit ZuClipHistory(ZuClipDialog *dialog);
    ~ZuClipHistory() override;

    QUndoStack *stack() const { return m_stack; }
    /// The state the history stands at: the segments as the last step, undo or redo left them.
    const ZuClipSegmentState &currentState() const { return m_current; }

    /// Forgets every step; the dialog's segments as they are become the starting state.
    void restart();
    /// The most steps kept (0: all); the oldest step goes when a new one would exceed it. Takes
    /// effect at once on an empty history, else from the next restart().
    void setUndoLimit(int steps);
    int undoLimit() const { return m_undoLimit; }
    /// The state the history stands at becomes the clean one (Apply).
    void markClean();
    /// The dialog's segments changed without a step of their own: the state the history stands
    /// at, and the steps leading to and from it, take the change.
    void amend();
    /// Records a change that came from \a source (the row \a id's editor, or NoMerge).
    void record(const char *name, Source source = NoMerge, int id = 0);
    /// The steps' names in the current language.
    void retranslate();
    /// No further change merges into the last step.
    void seal();
    /// The current row changed; kept as part of the state while no operation runs.
    void noteCurrentRow();
    /// A snapshot was asked for the segment \a id; one for a segment whose step has been undone
    /// or redone since is of a state that no longer holds (isSnapshotStale()).
    void noteSnapshotRequest(int id);
    bool isSnapshotStale(int id) const;
    /// Watches a time editor: leaving it (or Return) ends the step its changes merge into.
    void watchTimeEdit(ZuClipTimeEdit *edit);
    /// A drop on the list starts; endDrop() records it, \a row being where the moved row went.
    void beginDrop();
    void endDrop(int row);

    /// For the dialog's keys: undo and redo unless Play All runs.
    void undo();
    void redo();
    /// Undo and redo are held while Play All runs.
    bool isLocked() const;
    bool isRestoring() const { return m_restoring; }
    /// The step later changes of its source merge into; 0 for none.
    quint64 openSerial() const { return m_openSerial; }

    /// Called by the steps: puts the dialog back to \a state.
    void apply(const ZuClipSegmentState &state);
    /// Every thumbnail file named by a step or by the current state.
    QStringList heldThumbnails() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void rowStartEdited();
    void rowEndEdited();
    void infoStartEdited();
    void infoEndEdited();
    void tagStartDragged();
    void tagEndDragged();

private Q_SLOTS:
    void onIndexChanged(int index);
    void onEditingFinished();

private:
    void recordAt(const char *name, Source source, int id, int currentRow);
    ZuClipEditStep *stepAt(int index) const;
    void recordRowEdit(const char *name, Source source);

    ZuClipDialog *m_dialog;
    QUndoStack *m_stack;
    ZuClipSegmentState m_current;
    int m_depth;
    bool m_restoring;
    bool m_pushing;
    bool m_quiet;
    bool m_dropOpen;
    int m_settledIndex;
    quint64 m_nextSerial;
    quint64 m_openSerial;
    int m_lastSnapshotId;
    bool m_snapshotStale;
    int m_undoLimit;
};

#endif // ZUCLIPHISTORY_H
