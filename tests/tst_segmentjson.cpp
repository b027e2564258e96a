/*
 * Checks the JSON side of ZuSegmentList: what read() accepts, what it refuses and with which
 * message, and whether the text from write() can be read back with the same values. The accepting
 * cases compare records field by field. The refusing cases come from a table, and they also look
 * at the list after the failed read to see that its former contents are still there. Each case
 * builds its own list, so the order of the cases does not matter.
 */
#include <zusegmentlist.h>

#include <QtTest>

class tst_SegmentJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesRecords();
    void rejects_data();
    void rejects();
    void roundTrip();
};

void tst_SegmentJson::parsesRecords()
{
    // The first record has no rangeEnd and is expected to get this 10000, while the second states
    // 12 and keeps it.
    ZuSegmentList doc(true, 10000);
    const QByteArray json = R"({"whole": true, "segments": [
            {"startTime": 0, "endTime": 4000, "clipId": 77, "reserved": 9, "thumbPath": "/t.bmp"},
            {"startTime": 4, "endTime": 10, "msMode": false, "rangeEnd": 12, "noThumb": true}]})";
    QVERIFY2(doc.read(json, ZuSegmentList::Json), qPrintable(doc.errorString()));
    QVERIFY(doc.whole());
    QCOMPARE(doc.segments().size(), 2);
    const SegmentInfo a = doc.segments().at(0);
    QCOMPARE(a.startTime, 0);
    QCOMPARE(a.endTime, 4000);
    QCOMPARE(a.clipId, 77);
    QCOMPARE(a.reserved, 9);
    QCOMPARE(a.thumbPath, QStringLiteral("/t.bmp"));
    QCOMPARE(a.rangeStart, 0);
    QCOMPARE(a.rangeEnd, 10000);
    // The JSON holds no clipDataIndex, so it has to come from the record's place, counted from 1.
    QCOMPARE(a.clipDataIndex, 1);
    QVERIFY(a.msMode);
    const SegmentInfo b = doc.segments().at(1);
    QVERIFY(!b.msMode);
    QVERIFY(b.noThumb);
    QCOMPARE(b.rangeEnd, 12);
    QCOMPARE(b.clipDataIndex, 2);
    // Neither record names an instanceId, so the reader cannot leave both at one default value.
    QVERIFY(b.instanceId != a.instanceId);

    // A bare array serves too; records with impossible times are the dialog's to handle.
    doc.setSourceDuration(100);
    QVERIFY(doc.read(R"([{"startTime": 9000, "endTime": -5}])"));
    // The same list held two records before, so a size of 1 shows that reading replaces the
    // contents instead of appending.
    QCOMPARE(doc.segments().size(), 1);
    QCOMPARE(doc.segments().at(0).endTime, -5);
    // A bare array has no place for "whole", so the true left by the first read must not linger.
    QVERIFY(!doc.whole());
}

void tst_SegmentJson::rejects_data()
{
    QTest::addColumn<QByteArray>("json");
    // This is the start of the message, not all of it: rejects() compares with startsWith(), so
    // details may follow.
    QTest::addColumn<QString>("error");

    QTest::newRow("not json") << QByteArray("{\"segments\": [") << QStringLiteral("not valid JSON");
    QTest::newRow("no segments") << QByteArray("{}")
                                 << QStringLiteral("\"segments\" must be an array of segments");
    QTest::newRow("whole not bool") << QByteArray(R"({"segments": [], "whole": 1})")
                                    << QStringLiteral("\"whole\" must be true or false");
    // The first record is sound, so the message shows that segments are counted from 1 and that
    // the faulty one is named.
    QTest::newRow("record not object") << QByteArray("[{\"startTime\":0,\"endTime\":1}, 5]")
                                       << QStringLiteral("segment 2: must be an object");
    QTest::newRow("missing end") << QByteArray(R"([{"startTime": 0}])")
                                 << QStringLiteral("segment 1: \"endTime\" is missing");
    QTest::newRow("fraction") << QByteArray(R"([{"startTime": 0.5, "endTime": 1}])")
                              << QStringLiteral("segment 1: \"startTime\" must be a whole number");
    // 3000000000 is a whole number but lies above 2147483647, the largest 32-bit int, so it gets
    // the same message as a fraction.
    QTest::newRow("too large") << QByteArray(R"([{"startTime": 0, "endTime": 3000000000}])")
                               << QStringLiteral("segment 1: \"endTime\" must be a whole number");
    QTest::newRow("string time") << QByteArray(R"([{"startTime": "0", "endTime": 1}])")
                                 << QStringLiteral(
                                            "segment 1: \"startTime\" must be a whole number");
    QTest::newRow("bad flag") << QByteArray(R"([{"startTime": 0, "endTime": 1, "noThumb": "no"}])")
                              << QStringLiteral("segment 1: \"noThumb\" must be true or false");
    QTest::newRow("bad thumb") << QByteArray(R"([{"startTime": 0, "endTime": 1, "thumbPath": 3}])")
                               << QStringLiteral("segment 1: \"thumbPath\" must be a string");
}

void tst_SegmentJson::rejects()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    ZuSegmentList doc(true, 1000);
    // One record and a true flag are put in first; a failed read that cleared or half filled the
    // list would show in the checks at the end.
    doc.setSegments({SegmentInfo()});
    doc.setWhole(true);
    QVERIFY(!doc.read(json, ZuSegmentList::Json));
    const QString message = doc.errorString();
    QVERIFY2(message.startsWith(error), qPrintable(message));
    // Nothing is loaded from a file with a bad record.
    QCOMPARE(doc.segments().size(), 1);
    QVERIFY(doc.whole());
}

void tst_SegmentJson::roundTrip()
{
    SegmentInfo info;
    info.startTime = 1500;
    info.endTime = 9000;
    info.rangeEnd = 10000;
    info.clipId = -1;
    info.clipDataIndex = 3;
    info.thumbPath = QStringLiteral("/tmp/{x}.bmp");
    ZuSegmentList out;
    out.setSegments({info});
    out.setWhole(true);
    QByteArray json;
    QVERIFY(out.write(ZuSegmentList::Json, &json));
    // The fallback is true, so a key that is absent or not a boolean fails here as well:
    // "stopConversion" must be written, and as false.
    QCOMPARE(QJsonDocument::fromJson(json)
                     .object()
                     .value(QStringLiteral("stopConversion"))
                     .toBool(true),
             false);

    // The list starts from false and 0, so the true flags and the rangeEnd of 10000 checked below
    // have to come from the JSON itself.
    ZuSegmentList doc(false, 0);
    QVERIFY(doc.read(json));
    QVERIFY(doc.whole());
    QCOMPARE(doc.segments().size(), 1);
    const SegmentInfo back = doc.segments().at(0);
    QCOMPARE(back.startTime, 1500);
    QCOMPARE(back.endTime, 9000);
    QCOMPARE(back.rangeEnd, 10000);
    QCOMPARE(back.clipId, -1);
    QCOMPARE(back.clipDataIndex, 3);
    QCOMPARE(back.thumbPath, info.thumbPath);
    QVERIFY(back.msMode);
}

QTEST_GUILESS_MAIN(tst_SegmentJson)
#include "tst_segmentjson.moc"
