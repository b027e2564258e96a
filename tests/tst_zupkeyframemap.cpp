#include "zupkeyframemap_p.h"

#include <QStringList>
#include <QTest>

#include <algorithm>

Q_DECLARE_METATYPE(ZupKeyframeMap::Group)

/// The keyframe bookkeeping of the player's reader, driven by the packets it would read.
class tst_ZupKeyframeMap : public QObject
{
    Q_OBJECT

private slots:
    void groupOf_data();
    void groupOf();
    void forgetsGroupsBeyondItsBound();
};

namespace {

/// Feeds \a reads to \a map: timestamps in seconds, "k" after one that starts a group, "|" where
/// reading starts again elsewhere (a seek).
void feed(ZupKeyframeMap *map, const QString &reads)
{
    const QStringList items = reads.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (item == QLatin1String("|")) {
            map->restart();
            continue;
        }
        const bool key = item.endsWith(QLatin1Char('k'));
        map->note((key ? item.chopped(1) : item).toDouble(), key);
    }
}

} // namespace

void tst_ZupKeyframeMap::groupOf_data()
{
    using Group = ZupKeyframeMap::Group;
    QTest::addColumn<QString>("reads");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<Group>("expected");

    // Keyframes every two seconds, read up to 5 s.
    const QString gops = QStringLiteral("0k 0.5 1 1.5 2k 2.5 3 3.5 4k 4.5 5");
    QTest::newRow("nothing read") << QString() << 1.0 << 2.0 << Group::Unknown;
    QTest::newRow("inside a group read to its end") << gops << 0.5 << 1.5 << Group::Same;
    QTest::newRow("either order") << gops << 1.5 << 0.5 << Group::Same;
    QTest::newRow("across a keyframe") << gops << 1.5 << 2.5 << Group::Other;
    QTest::newRow("from a group's keyframe to the next") << gops << 2.0 << 4.0 << Group::Other;
    QTest::newRow("ends just before the next keyframe") << gops << 2.0 << 3.9 << Group::Same;
    QTest::newRow("into the group being read") << gops << 3.0 << 4.5 << Group::Other;
    QTest::newRow("inside the group being read") << gops << 4.2 << 4.8 << Group::Same;
    QTest::newRow("past what the reader has read") << gops << 4.2 << 6.0 << Group::Unknown;
    QTest::newRow("one picture") << gops << 1.0 << 1.0 << Group::Same;
    // Packets come in decode order: a picture read out of order moves no keyframe back.
    QTest::newRow("late packet behind the keyframe")
            << QStringLiteral("0k 1 2k 1.9 2.5 3") << 2.1 << 2.9 << Group::Same;
    QTest::newRow("keyframe repeated, no empty group")
            << QStringLiteral("0k 0.5 0k 1 2k 3") << 0.2 << 1.5 << Group::Same;
    // A seek: the groups read to their end stay known, the one being read is read anew.
    QTest::newRow("known groups survive a seek")
            << gops + QStringLiteral(" | 10.5 11") << 0.5 << 1.5 << Group::Same;
    QTest::newRow("no keyframe since the seek")
            << gops + QStringLiteral(" | 10.5 11") << 10.6 << 10.9 << Group::Unknown;
    QTest::newRow("keyframe after the seek")
            << gops + QStringLiteral(" | 10k 10.5 11") << 10.2 << 10.9 << Group::Same;
    QTest::newRow("before the keyframe after the seek")
            << gops + QStringLiteral(" | 9.5 10k 10.5") << 9.6 << 10.2 << Group::Other;
    QTest::newRow("the group read before the seek is not closed")
            << gops + QStringLiteral(" | 10k 11") << 4.2 << 4.8 << Group::Unknown;
}

void tst_ZupKeyframeMap::groupOf()
{
    QFETCH(QString, reads);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(ZupKeyframeMap::Group, expected);

    ZupKeyframeMap map;
    feed(&map, reads);
    QCOMPARE(map.groupOf(a, b), expected);
}

void tst_ZupKeyframeMap::forgetsGroupsBeyondItsBound()
{
    // A long file read through: the map starts again rather than grow without end, and the
    // group being read still answers.
    ZupKeyframeMap map;
    size_t most = 0;
    for (int k = 0; k < 40000; ++k) {
        map.note(k * 0.5, true);
        map.note(k * 0.5 + 0.25, false);
        most = std::max(most, map.knownGroups());
    }
    QVERIFY(most > 1000);
    QVERIFY(map.knownGroups() < most);
    QCOMPARE(map.groupOf(19999.5, 19999.7), ZupKeyframeMap::Group::Same);
    QCOMPARE(map.groupOf(0.1, 0.2), ZupKeyframeMap::Group::Unknown);
}

QTEST_MAIN(tst_ZupKeyframeMap)
#include "tst_zupkeyframemap.moc"
