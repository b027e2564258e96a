/*
 * Shows real ZuWidget windows and checks their periodic update, window flags, size on opening,
 * title and size lock. Preferences go to Qt's test location and are cleared before each test, so a
 * size stored by one window cannot reach the next test. After each test the suite waits until no
 * top-level widget is left.
 */
#include <zupref.h>
#include <zuwidget.h>
#include <zuwidgethelper.h>

#include <QtTest>

#include <QHBoxLayout>
#include <QPushButton>

namespace {

class Counting : public ZuWidget
{
public:
    // The third argument makes the widget a window of its own and the fourth takes its frame away,
    // as windowFlags() checks.
    Counting() : ZuWidget(nullptr, {}, true, false) { }
    void updateUiState() override { ++updates; }
    int updates = 0;
};

} // namespace

class tst_ZuWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void periodicUpdate();
    void windowFlags();
    void defaultSizeThenRestored();
    void restoreDisabled();
    void neverNarrowerThanItsContents();
    void titles();
    void sizing();
};

void tst_ZuWidget::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_ZuWidget::init()
{
    ZuPref::settings()->clear();
}

void tst_ZuWidget::cleanup()
{
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ZuWidget::periodicUpdate()
{
    Counting widget;
    widget.setUpdateUiInterval(10);
    QVERIFY(!widget.isUpdateUiEnabled());
    widget.enableUpdateUi(true);
    // Three updates show that the timer repeats; a single call would not.
    QTRY_VERIFY(widget.updates >= 3);
    widget.enableUpdateUi(false);
    QVERIFY(!widget.isUpdateUiEnabled());
    const int stopped = widget.updates;
    // Five intervals of 10 ms, enough for a timer still running to be noticed.
    QTest::qWait(50);
    QCOMPARE(widget.updates, stopped);
}

void tst_ZuWidget::windowFlags()
{
    // Declared before its children so that it is destroyed after them. The other way round it
    // would delete widgets that live on the stack.
    QWidget host;
    ZuWidget window(&host, {}, true, false);
    ZuWidget embedded(&host, {}, false, false);
    ZuWidget frameless(nullptr, {}, true, true);
    QVERIFY(window.isWindow());
    QVERIFY(!embedded.isWindow());
    QVERIFY(frameless.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(qobject_cast<QFrame *>(&window));
    QVERIFY(window.widgetHelper());
    QCOMPARE(window.widgetHelper()->window(), &window);
}

void tst_ZuWidget::defaultSizeThenRestored()
{
    {
        ZuWidget window(nullptr, {}, true, false);
        window.widgetHelper()->enableRestoreFrameGeometry(true, true, true);
        window.widgetHelper()->setDefaultSize(QSize(420, 300));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The store was cleared, so there is nothing to restore and the default applies.
        QCOMPARE(window.size(), QSize(420, 300));
        window.resize(510, 333);
        // The window system may answer a resize later, so the new size is awaited before closing.
        QTRY_COMPARE(window.size(), QSize(510, 333));
        window.close();
    }
    // Made the same way with the same default, so 510 x 333 can only come from what the first
    // window stored.
    ZuWidget again(nullptr, {}, true, false);
    again.widgetHelper()->enableRestoreFrameGeometry(true, true, true);
    again.widgetHelper()->setDefaultSize(QSize(420, 300));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(510, 333));
}

void tst_ZuWidget::restoreDisabled()
{
    // A stored size that must be ignored, because this window never calls
    // enableRestoreFrameGeometry().
    ZuPref::setValue(QStringLiteral("geometry/ZuWidget/size"), QSize(640, 480));
    ZuWidget window(nullptr, {}, true, false);
    window.widgetHelper()->setDefaultSize(QSize(300, 200));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(300, 200));
}

void tst_ZuWidget::neverNarrowerThanItsContents()
{
    // Longer texts (another language) must not be squeezed by a default size set for shorter ones.
    ZuWidget window(nullptr, {}, true, false);
    // An explicit minimum replaces the one Qt would take from the layout. Without it the layout
    // alone would keep the window wide enough and the test would prove nothing.
    window.setMinimumWidth(200);
    auto *layout = new QHBoxLayout(&window);
    auto *wide = new QPushButton(QString(30, QLatin1Char('W')), &window);
    layout->addWidget(wide);
    window.widgetHelper()->setDefaultSize(QSize(200, 120));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(window.width() >= layout->sizeHint().width(),
             qPrintable(
                     QStringLiteral("%1 < %2").arg(window.width()).arg(layout->sizeHint().width())));
    // Equality also rules out a window wider than needed, since the button would stretch with it.
    QCOMPARE(wide->width(), wide->sizeHint().width());
    // Only the width gives way to the contents; the default height holds.
    QCOMPARE(window.height(), 120);
}

void tst_ZuWidget::titles()
{
    ZuWidget window(nullptr, {}, true, false);
    QSignalSpy spy(window.widgetHelper(), &ZuWidgetHelper::windowTitleChanged);
    window.widgetHelper()->setAllWindowTitle(QStringLiteral("Clip - a.mp4"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Clip - a.mp4"));
    QCOMPARE(spy.count(), 1);
}

void tst_ZuWidget::sizing()
{
    ZuWidget window(nullptr, {}, true, false);
    window.resize(300, 200);
    window.setSizingEnabled(false);
    // Locking pins both limits to the current size, so the resize has to come first.
    QCOMPARE(window.minimumSize(), QSize(300, 200));
    QCOMPARE(window.maximumSize(), QSize(300, 200));
    window.setSizingEnabled(true);
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QTEST_MAIN(tst_ZuWidget)
#include "tst_zuwidget.moc"
