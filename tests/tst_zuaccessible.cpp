// What assistive tools learn about the clip dialog through Qt's accessibility interfaces: the
// names, roles, values and descriptions of its controls in English and German, and the change
// events it sends. The events need an active accessibility bridge, which only a desktop session
// has (tests/desktop/run-desktop.sh); without one those cases skip.

#include "zuclipdialog_testkit.h"
#include "zudesktop_testkit.h"

#include <zulangitemmodel.h>

#include <QAccessible>
#include <QAccessibleValueChangeEvent>
#include <QTemporaryDir>

using namespace ZuTest;

namespace {

// Change events reach tools, and the test's handler, only while a bridge is active.
#define REQUIRE_BRIDGE() \
    do { \
        ZU_REQUIRE_DESKTOP(); \
        if (!QAccessible::isActive()) \
            QSKIP("the accessibility bridge did not come up"); \
    } while (false)

// A copy of what an event carried, since the event itself is gone once the handler returns. The
// pointers serve mainly for comparison: an object may have been deleted since, so follow them only
// where it is known to be alive.
struct Heard
{
    QAccessible::Event type;
    QObject *object;
    int child;
    QAccessibleInterface *iface;
    QVariant value;
};

// Global because Qt takes a plain function as update handler, with no room for a context. The
// tests clear it just before the action they want to listen to.
QList<Heard> g_heard;

// Stores events in the order they arrive. Qt calls an installed handler in place of the platform's
// bridge, and this one passes nothing on. The cast relies on Qt using QAccessibleValueChangeEvent
// for ValueChanged; for other types the value stays invalid.
void hear(QAccessibleEvent *event)
{
    QVariant value;
    if (event->type() == QAccessible::ValueChanged)
        value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
    g_heard.append(
            {event->type(), event->object(), event->child(), event->accessibleInterface(), value});
}

// Qt caches and owns the interface, so the caller must not delete it. Asking again for a living
// object gives the same pointer, which is what lets heard() compare interfaces.
QAccessibleInterface *iface(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject *object)
{
    QAccessibleInterface *i = iface(object);
    return i ? i->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

/// How often \a type was heard, for \a object (or a child interface of it).
int heard(QAccessible::Event type, QObject *object, QAccessibleInterface *target = nullptr)
{
    // With a target, the interface decides and the object is ignored. The timeline's tags are
    // counted this way, and their callers pass a null object.
    int n = 0;
    for (const Heard &h : qAsConst(g_heard)) {
        if (h.type != type)
            continue;
        if (target ? h.iface == target : h.object == object)
            ++n;
    }
    return n;
}

} // namespace

// Names, roles and values can be asked for without a bridge, so those tests run anywhere. Tests
// that count events start with REQUIRE_BRIDGE(), then clear g_heard, act, and count what was
// heard.
class tst_ZuAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void spokenTimes_data();
    void spokenTimes();
    void namesRolesValues_data();
    void namesRolesValues();
    void basicModeEditorsAndKey();
    void userChangesAreAnnouncedOnce_data();
    void userChangesAreAnnouncedOnce();
    void timelineKeysAreHeard();
    void dialogCorrectionIsAnnounced();
    void playbackIsQuiet();

private:
    std::unique_ptr<ZuClipDialog> makeDialog(bool advanced);
};

void tst_ZuAccessible::initTestCase()
{
    useTestPreferences();
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TRANSLATIONS_BUILD_DIR));
    // Waits up to five seconds, because the bridge comes up while events are processed. If it does
    // not, a warning is printed and the run goes on; the tests that need it skip themselves.
    if (qEnvironmentVariableIsSet("ZU_DESKTOP")) {
        // The bridge turns itself on once it has reached the accessibility bus.
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            qWarning("the accessibility bridge did not come up");
    }
    // Installed once for the whole run, so events from the setup of a dialog are recorded too
    // until a test clears the list.
    QAccessible::installUpdateHandler(hear);
}

void tst_ZuAccessible::init()
{
    clearPreferences();
    ZuClipDialog::setMinimumClipDuration(1000);
    // Entries from the test before point to widgets that have been destroyed since.
    g_heard.clear();
}

void tst_ZuAccessible::cleanup()
{
    ZuLangItemModel::setCurrentLangName(QStringLiteral("en"));
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Builds a dialog on a ten-minute source with two segments: 64320 to 70000 ms, which is 1 min
// 4.320 s to 1 min 10 s, and 90000 to 125500 ms. Many expected texts are derived from these
// numbers. Returns null if the window does not appear, so callers check the result before using
// it.
std::unique_ptr<ZuClipDialog> tst_ZuAccessible::makeDialog(bool advanced)
{
    // Written before the dialog is constructed, so that it opens in the wanted mode.
    ZuPref::setValue(QStringLiteral("showClips"), advanced);
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, true, true);
    dialog->setSourceTimeInfo(600000, 0);
    SegmentInfo first = record(64320, 70000, 1, 0, 600000);
    // namesRolesValues() asks this row for its thumbnail.
    first.noThumb = false;
    dialog->setClipData({first, record(90000, 125500, 2, 0, 600000)});
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    // The first segment becomes the current one, so the timeline's tags stand at its bounds and
    // its row is the selected one.
    dialog->setCurrentSegment(0);
    return dialog;
}

void tst_ZuAccessible::spokenTimes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("msPerUnit");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("spoken");

    // Parts that are zero are left out, and "0 seconds" remains when nothing else is left. 64320
    // ms is 60000 + 4320, hence "1 minute 4.320 seconds", with the milliseconds as decimals.
    QTest::newRow("zero") << "en" << 1 << 0 << "0 seconds of 10 minutes";
    QTest::newRow("one second") << "en" << 1 << 1000 << "1 second of 10 minutes";
    QTest::newRow("milliseconds") << "en" << 1 << 64320 << "1 minute 4.320 seconds of 10 minutes";
    // At 1000 ms per unit, 61 means 61000 ms: one minute and one second, both in the singular.
    QTest::newRow("whole seconds unit") << "en" << 1000 << 61 << "1 minute 1 second of 10 hours";
    // 7260 seconds are 2 * 3600 + 60, so the seconds drop out.
    QTest::newRow("hours") << "en" << 1000 << 7260 << "2 hours 1 minute of 10 hours";
    QTest::newRow("German") << "de" << 1 << 64320 << "1 Minute 4,320 Sekunden von 10 Minuten";
    QTest::newRow("German plural")
            << "de" << 1000 << 3 * 3600 + 2 << "3 Stunden 2 Sekunden von 10 Stunden";
    // The decimal sign follows the language: a comma here and in German, a point in English.
    QTest::newRow("Brazilian") << "br" << 1 << 1500 << "1,500 segundos de 10 minutos";
}

void tst_ZuAccessible::spokenTimes()
{
    QFETCH(QString, language);
    QFETCH(int, msPerUnit);
    QFETCH(int, value);

    QVERIFY(ZuLangItemModel::setCurrentLangName(language));
    ZuSliderBar bar;
    // Tells how many milliseconds one step of the bar stands for; without it the value alone could
    // not be turned into a time.
    bar.setProperty("msPerUnit", msPerUnit);
    // Gives 600000 steps of 1 ms, which is 10 minutes, or 600 * 60 = 36000 steps of 1000 ms, which
    // is 10 hours. These are the totals in the expected texts.
    bar.setRange(0, 600000 / msPerUnit * (msPerUnit == 1 ? 1 : 60));
    bar.setValue(value);
    QTEST(iface(&bar)->text(QAccessible::Value), "spoken");
    // The bridge passes the value on as a number; the description carries it as words.
    QVERIFY(iface(&bar)
                    ->text(QAccessible::Description)
                    .startsWith(iface(&bar)->text(QAccessible::Value)));
}

void tst_ZuAccessible::namesRolesValues_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("buttons"); // object name = name, in the dialog's order
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("timelineValue");
    QTest::addColumn<QString>("startTag");
    QTest::addColumn<QString>("startTagValue");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("startEditor");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("thumb");
    QTest::addColumn<QString>("list");

    // The duration is 70000 - 64320 = 5680 ms, spoken as "5.680 seconds". "New Clip" is expected
    // twice, because the player and the list each have a button for it.
    QTest::newRow("English")
            << "en"
            << QStringList{"clip_play_all_segments=Play All Segments",
                           "clip_prev_mark=Previous Mark",
                           "clip_next_mark=Next Mark",
                           "clip_start_point=Set Start Point",
                           "clip_end_point=Set End Point",
                           "clip_add_clip=New Clip",
                           "clip_video_split=Split",
                           "zu_media_play=Play",
                           "zu_media_stop=Stop",
                           "clip_show_clip=Advanced Mode",
                           "clip_new_clip=New Clip",
                           "clip_segment_delete=Delete Clip",
                           "clip_moveup=Move Up",
                           "clip_movedown=Move Down"}
            << "Timeline"
            << "1 minute 4.320 seconds of 10 minutes"
            << "Segment start"
            << "1 minute 4.320 seconds"
            << "Segment 1, start 1 minute 4.320 seconds, end 1 minute 10 seconds, duration 5.680 "
               "seconds"
            << "Start, segment 1"
            << "Fields: hours, minutes, seconds, milliseconds."
            << "Thumbnail of segment 1"
            << "Segments";
    // Same buttons and same order as in the English row. Besides the words, the decimal sign
    // changes: "4,320" for "4.320".
    QTest::newRow("German")
            << "de"
            << QStringList{"clip_play_all_segments=Alle Segmente abspielen",
                           "clip_prev_mark=Vorherige Marke",
                           "clip_next_mark=Nächste Marke",
                           "clip_start_point=Anfangspunkt setzen",
                           "clip_end_point=Endpunkt setzen",
                           "clip_add_clip=Neuer Clip",
                           "clip_video_split=Teilen",
                           "zu_media_play=Wiedergabe",
                           "zu_media_stop=Stopp",
                           "clip_show_clip=Erweiterter Modus",
                           "clip_new_clip=Neuer Clip",
                           "clip_segment_delete=Clip löschen",
                           "clip_moveup=Nach oben",
                           "clip_movedown=Nach unten"}
            << "Zeitleiste"
            << "1 Minute 4,320 Sekunden von 10 Minuten"
            << "Segmentanfang"
            << "1 Minute 4,320 Sekunden"
            << "Segment 1, Anfang 1 Minute 4,320 Sekunden, Ende 1 Minute 10 Sekunden, Dauer "
               "5,680 Sekunden"
            << "Anfang, Segment 1"
            << "Felder: Stunden, Minuten, Sekunden, Millisekunden."
            << "Vorschaubild von Segment 1"
            << "Segmente";
}

// Opens the dialog in English, switches the language, and then walks through it as a reading tool
// would: buttons, timeline with its tags, list with its rows, and the editors inside a row. The
// expected texts come from the table, while roles and raw numbers are the same for both languages.
void tst_ZuAccessible::namesRolesValues()
{
    QFETCH(QString, language);
    QFETCH(QStringList, buttons);

    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    // The open window follows the switch: the language model asks it for its texts again.
    QVERIFY(ZuLangItemModel::setCurrentLangName(language));
    ZupClipPlayer *p = player(dialog.get());
    // Puts the thumb on the start of the first segment, so timeline and start tag speak the same
    // time, one with the total and one without.
    p->sliderBar->setValue(64320);

    for (const QString &entry : buttons) {
        // The entry is cut at its first equals sign; the name takes the rest.
        const QString objectName = entry.section(QLatin1Char('='), 0, 0);
        auto *button = dialog->findChild<QAbstractButton *>(objectName);
        QVERIFY2(button, qPrintable(objectName));
        QAccessibleInterface *i = iface(button);
        // A button that can stay pressed is expected as a check box, so that a tool can tell its
        // state as well as its name.
        QCOMPARE(i->role(), button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button);
        QCOMPARE(i->text(QAccessible::Name), entry.section(QLatin1Char('='), 1));
        // The key is heard with the button: in its description, or as its key binding.
        const QKeySequence key = button->shortcut();
        if (!key.isEmpty()) {
            // A button without an action interface leaves the list of bindings empty, and the
            // check below then fails with the button's name instead of crashing.
            QAccessibleActionInterface *actions = i->actionInterface();
            const QStringList bindings = actions
                    ? actions->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                    : QStringList();
            // The binding may be written in the platform's own notation or in Qt's portable one,
            // for example with symbols for the modifier keys on macOS, so both readings are
            // accepted.
            QVERIFY2(bindings.size() == 1
                             && (QKeySequence(bindings.first(), QKeySequence::NativeText) == key
                                 || QKeySequence(bindings.first()) == key),
                     qPrintable(objectName + QStringLiteral(": ")
                                + bindings.join(QLatin1Char(','))));
        } else {
            // Without a shortcut the button has nothing but its description to say more than its
            // name.
            QVERIFY2(!i->text(QAccessible::Description).isEmpty(), qPrintable(objectName));
        }
    }

    // The timeline: a slider read as a time, with its tags as adjustable children.
    QAccessibleInterface *timeline = iface(p->sliderBar);
    QCOMPARE(timeline->role(), QAccessible::Slider);
    QTEST(timeline->text(QAccessible::Name), "timeline");
    QTEST(timeline->text(QAccessible::Value), "timelineValue");
    QVERIFY(timeline->text(QAccessible::Description).contains(QStringLiteral("F6")));
    // The numeric side is in plain milliseconds, independent of language; the wording is left to
    // the text checks above.
    QCOMPARE(timeline->valueInterface()->currentValue().toInt(), 64320);
    QCOMPARE(timeline->valueInterface()->maximumValue().toInt(), 600000);
    QCOMPARE(timeline->childCount(), 2);
    QAccessibleInterface *startTag = timeline->child(0);
    QCOMPARE(startTag->role(), QAccessible::Slider);
    // Tools walk the tree in both directions, so child(), parent() and indexOfChild() have to
    // agree with each other.
    QCOMPARE(startTag->parent(), timeline);
    QCOMPARE(timeline->indexOfChild(startTag), 0);
    QTEST(startTag->text(QAccessible::Name), "startTag");
    QTEST(startTag->text(QAccessible::Value), "startTagValue");
    QCOMPARE(startTag->valueInterface()->currentValue().toInt(), 64320);
    QVERIFY(timeline->child(1)->valueInterface());

    // The list and its rows.
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QAccessibleInterface *listIface = iface(ctrl);
    QCOMPARE(listIface->role(), QAccessible::List);
    QTEST(listIface->text(QAccessible::Name), "list");
    QCOMPARE(listIface->childCount(), 2);
    QAccessibleInterface *row = listIface->child(0);
    QCOMPARE(row->role(), QAccessible::ListItem);
    // A list widget keeps its row widgets under the viewport, yet the accessible tree has to show
    // them directly below the list.
    QCOMPARE(row->parent(), listIface);
    QCOMPARE(listIface->indexOfChild(row), 0);
    QTEST(row->text(QAccessible::Name), "row");
    QVERIFY(row->state().selected);
    QVERIFY(!listIface->child(1)->state().selected);
    // "Segment 2" is spelled alike in English and German, so one literal serves both rows of the
    // table.
    QVERIFY(listIface->child(1)->text(QAccessible::Name).startsWith(QStringLiteral("Segment 2")));

    ZuClipSegmentWidget *rowWidget = dialog->getClipSegmentWidget(0);
    QAccessibleInterface *startEdit = iface(rowWidget->startTimeEdit);
    QCOMPARE(startEdit->role(), QAccessible::SpinBox);
    QTEST(startEdit->text(QAccessible::Name), "startEditor");
    // The editor and the start tag show the same moment and must speak it in the same words, which
    // is why one column serves both.
    QTEST(startEdit->text(QAccessible::Value), "startTagValue");
    QFETCH(QString, fields);
    QVERIFY2(startEdit->text(QAccessible::Description).startsWith(fields),
             qPrintable(startEdit->text(QAccessible::Description)));
    QCOMPARE(startEdit->valueInterface()->currentValue().toInt(), 64320);
    // Going up from an editor must lead to its own row, since that is how a tool finds out which
    // segment it belongs to.
    QCOMPARE(startEdit->parent()->object(), rowWidget);

    QAccessibleInterface *thumb = iface(rowWidget->thumbLabel);
    QCOMPARE(thumb->role(), QAccessible::Graphic);
    QTEST(thumb->text(QAccessible::Name), "thumb");

    QAccessibleInterface *span = iface(rowWidget->segmentSlider);
    QCOMPARE(span->role(), QAccessible::Slider);
    // Unlike the timeline, the small slider inside a row offers no adjustable tags of its own.
    QCOMPARE(span->childCount(), 0);

    // The wording is not fixed here; these controls just have to say something beyond their name.
    for (const char *name : {"applyButton", "closeButton", "checkboxMerge"})
        QVERIFY2(!iface(child<QWidget>(dialog.get(), name))->text(QAccessible::Description).isEmpty(),
                 name);
}

void tst_ZuAccessible::basicModeEditorsAndKey()
{
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    QCOMPARE(nameOf(start), QStringLiteral("Start"));
    QCOMPARE(nameOf(end), QStringLiteral("End"));
    QCOMPARE(iface(end)->text(QAccessible::Value), QStringLiteral("1 minute 10 seconds"));

    // The focus key: to the timeline, back to the start editor, and the tip names it.
    dialog->activateWindow();
    // Focus and key presses count only in an active window; without this wait hasFocus() could
    // stay false.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZuSliderBar *timeline = player(dialog.get())->sliderBar;
    QTest::keyClick(dialog.get(), Qt::Key_F6);
    QTRY_VERIFY(timeline->hasFocus());
    // The timeline's keys are the dialog's: with no source open there is nothing to step, and
    // the bar does not move a second of its own.
    const int before = timeline->value();
    QTest::keyClick(timeline, Qt::Key_Right);
    QCOMPARE(timeline->value(), before);
    // The same key leads back: pressed on the timeline, it goes to the start editor.
    QTest::keyClick(timeline, Qt::Key_F6);
    QTRY_VERIFY(start->hasFocus());
    QVERIFY(list(dialog.get())->toolTip().contains(QStringLiteral("F6")));

    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    QCOMPARE(nameOf(start), QStringLiteral("Anfang"));
}

// The second column is the start after a correction: the first segment ends at 70000 ms and clips
// last at least 1000 ms, so the latest start is 69000 ms, or 1 minute 9 seconds.
void tst_ZuAccessible::userChangesAreAnnouncedOnce_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("corrected");
    QTest::newRow("English") << "en"
                             << "1 minute 9 seconds";
    QTest::newRow("German") << "de"
                            << "1 Minute 9 Sekunden";
}

// One dialog goes through a chain of user actions, and each step builds on the state the one
// before left. g_heard is cleared between them, so the counts belong to a single action. A count
// of 2 would mean a change is spoken twice, a count of 0 that it goes unnoticed.
void tst_ZuAccessible::userChangesAreAnnouncedOnce()
{
    REQUIRE_BRIDGE();
    QFETCH(QString, language);

    auto dialog = makeDialog(true);
    QVERIFY(dialog);
    QVERIFY(ZuLangItemModel::setCurrentLangName(language));
    ZupClipPlayer *p = player(dialog.get());
    ZuSliderBar *timeline = p->sliderBar;
    ZuClipSegmentCtrl *ctrl = list(dialog.get());
    QAccessibleInterface *timelineIface = iface(timeline);

    // (The timeline moved by its keys: timelineKeysAreHeard.)
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));

    // The position set through the interface, as a reader's user would: the thumb moves and
    // the change is heard once.
    g_heard.clear();
    timelineIface->valueInterface()->setCurrentValue(30000);
    QCOMPARE(timeline->value(), 30000);
    QCOMPARE(heard(QAccessible::ValueChanged, timeline), 1);

    // A tag set through its interface: one change on the tag only.
    g_heard.clear();
    QAccessibleInterface *startTag = timelineIface->child(0);
    startTag->valueInterface()->setCurrentValue(65000);
    QCOMPARE(ctrl->segmentInfo(0)->startTime, 65000);
    // The tag is identified by its interface, hence the null object. The count of 0 for the
    // timeline below shows that moving a tag is not also reported as moving the thumb.
    QCOMPARE(heard(QAccessible::ValueChanged, nullptr, startTag), 1);
    QCOMPARE(heard(QAccessible::ValueChanged, timeline), 0);
    // The row's name tells its start: renewed once.
    QCOMPARE(heard(QAccessible::NameChanged, dialog->getClipSegmentWidget(0)), 1);

    // The current row: heard once as the list's selection.
    g_heard.clear();
    ctrl->setCurrentRow(1);
    // Counted by hand because two event types may stand for the selection; together they must come
    // to one, and the child index and interface are checked on the way.
    int selections = 0;
    for (const Heard &h : qAsConst(g_heard)) {
        if (h.object == ctrl
            && (h.type == QAccessible::Selection || h.type == QAccessible::SelectionAdd)) {
            ++selections;
            QCOMPARE(h.child, 1);
            QCOMPARE(h.iface->object(), dialog->getClipSegmentWidget(1));
        }
    }
    QCOMPARE(selections, 1);
    // Its bounds move the tags: each heard once.
    QCOMPARE(heard(QAccessible::ValueChanged, nullptr, timelineIface->child(0)), 1);
    QCOMPARE(heard(QAccessible::ValueChanged, nullptr, timelineIface->child(1)), 1);

    // Added, moved, removed.
    g_heard.clear();
    QTest::mouseClick(button(dialog.get(), "clip_new_clip"), Qt::LeftButton);
    QCOMPARE(ctrl->count(), 3);
    // The new clip is added at the end, so with two rows before it its index is 2.
    QCOMPARE(heard(QAccessible::ObjectCreated, dialog->getClipSegmentWidget(2)), 1);
    g_heard.clear();
    QTest::mouseClick(button(dialog.get(), "clip_moveup"), Qt::LeftButton);
    QCOMPARE(heard(QAccessible::ObjectReorder, ctrl), 1);
    g_heard.clear();
    // Fetched before the click, since the row can no longer be looked up afterwards. From then on
    // the pointer is compared and not followed.
    ZuClipSegmentWidget *leaving = dialog->getClipSegmentWidget(ctrl->currentRow());
    QTest::mouseClick(button(dialog.get(), "clip_segment_delete"), Qt::LeftButton);
    QCOMPARE(ctrl->count(), 2);
    QCOMPARE(heard(QAccessible::ObjectDestroyed, leaving), 1);

    // A correction the row makes when its editor is left with a start past the end.
    ctrl->setCurrentRow(0);
    ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(0);
    // The correction happens when the editor loses focus, so it must really have had it first.
    row->startTimeEdit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(row->startTimeEdit->hasFocus());
    // Five minutes is far past the segment's end at 1 minute 10 seconds.
    row->startTimeEdit->setTimeEx(QTime(0, 5, 0));
    // Cleared after the new time is set, so that the count covers the correction and not the entry
    // itself.
    g_heard.clear();
    row->endTimeEdit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(row->endTimeEdit->hasFocus());
    QCOMPARE(heard(QAccessible::ValueChanged, row->startTimeEdit), 1);
    QTEST(iface(row->startTimeEdit)->text(QAccessible::Value), "corrected");
}

void tst_ZuAccessible::timelineKeysAreHeard()
{
    REQUIRE_BRIDGE();
    // A timeline of its own keeps its keys: a second, ten, each move heard once.
    ZuSliderBar bar;
    // The bar is set up by hand with what the key tests need: a thumb, a range of ten minutes,
    // dragging allowed, and one millisecond per step.
    bar.setType(ZuSliderBar::ShowThumb);
    bar.setRange(0, 600000);
    bar.setDragable(true);
    bar.setProperty("msPerUnit", 1);
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setFocus();
    g_heard.clear();
    QTest::keyClick(&bar, Qt::Key_Right);
    QCOMPARE(bar.value(), 1000);
    QTest::keyClick(&bar, Qt::Key_PageUp);
    // Ten seconds on top of the second from the first key: 1000 + 10000.
    QCOMPARE(bar.value(), 11000);
    QCOMPARE(heard(QAccessible::ValueChanged, &bar), 2);
    QCOMPARE(g_heard.last().value.toInt(), 11000);
    // The bar exists until the end of the function, so it is hidden before the dialog has to
    // become the active window.
    bar.hide();

    // In the dialog its keys are the dialog's, and what they move to is heard once: ten
    // seconds, then a frame back once the step has settled.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ZuPref::setValue(QStringLiteral("showClips"), true);
    // makeDialog() is not used here because the keys need an open source to move in.
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, false, true);
    ZupClipPlayer *p = player(dialog.get());
    prepareTimeline(p->sliderBar, dir.path());
    // At 25 frames per second a frame lasts 40 ms, which gives the 10000 - 40 = 9960 expected
    // after the step back.
    QVERIFY(openSyntheticSource(p, QStringLiteral("duration=20,size=64x48,rate=25")));
    dialog->setSourceTimeInfo(20000, 0);
    dialog->setClipData({record(0, 20000, 1)});
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ZuSliderBar *timeline = p->sliderBar;
    QTest::keyClick(dialog.get(), Qt::Key_F6);
    QTRY_VERIFY(timeline->hasFocus());
    QVERIFY(iface(timeline)->text(QAccessible::Description).contains(QStringLiteral("F6")));
    g_heard.clear();
    QTest::keyClick(timeline, Qt::Key_PageUp);
    // The player moves first and the bar follows, so the value is waited for rather than read at
    // once.
    QTRY_COMPARE(timeline->value(), 10000);
    QCOMPARE(heard(QAccessible::ValueChanged, timeline), 1);
    QCOMPARE(g_heard.last().value.toInt(), 10000);
    g_heard.clear();
    QTest::keyClick(timeline, Qt::Key_Left);
    QTRY_COMPARE(heard(QAccessible::ValueChanged, timeline), 1);
    QCOMPARE(g_heard.last().value.toInt(), 9960);
    // The wait above ends with the first event. These 200 ms give a second, unwanted one the time
    // to arrive before the count is checked again.
    QTest::qWait(200);
    QCOMPARE(heard(QAccessible::ValueChanged, timeline), 1);
}

// The same rule as for the rows in the list, but in basic mode, where the dialog's own start and
// end editors take the place of the row editors.
void tst_ZuAccessible::dialogCorrectionIsAnnounced()
{
    REQUIRE_BRIDGE();
    auto dialog = makeDialog(false);
    QVERIFY(dialog);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto *start = child<ZuClipTimeEdit>(dialog.get(), "info_start_time");
    auto *end = child<ZuClipTimeEdit>(dialog.get(), "info_end_time");
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    // A start after the end, left with Tab: the dialog puts the latest valid start back.
    start->setTimeEx(QTime(0, 1, 20));
    // Setting the time above may itself be heard, so the list is emptied before the focus moves
    // on.
    g_heard.clear();
    end->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(end->hasFocus());
    QCOMPARE(heard(QAccessible::ValueChanged, start), 1);
    QCOMPARE(iface(start)->text(QAccessible::Value), QStringLiteral("1 minute 9 seconds"));
}

// Plays about a second by moving the clock by hand, then looks for change events. Progress is
// checked first; otherwise a player that stood still would pass as quiet.
void tst_ZuAccessible::playbackIsQuiet()
{
    REQUIRE_BRIDGE();
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    dialog.setSourceTimeInfo(20000, 0);
    dialog.setClipData({record(1000, 15000, 1, 0, 20000)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ZupClipPlayer *p = player(&dialog);
    QVERIFY(openTestSource(p, 20000, true));
    QTest::mouseClick(p->playButton, Qt::LeftButton);
    QTRY_VERIFY(p->isPlaying());
    // Starting playback changes controls and may be heard; what counts is the time after that.
    g_heard.clear();
    const int start = p->sliderBar->value();
    // One frame at 25 per second, so the 25 rounds of the loop cover 1000 ms of playback.
    constexpr int kFrameMs = 40;
    for (int frame = 0; frame < 25; ++frame) {
        const int before = playerPosition(p);
        p->playControl->advanceClock(kFrameMs);
        // The result is dropped on purpose: one frame that does not show up within a second is no
        // failure, since the total is checked after the loop.
        static_cast<void>(
                QTest::qWaitFor([p, before] { return playerPosition(p) != before; }, 1000));
    }
    // Half of the 1000 ms is enough, which leaves room for frames that were skipped or came late.
    QTRY_VERIFY(p->sliderBar->value() >= start + 500);
    // The moving thumb and the running time are read on demand, never pushed at every tick.
    QStringList changes;
    for (const Heard &h : qAsConst(g_heard)) {
        // Covers changes of value, name, text and description. Other events, such as those about
        // focus or state, do not count against playback.
        if (h.type == QAccessible::ValueChanged || h.type == QAccessible::NameChanged
            || h.type == QAccessible::TextUpdated || h.type == QAccessible::TextInserted
            || h.type == QAccessible::TextRemoved || h.type == QAccessible::DescriptionChanged)
            changes << QString::fromLatin1(h.object ? h.object->metaObject()->className() : "?")
                            + QLatin1Char('/') + (h.object ? h.object->objectName() : QString());
    }
    // The message lists class and object name of whatever spoke up, with "?" for an event that
    // carries no object.
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QStringLiteral(", "))));
    // Playback is paused before the dialog goes out of scope.
    QTest::mouseClick(p->pauseButton, Qt::LeftButton);
}

QTEST_MAIN(tst_ZuAccessible)
#include "tst_zuaccessible.moc"
