#ifndef ZUCLIPSEGMENTWIDGET_H
#define ZUCLIPSEGMENTWIDGET_H

#include "segmentinfo.h"
#include "zupclip_global.h"

#include <QFrame>
#include <QString>
#include <QTime>

class QLabel;
class ZuClipTimeEdit;
class ZuSliderBar;

/// One row of the segment list: the segment's title, editors for its start and end, its
/// duration, a bar marking its span on the source's timeline and (unless the source has no
/// pictures) a thumbnail of its first frame.
///
/// The row owns its copy of the segment record (`info`); while the clip dialog is open that copy
/// is the only place the segment's times live. Edits made in the row's own editors are held to
/// two rules: the segment never gets shorter than s_minClipDuration, and its end never passes
/// `rangeEnd`. A refused value stays visible until the editor is left (Return, Enter or focus
/// out); then a valid time is put back and announced. Accepted edits are announced with
/// startTimeChanged() / endTimeChanged(); values set from outside (slotStartTimeChanged(int),
/// slotEndTimeChanged(int)) are taken as given and announced to nobody.
class ZUPCLIP_EXPORT ZuClipSegmentWidget : public QFrame
{
    Q_OBJECT
public:
    /// The row for \a info, named "clip_segmentwidget_frame" for style sheets.
    explicit ZuClipSegmentWidget(const SegmentInfo &info, QWidget *parent = nullptr);
    /// A row for a fresh default record, named "clipItemWidget".
    explicit ZuClipSegmentWidget(QWidget *parent = nullptr);
    ~ZuClipSegmentWidget() override;

    /// The shortest segment the rows accept, in the unit of each row's record (milliseconds or
    /// seconds). Existing rows keep the slider and editor limits they were built with; their
    /// checks use the new value at once.
    static void setClipMinDuration(int duration);

    /// Shows the record's span on the slider and its duration. Hides QWidget::update() for
    /// callers holding a row pointer; the overloads with a region still repaint.
    using QFrame::update;
    void update();

    /// A duration as text: "hh:mm:ss.zzz" when \a ms is true (\a value in milliseconds),
    /// "hh:mm:ss" otherwise (\a value in seconds). Hours take as many digits as they need.
    static QString formatTime(int value, bool ms);

    QSize sizeHint() const override;

    /// Store the record's ordinal and host id; the title does not change.
    void setClipDataIndex(int index);
    void setClipId(int id);

    /// Put a valid start (end) back after the editor was left with a refused value. Each
    /// editor's value is checked against the other bound as the record holds it; where no value
    /// keeps both rules (a start closer to rangeEnd than the minimum), the record stays as it is
    /// and the editor shows it again.
    void validateStartTime();
    void validateEndTime();

    /// True locks both time editors, false unlocks them.
    void highlight(bool locked);
    ZuSliderBar *sldDuration();
    /// Titles the row by position ("Segment 03"); the record's clipDataIndex is left alone.
    void rename(int number);
    /// Marks the row as overlapping the segments at the list positions \a rows (1-based); an
    /// empty list takes the mark away. The row's "overlapping" property follows, for styles.
    void setOverlaps(const QList<int> &rows);
    QList<int> overlaps() const { return m_overlaps; }
    /// Marks the row as starting where no keyframe lies (the dialog knows the keyframes): a cut
    /// without encoding again cannot start there. The row's "offKeyframe" property follows.
    void setStartOffKeyframe(bool off);
    bool isStartOffKeyframe() const { return m_startOffKeyframe; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    /// The start editor's value, checked against the minimum duration.
    void slotStartTimeChanged(const QTime &time);
    /// A start set from outside (the dialog, the row's slider): stored as given, no signal.
    void slotStartTimeChanged(int value);
    /// The end editor's value, checked against the start and rangeEnd.
    void slotEndTimeChanged(const QTime &time);
    /// An end set from outside: stored as given, no signal.
    void slotEndTimeChanged(int value);
    /// Shows the picture at \a imagepath as the thumbnail if the file exists and the row shows
    /// pictures; the path is remembered even when the file does not load.
    void slotThumbChanged(const QString &imagepath);
    virtual void retranslate();

Q_SIGNALS:
    void startTimeChanged(int value);
    void endTimeChanged(int value);
    /// One of the row's editors took the keyboard focus.
    void itemSelected();
    /// A time typed into the end (\a end true) or start editor could not be taken as it was;
    /// the row holds and shows \a value instead.
    void timeCorrected(bool end, int value);

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void slotDelayLoadThumb();

private:
    void createControls();
    void showWithinLimits(ZuClipTimeEdit *edit, int value) const;
    /// Validates the editor \a editor that is being left.
    void validateLeft(QObject *editor);
    QString titleText(int number) const;
    QString durationText() const;
    void showOverlaps();
    void showOffKeyframe();

public:
    QLabel *segNameLabel;
    QLabel *startLabel;
    QLabel *endLabel;
    QLabel *thumbLabel; ///< Null when the record has noThumb set.
    QLabel *segDurationLabel;
    ZuClipTimeEdit *startTimeEdit;
    ZuClipTimeEdit *endTimeEdit;
    ZuSliderBar *segmentSlider;
    SegmentInfo info; ///< The row's own copy of the segment record.

    static int s_minClipDuration;

private:
    QLabel *m_overlapLabel = nullptr;
    QList<int> m_overlaps;
    QLabel *m_keyframeLabel = nullptr;
    bool m_startOffKeyframe = false;
};

#endif // ZUCLIPSEGMENTWIDGET_H
