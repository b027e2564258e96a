// The timeline as assistive tools see it: a slider whose value is a time, its two tags as
// adjustable children, and the value change events of all three.

#include "zuaccessible_p.h"

#include "zuqtcompat_p.h"
#include "zusliderbar.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QWindow>

namespace {

// Looks the text up in the "ZuAccessible" context. The literals passed in are marked with
// QT_TRANSLATE_NOOP under that same context, because the translation tools cannot collect a string
// from the variable used here; a literal without the mark would stay untranslated.
QString a11yText(const char *text)
{
    return QCoreApplication::translate("ZuAccessible", text);
}

// Indexed by TimelinePart, so the order has to stay Position (0), StartTag (1), EndTag (2). The
// names are dynamic properties on the bar in which timelineChanged() keeps the last value it saw
// for each part.
const char *const kAnnouncedProperty[] = {"_zu_a11y_position", "_zu_a11y_start", "_zu_a11y_end"};

} // namespace

/// The start or end tag of a timeline. It has no object of its own; the bar's interface owns it
/// and removes it from the cache when the bar goes.
class ZuSliderTagAccessible : public QAccessibleInterface, public QAccessibleValueInterface
{
public:
    ZuSliderTagAccessible(ZuSliderBar *bar, ZuAccessible::TimelinePart part)
        : m_bar(bar), m_part(part)
    { }

    // The QPointer turns null when the bar is destroyed, so a tag that a reader still holds
    // becomes invalid by itself. The methods below that use the bar test it first for the same
    // reason.
    bool isValid() const override { return !m_bar.isNull(); }
    // With no object behind it, an event about a tag has to be built from the interface, as
    // timelineChanged() does.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::Slider; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The value interface is the second base class and so has its own address within the
        // object. The cast must happen before the pointer becomes void, or the caller would use
        // the wrong table of functions.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_bar)
            return QString();
        const bool start = m_part == ZuAccessible::StartTag;
        switch (t) {
        case QAccessible::Name:
            return start ? a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Segment start"))
                         : a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Segment end"));
        case QAccessible::Value:
            // Widened before the multiplication, so the product is not limited to int. At 1000 ms
            // per unit, a tag at 90 reads as 90000 ms.
            return ZuAccessible::spokenTime(qint64(currentValue().toInt())
                                            * ZuAccessible::msPerUnit(m_bar));
        case QAccessible::Description:
            // The time leads: the desktop bridge passes the value on as a bare number.
            return text(QAccessible::Value) + QStringLiteral(". ")
                    + (start ? a11yText(QT_TRANSLATE_NOOP(
                               "ZuAccessible", "Where the current segment starts on the timeline"))
                             : a11yText(QT_TRANSLATE_NOOP(
                                     "ZuAccessible",
                                     "Where the current segment ends on the timeline")));
        default:
            return QString();
        }
    }

    QRect rect() const override
    {
        if (!m_bar)
            return QRect();
        // The rectangle is made up from the bar's geometry, centred on the tag's position and
        // given in screen coordinates. On a bar 40 pixels high with the tag at x 100, half is 10
        // and the rectangle runs from 90 for 20 pixels; on one 12 pixels high the floor of 4
        // applies and it is 8 wide.
        const int x = m_bar->xForPosition(currentValue().toInt());
        const int half = qMax(4, m_bar->height() / 4);
        const QRect local(x - half, 0, 2 * half, m_bar->height());
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_bar) {
            s.invalid = true;
            return s;
        }
        // Both tag interfaces exist as long as the bar's interface does, even while the bar shows
        // no tags, so a tag held from earlier has to report itself invisible.
        s.invisible = !m_bar->isVisible() || !(m_bar->type() & ZuSliderBar::ShowClipTags);
        s.disabled = !m_bar->isEnabled();
        return s;
    }

    QVariant currentValue() const override
    {
        if (!m_bar)
            return QVariant();
        return m_part == ZuAccessible::StartTag ? m_bar->minClip() : m_bar->maxClip();
    }

    void setCurrentValue(const QVariant &value) override
    {
        // As if the tag were dragged there: the same least distance to the other tag, the same
        // signal to the owner.
        if (!m_bar || !m_bar->isEnabled() || !(m_bar->type() & ZuSliderBar::ShowClipTags))
            return;
        // Limited to the bar's range while still 64 bits wide, so the later narrowing to int
        // cannot wrap a huge request round to some other position.
        const qint64 wanted = ZuQtCompat::bound<qint64>(m_bar->minimum(), value.toLongLong(),
                                                        m_bar->maximum());
        const qint64 least = m_bar->leastClipTime();
        if (m_part == ZuAccessible::StartTag) {
            // A request too close to the other tag is refused, not moved to the nearest allowed
            // place. With the end at 10000 and a least distance of 1000, 9000 is accepted and 9001
            // is dropped. The 64-bit arithmetic keeps the sum in the other branch from
            // overflowing.
            if (wanted > qint64(m_bar->maxClip()) - least)
                return;
            m_bar->setMinClip(int(wanted));
            // Emitted after the bar holds the new value: the slot from watchTimeline() reads the
            // value back from the bar, not from the signal.
            Q_EMIT m_bar->clipStartChanged(int(wanted));
        } else {
            if (wanted < qint64(m_bar->minClip()) + least)
                return;
            m_bar->setMaxClip(int(wanted));
            Q_EMIT m_bar->clipEndChanged(int(wanted));
        }
    }

    QVariant maximumValue() const override { return m_bar ? m_bar->maximum() : 0; }
    QVariant minimumValue() const override { return m_bar ? m_bar->minimum() : 0; }
    QVariant minimumStepSize() const override
    {
        // One second in the bar's own unit: 1000 when a unit is 1 ms, 1 when it is 1000 ms. A unit
        // longer than a second would divide to 0, so the step is held at 1 or more.
        return m_bar ? qMax(1, 1000 / ZuAccessible::msPerUnit(m_bar)) : 1;
    }

private:
    QPointer<ZuSliderBar> m_bar;
    ZuAccessible::TimelinePart m_part;
};

// Registers both tags at once, whatever the bar shows at the moment. The cache holds them under
// the two ids, and childCount() and child() decide on each query whether they are offered as
// children.
ZuSliderBarAccessible::ZuSliderBarAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::Slider)
{
    auto *b = static_cast<ZuSliderBar *>(widget);
    m_tagIds[0] = QAccessible::registerAccessibleInterface(
            new ZuSliderTagAccessible(b, ZuAccessible::StartTag));
    m_tagIds[1] = QAccessible::registerAccessibleInterface(
            new ZuSliderTagAccessible(b, ZuAccessible::EndTag));
}

ZuSliderBarAccessible::~ZuSliderBarAccessible()
{
    for (QAccessible::Id id : m_tagIds) {
        // An id the cache no longer knows is skipped; for the others the call removes the entry
        // and deletes the tag with it.
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }
}

ZuSliderBar *ZuSliderBarAccessible::bar() const
{
    return static_cast<ZuSliderBar *>(widget());
}

bool ZuSliderBarAccessible::showsTags() const
{
    return bar()->type() & ZuSliderBar::ShowClipTags;
}

QAccessibleInterface *ZuSliderBarAccessible::tag(int index) const
{
    // The test of the index also protects the array, since child() passes on whatever number its
    // caller gave.
    return index == 0 || index == 1 ? QAccessible::accessibleInterface(m_tagIds[index]) : nullptr;
}

void *ZuSliderBarAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ZuSliderBarAccessible::text(QAccessible::Text t) const
{
    ZuSliderBar *b = bar();
    const qint64 unit = ZuAccessible::msPerUnit(b);
    // The thumb is what tells the timeline from a row's span bar, which has only a start and an
    // end to report.
    const bool timeline = b->type() & ZuSliderBar::ShowThumb;
    switch (t) {
    case QAccessible::Name:
        if (!b->accessibleName().isEmpty())
            return b->accessibleName();
        return timeline ? a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Timeline"))
                        : a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "Span of the segment"));
    case QAccessible::Value:
        if (!timeline)
            return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "from %1 to %2"))
                    .arg(ZuAccessible::spokenTime(b->minClip() * unit),
                         ZuAccessible::spokenTime(b->maxClip() * unit));
        return a11yText(QT_TRANSLATE_NOOP("ZuAccessible", "%1 of %2"))
                .arg(ZuAccessible::spokenTime(b->value() * unit),
                     ZuAccessible::spokenTime(b->maximum() * unit));
    case QAccessible::Description: {
        // A description set by the host replaces the whole text, the leading time included.
        if (!b->accessibleDescription().isEmpty())
            return b->accessibleDescription();
        // The time leads: the desktop bridge passes the value on as a bare number.
        const QString value = text(QAccessible::Value) + QStringLiteral(". ");
        if (!timeline)
            return value
                    + a11yText(QT_TRANSLATE_NOOP("ZuAccessible",
                                                 "Where the segment lies in the source"));
        const QString help = ZuAccessible::keyHelp(b);
        // Help from setKeyHelp() takes the place of the sentence below, whose keys need not be the
        // ones such a window uses.
        if (!help.isEmpty())
            return value + help;
        return value
                + a11yText(QT_TRANSLATE_NOOP(
                        "ZuAccessible",
                        "The playback position. Left and Right move it by a second, Page Up and "
                        "Page Down by ten, Home and End go to the ends."));
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

int ZuSliderBarAccessible::childCount() const
{
    return showsTags() ? 2 : 0;
}

QAccessibleInterface *ZuSliderBarAccessible::child(int index) const
{
    return showsTags() ? tag(index) : nullptr;
}

int ZuSliderBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!showsTags() || !child)
        return -1;
    // Comparing pointers is enough, because the cache returns the same interface for an id as long
    // as it is registered.
    if (child == tag(0))
        return 0;
    if (child == tag(1))
        return 1;
    return -1;
}

// Takes screen coordinates, which is what the tags' rect() returns. Where the two tags overlap the
// start tag wins, being tested first.
QAccessibleInterface *ZuSliderBarAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

QVariant ZuSliderBarAccessible::currentValue() const
{
    // A row's bar has no thumb; where its span starts is its value.
    return (bar()->type() & ZuSliderBar::ShowThumb) ? bar()->value() : bar()->minClip();
}

void ZuSliderBarAccessible::setCurrentValue(const QVariant &value)
{
    ZuSliderBar *b = bar();
    if (!(b->type() & ZuSliderBar::ShowThumb) || !b->dragable() || !b->isEnabled())
        return;
    const int target = int(
            ZuQtCompat::bound<qint64>(b->minimum(), value.toLongLong(), b->maximum()));
    // Asking for the present position must not make the owner seek again.
    if (target == b->value())
        return;
    // As if the bar were clicked there: the owner seeks.
    b->setValue(target);
    Q_EMIT b->valueChanged(target);
}

QVariant ZuSliderBarAccessible::maximumValue() const
{
    return bar()->maximum();
}

QVariant ZuSliderBarAccessible::minimumValue() const
{
    return bar()->minimum();
}

QVariant ZuSliderBarAccessible::minimumStepSize() const
{
    return qMax(1, 1000 / ZuAccessible::msPerUnit(bar()));
}

namespace ZuAccessible {

void timelineChanged(ZuSliderBar *bar, TimelinePart part)
{
    if (!bar)
        return;
    const bool tags = bar->type() & ZuSliderBar::ShowClipTags;
    // A part the bar does not show has no value to tell, and nothing is remembered for it either.
    if (part == Position ? !(bar->type() & ZuSliderBar::ShowThumb) : !tags)
        return;
    const int value = part == Position ? bar->value()
                                       : (part == StartTag ? bar->minClip() : bar->maxClip());
    const QVariant last = bar->property(kAnnouncedProperty[part]);
    // The validity test separates "never seen" from a remembered 0, since an invalid variant also
    // converts to 0.
    if (last.isValid() && last.toInt() == value)
        return;
    // Remembered even while no assistive tool is running. If a tag is dragged to 5000 and a reader
    // starts afterwards, setting 5000 once more is still no news.
    bar->setProperty(kAnnouncedProperty[part], value);
    if (!QAccessible::isActive())
        return;
    if (part == Position) {
        QAccessibleValueChangeEvent event(bar, value);
        QAccessible::updateAccessibility(&event);
        return;
    }
    // Another kind of interface may be registered for the bar; the cast then gives null and no
    // event is sent.
    auto *iface = dynamic_cast<ZuSliderBarAccessible *>(QAccessible::queryAccessibleInterface(bar));
    QAccessibleInterface *tag = iface ? iface->tag(part == StartTag ? 0 : 1) : nullptr;
    if (!tag)
        return;
    QAccessibleValueChangeEvent event(tag, value);
    QAccessible::updateAccessibility(&event);
}

void watchTimeline(ZuSliderBar *bar)
{
    // The bar is also the context object, so the connections, and the bare pointer the lambdas
    // capture, end together with it.
    QObject::connect(bar, &ZuSliderBar::valueChanged, bar,
                     [bar] { timelineChanged(bar, Position); });
    QObject::connect(bar, &ZuSliderBar::clipStartChanged, bar,
                     [bar] { timelineChanged(bar, StartTag); });
    QObject::connect(bar, &ZuSliderBar::clipEndChanged, bar,
                     [bar] { timelineChanged(bar, EndTag); });
}

} // namespace ZuAccessible
