// The demo host killed at random moments and started again: under Xvfb, driven by real X input
// (xdotool), killed with SIGKILL while the user types, drags a tag, splits or applies; started on
// the same source, it must offer the unapplied edits back and restore exactly what its window
// showed last. A journal cut short or filled with noise must be ignored.
//
// ZU_RECOVERY_KILLS (default 20) sets the number of kills, ZU_RECOVERY_SEED the random seed.
// What the window shows is read from the host itself: on SIGUSR1 it prints its state as JSON.

#include <QtTest>

#include "zumedia_testkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <random>

#include <sys/types.h>

namespace {

constexpr int kSourceMs = 8000;
constexpr int kMinimumMs = 1000; // the demo host's default shortest segment

/// What the window showed: each segment's times, host id and ordinal, and the "whole" flag.
struct Shown
{
    QList<QList<int>> segments;
    bool whole = false;
    int row = -1;
    bool sameSegments(const Shown &o) const { return segments == o.segments && whole == o.whole; }
    QString text() const
    {
        QStringList parts;
        for (const QList<int> &s : segments)
            parts << QStringLiteral("%1..%2#%3/%4").arg(s[0]).arg(s[1]).arg(s[2]).arg(s[3]);
        return QStringLiteral("[%1] whole=%2 row=%3")
                .arg(parts.join(QLatin1Char(' ')))
                .arg(whole)
                .arg(row);
    }
};

Shown shownOf(const QJsonObject &o)
{
    Shown s;
    for (const QJsonValue &v : o.value(QStringLiteral("segments")).toArray()) {
        const QJsonObject r = v.toObject();
        s.segments.append({r.value(QStringLiteral("startTime")).toInt(),
                           r.value(QStringLiteral("endTime")).toInt(),
                           r.value(QStringLiteral("clipId")).toInt(),
                           r.value(QStringLiteral("clipDataIndex")).toInt()});
    }
    s.whole = o.value(QStringLiteral("whole")).toBool();
    s.row = o.value(QStringLiteral("currentRow")).toInt(-1);
    return s;
}

QPoint centreOf(const QJsonValue &rect)
{
    const QJsonArray r = rect.toArray();
    return r.size() == 4 ? QPoint(r[0].toInt() + r[2].toInt() / 2, r[1].toInt() + r[3].toInt() / 2)
                         : QPoint();
}

/// Whether the process has a handler for SIGUSR1 in place (read from /proc, never by sending).
bool catchesUsr1(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGUSR1 - 1));
    }
    return false;
}

} // namespace

class tst_ClipEditHostRecovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void killedAndRestarted();

private:
    bool xdotool(const QStringList &arguments);
    bool startHost();
    /// The host's report of its window; empty when it does not answer.
    QJsonObject state();
    void killHost();
    QString journalPath() const;
    Shown stored() const;
    int pick(int n) { return n > 0 ? int(m_rng() % unsigned(n)) : 0; }
    /// Waits until the window has shown the same for a moment (input still in flight has
    /// landed) and returns that.
    Shown settled();

    // Edits by real input; \a finish false leaves the gesture open (a key or button held) for
    // the kill.
    bool typeIntoRow(bool finish);
    bool dragTag(bool finish);
    bool split();

    QTemporaryDir m_dir;
    QProcess m_xvfb;
    QString m_display;
    QString m_xdotool;
    QString m_video;
    QString m_store;
    QProcessEnvironment m_env;
    QProcess *m_host = nullptr;
    QByteArray m_out;
    QJsonObject m_state;
    std::mt19937 m_rng;
};

void tst_ClipEditHostRecovery::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || m_xdotool.isEmpty())
        QSKIP("Xvfb or xdotool is not installed");
    QVERIFY(m_dir.isValid());
    bool ok = false;
    const uint seed = qEnvironmentVariableIntValue("ZU_RECOVERY_SEED", &ok);
    m_rng.seed(ok ? seed : 20261225u);
    std::printf("recovery: seed %u\n", ok ? seed : 20261225u);

    // The server says which display it took once it is ready for clients.
    m_xvfb.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());

    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("tmp"))));
    m_env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : m_env.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("QT_")))
            m_env.remove(name);
    }
    m_env.insert(QStringLiteral("DISPLAY"), m_display);
    m_env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    m_env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));

    m_video = m_dir.filePath(QStringLiteral("eight_seconds.mp4"));
    QVERIFY(ZuTest::makeTestVideo(m_video, QStringLiteral("320x240"), kSourceMs / 1000, 25));
    // The host stores what it applies where it loads from, as an application keeps its items.
    m_store = m_dir.filePath(QStringLiteral("store.json"));
    QFile store(m_store);
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(R"({"segments": [{"startTime": 0, "endTime": 5000, "clipId": 11},
                                 {"startTime": 5000, "endTime": 8000, "clipId": 12}]})");
}

void tst_ClipEditHostRecovery::cleanupTestCase()
{
    if (m_host)
        killHost();
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
}

bool tst_ClipEditHostRecovery::xdotool(const QStringList &arguments)
{
    QProcess run;
    run.setProcessEnvironment(m_env);
    run.start(m_xdotool, arguments);
    return run.waitForFinished(10000) && run.exitCode() == 0;
}

bool tst_ClipEditHostRecovery::startHost()
{
    m_host = new QProcess(this);
    m_host->setProcessEnvironment(m_env);
    m_host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_out.clear();
    m_host->start(QStringLiteral(CLIPEDIT_BINARY),
                  {m_video, QStringLiteral("--segments"), m_store, QStringLiteral("--output"),
                   m_store, QStringLiteral("--mode"), QStringLiteral("advanced")});
    if (!m_host->waitForStarted(10000))
        return false;
    const qint64 pid = m_host->processId();
    if (!QTest::qWaitFor([pid] { return catchesUsr1(pid); }, 30000))
        return false;
    // Up once the window reports its timeline on screen.
    return QTest::qWaitFor(
            [this] {
                return !state().value(QStringLiteral("widgets"))
                                .toObject()
                                .value(QStringLiteral("clip_slider"))
                                .toArray()
                                .isEmpty();
            },
            30000);
}

QJsonObject tst_ClipEditHostRecovery::state()
{
    m_state = QJsonObject();
    if (!m_host || m_host->state() != QProcess::Running)
        return m_state;
    ::kill(pid_t(m_host->processId()), SIGUSR1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        m_host->waitForReadyRead(100);
        m_out += m_host->readAllStandardOutput();
        int newline;
        while ((newline = m_out.indexOf('\n')) >= 0) {
            const QByteArray line = m_out.left(newline);
            m_out.remove(0, newline + 1);
            if (line.startsWith("state "))
                m_state = QJsonDocument::fromJson(line.mid(6)).object();
        }
        if (!m_state.isEmpty())
            return m_state;
    }
    return m_state;
}

void tst_ClipEditHostRecovery::killHost()
{
    ::kill(pid_t(m_host->processId()), SIGKILL);
    m_host->waitForFinished(10000);
    delete m_host;
    m_host = nullptr;
    // A button held when the host died stays held in the server.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QString tst_ClipEditHostRecovery::journalPath() const
{
    const QDir folder(
            m_dir.filePath(QStringLiteral("home/.local/share/libzupclip/clipedit/recovery")));
    const QStringList files = folder.entryList({QStringLiteral("*.journal")}, QDir::Files);
    return files.size() == 1 ? folder.filePath(files.first()) : QString();
}

Shown tst_ClipEditHostRecovery::stored() const
{
    QFile file(m_store);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return shownOf(QJsonDocument::fromJson(file.readAll()).object());
}

Shown tst_ClipEditHostRecovery::settled()
{
    QTest::qWait(100 + pick(300));
    Shown before = shownOf(state());
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(300);
        const Shown now = shownOf(state());
        if (now.sameSegments(before) && now.row == before.row)
            return now;
        before = now;
    }
    return before;
}

bool tst_ClipEditHostRecovery::typeIntoRow(bool finish)
{
    const QJsonObject widgets = m_state.value(QStringLiteral("widgets")).toObject();
    const QJsonArray rect = widgets.value(pick(2) ? QStringLiteral("row_clip_start_time")
                                                  : QStringLiteral("row_clip_end_time"))
                                    .toArray();
    if (rect.size() != 4)
        return false;
    const int x = rect[0].toInt() + 4 + pick(qMax(1, rect[2].toInt() - 8));
    const int y = rect[1].toInt() + rect[3].toInt() / 2;
    QString digits;
    for (int i = pick(3); i >= 0; --i)
        digits += QChar(QLatin1Char(char('0' + pick(10))));
    if (!xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                  QStringLiteral("click"), QStringLiteral("1")})
        || !xdotool(
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), digits}))
        return false;
    return !finish || xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
}

bool tst_ClipEditHostRecovery::dragTag(bool finish)
{
    const QJsonArray at = m_state.value(QStringLiteral("tags"))
                                  .toObject()
                                  .value(pick(2) ? QStringLiteral("start") : QStringLiteral("end"))
                                  .toArray();
    if (at.size() != 2)
        return false;
    int x = at[0].toInt();
    const int y = at[1].toInt();
    if (!xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                  QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int i = pick(3); i >= 0; --i) {
        x += (pick(2) ? 1 : -1) * (10 + pick(60));
        QTest::qWait(30 + pick(60));
        if (!xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}))
            return false;
    }
    return !finish || xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool tst_ClipEditHostRecovery::split()
{
    // A position inside the current segment, the shortest length away from both its ends.
    const Shown s = shownOf(m_state);
    if (s.row < 0 || s.row >= s.segments.size())
        return false;
    const int start = s.segments[s.row][0];
    const int end = s.segments[s.row][1];
    if (end - start < 2 * kMinimumMs + 200)
        return false;
    const int position = start + kMinimumMs + 100 + pick(end - start - 2 * kMinimumMs - 200);
    const QJsonArray bar = m_state.value(QStringLiteral("widgets"))
                                   .toObject()
                                   .value(QStringLiteral("clip_slider"))
                                   .toArray();
    const int margin = m_state.value(QStringLiteral("timeline"))
                               .toObject()
                               .value(QStringLiteral("margin"))
                               .toInt();
    if (bar.size() != 4)
        return false;
    const int groove = bar[2].toInt() - 2 * margin;
    const int x = bar[0].toInt() + margin + int(qint64(position) * groove / kSourceMs);
    // Below the tags, on the groove: a click there moves the position.
    const int y = bar[1].toInt() + bar[3].toInt() - 3;
    if (!xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                  QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    QTest::qWait(300);
    return xdotool({QStringLiteral("key"), QStringLiteral("s")});
}

void tst_ClipEditHostRecovery::killedAndRestarted()
{
    bool ok = false;
    int kills = qEnvironmentVariableIntValue("ZU_RECOVERY_KILLS", &ok);
    if (!ok || kills <= 0)
        kills = 20;
    const QStringList kinds{QStringLiteral("typing"), QStringLiteral("tag drag"),
                            QStringLiteral("split"), QStringLiteral("apply")};
    QVERIFY(startHost());
    Shown last = shownOf(m_state);
    int restores = 0;
    int ignored = 0;
    bool cutShortDone = false;
    bool noiseDone = false;
    QMap<QString, int> byKind;
    for (int round = 0; round < kills; ++round) {
        // A few finished edits, then the one the kill interrupts.
        for (int i = pick(3); i > 0; --i) {
            state();
            const int which = pick(3);
            if (which == 0)
                typeIntoRow(true);
            else if (which == 1)
                dragTag(true);
            else if (!split())
                dragTag(true);
            QTest::qWait(150);
        }
        const QString kind = kinds.at((round + pick(2) * 2) % kinds.size());
        ++byKind[kind];
        state();
        if (kind == QLatin1String("typing"))
            typeIntoRow(false);
        else if (kind == QLatin1String("tag drag"))
            dragTag(false);
        else if (kind == QLatin1String("split") && !split())
            dragTag(false);
        if (kind == QLatin1String("apply")) {
            // Killed within moments of the click: the host may have written its file or not.
            last = settled();
            const QPoint apply = centreOf(m_state.value(QStringLiteral("widgets"))
                                                  .toObject()
                                                  .value(QStringLiteral("applyButton")));
            xdotool({QStringLiteral("mousemove"), QString::number(apply.x()),
                     QString::number(apply.y()), QStringLiteral("click"), QStringLiteral("1")});
            QTest::qWait(pick(60));
        } else {
            // What the window shows once the input has landed is what must come back.
            last = settled();
        }
        QVERIFY2(!last.segments.isEmpty(), "the host does not answer");
        killHost();

        const Shown kept = stored();
        bool expectOffer = !last.sameSegments(kept);
        Shown expected = last;
        // Twice in a run the journal is damaged before the restart (cut short, then filled with
        // noise): it must be ignored.
        const bool cutShort = expectOffer && !cutShortDone && round >= kills / 4;
        const bool noise = expectOffer && cutShortDone && !noiseDone;
        const bool damage = cutShort || noise;
        cutShortDone = cutShortDone || cutShort;
        noiseDone = noiseDone || noise;
        if (damage) {
            const QString path = journalPath();
            QVERIFY(!path.isEmpty());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray good = file.readAll();
            QByteArray bad = good.left(good.size() / 2);
            if (noise) {
                bad = good;
                for (int i = good.size() / 3; i < good.size(); ++i)
                    bad[i] = char(pick(256));
            }
            file.resize(0);
            file.seek(0);
            file.write(bad);
            file.close();
            expectOffer = false;
            expected = kept;
            ++ignored;
        }

        QVERIFY(startHost());
        if (expectOffer) {
            // Return is pressed once the question has the focus, as a person sees it come up:
            // a key sent while the window system is still mapping it goes elsewhere.
            QVERIFY2(QTest::qWaitFor(
                             [this] {
                                 return state()
                                         .value(QStringLiteral("question"))
                                         .toObject()
                                         .value(QStringLiteral("active"))
                                         .toBool();
                             },
                             10000),
                     qPrintable(QStringLiteral("round %1 (%2): no offer to restore %3 (stored %4)")
                                        .arg(round)
                                        .arg(kind, last.text(), kept.text())));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            QVERIFY(QTest::qWaitFor(
                    [this] {
                        return state().value(QStringLiteral("question")).toObject().isEmpty();
                    },
                    10000));
            ++restores;
        } else {
            QTest::qWait(400);
            QVERIFY2(state().value(QStringLiteral("question")).toObject().isEmpty(),
                     qPrintable(QStringLiteral("round %1 (%2): an offer where none was due")
                                        .arg(round)
                                        .arg(kind)));
        }
        const Shown now = shownOf(state());
        QVERIFY2(now.sameSegments(expected) && (!expectOffer || now.row == expected.row),
                 qPrintable(QStringLiteral("round %1 (%2): after the restart %3, expected %4")
                                    .arg(round)
                                    .arg(kind, now.text(), expected.text())));
        last = now;
        if (damage) {
            // The trace log is named after the program (clipedit, or clipedit6 built on Qt 6).
            QFile log(m_dir.filePath(
                    QStringLiteral("tmp/%1.1.log")
                            .arg(QFileInfo(QStringLiteral(CLIPEDIT_BINARY)).fileName())));
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY2(log.readAll().contains("ignored"), "the damaged journal left no log line");
        }
    }
    std::printf("recovery: %d kills (%d typing, %d tag drag, %d split, %d apply), %d restores, %d "
                "damaged journals ignored\n",
                kills, byKind.value(kinds[0]), byKind.value(kinds[1]), byKind.value(kinds[2]),
                byKind.value(kinds[3]), restores, ignored);
    QVERIFY(restores > 0);
    if (kills >= 6)
        QCOMPARE(ignored, 2);
    killHost();
}

QTEST_GUILESS_MAIN(tst_ClipEditHostRecovery)
#include "tst_clipedithost_recovery.moc"
