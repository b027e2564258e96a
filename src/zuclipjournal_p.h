#ifndef ZUCLIPJOURNAL_P_H
#define ZUCLIPJOURNAL_P_H

#include "segmentinfo.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWaitCondition>

class QThread;
class ZuClipDialog;
class ZuClipSegmentCtrl;

/// The recovery journal of one dialog: the edits not yet applied, kept in one small file per
/// source so that a host that dies takes nothing with it.
///
/// Threads: the GUI thread copies the dialog's records (their strings are shared, not copied);
/// one writer thread of the journal's own encodes them and puts the bytes on disk (write, flush,
/// sync, rename, by QSaveFile) and removes the file. The two share only the pending
/// operation under m_mutex, and a newer operation replaces one not yet started, so a burst of
/// edits costs one write.
///
/// The file is named from the host's identification and the source, hashed: nothing of either
/// reaches the path. What is read back is checked before it is believed: the header and its
/// version, a SHA-256 of the content, the identification, source, unit and length it was made
/// for, and every record's bounds. Anything else is ignored with a line in the trace log.
class ZuClipJournal : public QObject
{
    Q_OBJECT
public:
    /// Who the journal is for; a file written for another identity is foreign.
    struct Identity
    {
        uint identification = 0;
        QString source;
        bool msMode = true;
        qint64 duration = 0;
    };

    /// What the journal keeps: every row's record in list order, the "whole" flag and the row.
    struct State
    {
        QList<SegmentInfo> records;
        bool whole = false;
        int currentRow = -1;
    };

    /// The journal of \a dialog in \a folder (made when missing, for the current user only).
    ZuClipJournal(ZuClipDialog *dialog, const QString &folder, bool msMode);
    /// Finishes the last write or removal, then stops the writer.
    ~ZuClipJournal() override;

    /// Whether the folder exists or could be made.
    bool isUsable() const { return m_usable; }
    QString folder() const { return m_folder; }

    /// The segments changed: the state is written shortly, bursts at most once per interval.
    void touch();
    /// Removes the file (Apply, a close that keeps nothing unsaved, a declined restore); a write
    /// still waiting is dropped.
    void discard();
    /// Waits until the writer has done everything asked so far.
    void flush();

    /// The file for \a identity in \a folder: a hash of the identity, never a part of it.
    static QString filePath(const QString &folder, const Identity &identity);
    static QByteArray encode(const Identity &identity, const State &state);
    /// Reads \a bytes into \a state; false with \a problem when they are damaged or foreign.
    static bool decode(const QByteArray &bytes, const Identity &identity, State *state,
                       QString *problem);
    /// Whether two states hold the same segments and flag (the row, the instance serials and
    /// the thumbnails, which only follow the edits, are not compared).
    static bool sameSegments(const State &a, const State &b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Operation { None, Write, Remove };

    /// The dialog's identity now; false while it has no source.
    bool identity(Identity *result) const;
    State currentState() const;
    /// After the first show: offers what an earlier session left, then lets writes through.
    void checkOnce();
    void writeNow();
    void post(Operation operation, const QString &path, const Identity &identity,
              const State &state);
    void run();

    ZuClipDialog *m_dialog;
    ZuClipSegmentCtrl *m_list;
    QString m_folder;
    bool m_msMode;
    bool m_usable = false;
    bool m_checkPosted = false;
    bool m_checked = false;
    bool m_touchedBeforeCheck = false;
    QTimer m_throttle;

    QThread *m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    Operation m_operation = Operation::None; // guarded by m_mutex, as are the next four
    QString m_path;
    Identity m_identity;
    State m_state;
    bool m_busy = false;
    bool m_quit = false;
};

#endif // ZUCLIPJOURNAL_P_H
