// The demo host as a person uses it: the real program on a real X server (Xvfb), driven with real
// mouse and key events (xdotool) through a typical session, and the file it writes read back.
//
// Where to click is learnt from a twin: a copy of this program (ZU_SESSION_TWIN) that builds the
// same window on the same X server at the same size and reports where its controls are.
#include "clipedit_testkit.h"
#include "clipedithost.h"
#include "clipeditstyle.h"
#include "zumedia_testkit.h"

#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zupclipplayer.h>
#include <zupref.h>
#include <zusliderbar.h>

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>

namespace {

QJsonObject rectJson(const QWidget *w, const QWidget *window)
{
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return QJsonObject{{QStringLiteral("x"), at.x()},
                       {QStringLiteral("y"), at.y()},
                       {QStringLiteral("w"), w->width()},
                       {QStringLiteral("h"), w->height()}};
}

/// The twin: the window the real program shows, built here, and where its controls are.
int runTwin(int argc, char **argv)
{
    ClipEditTest::prepareDemoLikeApplication();
    QApplication app(argc, argv);
    ClipEditTest::setUpDemoLikeApplication(QStringLiteral("libzupclip-session-twin"));
    applyClipEditStyle(app, false);

    ClipEditOptions options;
    options.source = qEnvironmentVariable("ZU_SESSION_SOURCE");
    options.advanced = true;
    options.interactiveErrors = false;
    ClipEditHost host(options);
    if (!host.start())
        return 1;
    ZuClipDialog *dialog = host.dialog();
    if (!QTest::qWaitForWindowExposed(dialog))
        return 1;
    const QStringList size = qEnvironmentVariable("ZU_SESSION_SIZE").split(QLatin1Char('x'));
    dialog->resize(size.value(0).toInt(), size.value(1).toInt());
    QTest::qWait(300);

    auto *player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
    auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
    ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(0);
    if (!player || !list || !row)
        return 1;
    QJsonObject out;
    out.insert(QStringLiteral("window"),
               QJsonObject{{QStringLiteral("w"), dialog->width()},
                           {QStringLiteral("h"), dialog->height()}});
    out.insert(QStringLiteral("timeline"), rectJson(player->sliderBar, dialog));
    out.insert(QStringLiteral("margin"), player->sliderBar->horiMargin());
    out.insert(QStringLiteral("split"), rectJson(player->splitButton, dialog));
    out.insert(QStringLiteral("row"), rectJson(row, dialog));
    out.insert(QStringLiteral("rowTitle"), rectJson(row->segNameLabel, dialog));
    out.insert(QStringLiteral("rowStart"), rectJson(row->startTimeEdit, dialog));
    out.insert(QStringLiteral("rowPitch"),
               list->visualItemRect(list->item(0)).height() + 2 * list->spacing());
    for (const char *name : {"applyButton", "closeButton"})
        out.insert(QLatin1String(name),
                   rectJson(dialog->findChild<QPushButton *>(QLatin1String(name)), dialog));
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    dialog->setDataChanged(false);
    return 0;
}

QPoint centre(const QJsonObject &r)
{
    return QPoint(r.value(QStringLiteral("x")).toInt() + r.value(QStringLiteral("w")).toInt() / 2,
                  r.value(QStringLiteral("y")).toInt() + r.value(QStringLiteral("h")).toInt() / 2);
}

} // namespace

class tst_ClipEditHostSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void typicalSession();

private:
    QProcessEnvironment environment() const;
    /// Runs xdotool with \a arguments; its output, or a null string when it failed.
    QString xdotool(const QStringList &arguments);
    /// Starts the real program; waits for its window and returns its id and origin.
    bool launch(QProcess *clipedit, const QStringList &arguments, QString *window, QPoint *origin,
                QSize *size);
    void click(const QPoint &at);
    /// Apply offers to export the segments; the user declines (Escape in the offer).
    void declineExport();
    void drag(const QPoint &from, const QPoint &to);
    static QList<QPair<int, int>> writtenSpans(const QString &path);
    /// Whether \a process has ended (or does within a few seconds).
    static bool ended(QProcess *process)
    {
        return process->state() == QProcess::NotRunning || process->waitForFinished(10000);
    }
    /// Saves the whole screen beside the tests, to show what went wrong.
    void keepScreen(const QString &name);

    QTemporaryDir m_dir;
    QString m_video;
    QString m_xdotool;
    QString m_display;
    QProcess m_xvfb;
    QPoint m_origin;
};

QProcessEnvironment tst_ClipEditHostSession::environment() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.remove(QStringLiteral("QT_SCALE_FACTOR"));
    e.insert(QStringLiteral("DISPLAY"), m_display);
    e.insert(QStringLiteral("HOME"), m_dir.path()); // the demo's preferences stay in the test
    e.insert(QStringLiteral("TMPDIR"), m_dir.path());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    return e;
}

void tst_ClipEditHostSession::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || m_xdotool.isEmpty())
        QSKIP("Xvfb and xdotool are needed for real X events");
    QVERIFY(m_dir.isValid());
    m_video = m_dir.filePath(QStringLiteral("four_seconds.mp4"));
    QVERIFY(ZuTest::makeTestVideo(m_video, QStringLiteral("320x240"), 4, 25));

    // The server picks a free display itself and names it on the descriptor given.
    m_xvfb.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-dpi"), QStringLiteral("96")});
    QVERIFY(m_xvfb.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running, 20000);
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), m_xvfb.readAllStandardError().constData());
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
}

void tst_ClipEditHostSession::cleanupTestCase()
{
    if (m_xvfb.state() == QProcess::Running) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
    }
}

QString tst_ClipEditHostSession::xdotool(const QStringList &arguments)
{
    QProcess run;
    run.setProcessEnvironment(environment());
    run.start(m_xdotool, arguments);
    if (!run.waitForFinished(20000) || run.exitCode() != 0) {
        qWarning("xdotool %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 run.readAllStandardError().constData());
        return QString();
    }
    return QString::fromLocal8Bit(run.readAllStandardOutput());
}

bool tst_ClipEditHostSession::launch(QProcess *clipedit, const QStringList &arguments,
                                     QString *window, QPoint *origin, QSize *size)
{
    clipedit->setProcessEnvironment(environment());
    clipedit->start(QStringLiteral(CLIPEDIT_BINARY), arguments);
    if (!clipedit->waitForStarted(10000))
        return false;
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Clip - ")});
    *window = found.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (window->isEmpty())
        return false;
    // The window settles its size once its list has been laid out.
    QTest::qWait(700);
    const QString shell = xdotool(
            {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), *window});
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0),
                      line.section(QLatin1Char('='), 1).toInt());
    *origin = QPoint(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")));
    *size = QSize(values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    m_origin = *origin;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
    return !size->isEmpty();
}

void tst_ClipEditHostSession::click(const QPoint &at)
{
    const QPoint p = m_origin + at;
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(300);
}

void tst_ClipEditHostSession::declineExport()
{
    const QString offer = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Export$")})
                                  .section(QLatin1Char('\n'), 0, 0)
                                  .trimmed();
    if (offer.isEmpty())
        return;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), offer, QStringLiteral("key"),
             QStringLiteral("Escape")});
    QTest::qWait(300);
}

void tst_ClipEditHostSession::drag(const QPoint &from, const QPoint &to)
{
    const QPoint a = m_origin + from;
    const QPoint b = m_origin + to;
    QStringList steps{QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1")};
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint p = a + (b - a) * i / kSteps;
        steps << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
              << QString::number(p.x()) << QString::number(p.y());
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup")
          << QStringLiteral("1");
    xdotool(steps);
    QTest::qWait(400);
}

void tst_ClipEditHostSession::keepScreen(const QString &name)
{
    const QString path = QStringLiteral(ZU_TEST_BUILD_DIR "/session-%1.png").arg(name);
    QProcess import;
    import.setProcessEnvironment(environment());
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (import.waitForFinished(20000) && import.exitCode() == 0)
        qWarning("the screen is in %s", qPrintable(path));
}

QList<QPair<int, int>> tst_ClipEditHostSession::writtenSpans(const QString &path)
{
    QFile file(path);
    QList<QPair<int, int>> spans;
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    const QJsonArray segments = QJsonDocument::fromJson(file.readAll())
                                        .object()
                                        .value(QStringLiteral("segments"))
                                        .toArray();
    for (const QJsonValue &v : segments)
        spans.append(qMakePair(v.toObject().value(QStringLiteral("startTime")).toInt(),
                               v.toObject().value(QStringLiteral("endTime")).toInt()));
    return spans;
}

void tst_ClipEditHostSession::typicalSession()
{
    const QString output = m_dir.filePath(QStringLiteral("result.json"));
    QProcess clipedit;
    clipedit.setProcessChannelMode(QProcess::SeparateChannels);
    QString window;
    QPoint origin;
    QSize size;
    QVERIFY(launch(&clipedit,
                   {m_video, QStringLiteral("--mode"), QStringLiteral("advanced"),
                    QStringLiteral("--output"), output},
                   &window, &origin, &size));

    // Where the controls are, from the twin at the same size on the same server.
    QProcess twin;
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("ZU_SESSION_TWIN"), QStringLiteral("1"));
    e.insert(QStringLiteral("ZU_SESSION_SOURCE"), m_video);
    e.insert(QStringLiteral("ZU_SESSION_SIZE"),
             QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    twin.setProcessEnvironment(e);
    twin.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(twin.waitForFinished(60000));
    QCOMPARE(twin.exitCode(), 0);
    const QJsonObject at = QJsonDocument::fromJson(twin.readAllStandardOutput()).object();
    QVERIFY2(!at.isEmpty(), "the twin said nothing");
    const QJsonObject timeline = at.value(QStringLiteral("timeline")).toObject();
    const int margin = at.value(QStringLiteral("margin")).toInt();
    const auto onTimeline = [&](double fraction) {
        const int x0 = timeline.value(QStringLiteral("x")).toInt() + margin;
        const int groove = timeline.value(QStringLiteral("w")).toInt() - 2 * margin;
        return QPoint(x0 + int(groove * fraction),
                      timeline.value(QStringLiteral("y")).toInt()
                              + timeline.value(QStringLiteral("h")).toInt() / 2);
    };
    const int pitch = at.value(QStringLiteral("rowPitch")).toInt();
    const QPoint title = centre(at.value(QStringLiteral("rowTitle")).toObject());

    // A click on the timeline; then, with the row's start editor holding the focus, the key for
    // Set Start Point; then the thumb dragged on from where it was.
    click(onTimeline(0.25));
    click(centre(at.value(QStringLiteral("rowStart")).toObject()));
    xdotool({QStringLiteral("key"), QStringLiteral("e")});
    QTest::qWait(300);
    drag(onTimeline(0.25), onTimeline(0.75));
    // Split where the thumb was let go: two segments, the second one current.
    click(centre(at.value(QStringLiteral("split")).toObject()));
    // The second row dragged above the first.
    drag(title + QPoint(0, pitch), title - QPoint(0, pitch / 3));
    click(centre(at.value(QStringLiteral("applyButton")).toObject()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
    declineExport();

    const QList<QPair<int, int>> first = writtenSpans(output);
    QCOMPARE(first.size(), 2);
    // The cut lies where the thumb was let go, three quarters along (a frame or two either way).
    const int cut = first.at(0).first;
    QVERIFY2(qAbs(cut - 3000) <= 120, qPrintable(QString::number(cut)));
    QCOMPARE(first.at(0), qMakePair(cut, 4000));
    // The key acted although a time editor had the focus: the start is where the click went,
    // on a frame's start (25 fps).
    const int start = first.at(1).first;
    QVERIFY2(qAbs(start - 1000) <= 120 && start % 40 == 0, qPrintable(QString::number(start)));
    QCOMPARE(first.at(1), qMakePair(start, cut));
    QCOMPARE(cut % 40, 0);

    // Nothing unsaved: Close ends the program without a question.
    click(centre(at.value(QStringLiteral("closeButton")).toObject()));
    if (!ended(&clipedit))
        keepScreen(QStringLiteral("close"));
    QVERIFY(clipedit.state() == QProcess::NotRunning);
    QCOMPARE(clipedit.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(clipedit.readAllStandardOutput());
    QVERIFY2(said.contains(QStringLiteral("applied 2 segment(s)"))
                     && said.contains(QStringLiteral("wrote 2 segment(s) to ") + output),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("stop conversion")), qPrintable(said));

    // Reopened with what it wrote: both segments are there, in advanced mode, where a row moved
    // back up and Apply hand over both.
    const QString second = m_dir.filePath(QStringLiteral("again.json"));
    QProcess again;
    QVERIFY(launch(&again,
                   {m_video, QStringLiteral("--segments"), output, QStringLiteral("--output"),
                    second},
                   &window, &origin, &size));
    click(title + QPoint(0, pitch));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Up")});
    QTest::qWait(300);
    click(centre(at.value(QStringLiteral("applyButton")).toObject()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(second), 10000);
    declineExport();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    const QList<QPair<int, int>> reordered{first.at(1), first.at(0)};
    QCOMPARE(writtenSpans(second), reordered);
    click(centre(at.value(QStringLiteral("closeButton")).toObject()));
    if (!ended(&again))
        keepScreen(QStringLiteral("close-again"));
    QVERIFY(again.state() == QProcess::NotRunning);
    QCOMPARE(again.exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("ZU_SESSION_TWIN"))
        return runTwin(argc, argv);
    QApplication app(argc, argv);
    tst_ClipEditHostSession test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipedithost_session.moc"
