#include "zuclipsegmentwidget.h"

#include "zuaccessible_p.h"
#include "zucliptimeedit.h"
#include "zuqtcompat_p.h"
#include "zusliderbar.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kThumbDelayMs = 100;
constexpr int kEditorSpacingPx = 6;

} // namespace

int ZuClipSegmentWidget::s_minClipDuration = 2;

ZuClipSegmentWidget::ZuClipSegmentWidget(const SegmentInfo &segment, QWidget *parent)
    : QFrame(parent, Qt::WindowFlags())
    , segNameLabel(nullptr)
    , startLabel(nullptr)
    , endLabel(nullptr)
    , thumbLabel(nullptr)
    , segDurationLabel(nullptr)
    , startTimeEdit(nullptr)
    , endTimeEdit(nullptr)
    , segmentSlider(nullptr)
    , info(segment)
{
    createControls();
    setObjectName(QStringLiteral("clip_segmentwidget_frame"));
}

ZuClipSegmentWidget::ZuClipSegmentWidget(QWidget *parent)
    : QFrame(parent)
    , segNameLabel(nullptr)
    , startLabel(nullptr)
    , endLabel(nullptr)
    , thumbLabel(nullptr)
    , segDurationLabel(nullptr)
    , startTimeEdit(nullptr)
    , endTimeEdit(nullptr)
    , segmentSlider(nullptr)
{
    createControls();
}

ZuClipSegmentWidget::~ZuClipSegmentWidget() = default;

void ZuClipSegmentWidget::setClipMinDuration(int duration)
{
    s_minClipDuration = duration;
}

void ZuClipSegmentWidget::createControls()
{
    segNameLabel = new QLabel;
    segNameLabel->setObjectName(QStringLiteral("clip_seg_name"));
    startLabel = new QLabel(tr("Start:"));
    startLabel->setObjectName(QStringLiteral("clip_lb_start"));
    endLabel = new QLabel(tr("End:"));
    endLabel->setObjectName(QStringLiteral("clip_lb_end"));
    segDurationLabel = new QLabel;
    segDurationLabel->setObjectName(QStringLiteral("clip_lb_duration"));

    const QString format = info.msMode ? QStringLiteral("h:mm:ss.zzz") : QStringLiteral("h:mm:ss");
    startTimeEdit = new ZuClipTimeEdit(this);
    startTimeEdit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    startTimeEdit->setDisplayFormat(format);
    startTimeEdit->setObjectName(QStringLiteral("clip_start_time"));
    startTimeEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    endTimeEdit = new ZuClipTimeEdit(this);
    endTimeEdit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    endTimeEdit->setDisplayFormat(format);
    endTimeEdit->setObjectName(QStringLiteral("clip_end_time"));
    endTimeEdit->setAttribute(Qt::WA_MacShowFocusRect, false);

    segmentSlider = new ZuSliderBar;
    segmentSlider->setLeastClipTime(s_minClipDuration);

    startLabel->setBuddy(startTimeEdit);
    endLabel->setBuddy(endTimeEdit);

    auto *topLine = new QHBoxLayout;
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->addWidget(segNameLabel);
    m_overlapLabel = new QLabel;
    m_overlapLabel->setObjectName(QStringLiteral("clip_seg_overlap"));
    // Bold in the row's own text colour, so the mark reads in any look.
    QFont bold = m_overlapLabel->font();
    bold.setBold(true);
    m_overlapLabel->setFont(bold);
    m_overlapLabel->hide();
    topLine->addSpacing(kEditorSpacingPx);
    topLine->addWidget(m_overlapLabel);
    topLine->addStretch();
    topLine->addWidget(startLabel);
    topLine->addWidget(startTimeEdit);
    topLine->addSpacing(kEditorSpacingPx);
    topLine->addWidget(endLabel);
    topLine->addWidget(endTimeEdit);
    topLine->addSpacing(kEditorSpacingPx);
    topLine->addWidget(segDurationLabel);
    topLine->addStretch();

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(topLine);
    // The keyframe mark shares the span bar's line, where the editors above leave room: showing
    // it never widens the row.
    m_keyframeLabel = new QLabel;
    m_keyframeLabel->setObjectName(QStringLiteral("clip_seg_off_keyframe"));
    m_keyframeLabel->hide();
    auto *bottomLine = new QHBoxLayout;
    bottomLine->setSpacing(kEditorSpacingPx);
    bottomLine->setContentsMargins(0, 0, 0, 0);
    bottomLine->addWidget(segmentSlider, 1);
    bottomLine->addWidget(m_keyframeLabel);
    column->addLayout(bottomLine);

    if (!info.noThumb) {
        auto *outer = new QHBoxLayout;
        outer->setSpacing(0);
        outer->setContentsMargins(0, 0, 0, 0);
        thumbLabel = new QLabel;
        thumbLabel->setObjectName(QStringLiteral("clip_segment_thumb"));
        outer->addWidget(thumbLabel, 0, Qt::AlignLeft);
        outer->addLayout(column, 1);
        setLayout(outer);
        // The label has its size only once the layout has run.
        QTimer::singleShot(kThumbDelayMs, this, &ZuClipSegmentWidget::slotDelayLoadThumb);
    } else {
        setLayout(column);
    }

    segNameLabel->setText(titleText(info.clipDataIndex));

    startTimeEdit->setTimeEx(zuValueToTime(info.startTime, info.msMode));
    endTimeEdit->setTimeEx(zuValueToTime(info.endTime, info.msMode));
    // A negative start maximum would wrap round midnight to a time late on the clock; a span
    // shorter than the minimum caps the end's minimum at the span so a short segment still
    // shows its real end.
    const qint64 span = qint64(info.rangeEnd) - info.rangeStart;
    const int spanValue = int(ZuQtCompat::bound<qint64>(0, span, INT_MAX));
    // Limits that clamp a host's out-of-range time change only what the editor shows: unblocked,
    // the clamp would come back as an edit and overwrite the record.
    const bool startBlocked = startTimeEdit->blockSignals(true);
    const bool endBlocked = endTimeEdit->blockSignals(true);
    endTimeEdit->setMaximumTime(zuValueToTime(spanValue, info.msMode));
    endTimeEdit->setMinimumTime(
            zuValueToTime(int(ZuQtCompat::bound<qint64>(0, s_minClipDuration, spanValue)),
                          info.msMode));
    startTimeEdit->setMaximumTime(
            zuValueToTime(int(ZuQtCompat::bound<qint64>(0, span - s_minClipDuration, INT_MAX)),
                          info.msMode));
    endTimeEdit->blockSignals(endBlocked);
    startTimeEdit->blockSignals(startBlocked);

    segmentSlider->setRange(info.rangeStart, info.rangeEnd);
    segmentSlider->setType(ZuSliderBar::ShowClipSpan);
    segmentSlider->setObjectName(QStringLiteral("clip_segment_slider"));

    showWithinLimits(startTimeEdit, info.startTime);
    showWithinLimits(endTimeEdit, info.endTime);

    update();
    setObjectName(QStringLiteral("clipItemWidget"));

    // An editor reports what it shows from the event loop, a moment after the change: a time the
    // row holds already (its own correction on leaving the editor, or a time set from outside)
    // comes back once more then, and that is no edit.
    connect(startTimeEdit, &ZuClipTimeEdit::signalTimeChanged, this, [this](const QTime &time) {
        if (zuTimeToValue(time, info.msMode) != info.startTime)
            slotStartTimeChanged(time);
    });
    connect(endTimeEdit, &ZuClipTimeEdit::signalTimeChanged, this, [this](const QTime &time) {
        if (zuTimeToValue(time, info.msMode) != info.endTime)
            slotEndTimeChanged(time);
    });
    connect(segmentSlider, &ZuSliderBar::clipStartChanged, this,
            qOverload<int>(&ZuClipSegmentWidget::slotStartTimeChanged));
    connect(segmentSlider, &ZuSliderBar::clipEndChanged, this,
            qOverload<int>(&ZuClipSegmentWidget::slotEndTimeChanged));

    segmentSlider->installEventFilter(this);
    startTimeEdit->installEventFilter(this);
    endTimeEdit->installEventFilter(this);
    ZuAccessible::claim(this);
    ZuAccessible::claim(thumbLabel);
}

void ZuClipSegmentWidget::showWithinLimits(ZuClipTimeEdit *edit, int value) const
{
    // A wrapping editor puts a time beyond its limits at the other end (0:00:59.500 under a
    // maximum of 0:00:59 shows as 0:00:00); the nearest time it allows misleads far less. The
    // record keeps its own value either way.
    const QTime time = zuValueToTime(value, info.msMode);
    if (!time.isValid())
        return;
    const QTime shown = qBound(edit->minimumTime(), time, edit->maximumTime());
    if (edit->time() != shown)
        edit->setTimeEx(shown);
}

QString ZuClipSegmentWidget::titleText(int number) const
{
    return tr("Segment") + QString::asprintf(" %02d", number);
}

QString ZuClipSegmentWidget::durationText() const
{
    // Computed wide: a host record may hold any two ints, and their difference may not fit one.
    const qint64 length = qint64(info.endTime) - qint64(info.startTime);
    return tr("Duration") + QStringLiteral(": ")
            + formatTime(int(ZuQtCompat::bound<qint64>(INT_MIN, length, INT_MAX)), info.msMode);
}

void ZuClipSegmentWidget::update()
{
    segmentSlider->setMinClip(info.startTime);
    segmentSlider->setMaxClip(info.endTime);
    segDurationLabel->setText(durationText());
    ZuAccessible::rowChanged(this);
}

QString ZuClipSegmentWidget::formatTime(int value, bool ms)
{
    // A segment whose start was set past its end from outside has a negative duration: show it
    // as such instead of a minus sign inside the digits.
    if (value < 0) {
        if (value == INT_MIN)
            ++value; // keeps the negation in range; one unit off on a meaningless value
        return QLatin1Char('-') + formatTime(-value, ms);
    }
    const QLatin1Char zero('0');
    if (ms) {
        const int hours = value / 3600000;
        const int s = value / 1000;
        const int minutes = (s % 3600) / 60;
        const int seconds = s % 60;
        const int millis = value - s * 1000;
        return QStringLiteral("%1:%2:%3")
                       .arg(hours, 2, 10, zero)
                       .arg(minutes, 2, 10, zero)
                       .arg(seconds, 2, 10, zero)
                + QLatin1Char('.') + QStringLiteral("%1").arg(millis, 3, 10, zero);
    }
    return QString::asprintf("%02d:%02d:%02d", value / 3600, (value % 3600) / 60, value % 60);
}

QSize ZuClipSegmentWidget::sizeHint() const
{
    return QSize(100, 60);
}

void ZuClipSegmentWidget::setClipDataIndex(int index)
{
    info.clipDataIndex = index;
}

void ZuClipSegmentWidget::setClipId(int id)
{
    info.clipId = id;
}

// The checks below take the other bound from the record, not from the other editor: that editor
// may show something else (a refused time still on show, or a bound beyond the limits it can
// show), and a segment checked against it could come out shorter than the minimum or reversed.

void ZuClipSegmentWidget::slotStartTimeChanged(const QTime &time)
{
    const int start = zuTimeToValue(time, info.msMode);
    if (qint64(start) + s_minClipDuration > info.endTime)
        return;
    info.startTime = start;
    update();
    Q_EMIT startTimeChanged(info.startTime);
}

void ZuClipSegmentWidget::slotStartTimeChanged(int value)
{
    info.startTime = value;
    startTimeEdit->setTimeEx(zuValueToTime(value, info.msMode));
    update();
}

void ZuClipSegmentWidget::slotEndTimeChanged(const QTime &time)
{
    const int start = info.startTime;
    const int end = zuTimeToValue(time, info.msMode);
    // In seconds mode the editor only asks for one second after the start; leaving it then puts
    // the full minimum back (validateEndTime).
    const qint64 earliest = qint64(start) + (info.msMode ? s_minClipDuration : 1);
    if (end < earliest)
        return;
    if (end > info.rangeEnd)
        return;
    info.endTime = end;
    update();
    Q_EMIT endTimeChanged(info.endTime);
}

void ZuClipSegmentWidget::slotEndTimeChanged(int value)
{
    info.endTime = value;
    endTimeEdit->setTimeEx(zuValueToTime(value, info.msMode));
    update();
}

void ZuClipSegmentWidget::validateStartTime()
{
    const int start = zuTimeToValue(startTimeEdit->currentTime(), info.msMode);
    const int end = info.endTime;
    if (qint64(start) + s_minClipDuration <= end)
        return;
    // Never below 0:00:00: a time before midnight would wrap to the end of the clock.
    const int corrected = int(qMax<qint64>(0, qint64(end) - s_minClipDuration));
    slotStartTimeChanged(zuValueToTime(corrected, info.msMode));
    // Shows the record's start, which is the corrected one whenever it was taken; a correction
    // the checks refuse must not stay in the editor as if it were the segment's start.
    showWithinLimits(startTimeEdit, info.startTime);
    ZuAccessible::editorCorrected(startTimeEdit);
    Q_EMIT timeCorrected(false, info.startTime);
}

void ZuClipSegmentWidget::validateEndTime()
{
    const int start = info.startTime;
    const int end = zuTimeToValue(endTimeEdit->currentTime(), info.msMode);
    const qint64 earliest = qint64(start) + s_minClipDuration;
    qint64 corrected;
    if (end >= earliest) {
        if (end <= info.rangeEnd)
            return;
        corrected = info.rangeEnd;
    } else {
        corrected = earliest;
    }
    slotEndTimeChanged(
            zuValueToTime(int(ZuQtCompat::bound<qint64>(0, corrected, INT_MAX)), info.msMode));
    // As for the start: what the editor shows afterwards is what the record holds.
    showWithinLimits(endTimeEdit, info.endTime);
    ZuAccessible::editorCorrected(endTimeEdit);
    Q_EMIT timeCorrected(true, info.endTime);
}

void ZuClipSegmentWidget::highlight(bool locked)
{
    startTimeEdit->setEnabled(!locked);
    endTimeEdit->setEnabled(!locked);
    update();
}

ZuSliderBar *ZuClipSegmentWidget::sldDuration()
{
    return segmentSlider;
}

void ZuClipSegmentWidget::rename(int number)
{
    segNameLabel->setText(titleText(number));
    ZuAccessible::rowChanged(this);
}

void ZuClipSegmentWidget::setOverlaps(const QList<int> &rows)
{
    if (rows == m_overlaps)
        return;
    m_overlaps = rows;
    setProperty("overlapping", !rows.isEmpty());
    showOverlaps();
}

void ZuClipSegmentWidget::showOverlaps()
{
    if (!m_overlapLabel)
        return;
    QStringList numbers;
    for (int row : qAsConst(m_overlaps))
        numbers.append(QString::asprintf("%02d", row));
    m_overlapLabel->setText(m_overlaps.isEmpty()
                                    ? QString()
                                    : tr("overlaps %1").arg(numbers.join(QStringLiteral(", "))));
    m_overlapLabel->setToolTip(
            m_overlaps.isEmpty()
                    ? QString()
                    : tr("This segment covers part of the source that another segment covers too: "
                         "that part will be in the output more than once."));
    m_overlapLabel->setVisible(!m_overlaps.isEmpty());
}

void ZuClipSegmentWidget::setStartOffKeyframe(bool off)
{
    if (off == m_startOffKeyframe)
        return;
    m_startOffKeyframe = off;
    setProperty("offKeyframe", off);
    showOffKeyframe();
}

void ZuClipSegmentWidget::showOffKeyframe()
{
    if (!m_keyframeLabel)
        return;
    m_keyframeLabel->setText(m_startOffKeyframe ? tr("not on a keyframe") : QString());
    m_keyframeLabel->setToolTip(m_startOffKeyframe
                                        ? tr("The segment does not start on a keyframe: it cannot "
                                             "be cut there without encoding it again.")
                                        : QString());
    m_keyframeLabel->setVisible(m_startOffKeyframe);
}

bool ZuClipSegmentWidget::eventFilter(QObject *watched, QEvent *event)
{
    const bool onEditor = watched == startTimeEdit || watched == endTimeEdit;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onEditor || watched == segmentSlider) {
            // The row has no mouse handling of its own, so Qt hands the press on to the list,
            // which selects this row (and may start a drag) before the child sees the press.
            // The copy is placed in the row's coordinates so the list finds the right row.
            auto *child = static_cast<QWidget *>(watched);
            auto *press = static_cast<QMouseEvent *>(event);
            const QPointF local = ZuQtCompat::position(press)
                    + QPointF(child->mapTo(this, QPoint(0, 0)));
            QMouseEvent forwarded(QEvent::MouseButtonPress, local,
                                  ZuQtCompat::windowPosition(press),
                                  ZuQtCompat::globalPosition(press), press->button(),
                                  press->buttons(), press->modifiers(), press->source());
            QCoreApplication::sendEvent(this, &forwarded);
        }
        break;
    case QEvent::FocusIn:
        if (onEditor)
            Q_EMIT itemSelected();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            break;
        validateLeft(watched);
        break;
    }
    case QEvent::FocusOut:
        validateLeft(watched);
        break;
    default:
        break;
    }
    return false;
}

void ZuClipSegmentWidget::validateLeft(QObject *editor)
{
    // The editor reads a text typed and not read yet only after the row's filter: read it first,
    // so the check judges the time the editor is about to keep.
    if (editor == startTimeEdit) {
        startTimeEdit->commitPending();
        validateStartTime();
    } else if (editor == endTimeEdit) {
        endTimeEdit->commitPending();
        validateEndTime();
    }
}

void ZuClipSegmentWidget::slotThumbChanged(const QString &imagepath)
{
    if (!thumbLabel || !QFile::exists(imagepath))
        return;
    info.thumbPath = imagepath;
    QPixmap picture;
    if (!picture.load(info.thumbPath))
        return;
    thumbLabel->setPixmap(
            picture.scaled(thumbLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    thumbLabel->setAlignment(Qt::AlignCenter);
}

void ZuClipSegmentWidget::slotDelayLoadThumb()
{
    // A copy: slotThumbChanged assigns to the member it would otherwise be reading from.
    const QString path = info.thumbPath;
    slotThumbChanged(path);
}

void ZuClipSegmentWidget::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!info.noThumb)
        QTimer::singleShot(kThumbDelayMs, this, &ZuClipSegmentWidget::slotDelayLoadThumb);
}

void ZuClipSegmentWidget::retranslate()
{
    startLabel->setText(tr("Start:"));
    endLabel->setText(tr("End:"));
    segNameLabel->setText(titleText(info.clipDataIndex));
    segDurationLabel->setText(durationText());
    showOverlaps();
    showOffKeyframe();
    segmentSlider->QWidget::update();
}
