/*
 * Edits a time section by section so that one running past its end carries into the next larger
 * unit. Timer, mouse and wheel events go through stepWith(), which lets Qt take the step, has
 * adjustTime() compare the time before and after, and writes back a corrected value. Meanwhile
 * adjusting mutes slotUpdateSec(), so an intermediate value queues no report. Reports wait for the
 * event loop, where slotTimeChanged() emits only what differs from lastTime; commitPending()
 * delivers one without that wait.
 */
#include "zucliptimeedit.h"

#include "zuaccessible_p.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace {

QTime plainTime(const QTime &t)
{
    return QTime(t.hour(), t.minute(), t.second(), t.msec());
}

} // namespace

ZuClipTimeEdit::ZuClipTimeEdit(QWidget *parent) : ZuTimeEdit(parent), adjusting(false), lastTime()
{
    connect(this, &QDateTimeEdit::timeChanged, this, &ZuClipTimeEdit::slotUpdateSec);
    // adjustTime() recognises a carry by the wrap this allows, such as minute 0 going to 59.
    setWrapping(true);
    ZuAccessible::install();
    ZuAccessible::claim(this);
}

ZuClipTimeEdit::~ZuClipTimeEdit() = default;

QTime ZuClipTimeEdit::adjustTime(const QTime &before, const QTime &after,
                                 QDateTimeEdit::Section section)
{
    const QTime maximum = maximumTime();
    switch (section) {
    case QDateTimeEdit::MinuteSection: {
        // Under a maximum of less than an hour the minutes end at the maximum's own minute; a wrap
        // there is refused unless that minute is 59.
        const int top = maximum.hour() == 0 ? maximum.minute() : 59;
        if (before.minute() == 0 && after.minute() == top) {
            if (top != 59)
                return before;
            // QTime wraps at midnight: 01:00:20 gives 00:59:20, but 00:00:20 gives 23:59:20, which
            // is later and shows that there is no hour to borrow.
            const QTime carried = before.addSecs(-60);
            return carried <= before ? carried : before;
        }
        if (before.minute() == top && after.minute() == 0) {
            if (top != 59)
                return before;
            return before.addSecs(60);
        }
        return qAbs(before.minute() - after.minute()) == 1 ? after : before;
    }
    case QDateTimeEdit::SecondSection: {
        const int top = maximum.hour() + maximum.minute() == 0 ? maximum.second() : 59;
        if (before.second() == 0 && after.second() == top) {
            if (top != 59)
                return before;
            const QTime carried = before.addSecs(-1);
            return carried <= before ? carried : before;
        }
        if (before.second() == top && after.second() == 0) {
            if (top != 59)
                return before;
            return before.addSecs(1);
        }
        return qAbs(before.second() - after.second()) == 1 ? after : before;
    }
    case QDateTimeEdit::MSecSection: {
        if (before.msec() == 0 && after.msec() == 999) {
            // In the first second there is nothing to borrow; 00:00:05.000 becomes 00:00:04.999.
            if (QTime(after.hour(), after.minute(), after.second(), 0) < QTime(0, 0, 1, 0))
                return before;
            return before.addSecs(-1).addMSecs(999);
        }
        if (before.msec() == 999 && after.msec() == 0)
            return QTime(after.hour(), after.minute(), after.second(), 0).addSecs(1);
        if (before.msec() == maximum.msec() && after.msec() == 0)
            return before;
        return after;
    }
    default:
        return after;
    }
}

template<typename Step>
void ZuClipTimeEdit::stepWith(Step baseHandler)
{
    adjusting = true;
    const QTime before = time();
    baseHandler();
    const QTime after = time();
    const QTime adjusted = adjustTime(before, after, currentSection());
    if (adjusted != after) {
        // A carry can leave the allowed range, as 00:59:30 plus a minute does under a maximum of
        // 01:00:00; the step is then undone.
        if (adjusted > maximumTime() || adjusted < minimumTime())
            setTime(before);
        else
            setTime(adjusted);
    }
    adjusting = false;
    if (time() != before)
        queueReport();
}

void ZuClipTimeEdit::timerEvent(QTimerEvent *event)
{
    stepWith([this, event] { QAbstractSpinBox::timerEvent(event); });
}

void ZuClipTimeEdit::mousePressEvent(QMouseEvent *event)
{
    stepWith([this, event] { QDateTimeEdit::mousePressEvent(event); });
}

void ZuClipTimeEdit::wheelEvent(QWheelEvent *event)
{
    stepWith([this, event] { QDateTimeEdit::wheelEvent(event); });
}

void ZuClipTimeEdit::setTimeEx(const QTime &time)
{
    // Blocked signals keep slotUpdateSec() from running, so a time set here queues no report and
    // lastTime stays as it was.
    const bool wasBlocked = blockSignals(true);
    setTime(plainTime(time));
    if (!wasBlocked)
        blockSignals(false);
}

QTime ZuClipTimeEdit::currentTime()
{
    return time();
}

void ZuClipTimeEdit::queueReport()
{
    reportQueued = true;
    QTimer::singleShot(0, this, &ZuClipTimeEdit::slotTimeChanged);
}

void ZuClipTimeEdit::commitPending()
{
    // If the typed text changes the time, timeChanged sets reportQueued, and the report goes out
    // below.
    if (text() != textFromDateTime(dateTime()))
        interpretText();
    // The report on its way finds nothing new when it comes.
    if (reportQueued)
        slotTimeChanged();
}

void ZuClipTimeEdit::slotUpdateSec(const QTime &)
{
    if (!adjusting)
        queueReport();
}

void ZuClipTimeEdit::slotTimeChanged()
{
    reportQueued = false;
    const QTime current = plainTime(time());
    if (current != lastTime) {
        lastTime = current;
        Q_EMIT signalTimeChanged(current);
    }
}
