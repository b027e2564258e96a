#ifndef ZUCLIPTIMEEDIT_H
#define ZUCLIPTIMEEDIT_H

#include "zupclip_global.h"

#include <zutimeedit.h>

#include <QTime>

/// The editor for a segment's start or end time.
///
/// Stepping a section with the arrows, the wheel or auto-repeat carries into the next larger
/// unit when it wraps (0:00:59 → 0:01:00) and never leaves minimumTime()..maximumTime(); a step
/// that would is undone. Each distinct value the user reaches is reported once through
/// signalTimeChanged(), from the event loop after the event that caused it. setTimeEx() sets a
/// value from code without any signal.
class ZUPCLIP_EXPORT ZuClipTimeEdit : public ZuTimeEdit
{
    Q_OBJECT
public:
    explicit ZuClipTimeEdit(QWidget *parent = nullptr);
    ~ZuClipTimeEdit() override;

    /// The time the editor must show after one step of \a section took it from \a before to
    /// \a after (as the base computed it, wrapping within the section).
    QTime adjustTime(const QTime &before, const QTime &after, QDateTimeEdit::Section section);

    /// Sets the time without sending timeChanged() or signalTimeChanged().
    void setTimeEx(const QTime &time);
    QTime currentTime();
    /// Reads a text typed but not read yet, as leaving the editor would, and reports a change
    /// now rather than from the event loop; for a caller about to read the value (Apply).
    void commitPending();

Q_SIGNALS:
    void signalTimeChanged(const QTime &time);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private Q_SLOTS:
    void slotUpdateSec(const QTime &time);
    void slotTimeChanged();

private:
    template<typename Step>
    void stepWith(Step baseHandler);
    void queueReport();

    bool adjusting;
    QTime lastTime;
    bool reportQueued = false; // a slotTimeChanged() is on its way from the event loop
};

#endif // ZUCLIPTIMEEDIT_H
