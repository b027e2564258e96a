// The demo host as a screen reader meets it: the real program on a desktop session of its own
// (tests/desktop/run-desktop.sh), read over the accessibility bus by an independent client
// (tests/desktop/atspi_tree.py, written with pyatspi), in English and German.

#include "zudesktop_testkit.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One accessible object from the client's dump, held flat; the tree is kept in path alone. A
// child's path is its parent's path plus one more index, and childrenOf() relies on that.
struct Node
{
    QString role, name, description;
    QVariant value;
    QStringList states;
    QList<int> path;
};

// Reads one JSON object per line and keeps the nodes in the order they were printed. That order
// matters: find() returns the first match, and childrenOf() hands on siblings as they come.
QList<Node> parseTree(const QByteArray &output)
{
    QList<Node> nodes;
    for (const QByteArray &line : output.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // A blank line, such as the piece after the last newline, and a line that is no JSON
        // object both parse to an empty object and are dropped here without an error.
        if (o.isEmpty())
            continue;
        Node n;
        n.role = o.value(QStringLiteral("role")).toString();
        n.name = o.value(QStringLiteral("name")).toString();
        n.description = o.value(QStringLiteral("description")).toString();
        n.value = o.value(QStringLiteral("value")).toVariant();
        for (const QJsonValue &s : o.value(QStringLiteral("states")).toArray())
            n.states << s.toString();
        for (const QJsonValue &p : o.value(QStringLiteral("path")).toArray())
            n.path << p.toInt();
        nodes << n;
    }
    return nodes;
}

// Returns the first node with this role and name, or nullptr. The pointer points into the given
// list, so the list must outlive it and stay unchanged. The match is exact unless prefix is set:
// "Play" does not find "Play All Segments".
const Node *find(const QList<Node> &nodes, const QString &role, const QString &name,
                 bool prefix = false)
{
    for (const Node &n : nodes) {
        if (n.role == role && (prefix ? n.name.startsWith(name) : n.name == name))
            return &n;
    }
    return nullptr;
}

// Picks direct children by path. For a parent at 0,2 the node 0,2,1 is taken, 0,2,1,0 is one level
// too deep and 0,3,1 has another parent. The parent must not be null, so callers check the result
// of find() first.
QList<const Node *> childrenOf(const QList<Node> &nodes, const Node *parent)
{
    QList<const Node *> result;
    for (const Node &n : nodes) {
        if (n.path.size() == parent->path.size() + 1
            && n.path.mid(0, parent->path.size()) == parent->path)
            result << &n;
    }
    return result;
}

// Lists role and name of what was read, so that a failed lookup shows in the log what was there
// instead.
QString describe(const QList<Node> &nodes)
{
    QStringList lines;
    for (const Node &n : nodes)
        lines << n.role + QStringLiteral(" \"") + n.name + QStringLiteral("\"");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each data row starts the demo host in one language, lets the Python client dump its accessible
// tree to standard output, stops the host and then checks the parsed nodes. initTestCase() must
// have found the interpreter and written the segments file before that. The checks work on the
// dump alone, so they run after both processes are done.
class tst_ZuAccessibleAtspi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readerHearsTheEditor_data();
    void readerHearsTheEditor();

private:
    QString m_python;
    // Holds segments.json and serves as the host's home directory. Both language rows share it,
    // and it is removed with the test object.
    QTemporaryDir m_dir;
};

void tst_ZuAccessibleAtspi::initTestCase()
{
    ZU_REQUIRE_DESKTOP();
    // The system's interpreter carries the distribution's pyatspi; another one on the PATH may not.
    for (const QString &candidate :
         {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        // findExecutable() returns an empty string when the PATH has no python3.
        if (candidate.isEmpty())
            continue;
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        // waitForFinished() is also false when the program could not be started. The exit status
        // is tested before the exit code because the code means nothing after a crash; a failed
        // import ends normally with a code other than 0.
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0) {
            m_python = candidate;
            break;
        }
    }
    // A machine without pyatspi skips the test instead of failing it; a skip here skips the data
    // rows too.
    if (m_python.isEmpty())
        QSKIP("no Python with pyatspi (python3-pyatspi)");
    QVERIFY(m_dir.isValid());
    QFile segments(m_dir.filePath(QStringLiteral("segments.json")));
    QVERIFY(segments.open(QIODevice::WriteOnly));
    // Times are in milliseconds. The rows below expect them spoken: 4320 to 10000 gives "4.320
    // seconds", "10 seconds" and a duration of 5680, "5.680 seconds". The file is flushed and
    // closed when segments goes out of scope, before a host reads it.
    segments.write(R"({"segments": [{"startTime": 4320, "endTime": 10000},)"
                   R"( {"startTime": 12000, "endTime": 15500}]})");
}

void tst_ZuAccessibleAtspi::readerHearsTheEditor_data()
{
    QTest::addColumn<QString>("language");
    // role|name[|part of the description], "name*" for a name that starts so
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QString>("timeline");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("timelineKeys");
    QTest::addColumn<QString>("startTag");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("rows");

    // Values are streamed in the order of the columns above. Whole seconds are expected without
    // decimals (10000 is "10 seconds"), others with three (15500 is "15.500 seconds").
    QTest::newRow("English")
            << "en"
            << QStringList{"push button|Play All Segments|(A)",
                           "push button|Set Start Point|(E)",
                           "push button|Set End Point|(R)",
                           "push button|Split|(S)",
                           "push button|New Clip|(T)",
                           "push button|Delete Clip|(Delete)",
                           "push button|Move Up|(Ctrl+Up)",
                           "push button|Play|Space",
                           "push button|Stop|(X)",
                           "push button|Previous Frame|Left",
                           "push button|Apply",
                           "spin button|Start, segment 1",
                           "spin button|End, segment 2",
                           "image|Thumbnail of segment 2",
                           "check box|Output segments as a whole one"}
            << "Timeline"
            << "0 seconds of 20 seconds"
            << "Left and Right step a frame"
            << "Segment start"
            << "4.320 seconds"
            << "Segments"
            << QStringList{
                       "Segment 1, start 4.320 seconds, end 10 seconds, duration 5.680 seconds",
                       "Segment 2, start 12 seconds, end 15.500 seconds, duration 3.500 seconds"};
    // The same controls in the same order, with translated key names and a decimal comma. Roles
    // stay English, since they come from the client and not from the host's translation.
    QTest::newRow("German")
            << "de"
            << QStringList{"push button|Alle Segmente abspielen|(A)",
                           "push button|Anfangspunkt setzen|(E)",
                           "push button|Endpunkt setzen|(R)",
                           "push button|Teilen|(S)",
                           "push button|Neuer Clip|(T)",
                           "push button|Clip löschen|(Entf)",
                           "push button|Nach oben|(Strg+Hoch)",
                           "push button|Wiedergabe|Leertaste",
                           "push button|Stopp|(X)",
                           "push button|Vorheriges Bild|Links",
                           "push button|Übernehmen",
                           "spin button|Anfang, Segment 1",
                           "spin button|Ende, Segment 2",
                           "image|Vorschaubild von Segment 2",
                           "check box|Segmente zu einer Datei zusammenfügen"}
            << "Zeitleiste"
            << "0 Sekunden von 20 Sekunden"
            << "Links und Rechts gehen ein Bild zurück und vor"
            << "Segmentanfang"
            << "4,320 Sekunden"
            << "Segmente"
            << QStringList{
                       "Segment 1, Anfang 4,320 Sekunden, Ende 10 Sekunden, Dauer 5,680 Sekunden",
                       "Segment 2, Anfang 12 Sekunden, Ende 15,500 Sekunden, Dauer 3,500 Sekunden"};
}

void tst_ZuAccessibleAtspi::readerHearsTheEditor()
{
    QFETCH(QString, language);
    QFETCH(QStringList, heard);
    QFETCH(QString, timeline);
    QFETCH(QString, position);
    QFETCH(QString, timelineKeys);
    QFETCH(QString, startTag);
    QFETCH(QString, startTime);
    QFETCH(QString, list);
    QFETCH(QStringList, rows);

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path()); // the demo's preferences stay in the test
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The generated test picture lasts 20 seconds, which is where the "of 20 seconds" in the
    // expected position comes from. Mode and language are given on the command line, so they do
    // not hang on what an earlier row left in the shared home directory.
    host.start(QStringLiteral(CLIPEDIT_BINARY),
               {QStringLiteral("testsrc:duration=20,rate=25,size=320x240"),
                QStringLiteral("--segments"), m_dir.filePath(QStringLiteral("segments.json")),
                QStringLiteral("--mode"), QStringLiteral("advanced"), QStringLiteral("--lang"),
                language, QStringLiteral("--batch")});
    QVERIFY(host.waitForStarted());

    QProcess reader;
    // Only the reader's errors go to the test log; its standard output stays apart, as that is the
    // dump to parse.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(m_python,
                 {QStringLiteral(ZU_ATSPI_CLIENT), QStringLiteral("clipedit"),
                  QStringLiteral("30")});
    // The result is kept and checked further down, because a failing QVERIFY leaves the function
    // at once and the host is to be stopped first.
    const bool read = reader.waitForFinished(60000);
    const QByteArray output = reader.readAllStandardOutput();
    host.kill();
    // Waits for the killed host to be gone, so that the next row does not normally meet two of
    // them on the bus.
    host.waitForFinished();
    QVERIFY(read);
    QCOMPARE(reader.exitCode(), 0);
    const QList<Node> nodes = parseTree(output);
    QVERIFY(!nodes.isEmpty());

    for (const QString &entry : heard) {
        const QString role = entry.section(QLatin1Char('|'), 0, 0);
        QString name = entry.section(QLatin1Char('|'), 1, 1);
        // Takes everything from the second bar on. "push button|Play|Space" gives "Space"; "push
        // button|Apply" gives an empty string, which every description contains, so there just
        // role and name are checked.
        const QString description = entry.section(QLatin1Char('|'), 2);
        const bool prefix = name.endsWith(QLatin1Char('*'));
        if (prefix)
            name.chop(1);
        const Node *node = find(nodes, role, name, prefix);
        QVERIFY2(node, qPrintable(entry + "\n" + describe(nodes)));
        // An icon button is named by its action; its keys are in the description.
        QVERIFY2(node->description.contains(description),
                 qPrintable(entry + ": " + node->description));
    }

    // The timeline: a slider that says its time, with its two tags as sliders below it.
    const Node *bar = find(nodes, QStringLiteral("slider"), timeline);
    QVERIFY2(bar, qPrintable(describe(nodes)));
    QVERIFY2(bar->description.startsWith(position), qPrintable(bar->description));
    QVERIFY(bar->description.contains(QStringLiteral("F6")));
    // The keys it tells of are the dialog's: there Left and Right step a frame.
    QVERIFY2(bar->description.contains(timelineKeys), qPrintable(bar->description));
    const QList<const Node *> tags = childrenOf(nodes, bar);
    // Must come before first() and last(), which may not be called on an empty list.
    QCOMPARE(tags.size(), 2);
    QCOMPARE(tags.first()->role, QStringLiteral("slider"));
    QCOMPARE(tags.first()->name, startTag);
    // The slider values are milliseconds: the two tags stand at the start and end of the first
    // segment, 4320 and 10000, while the spoken text is in seconds.
    QCOMPARE(tags.first()->value.toDouble(), 4320.0);
    QVERIFY2(tags.first()->description.startsWith(startTime), qPrintable(tags.first()->description));
    QCOMPARE(tags.last()->value.toDouble(), 10000.0);

    // The list: one item per segment, named by its number and times, in order.
    const Node *segments = find(nodes, QStringLiteral("list"), list);
    QVERIFY2(segments, qPrintable(describe(nodes)));
    QStringList items;
    for (const Node *item : childrenOf(nodes, segments)) {
        QCOMPARE(item->role, QStringLiteral("list item"));
        items << item->name;
    }
    // Compares length and order as well, so a missing, extra or swapped item fails. Since rows is
    // not empty, first() below has an item to return.
    QCOMPARE(items, rows);
    // The first segment is the selected one after loading, the same one whose tags the timeline
    // showed above.
    QVERIFY(childrenOf(nodes, segments).first()->states.contains(QStringLiteral("selected")));
}

QTEST_MAIN(tst_ZuAccessibleAtspi)
#include "tst_zuaccessible_atspi.moc"
