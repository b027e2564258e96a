/*
 * Checks the numbering, copying and default values of SegmentInfo, and the conversion between an
 * integer time value and QTime in both directions. The numbering tests share a process-wide
 * counter, so initTestCase stores the ids of the first record in members before the other tests
 * construct theirs. The conversion tests are table-driven: each _data function supplies rows of
 * input, unit and expected result to the function of the same name.
 */
#include <segmentinfo.h>

#include <QtTest>

class tst_SegmentInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void counterAndCopies();
    void defaults();
    void valueToTime_data();
    void valueToTime();
    void timeToValue_data();
    void timeToValue();

private:
    // Stays 0 until initTestCase fills it; real ids start at 1, so a skipped setup would fail the
    // comparison.
    int m_firstInstanceId = 0;
    int m_firstClipId = 0;
};

void tst_SegmentInfo::initTestCase()
{
    // The very first record of the process, before any test function runs.
    SegmentInfo first;
    m_firstInstanceId = first.instanceId;
    m_firstClipId = first.clipId;
}

void tst_SegmentInfo::counterAndCopies()
{
    QCOMPARE(m_firstInstanceId, 1);
    QCOMPARE(m_firstClipId, 1);

    SegmentInfo a;
    a.startTime = 10;
    a.thumbPath = QStringLiteral("/tmp/a.bmp");
    const SegmentInfo copy(a);
    SegmentInfo assigned;
    // Saved before the assignment overwrites it, because this is the last number the counter gave
    // out. With a as 2 and assigned as 3, next must be 4.
    const int assignedOwnId = assigned.instanceId;
    assigned = a;
    QCOMPARE(copy.instanceId, a.instanceId);
    QCOMPARE(copy.clipId, a.clipId);
    QCOMPARE(copy.thumbPath, a.thumbPath);
    QCOMPARE(assigned.instanceId, a.instanceId);
    QCOMPARE(assigned.startTime, 10);

    // Copies left the counter alone: the next record follows the last one constructed.
    const SegmentInfo next;
    QCOMPARE(next.instanceId, assignedOwnId + 1);
    QCOMPARE(next.clipId, next.instanceId);
}

void tst_SegmentInfo::defaults()
{
    const SegmentInfo info;
    QVERIFY(info.msMode);
    QVERIFY(!info.noThumb);
    QVERIFY(info.thumbPath.isEmpty());
    QCOMPARE(info.reserved, 0);
    QCOMPARE(info.startTime, 0);
    QCOMPARE(info.endTime, 0);
    QCOMPARE(info.rangeStart, 0);
    QCOMPARE(info.rangeEnd, 0);
    QCOMPARE(info.clipDataIndex, 0);
    QVERIFY(info.instanceId > 0);
}

void tst_SegmentInfo::valueToTime_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<QTime>("expected");

    // 1 h 2 min 3 s 4 ms is 3600000 + 120000 + 3000 + 4 = 3723004.
    QTest::newRow("ms") << 3723004 << true << QTime(1, 2, 3, 4);
    QTest::newRow("seconds") << 3723 << false << QTime(1, 2, 3, 0);
    QTest::newRow("zero") << 0 << true << QTime(0, 0, 0, 0);
    QTest::newRow("last ms of the day") << 86399999 << true << QTime(23, 59, 59, 999);
    // The number from the first row, read as seconds, exceeds the 86400 of a day, so the result
    // must be invalid rather than wrapped.
    QTest::newRow("seconds past 24 h") << 3723004 << false << QTime();
    QTest::newRow("ms at 24 h") << 86400000 << true << QTime();
    QTest::newRow("negative") << -1000 << true << QTime();
}

void tst_SegmentInfo::valueToTime()
{
    QFETCH(int, value);
    QFETCH(bool, msMode);
    QFETCH(QTime, expected);
    const QTime time = zuValueToTime(value, msMode);
    // Validity is compared first, so out-of-range rows need only an invalid time.
    QCOMPARE(time.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(time, expected);
}

void tst_SegmentInfo::timeToValue_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("expected");

    QTest::newRow("ms") << QTime(1, 2, 3, 4) << true << 3723004;
    QTest::newRow("seconds drop the ms") << QTime(1, 2, 3, 4) << false << 3723;
    QTest::newRow("midnight") << QTime(0, 0) << true << 0;
    QTest::newRow("last ms of the day") << QTime(23, 59, 59, 999) << true << 86399999;
}

void tst_SegmentInfo::timeToValue()
{
    QFETCH(QTime, time);
    QFETCH(bool, msMode);
    QFETCH(int, expected);
    QCOMPARE(zuTimeToValue(time, msMode), expected);
    // Both units make the round trip for the values they can hold.
    QCOMPARE(zuValueToTime(expected, msMode),
             msMode ? time : QTime(time.hour(), time.minute(), time.second()));
}

QTEST_APPLESS_MAIN(tst_SegmentInfo)
#include "tst_segmentinfo.moc"
