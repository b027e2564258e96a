// The accessible interfaces of the segment list, its rows, the time editors and the thumbnails,
// the factory that hands them out, and the change events of the list and the editors.

#include "zuaccessible_p.h"

#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zucliptimeedit.h"
#include "zusliderbar.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidgetItem>

namespace {

// The lookup sees a variable, so each literal passed in has to be marked with QT_TRANSLATE_NOOP in
// the same context, or the translation tools do not collect it.
QString a11yText(const char *text)
{
    return QCoreApplication::translate("ZuAccessible", text);
}

enum class Kind { None, Timeline, Row, List, TimeEdit, Thumb };

// Compares exact class names, since that is what Qt hands the factory. The widget must not be
// null, because the thumbnail test reads it.
Kind kindOf(const QString &className, const QWidget *widget)
{
    if (className == QLatin1String("ZuSliderBar"))
        return Kind::Timeline;
    if (className == QLatin1String("ZuClipSegmentWidget"))
        return Kind::Row;
    if (className == QLatin1String("ZuClipSegmentCtrl"))
        return Kind::List;
    if (className == QLatin1String("ZuClipTimeEdit"))
        return Kind::TimeEdit;
    // A label counts as a thumbnail only with this object name and directly inside a row; other
    // labels keep Qt's own interface.
    if (className == QLatin1String("QLabel")
        && widget->objectName() == QLatin1String("clip_segment_thumb")
        && qobject_cast<ZuClipSegmentWidget *>(widget->parentWidget()))
        return Kind::Thumb;
    return Kind::None;
}

// Qt asks with the object's class name first and then with those of its base classes. Returning
// null lets it go on to other factories and names. Qt's cache owns the interface that is returned.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    switch (kindOf(className, widget)) {
    case Kind::Timeline:
        return new ZuSliderBarAccessible(widget);
    case Kind::Row:
        return new ZuClipSegmentWidgetAccessible(widget);
    case Kind::List:
        return new ZuClipSegmentCtrlAccessible(widget);
    case Kind::TimeEdit:
        return new ZuClipTimeEditAccessible(widget);
    case Kind::Thumb:
        return new ZuSegmentThumbAccessible(widget);
    case Kind::None:
        break;
    }
    return nullptr;
}

// Starts at the parent, so a row passed in does not find itself; null when no ancestor is a row.
const ZuClipSegmentWidget *rowOf(const QWidget *widget)
{
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *row = qobject_cast<const ZuClipSegmentWidget *>(w))
            return row;
    }
    return nullptr;
}

// The search climbs past the direct parent because rows sit in the list's viewport, not in the
// list itself. Null for a null row or one outside a list.
ZuClipSegmentCtrl *listOf(const ZuClipSegmentWidget *row)
{
    for (QWidget *w = row ? row->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *list = qobject_cast<ZuClipSegmentCtrl *>(w))
            return list;
    }
    return nullptr;
}

// Gives the position among the list's items, from 0, by comparing item widgets; -1 for null
// arguments or a widget that belongs to no item.
int rowIndex(const ZuClipSegmentCtrl *list, const QWidget *row)
{
    if (!list || !row)
        return -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == row)
            return i;
    }
    return -1;
}

// Brings a row's value to milliseconds: 5 stays 5 with msMode and becomes 5000 without it. The
// product is taken in 64 bits, so int times in seconds cannot overflow.
qint64 rowMs(const ZuClipSegmentWidget *row, qint64 value)
{
    return row->info.msMode ? value : value * 1000;
}

// The event can live on the stack because Qt delivers it within the call and does not take
// ownership.
void announce(QObject *object, QAccessible::Event type)
{
    if (!object)
        return;
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

// The dynamic property through which setKeyHelp() and keyHelp() share the text, so the widget
// itself carries it.
const char *const kKeyHelpProperty = "_zu_a11y_key_help";

// Only exactly 1 takes the singular; 0 is spoken with the plural, as in "0 seconds".
QString unitText(qint64 n, const char *one, const char *many)
{
    return a11yText(n == 1 ? one : many).arg(n);
}

} // namespace

namespace ZuAccessible {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

// Qt keeps one interface per object, so a widget queried before install() would stay with the
// generic one. Dropping that one makes the next query go through the factory.
void claim(QWidget *widget)
{
    if (!widget)
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    // The query creates an interface if there is none yet, and after install() that is usually
    // already one of these types, which is left in place.
    if (!iface || dynamic_cast<ZuSliderBarAccessible *>(iface)
        || dynamic_cast<ZuClipSegmentWidgetAccessible *>(iface)
        || dynamic_cast<ZuClipSegmentCtrlAccessible *>(iface)
        || dynamic_cast<ZuClipTimeEditAccessible *>(iface)
        || dynamic_cast<ZuSegmentThumbAccessible *>(iface))
        return;
    // For a widget the factory has no type for, dropping the interface would gain nothing.
    if (kindOf(QLatin1String(widget->metaObject()->className()), widget) == Kind::None)
        return;
    // This deletes the interface, so iface must not be used afterwards.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// Sets a name without overwriting one the host chose. The property remembers the last name set
// here: if the widget still has that name, or none, it is replaced; if it differs, the host's name
// stays.
void setName(QWidget *widget, const QString &name)
{
    static const char *const kOwnName = "_zu_a11y_name";
    if (!widget)
        return;
    const QString current = widget->accessibleName();
    if (!current.isEmpty() && current != widget->property(kOwnName).toString())
        return;
    widget->setAccessibleName(name);
    // Has to be written together with the name; otherwise the next call would take this name for
    // the host's and stop updating it.
    widget->setProperty(kOwnName, name);
}

void setKeyHelp(QWidget *widget, const QString &help)
{
    if (widget)
        widget->setProperty(kKeyHelpProperty, help);
}

// Empty for a null widget or when no help was set, which makes the list's description use its
// default text.
QString keyHelp(const QWidget *widget)
{
    return widget ? widget->property(kKeyHelpProperty).toString() : QString();
}

// Leaves out parts that are zero: 3723045 gives "1 hour 2 minutes 3.045 seconds" and 60000 gives
// "1 minute". Zero itself gives "0 seconds", so the result is not empty.
QString spokenTime(qint64 ms)
{
    // Speaks the positive amount after the sign, so -1500 gives "minus 1.500 seconds". The
    // divisions below then see no negative remainders.
    if (ms < 0)
        return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "minus %1")).arg(spokenTime(-ms));
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 millis = ms % 1000;
    QStringList parts;
    if (hours > 0)
        parts << unitText(hours, QT_TRANSLATE_NOOP("ZuAccessible", "%1 hour"),
                          QT_TRANSLATE_NOOP("ZuAccessible", "%1 hours"));
    if (minutes > 0)
        parts << unitText(minutes, QT_TRANSLATE_NOOP("ZuAccessible", "%1 minute"),
                          QT_TRANSLATE_NOOP("ZuAccessible", "%1 minutes"));
    // Padding to three digits keeps 45 ms as .045 rather than .45. With a fraction the seconds are
    // spoken even when they are 0, as in "0.250 seconds".
    if (millis > 0)
        parts << a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "%1.%2 seconds"))
                         .arg(seconds)
                         .arg(millis, 3, 10, QLatin1Char('0'));
    else if (seconds > 0 || parts.isEmpty())
        parts << unitText(seconds, QT_TRANSLATE_NOOP("ZuAccessible", "%1 second"),
                          QT_TRANSLATE_NOOP("ZuAccessible", "%1 seconds"));
    return parts.join(QLatin1Char(' '));
}

// A positive "msPerUnit" property on the bar wins; otherwise the unit follows the msMode of the
// row that is its direct parent, and a bar outside a row counts in milliseconds. The bar must not
// be null.
int msPerUnit(const ZuSliderBar *bar)
{
    const QVariant unit = bar->property("msPerUnit");
    if (unit.isValid() && unit.toInt() > 0)
        return unit.toInt();
    if (auto *row = qobject_cast<const ZuClipSegmentWidget *>(bar->parentWidget()))
        return row->info.msMode ? 1 : 1000;
    return 1;
}

void rowAdded(ZuClipSegmentWidget *row)
{
    announce(row, QAccessible::ObjectCreated);
}

// Has to be called while the row still exists, since the event refers to the object.
void rowRemoved(ZuClipSegmentWidget *row)
{
    announce(row, QAccessible::ObjectDestroyed);
}

// Announces a row only when its spoken name differs from the one last remembered. The name holds
// number, start, end and duration, so a move within the list counts as a change too.
void rowChanged(ZuClipSegmentWidget *row)
{
    static const char *const kAnnouncedName = "_zu_a11y_name_heard";
    // Without an active reader nothing is built or remembered, so a row's first call after one
    // appears only stores the name.
    if (!row || !QAccessible::isActive())
        return;
    const QString name = rowName(row);
    if (row->property(kAnnouncedName).toString() == name)
        return;
    // Must be read before the property is written below, after which it is valid in any case.
    const bool first = !row->property(kAnnouncedName).isValid();
    row->setProperty(kAnnouncedName, name);
    if (first)
        return; // a row being built has nothing to change from
    announce(row, QAccessible::NameChanged);
}

void rowsReordered(ZuClipSegmentCtrl *list)
{
    announce(list, QAccessible::ObjectReorder);
}

// Reports the editor's time in milliseconds since midnight, the same unit as currentValue(), so
// that readers can compare the two.
void editorCorrected(ZuClipTimeEdit *edit)
{
    if (!edit)
        return;
    QAccessibleValueChangeEvent event(edit, edit->time().msecsSinceStartOfDay());
    QAccessible::updateAccessibility(&event);
}

// Counts from 1 by the row's present place in the list, so it follows a reorder without stored
// numbers. A row that is in no list falls back to its clipDataIndex. The row must not be null.
int rowNumber(const ZuClipSegmentWidget *row)
{
    const int index = rowIndex(listOf(row), row);
    return index >= 0 ? index + 1 : row->info.clipDataIndex;
}

QString rowName(const ZuClipSegmentWidget *row)
{
    // Widened to 64 bits before the subtraction below, so the duration cannot overflow.
    const qint64 start = row->info.startTime;
    const qint64 end = row->info.endTime;
    // With msMode, a first row from 1500 to 4000 reads "Segment 1, start 1.500 seconds, end 4
    // seconds, duration 2.500 seconds". The three times go in with one arg() call, so text
    // inserted for one is not searched for the next placeholder.
    return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Segment %1, start %2, end %3, duration %4"))
            .arg(rowNumber(row))
            .arg(spokenTime(rowMs(row, start)), spokenTime(rowMs(row, end)),
                 spokenTime(rowMs(row, end - start)));
}

} // namespace ZuAccessible

ZuClipSegmentWidgetAccessible::ZuClipSegmentWidgetAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::ListItem)
{ }

QString ZuClipSegmentWidgetAccessible::text(QAccessible::Text t) const
{
    // The cast is unchecked and relies on the factory creating this type for rows only.
    auto *row = static_cast<const ZuClipSegmentWidget *>(widget());
    switch (t) {
    case QAccessible::Name:
        // A name set on the widget wins; otherwise the name is built at each query and so follows
        // the row's current times.
        return widget()->accessibleName().isEmpty() ? ZuAccessible::rowName(row)
                                                    : widget()->accessibleName();
    case QAccessible::Description:
        return a11yText(QT_TRANSLATE_NOOP(
                "ZuAccessible",
                "A segment of the output, in list order. Its start and end editors follow."));
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State ZuClipSegmentWidgetAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    auto *row = static_cast<const ZuClipSegmentWidget *>(widget());
    const ZuClipSegmentCtrl *list = listOf(row);
    s.selectable = list != nullptr;
    // The test for a current row is needed because rowIndex() gives -1 for a row that is not in
    // the list, which would otherwise match a list without a current row.
    s.selected = list && list->currentRow() >= 0 && rowIndex(list, row) == list->currentRow();
    return s;
}

QAccessibleInterface *ZuClipSegmentWidgetAccessible::parent() const
{
    // The row lives in the list's viewport; readers see it as an item of the list itself.
    auto *row = static_cast<const ZuClipSegmentWidget *>(widget());
    ZuClipSegmentCtrl *list = listOf(row);
    // The list is given as parent only if it holds the row as an item widget, so that its
    // indexOfChild() can find the row again.
    if (list && rowIndex(list, row) >= 0)
        return QAccessible::queryAccessibleInterface(list);
    return QAccessibleWidget::parent();
}

ZuClipSegmentCtrlAccessible::ZuClipSegmentCtrlAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::List)
{ }

QString ZuClipSegmentCtrlAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return widget()->accessibleName().isEmpty()
                ? a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Segments"))
                : widget()->accessibleName();
    case QAccessible::Description: {
        // Help stored with setKeyHelp() replaces the default sentence, for a list whose keys do
        // more than choose a segment.
        const QString help = ZuAccessible::keyHelp(widget());
        return help.isEmpty()
                ? a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Up and Down choose a segment."))
                : help;
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

int ZuClipSegmentCtrlAccessible::childCount() const
{
    auto *list = static_cast<const ZuClipSegmentCtrl *>(widget());
    int rows = 0;
    for (int i = 0; i < list->count(); ++i)
        rows += list->itemWidget(list->item(i)) ? 1 : 0;
    return rows;
}

// The index is the item's position in the list, the same number indexOfChild() gives back.
QAccessibleInterface *ZuClipSegmentCtrlAccessible::child(int index) const
{
    auto *list = static_cast<const ZuClipSegmentCtrl *>(widget());
    if (index < 0 || index >= list->count())
        return nullptr;
    QWidget *row = list->itemWidget(list->item(index));
    return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
}

// An interface whose object is not a widget becomes null in the cast, and rowIndex() answers -1
// for it.
int ZuClipSegmentCtrlAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    return rowIndex(static_cast<const ZuClipSegmentCtrl *>(widget()),
                    qobject_cast<QWidget *>(child->object()));
}

QAccessibleInterface *ZuClipSegmentCtrlAccessible::focusChild() const
{
    auto *list = static_cast<const ZuClipSegmentCtrl *>(widget());
    // Keyboard focus stays on the list while the current row moves, so the current row is reported
    // as the focused child. Without a current row child() gets -1 and returns null. Focus inside a
    // row, as in an editor, is left to Qt.
    if (list->hasFocus())
        return child(list->currentRow());
    return QAccessibleWidget::focusChild();
}

ZuClipTimeEditAccessible::ZuClipTimeEditAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::SpinBox)
{ }

ZuClipTimeEdit *ZuClipTimeEditAccessible::edit() const
{
    return static_cast<ZuClipTimeEdit *>(widget());
}

void *ZuClipTimeEditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast to the value interface must come before the conversion to void pointer: that base
    // lies at its own address within the object, and the caller casts straight back to it.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ZuClipTimeEditAccessible::text(QAccessible::Text t) const
{
    ZuClipTimeEdit *e = edit();
    switch (t) {
    case QAccessible::Name: {
        if (!e->accessibleName().isEmpty())
            return e->accessibleName();
        // The field's label, as shown beside it, without its colon.
        QString field;
        if (QWidget *parent = e->parentWidget()) {
            // The label is found through its buddy, so the editor gets a name only from a label
            // that shares its parent and has setBuddy() pointing to it.
            const auto labels = parent->findChildren<QLabel *>(QString(),
                                                               Qt::FindDirectChildrenOnly);
            for (QLabel *label : labels) {
                if (label->buddy() == e)
                    field = label->text();
            }
        }
        field = field.trimmed();
        while (field.endsWith(QLatin1Char(':')) || field.endsWith(QChar(0xff1a)))
            field.chop(1);
        // Trimmed again because a space may stand before the colon: "Start :" is first cut to
        // "Start " and then to "Start".
        field = field.trimmed();
        // Rows repeat the same field labels, so the number tells the editors apart, as in "Start,
        // segment 2".
        if (const ZuClipSegmentWidget *row = rowOf(e))
            return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "%1, segment %2"))
                    .arg(field)
                    .arg(ZuAccessible::rowNumber(row));
        return field;
    }
    case QAccessible::Value:
        // The words for a reader to speak; currentValue() gives the same time as a number.
        return ZuAccessible::spokenTime(e->time().msecsSinceStartOfDay());
    case QAccessible::Description: {
        if (!e->accessibleDescription().isEmpty())
            return e->accessibleDescription();
        // Sections without a name here, such as AM/PM, come back empty, and both uses below drop
        // them.
        auto sectionName = [](QDateTimeEdit::Section section) {
            switch (section) {
            case QDateTimeEdit::HourSection:
                return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "hours"));
            case QDateTimeEdit::MinuteSection:
                return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "minutes"));
            case QDateTimeEdit::SecondSection:
                return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "seconds"));
            case QDateTimeEdit::MSecSection:
                return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "milliseconds"));
            default:
                return QString();
            }
        };
        QStringList fields;
        // Follows the order of the display format, so an editor showing minutes and seconds says
        // "Fields: minutes, seconds."
        for (int i = 0; i < e->sectionCount(); ++i)
            fields << sectionName(e->sectionAt(i));
        fields.removeAll(QString());
        const QString current = sectionName(e->currentSection());
        QString text = a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Fields: %1."))
                               .arg(fields.join(QStringLiteral(", ")));
        if (!current.isEmpty())
            text += QLatin1Char(' ')
                    + a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Editing the %1.")).arg(current);
        return text + QLatin1Char(' ')
                + a11yText(QT_TRANSLATE_NOOP(
                        "ZuAccessible",
                        "Up and Down change the field, Left and Right choose another one."));
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State ZuClipTimeEditAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !edit()->isReadOnly();
    return s;
}

QVariant ZuClipTimeEditAccessible::currentValue() const
{
    return edit()->time().msecsSinceStartOfDay();
}

void ZuClipTimeEditAccessible::setCurrentValue(const QVariant &value)
{
    // As if typed: the editor reports the new time through its own signals.
    if (!edit()->isEnabled() || edit()->isReadOnly())
        return;
    // Clamped to the editor's own range: with a maximum of 10000, a request for 12000 sets 10000.
    // A value that is no number reads as 0 and is clamped likewise. The upper bound also keeps the
    // result within one day, where QTime is valid.
    const int ms = qBound(edit()->minimumTime().msecsSinceStartOfDay(), value.toInt(),
                          edit()->maximumTime().msecsSinceStartOfDay());
    edit()->setTime(QTime::fromMSecsSinceStartOfDay(ms));
}

QVariant ZuClipTimeEditAccessible::maximumValue() const
{
    return edit()->maximumTime().msecsSinceStartOfDay();
}

QVariant ZuClipTimeEditAccessible::minimumValue() const
{
    return edit()->minimumTime().msecsSinceStartOfDay();
}

QVariant ZuClipTimeEditAccessible::minimumStepSize() const
{
    // The step is in milliseconds like the values, so an editor that does not show milliseconds
    // moves by a whole second.
    return (edit()->displayedSections() & QDateTimeEdit::MSecSection) ? 1 : 1000;
}

ZuSegmentThumbAccessible::ZuSegmentThumbAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::Graphic)
{ }

QString ZuSegmentThumbAccessible::text(QAccessible::Text t) const
{
    // Looked up at each query because the label could have been given another parent since the
    // factory checked it; both texts below cope with a null row.
    auto *row = qobject_cast<const ZuClipSegmentWidget *>(widget()->parentWidget());
    switch (t) {
    case QAccessible::Name:
        if (!widget()->accessibleName().isEmpty() || !row)
            return widget()->accessibleName();
        return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Thumbnail of segment %1"))
                .arg(ZuAccessible::rowNumber(row));
    case QAccessible::Description:
        return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "The first picture of %1"))
                .arg(row ? ZuAccessible::rowName(row) : QString());
    default:
        return QAccessibleWidget::text(t);
    }
}
