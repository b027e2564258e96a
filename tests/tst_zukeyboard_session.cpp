// A session with the keyboard alone: the real demo host on a desktop of its own
// (tests/desktop/run-desktop.sh), driven by real X key events (xdotool), from opening the clip
// editor to closing it; the segments the host saved are then read back. And the focus, which a
// keyboard user follows with the eyes, shows on every control in both of the demo's looks.

#include "clipeditstyle.h"
#include "zuclipdialog_testkit.h"
#include "zudesktop_testkit.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

/// Seeks reach the player on its own threads; the keys that read the position wait for them.
constexpr int kSettleMs = 600;

bool xdotool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess run;
    run.start(QStringLiteral("xdotool"), arguments);
    if (!run.waitForFinished(20000) || run.exitStatus() != QProcess::NormalExit
        || run.exitCode() != 0)
        return false;
    if (output)
        *output = run.readAllStandardOutput();
    return true;
}

/// Presses \a keys one after another, as a person would, then lets the editor catch up.
bool press(const QStringList &keys)
{
    const bool sent = xdotool(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")}
            + keys);
    QTest::qWait(kSettleMs);
    return sent;
}

QStringList times(const QString &key, int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << key;
    return keys;
}

} // namespace

class tst_ZuKeyboardSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void focusShowsInBothLooks_data();
    void focusShowsInBothLooks();
    void cutWithTheKeyboardAlone();

private:
    QTemporaryDir m_dir;
};

void tst_ZuKeyboardSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_ZuKeyboardSession::focusShowsInBothLooks_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("advanced");
    QTest::newRow("light, list") << false << true;
    QTest::newRow("dark, list") << true << true;
    QTest::newRow("light, basic") << false << false;
    QTest::newRow("dark, basic") << true << false;
}

void tst_ZuKeyboardSession::focusShowsInBothLooks()
{
    QFETCH(bool, dark);
    QFETCH(bool, advanced);

    QStandardPaths::setTestModeEnabled(true);
    ZuPref::setValue(QStringLiteral("showClips"), advanced);
    applyClipEditStyle(*qApp, dark);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, true, true);
    dialog.setSourceTimeInfo(20000, 0);
    dialog.setClipData(
            {ZuTest::record(2000, 8000, 1, 0, 20000), ZuTest::record(9000, 12000, 2, 0, 20000)});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    QList<QWidget *> controls{ZuTest::child<QWidget>(&dialog, "clip_show_clip"),
                              ZuTest::child<QWidget>(&dialog, "applyButton"),
                              ZuTest::child<QWidget>(&dialog, "closeButton"),
                              ZuTest::player(&dialog)->sliderBar};
    if (advanced) {
        ZuClipSegmentWidget *row = dialog.getClipSegmentWidget(0);
        controls << ZuTest::child<QWidget>(&dialog, "clip_new_clip")
                 << ZuTest::child<QWidget>(&dialog, "clip_segment_delete")
                 << ZuTest::child<QWidget>(&dialog, "clip_moveup")
                 << ZuTest::child<QWidget>(&dialog, "clip_movedown")
                 << ZuTest::child<QWidget>(&dialog, "checkboxMerge") << ZuTest::list(&dialog)
                 << row->startTimeEdit << row->endTimeEdit;
    } else {
        controls << ZuTest::child<QWidget>(&dialog, "info_start_time")
                 << ZuTest::child<QWidget>(&dialog, "info_end_time");
    }
    // The dialog itself holds the focus while each control is pictured without and with it.
    for (QWidget *control : qAsConst(controls)) {
        QVERIFY(control && control->isVisible());
        if (!control->isEnabled())
            continue; // a disabled control takes no focus (Apply before any change)
        dialog.setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(dialog.hasFocus());
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage with = control->grab().toImage();
        QVERIFY2(with != without, qPrintable(control->objectName()));
    }
    qApp->setStyleSheet(QString());
}

void tst_ZuKeyboardSession::cutWithTheKeyboardAlone()
{
    ZU_REQUIRE_DESKTOP();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    const QString saved = m_dir.filePath(QStringLiteral("saved.json"));
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(CLIPEDIT_BINARY),
               {QStringLiteral("testsrc:duration=20,rate=25,size=320x240"),
                QStringLiteral("--output"), saved, QStringLiteral("--mode"),
                QStringLiteral("basic"), QStringLiteral("--batch")});
    QVERIFY(host.waitForStarted());
    auto stopHost = qScopeGuard([&host] {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished();
        }
    });

    // Open: the editor's window takes the keyboard.
    QByteArray window;
    QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QStringLiteral("^Clip - Test pattern$")},
                    &window));
    window = window.split('\n').first().trimmed();
    QVERIFY(!window.isEmpty());
    QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                     QString::fromLatin1(window)}));
    QTest::qWait(kSettleMs);

    // Start and end of the one segment: the focus key to the timeline, two seconds on (Right
    // alone steps a frame), E; six more, R.
    QVERIFY(press(QStringList{QStringLiteral("F6")} + times(QStringLiteral("shift+Right"), 2)));
    QVERIFY(press({QStringLiteral("e")}));
    QVERIFY(press(times(QStringLiteral("shift+Right"), 6)));
    QVERIFY(press({QStringLiteral("r")}));
    // A new segment from there (the editor shows the list), then a split four seconds later.
    QVERIFY(press({QStringLiteral("t")}));
    QVERIFY(press(QStringList{QStringLiteral("F6")} + times(QStringLiteral("shift+Right"), 4)));
    QVERIFY(press({QStringLiteral("s")}));
    // The last part moves up one place.
    QVERIFY(press({QStringLiteral("ctrl+Up")}));
    // From the timeline the tab order runs through the mode button, the list's buttons, the
    // current row's two editors (four fields each) and the check box to Apply, which Return
    // presses (Space is the player's, whatever has the focus).
    QVERIFY(press(times(QStringLiteral("Tab"), 15)));
    QVERIFY(press({QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
    // Close: nothing is left unsaved, so the window goes without a question and the host ends.
    QVERIFY(press({QStringLiteral("Escape")}));
    QTRY_COMPARE_WITH_TIMEOUT(host.state(), QProcess::NotRunning, 20000);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray segments = QJsonDocument::fromJson(file.readAll())
                                        .object()
                                        .value(QStringLiteral("segments"))
                                        .toArray();
    QStringList spans;
    for (const QJsonValue &segment : segments) {
        const QJsonObject o = segment.toObject();
        spans << QStringLiteral("%1-%2")
                         .arg(o.value(QStringLiteral("startTime")).toInt())
                         .arg(o.value(QStringLiteral("endTime")).toInt());
    }
    QCOMPARE(spans,
             QStringList({QStringLiteral("2000-8000"), QStringLiteral("12000-20000"),
                          QStringLiteral("8000-12000")}));
}

QTEST_MAIN(tst_ZuKeyboardSession)
#include "tst_zukeyboard_session.moc"
