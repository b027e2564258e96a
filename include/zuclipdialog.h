#ifndef ZUCLIPDIALOG_H
#define ZUCLIPDIALOG_H

#include "segmentinfo.h"
#include "zupclip_global.h"

#include <zuwidget.h>

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class QUndoStack;
class QVBoxLayout;
class QWidget;
class ZuClipHistory;
class ZuClipSegmentCtrl;
class ZuClipSegmentWidget;
class ZuClipJournal;
class ZuClipKeys;
class ZuClipTimeEdit;
class ZuMediaPreviewWidget;
class ZupClipPlayer;
struct ZuClipSegmentState;
class ZuThumbnailFiles;

/// The clip editor window: one source item, cut into segments, previewed and handed back.
///
/// The host constructs one dialog per item, describes the source with setSourceTimeInfo(),
/// loads the stored segments with setClipData() (or asks for createDefaultSegment()) and shows
/// it. The user edits in basic mode (the current segment through two time editors) or in
/// advanced mode (the segment list); the choice is kept in the preference "showClips". Results
/// reach the host only through the signals: applyClip() with the segments, closeClip() when
/// the window has closed. The dialog never deletes itself.
///
/// Every time value is in the dialog's unit: milliseconds when constructed with msMode true,
/// whole seconds otherwise. The source start offset is always in milliseconds.
class ZUPCLIP_EXPORT ZuClipDialog : public ZuWidget
{
    Q_OBJECT
public:
    /// Any other value is a valid third kind, hence the fixed underlying type.
    enum TYPE : int { TYPE_NORMAL = 0, TYPE_NO_MERGE = 1 };

    /// 9, 10 and values above 11 are accepted and ignored.
    enum PLAYER_STATUS : int {
        STATUS_INIT = 0,
        STATUS_PLAYING = 1,
        STATUS_PAUSED = 2,
        STATUS_STOPPED = 3,
        STATUS_SEGMENT_ADDED = 4,
        STATUS_SEGMENT_DELETED = 5,
        STATUS_SEGMENT_MOVED_UP = 6,
        STATUS_SEGMENT_MOVED_DOWN = 7,
        STATUS_SEGMENTS_EDITED = 8,
        STATUS_SEGMENT_SELECTED = 11
    };

    /// The shortest segment, in milliseconds, for every dialog of the process.
    static int ms_minClipDuration;

    ZuClipDialog(QWidget *parent, const QString &name, TYPE type, bool noVideo, bool msMode);
    ~ZuClipDialog() override;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// 620 x 402 when the stored mode is advanced, 620 x 582 otherwise.
    QSize sizeHint() const override;

    /// Passed to the window helper's enableRestoreFrameGeometry().
    void setDiagolPosInfo(bool enable, bool restorePosition, bool restoreSize);
    /// The player, for the host to reach the player library's interface.
    ZuMediaPreviewWidget *previewWidget();
    /// Sets ms_minClipDuration and the rows' minimum; the value is taken as it is in both units.
    static void setMinimumClipDuration(int value);
    /// The picture a new segment shows until its own arrives; an empty path is refused.
    bool setDefaultThum(const QString &path);

    /// Shows \a name in the window title.
    void setFilename(const QString &name);
    /// The source's length in dialog units and its stream's start offset in milliseconds.
    void setSourceTimeInfo(qint64 duration, qint64 startTime);
    /// Replaces every row with \a data, in list order; the dialog counts as unchanged afterwards.
    void setClipData(const QList<SegmentInfo> &data);
    /// Empties the list and nothing else.
    void clear();
    void setOutputAsWhole(bool whole);
    /// \a hidden true hides the merge check box.
    void setMergeCheckBoxVisible(bool hidden);
    /// Makes \a row current; false, and nothing changed, when there is no such row.
    bool setCurrentSegment(int row);

    /// Copies of the records: the current (or first) segment alone in basic mode, every segment
    /// in list order in advanced mode.
    QList<SegmentInfo> clipData() const;
    bool outputAsWhole();
    /// Sum of all segments' lengths, in dialog units.
    int getDuration() const;
    /// Length of the current segment, 0 without one.
    int getCurrentSelDuration() const;
    static QTime fromIntVal(int value, bool msMode);

    /// The row widget of \a row, or null (with a trace point, except for row -1).
    ZuClipSegmentWidget *getClipSegmentWidget(int row) const;
    /// The row widget whose record has the instance id \a id, or null.
    ZuClipSegmentWidget *findWidget(int id);
    /// Wires a row widget to the dialog; each row widget is wired once.
    void connectSignalSlotsForSegment(ZuClipSegmentWidget *widget);
    void setDataChanged(bool changed);
    void updateCilpLabel();
    /// A segment from the current position to the end of the source, not counted as a change.
    void createDefaultSegment();

    /// Shows the controls of advanced mode (true) or basic mode (false).
    void UISwitchToMulSegmentModel(bool multi);

    /// Enables, shows and hides the controls for a playback or editing state.
    void statusUpdate(PLAYER_STATUS status);

    /// Keeps the edits not yet applied in a recovery journal in \a folder (made when missing),
    /// one small file per item, named from the "identification" attribute and the player's
    /// source. Once shown, the dialog offers to restore a journal an earlier session left that
    /// differs from what the host loaded; Apply, a finished close and a declined offer remove
    /// it. Off until called; an empty \a folder turns it off again. False when the folder
    /// cannot be used.
    bool setRecoveryFolder(const QString &folder);

    /// The edit history: one step for every change the user makes to the segments (adding,
    /// deleting, splitting, moving, a dragged tag, a set or typed bound, the "whole" check box),
    /// each named in the current language for a menu. Undoing a step restores the segments,
    /// the current row, the timeline's tags, the editors and the thumbnails exactly as they
    /// were; the dialog's Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y act on it. The state last loaded or
    /// applied is the clean state: reaching it clears the data-changed flag, leaving it sets
    /// the flag. setClipData(), createDefaultSegment() and clear() start a new history; Apply
    /// keeps it.
    /// While Play All runs, the history stays where it is: an undo or redo is taken back.
    /// Owned by the dialog.
    QUndoStack *undoStack() const;
    /// Snapping to keyframes (off by default): the start and end point keys and buttons, and a
    /// tag dragged on the timeline, land on the keyframe nearest to the frame they would take,
    /// so that the segment can be cut without encoding it again. Without a known keyframe list
    /// (a source without pictures, a list still being made) they take the frame as before.
    void setSnapToKeyframes(bool snap);
    bool snapToKeyframes() const { return snapKeyframes; }
    /// The most steps the history keeps (kDefaultUndoLimit unless set); 0 keeps every step.
    /// Once it is full, each new step drops the oldest, and the thumbnail files only the
    /// dropped steps could bring back are removed. A history that already holds steps keeps
    /// the limit it had until it starts again (setClipData(), createDefaultSegment(), clear());
    /// undoLimit() is the limit last set.
    void setUndoLimit(int steps);
    int undoLimit() const;
    static constexpr int kDefaultUndoLimit = 100;

Q_SIGNALS:
    void signalInfoStartTimeChanged(int value);
    void signalInfoEndTimeChanged(int value);
    /// The segments, the "whole" flag and whether the user agreed that a running conversion may
    /// be stopped.
    void applyClip(ZuClipDialog *dialog, const QList<SegmentInfo> &segments, bool whole,
                   bool stopConversion);
    void signalUpdateClipList(ZuClipDialog *dialog);
    void closeClip(ZuClipDialog *dialog);
    void reloadSegments(ZuClipDialog *dialog, uint identification);
    /// The receiver sets \a converting to true while the item is being converted; it must be
    /// connected directly, since the answer is read right after the emission.
    void getClipConvertState(ZuClipDialog *dialog, bool &converting);

public Q_SLOTS:
    void updateUiState() override;
    void retranslate() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private Q_SLOTS:
    void slotPlayerNewSegment();
    void slotSplitSegment();
    void slotNewSegment();
    void slotDeleteClicked();
    void slotCurrentSegmentChanged(int row);
    void slotSegmentMoveup();
    void slotSegmentMovedown();
    void slotSetPos(int newpos);
    void slotClipStartChanged(int value);
    void slotClipEndChanged(int value);
    void slotApplyClip();
    void slotCloseClip();
    void slotPlayAll();
    void slotProgress();
    void slotPlayNext();
    void slotPlay();
    void slotPause();
    void slotStop();
    void slotStartTimeChanged(int value);
    void slotEndTimeChanged(int value);
    void slotPreviousMark();
    void slotNextMark();
    void slotStartPoint();
    void slotEndPoint();
    void slotOutputAsWhole();
    void slotItemSelected();
    void slotSetStartSegment(int newRow);
    void slotSetReloadTag(bool needRefresh);
    void slotSegmentsChanged();
    void slotShowHideClip();
    void slotInfoStartTimeChanged(int value);
    void slotInfoEndTimeChanged(int value);
    void slotNextFrame();
    void slotPreFrame();
    void slotUpdateProgress();
    void slotEnalbePlayAll();
    void slotSendInfoStartTime(const QTime &time);
    void slotSendInfoEndTime(const QTime &time);
    void slotSnapshotFileArrived(int id, const QImage &image, double pts);
    void slotAdjustSize();
    void slotStartPoint(ZuClipSegmentWidget *w, int pos);
    void slotEndPoint(ZuClipSegmentWidget *w, int pos);
    void slotTimeCorrected(bool end, int value);
    void slotFrameShown();
    void slotPreviewPosition(int value);
    void slotStartTagReleased();
    void slotEndTagReleased();
    void slotPreviousKeyframe();
    void slotNextKeyframe();
    void slotKeyframesChanged();
    void slotSegmentSpanClicked(int index);

private:
    friend class ZuClipHistory;

    void createUi();
    /// Everything a history step keeps, read from the controls: the records, the rows' item
    /// data, the current row, the "whole" flag and what the information editors show.
    ZuClipSegmentState segmentState() const;
    /// Puts the controls back to \a state: rows, current row, tags, editors, titles, thumbnails.
    void restoreSegmentState(const ZuClipSegmentState &state);
    /// Every thumbnail file a history step could bring back, the current state's included.
    QStringList thumbnailsHeldByHistory() const;
    void validateStartTime();
    void validateEndTime();
    /// ms_minClipDuration in the dialog's unit (whole seconds when msMode is false).
    int minClipInUnits() const;
    /// The playback position in dialog units from the start of the source.
    int playbackPosition() const;
    /// Shows \a value in an information editor without a change signal.
    void showInfoTime(ZuClipTimeEdit *edit, int value);
    void showInfoTime(ZuClipTimeEdit *edit, const QTime &time);
    /// Whether \a w is the row widget of the current row.
    bool isCurrentRowWidget(const ZuClipSegmentWidget *w) const;
    /// The row whose signal is being handled, when that row is not the current one.
    const ZuClipSegmentWidget *reportingOtherRow() const;
    /// The least distance, in milliseconds, the information editors keep between start and end.
    qint64 infoGapMs() const;
    /// What the information editors' changes are checked against (zuclipdialog_p.h).
    struct InfoLimits;
    InfoLimits infoLimits() const;
    /// Tells the user that a typed end was not taken and the end stays at \a value (dialog
    /// units): the start lies closer to the end of the range than the minimum.
    void noticeEndKept(int value, QWidget *anchor);
    /// Seeks the player to a dialog value (held back by the player while a snapshot is pending,
    /// unless \a snapshot is set).
    void seek(int value, bool snapshot);
    /// Asks the player for a snapshot of the frame at a dialog value, for the segment \a id.
    void requestSnapshot(int value, int id);
    /// Moves the thumb to a mark and seeks there.
    void seekToMark(int target);
    /// A new thumbnail file for \a image; empty when it could not be written.
    QString saveThumbnail(const QImage &image);
    /// Before a basic-mode result leaves out segments, asks whether to keep them all (then the
    /// dialog turns to advanced mode and hands them all over). False when the user declined to
    /// answer; the dialog may be gone then.
    bool confirmSegmentsKept();
    /// Says \a text for a few seconds beside \a anchor, where the user was typing.
    void showNotice(const QString &text, QWidget *anchor);
    /// Tells the user that a typed time became \a value (dialog units).
    void noticeCorrection(bool end, int value, bool atSourceEnd, QWidget *anchor);
    /// Widens the window to what the texts of the current language and mode need.
    void fitWidthToTexts();
    /// \a wanted, or less where the screen is smaller: the window must fit on it.
    int screenBoundHeight(int wanted) const;
    /// Lets the list take its share of the height in advanced mode, down to one row.
    void letListGrow();
    /// Keeps the window, its minimum included, on the screen that shows it.
    void fitToScreen();
    void setTabOrderChain(const QList<QWidget *> &widgets);
    void applyMoveButtonsRule(int rows, int current);
    void applySplitRule();
    /// Names for the icon buttons and the focus key; run once by the constructor.
    void setupAccessibility();
    /// The accessible names and descriptions again, in the current language.
    void retranslateAccessibility();
    /// The focus key: to the timeline, or from it back to the list (the start editor in basic
    /// mode).
    void toggleTimelineFocus();

    // Keys (zuclipdialog_keys.cpp).
    void createKeys();
    /// Sets the tool tips of the controls that have keys, naming the keys.
    void retranslateKeyTips();
    /// Clicks \a button when it is visible and enabled, and shows it pressed.
    void pressButton(QAbstractButton *button);
    void slotSpaceKey();
    /// Seeks \a seconds on from the frame on screen, within the source.
    void stepSeconds(int seconds);
    void seekToSourceEdge(bool end);

    // Positions from the picture (zuclipdialog_frames.cpp).
    /// Waits (a bounded time, handling no user input) until the player has shown the answer to
    /// its last seek or step, so that the frame on screen is the one asked for.
    void settlePlayer();
    /// The start of the frame on screen in dialog units, after settlePlayer(); on a source
    /// without pictures, the playback position.
    int framePosition();
    /// The same for the frame on screen now, without waiting.
    int shownFramePosition() const;
    /// Whether bounds are taken from pictures (a source with pictures).
    bool framesExact() const;
    /// After a drag of the start (or end) tag: the bound becomes the start of the frame that
    /// shows the tag's place.
    void snapReleasedTag(bool start);
    /// A released tag's bound set to \a value everywhere, as one part of the drag's step.
    void moveReleasedTag(ZuClipSegmentWidget *w, bool start, int value);
    // Keyframes and the timeline's spans (zuclipdialog_keyframes.cpp).
    void createKeyframeMarks();
    /// Every segment's span and the keyframe ticks on the timeline, the rows' keyframe marks
    /// and the keyframe buttons, from the rows and the player's keyframe list.
    void refreshTimelineMarks();
    void updateKeyframeButtons();
    /// The keyframes as dialog values (the start of each keyframe's frame), ascending; empty
    /// while the player has no list.
    const QVector<int> &keyframePositions();
    /// The keyframe nearest to \a value that \a allowed accepts; -1 for none.
    int nearestKeyframe(int value, const std::function<bool(int)> &allowed);
    /// Where a point key sets a bound: the frame on screen, or with snapping the nearest
    /// keyframe that \a allowed accepts, to which the player is moved first.
    int pointPosition(const std::function<bool(int)> &allowed);
    /// After a tag drag with snapping: the bound moved to the nearest keyframe. False when
    /// there was nothing to snap to.
    bool snapTagToKeyframe(bool start);

    bool playAllEnabled;
    TYPE type;
    qint64 sourceDuration;
    qint64 sourceStartTime;
    QSplitter *splitter;
    ZupClipPlayer *player;
    QFrame *infoFrame;
    QFrame *xFrame;
    QFrame *bottomFrame;
    QPushButton *newClipButton;
    QPushButton *deleteButton;
    QPushButton *moveUpButton;
    QPushButton *moveDownButton;
    QPushButton *applyButton;
    QPushButton *closeButton;
    QToolButton *showClipButton;
    QLabel *infoStartLabel;
    QLabel *infoEndLabel;
    ZuClipTimeEdit *infoStartTimeEdit;
    ZuClipTimeEdit *infoEndTimeEdit;
    QLabel *clipCountLabel;
    QLabel *durationLabel;
    QCheckBox *mergeCheckBox;
    ZuClipSegmentCtrl *segmentCtrl;
    int playIndex;
    bool dataChanged;

public:
    /// Shared with the host: it stores "identification" (read when the user confirms a
    /// reload); the dialog writes "clip" = 0 when the window closes.
    QMap<QString, QVariant> attributes;

private:
    bool playingAll;
    QHBoxLayout *infoLayout;
    QHBoxLayout *bottomLayout;
    QVBoxLayout *xLayout;
    QString fileName;
    bool reloadTag;
    bool noVideo;
    bool msMode;
    int progressTicks;
    QString defaultThumb;
    /// The thumbnail files this dialog wrote, removed once nothing needs them.
    ZuThumbnailFiles *thumbnails;
    QLabel *noticeLabel;
    QTimer *noticeTimer;
    ZuClipJournal *journal = nullptr;
    ZuClipKeys *keys = nullptr;
    /// A drag on the timeline has moved the thumb or a tag since the last tag release.
    bool previewMoved = false;
    ZuClipHistory *history;
    bool snapKeyframes = false;
    /// keyframePositions() and what it was worked out from.
    QVector<int> keyframeValues;
    bool keyframeValuesDirty = true;
    qint64 keyframeValuesStart = 0;
};

#endif // ZUCLIPDIALOG_H
