#ifndef ZUPCLIPPLAYER_H
#define ZUPCLIPPLAYER_H

#include "zupclip_global.h"

#include <zumediapreviewwidget.h>

#include <QImage>
#include <QList>

class QSlider;
class QToolButton;
class ZuSliderBar;
class ZupWaveform;

/// The clip editor's preview player: the media player library's preview widget with a timeline
/// (sliderBar) under the picture, nine clip buttons in the control bar, a millisecond time
/// display and a snapshot service.
///
/// The buttons only carry object names, tool tips and keys; the owner connects them and gives
/// them their look through a style sheet. Slider positions and jumpTo() positions are
/// milliseconds of the source; timestamps (pts) are seconds of stream time.
///
/// Snapshots: call begintMonitorPts() with the wanted timestamp and an id, then seek there with
/// jumpTo(pos, true). snapshotFinished() then delivers, for that id, a provisional frame followed
/// by the chosen one, a black frame when the first frame reported lies 0.3 s or more away, or a
/// null image when the nearest frame is more than 0.2 s away; the last result for an id is the
/// final one. While a snapshot is pending, plain seeks are held back and the last of them is
/// performed when it ends.
class ZUPCLIP_EXPORT ZupClipPlayer : public ZuMediaPreviewWidget
{
    Q_OBJECT
public:
    explicit ZupClipPlayer(QWidget *parent = nullptr);
    ~ZupClipPlayer() override;

    /// Seeks to \a pos milliseconds.
    void setPoint(int pos);
    /// Starts a snapshot of the frame nearest to \a pts seconds for \a id, replacing one that is
    /// pending. The caller then seeks with jumpTo(pos, true).
    void begintMonitorPts(double pts, int id);

    /// How many milliseconds one unit of the timeline's range is: 1 (the default) when the
    /// timeline counts milliseconds, 1000 when it counts whole seconds. The time display and the
    /// timeline's tool tip follow it.
    void setTimelineUnit(int msPerUnit);
    int timelineUnit() const { return msPerUnit; }

    QToolButton *playAllSegmentsButton;
    QToolButton *prevMarkButton;
    QToolButton *nextMarkButton;
    QToolButton *startPointButton;
    QToolButton *endPointButton;
    QToolButton *prevFrameButton;
    QToolButton *nextFrameButton;
    QToolButton *addClipButton;
    QToolButton *splitButton;
    ZuSliderBar *sliderBar;
    /// The timeline's zoom, from the whole range (0) to a second across it (its maximum), at
    /// the right end of the control bar. Ctrl+wheel on the timeline, Ctrl++ and Ctrl+- zoom
    /// too, Ctrl+0 shows the whole.
    QSlider *timelineZoom = nullptr;

    /// The envelope of the open file's sound that the timeline draws, computed after each
    /// open() on a thread of its own and kept per source for the life of the player.
    ZupWaveform *waveform() const { return m_waveform; }

public Q_SLOTS:
    /// Sets the nine tool tips again in the current language, then the base's texts.
    void retranslate() override;
    /// Seeks to \a pos milliseconds. A plain seek (\a snapShot false) while a snapshot is pending
    /// is held back until the snapshot ends; only the latest one is kept.
    void jumpTo(int pos, bool snapShot);
    /// The frame on screen and its timestamp in seconds. False, with the arguments untouched,
    /// when the player has no data receiver; otherwise true when there is a picture.
    bool getCurrentImage(QImage &image, double &pts);
    void slotPlayFinished();
    /// Feeds the snapshot machine with the timestamp of a frame that reached the screen.
    void slotPtsChanged(double pts);
    /// Writes the time label: the position (or, with showRemainingTime, the time left, after a
    /// "-") and the length of the timeline's range, both to the millisecond.
    void updateProgress() override;

Q_SIGNALS:
    void signalPlayFinished();
    /// A snapshot result for \a id (-1: a frame reported while no snapshot was pending).
    void snapshotFinished(int id, const QImage &image, double pts);

private Q_SLOTS:
    void SelectSnapshotImage();

private:
    void createUi();
    // The zoom control, its keys and the envelope (zupclipplayer_timeline.cpp).
    void createTimelineTools();
    void retranslateTimelineTools();
    void placeTimelineZoom();
    void zoomTimelineTo(int step);
    void showTimelineZoom();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString timeText(int ms) const;
    QImage blackImage() const;

    double monitorPts;
    int snapshotId;
    QList<QImage> snapshotImages;
    QList<double> snapshotPtsList;
    int pendingJumpPos;
    int msPerUnit = 1;
    ZupWaveform *m_waveform = nullptr;
};

#endif // ZUPCLIPPLAYER_H
