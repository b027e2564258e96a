// A session with the keyboard alone: the real demo host on a desktop of its own
// (tests/desktop/run-desktop.sh), driven by real X key events (xdotool), from opening the clip
// editor to closing it; the segments the host saved are then read back.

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
    const bool sent = xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                          QStringLiteral("60")}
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
    void cutWithTheKeyboardAlone();

private:
    QTemporaryDir m_dir;
};

void tst_ZuKeyboardSession::initTestCase()
{
    const QString missing = qEnvironmentVariable("ZU_DESKTOP_MISSING");
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no desktop session, missing: ") + missing));
    if (!qEnvironmentVariableIsSet("ZU_DESKTOP"))
        QSKIP("not on a desktop session (run through tests/desktop/run-desktop.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    QVERIFY(m_dir.isValid());
}

void tst_ZuKeyboardSession::cutWithTheKeyboardAlone()
{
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

    // Start and end of the one segment: the focus key to the timeline, two seconds on, E; six
    // more, R.
    QVERIFY(press(QStringList{QStringLiteral("F6")} + times(QStringLiteral("Right"), 2)));
    QVERIFY(press({QStringLiteral("e")}));
    QVERIFY(press(times(QStringLiteral("Right"), 6)));
    QVERIFY(press({QStringLiteral("r")}));
    // A new segment from there (the editor shows the list), then a split four seconds later.
    QVERIFY(press({QStringLiteral("t")}));
    QVERIFY(press(QStringList{QStringLiteral("F6")} + times(QStringLiteral("Right"), 4)));
    QVERIFY(press({QStringLiteral("s")}));
    // The last part moves up one place.
    QVERIFY(press({QStringLiteral("ctrl+Up")}));
    // From the timeline the tab order runs through the mode button, the list's buttons, the
    // current row's two editors (four fields each) and the check box to Apply.
    QVERIFY(press(times(QStringLiteral("Tab"), 15)));
    QVERIFY(press({QStringLiteral("space")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
    // Close: nothing is left unsaved, so the window goes without a question and the host ends.
    QVERIFY(press({QStringLiteral("Escape")}));
    QTRY_COMPARE_WITH_TIMEOUT(host.state(), QProcess::NotRunning, 20000);
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray segments =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("segments")).toArray();
    QStringList spans;
    for (const QJsonValue &segment : segments) {
        const QJsonObject o = segment.toObject();
        spans << QStringLiteral("%1-%2").arg(o.value(QStringLiteral("startTime")).toInt())
                         .arg(o.value(QStringLiteral("endTime")).toInt());
    }
    QCOMPARE(spans, QStringList({QStringLiteral("2000-8000"), QStringLiteral("12000-20000"),
                                 QStringLiteral("8000-12000")}));
}

QTEST_MAIN(tst_ZuKeyboardSession)
#include "tst_zukeyboard_session.moc"
