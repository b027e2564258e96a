#ifndef CLIPEDITHOST_H
#define CLIPEDITHOST_H

#include <zuclipdialog.h>
#include <zusegmentlist.h>

#include <QHash>
#include <QObject>
class ClipEditExport;
#include <QPointer>
#include <QString>

/// What the command line asked for.
struct ClipEditOptions
{
    QString source; ///< file to open, or a synthetic source
    QString segmentsFile; ///< stored segments (any list format), loaded at start and on a reload
    QString outputFile; ///< receives the result on every apply
    QString outputFormat; ///< the output's format by name; empty: from its extension, or JSON
    QString screenshot; ///< render once loaded, write this PNG and quit
    QString language;
    bool advanced = false; ///< --mode advanced
    bool basic = false; ///< --mode basic; with neither, the mode last used
    int type = 0;
    bool msMode = true;
    int minDuration = -1;
    bool converting = false;
    bool dark = false;
    bool snapKeyframes = false; ///< --snap-keyframes: the Edit menu's switch starts on
    bool interactiveErrors = true;
    QString exportFolder; ///< --export: where the segments are written as video
    QString exportMode; ///< keyframe, exact or smart (empty: keyframe)
    bool offerExport = false; ///< after each apply, offer to export the applied segments
    bool batchExport = false; ///< export at once without a window, then end
};

/// The host's part of the clip editor's protocol, as a real application does it: it opens the
/// source, builds the dialog, loads the segments, writes what the user applies, answers whether a
/// conversion is running, reloads on request and ends the program when the dialog closes. A file
/// dropped onto the window is opened in its place, after the same checks as the command line's.
class ClipEditHost : public QObject
{
    Q_OBJECT
public:
    explicit ClipEditHost(const ClipEditOptions &options, QObject *parent = nullptr);
    ~ClipEditHost() override;

    /// Opens the source and shows the dialog; false (with errorString()) when it cannot.
    bool start();
    QString errorString() const { return m_error; }
    /// Exports the stored segments (or the whole source) to exportFolder without a window and
    /// returns the program's exit code (0 written, 1 export failed, 2 bad input).
    int exportBatch();
    ZuClipDialog *dialog() const { return m_dialog; }
    /// The source the dialog edits now.
    QString source() const { return m_source; }

    /// Opens \a path in place of the current source, once the current dialog has closed (with
    /// its own questions); false, and the current dialog left as it is, when the file cannot be
    /// opened or the user kept the dialog open.
    bool openDropped(const QString &path);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    /// The program should end with \a exitCode.
    void finished(int exitCode);

private Q_SLOTS:
    void onApplyClip(ZuClipDialog *dialog, const QList<SegmentInfo> &segments, bool whole,
                     bool stopConversion);
    void onCloseClip(ZuClipDialog *dialog);
    void onReloadSegments(ZuClipDialog *dialog, uint identification);
    void onGetClipConvertState(ZuClipDialog *dialog, bool &converting);
    void importList();
    void exportList();

private:
    /// Builds the dialog for \a source with the segments of \a segmentsFile (none: a default).
    bool openSource(const QString &source, const QString &segmentsFile);
    void offerExportAfterApply(const QList<SegmentInfo> &segments, bool whole);
    bool loadSegments(QList<SegmentInfo> *segments, bool *whole);
    /// With more than one segment, turns the dialog to advanced mode, where every segment is on
    /// show and applied.
    void showAllSegments();
    void reportError(const QString &message);
    /// An Edit menu above the dialog with Undo and Redo, named after the step each would take.
    void addEditMenu();
    void takeScreenshotWhenReady();
    // Segment lists in every format (clipedithost_lists.cpp).
    ZuSegmentList makeList() const;
    void rememberNames(const ZuSegmentList &list);
    ZuSegmentList listOf(const QList<SegmentInfo> &segments) const;
    /// Writes the output file; false (said on stderr or in a box) when it cannot.
    bool writeResult(const QList<SegmentInfo> &segments, bool whole, bool stopConversion);
    void addListMenu();

    ClipEditOptions m_options;
    QPointer<ZuClipDialog> m_dialog;
    ClipEditExport *m_export = nullptr;
    QString m_error;
    QString m_source;
    QString m_segmentsFile;
    bool m_replacing = false;
    qint64 m_durationMs = 0;
    double m_frameRate = 0.0; ///< the source's frames per second, for edit decision lists
    QHash<int, QString> m_names; ///< segment names read from a list, by the record's instanceId
    int m_screenshotPolls = 0;
};

#endif // CLIPEDITHOST_H
