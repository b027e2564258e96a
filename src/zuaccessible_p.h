#ifndef ZUACCESSIBLE_P_H
#define ZUACCESSIBLE_P_H

// What screen readers and other assistive tools learn about the clip editor's own widgets: the
// interfaces that describe them (names, roles, values, children) and the events that tell of a
// change. Stock Qt widgets keep Qt's interfaces; they get names where they show only an icon.

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPointer>
#include <QString>

class QLabel;
class ZuClipSegmentCtrl;
class ZuClipSegmentWidget;
class ZuClipTimeEdit;
class ZuSliderBar;

namespace ZuAccessible {

/// Installs the factory for the editor's widget classes once; later calls do nothing. Called by
/// the constructors of those classes, so it always runs after Qt's own widget factory and the
/// thumbnail label gets this library's interface rather than a plain label's.
void install();

/// Drops an interface Qt made for \a widget while it was still being constructed (an event sent
/// from a base class constructor asks for one, and then gets the base class's), so the next
/// query gets this library's. Called at the end of the constructors.
void claim(QWidget *widget);

/// Gives \a widget the accessible name \a name unless the host has named it otherwise: a name
/// this library did not set is left alone.
void setName(QWidget *widget, const QString &name);

/// Tells a reader what the keys do on \a widget where its window gives them a meaning of its
/// own (the dialog's key table); read as its description, after the timeline's value.
void setKeyHelp(QWidget *widget, const QString &help);
/// What setKeyHelp() gave \a widget; empty when nothing did.
QString keyHelp(const QWidget *widget);

/// \a ms read out as words: "1 minute 4.320 seconds", "2 hours", "0 seconds".
QString spokenTime(qint64 ms);

/// Milliseconds per unit of \a bar's range: the timeline says so with its "msPerUnit" property,
/// a row's bar counts in its row's unit.
int msPerUnit(const ZuSliderBar *bar);

/// The parts of a timeline that carry a value.
enum TimelinePart { Position = 0, StartTag = 1, EndTag = 2 };

/// Announces the value of \a part when it differs from the last one announced for it, so a
/// change that reaches the bar twice (the user's drag, then the dialog setting the same bound) is
/// heard once. The thumb moved by playback is never announced: a reader asks for it on demand.
void timelineChanged(ZuSliderBar *bar, TimelinePart part);
/// Connects a bar's user signals to timelineChanged().
void watchTimeline(ZuSliderBar *bar);

/// A row was added to, or is about to leave, its list.
void rowAdded(ZuClipSegmentWidget *row);
void rowRemoved(ZuClipSegmentWidget *row);
/// \a row's name (its number or times) may have changed; announced when it did.
void rowChanged(ZuClipSegmentWidget *row);
/// The rows of \a list changed places.
void rowsReordered(ZuClipSegmentCtrl *list);
/// The editor got a corrected value it did not ask for.
void editorCorrected(ZuClipTimeEdit *edit);

/// The row number a reader hears for \a row: its place in its list, counted from 1.
int rowNumber(const ZuClipSegmentWidget *row);
/// "Segment 2, start 1 second, end 5 seconds, duration 4 seconds".
QString rowName(const ZuClipSegmentWidget *row);

} // namespace ZuAccessible

/// The timeline and the rows' span bars: a slider whose value is a time, with the start and end
/// tags as adjustable children when the bar shows them.
class ZuSliderBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ZuSliderBarAccessible(QWidget *widget);
    ~ZuSliderBarAccessible() override;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    ZuSliderBar *bar() const;
    bool showsTags() const;
    /// The interface of the start (0) or end (1) tag.
    QAccessibleInterface *tag(int index) const;

private:
    QAccessible::Id m_tagIds[2];
};

/// A row of the segment list: a list item named by its number and times.
class ZuClipSegmentWidgetAccessible : public QAccessibleWidget
{
public:
    explicit ZuClipSegmentWidgetAccessible(QWidget *widget);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessibleInterface *parent() const override;
};

/// The segment list, whose children are its rows in order.
class ZuClipSegmentCtrlAccessible : public QAccessibleWidget
{
public:
    explicit ZuClipSegmentCtrlAccessible(QWidget *widget);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
};

/// A start or end editor: a spin box named by its field whose value is read as a time.
class ZuClipTimeEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ZuClipTimeEditAccessible(QWidget *widget);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    ZuClipTimeEdit *edit() const;
};

/// A row's thumbnail: an image named after its row.
class ZuSegmentThumbAccessible : public QAccessibleWidget
{
public:
    explicit ZuSegmentThumbAccessible(QWidget *widget);

    QString text(QAccessible::Text t) const override;
};

#endif // ZUACCESSIBLE_P_H
