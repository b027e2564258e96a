// Segment lists in every format: round trips, hand-checked timecodes, broken inputs with their
// messages, recognition, and FFmpeg as the independent reader and writer of chapters.
#include <zusegmentlist.h>

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One expected segment, written out by hand in the tests' tables. Times are 64-bit here and are
// narrowed to int in entriesOf, so a value used with it must fit a 32-bit int.
struct Span
{
    // Milliseconds or whole seconds: the struct does not say which, so each table row pairs its
    // spans with an msMode value or runs against a list of known mode.
    qint64 start; // in the list's unit
    qint64 end;
    QString name;
};
using Spans = QVector<Span>;

// Being qint64, it makes products such as 25 * kHourMs 64-bit arithmetic.
constexpr qint64 kHourMs = 3600 * 1000;

// Builds the records a host would hand to the list. Spans and duration must share the unit msMode
// names; nothing is converted here. The largest time the tables pass is 90090000, well inside an
// int.
QList<ZuSegmentList::Entry> entriesOf(const Spans &spans, bool msMode, qint64 duration)
{
    QList<ZuSegmentList::Entry> entries;
    for (int i = 0; i < spans.size(); ++i) {
        ZuSegmentList::Entry entry;
        entry.segment.msMode = msMode;
        entry.segment.startTime = int(spans.at(i).start);
        entry.segment.endTime = int(spans.at(i).end);
        // The range is the whole source, from 0 to its duration, and not the segment's own span;
        // roundTrip expects the reader to set the same range.
        entry.segment.rangeStart = 0;
        entry.segment.rangeEnd = int(duration);
        // The index counts from 1 in list order, whatever the times are; roundTrip compares it
        // with i + 1 after reading.
        entry.segment.clipDataIndex = i + 1;
        entry.name = spans.at(i).name;
        entries << entry;
    }
    return entries;
}

// Runs a program to its end; its standard output, or a null array when it fails.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing program
    // and a run of over 60 s both end up here. The exit status is tested before the exit code
    // because the code means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return QByteArray();
    }
    const QByteArray out = process.readAllStandardOutput();
    // A program that succeeds without printing may leave a null array, which callers would take
    // for failure. ffmpeg writing to a file is such a case, so a null is turned into an empty but
    // non-null array.
    return out.isNull() ? QByteArray("") : out;
}

} // namespace

// Lets Spans be a column type for addColumn and QFETCH. The macro specialises a Qt template, so it
// stands outside the unnamed namespace and ahead of the first use as a column.
Q_DECLARE_METATYPE(Spans)

class tst_ZuSegmentList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this by its name once, before the other slots, so they can rely on the
    // directory and the source video it prepares.
    void initTestCase();
    // A slot ending in _data is not a test: Qt Test calls it to fill a table, then runs the slot
    // of the same name without the suffix once per row. Rename the two together.
    void roundTrip_data();
    void roundTrip();
    void edlTimecodes_data();
    void edlTimecodes();
    void edlFromEditors();
    void brokenInputs_data();
    void brokenInputs();
    void refusedWrites_data();
    void refusedWrites();
    void takeValidLines();
    void secondsMode();
    void recognition_data();
    void recognition();
    void csvVariants();
    void chaptersFromFfmpeg();
    void chaptersIntoFfmpeg();

private:
    // Holds every file the tests write and is removed with its contents when the test object goes.
    QTemporaryDir m_dir;
    // Stays empty when ffmpeg is not found; the two FFmpeg tests check that to skip themselves.
    QString m_source; // 10 s of video with no chapters
};

// Prepares what the FFmpeg tests share. A failed check here stops the whole run, since Qt Test
// runs no test after a failed initTestCase; a machine without ffmpeg therefore returns early
// instead of failing, and the tests of the formats still run.
void tst_ZuSegmentList::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return;
    // Set only once ffmpeg has been found, because a path in m_source is what tells the later
    // tests to go ahead.
    m_source = m_dir.filePath(QStringLiteral("source.mkv"));
    // The picture is tiny because only the length matters: 250 frames at 25 per second make the 10
    // s that the chapter tests give as the source's duration. Success is judged by isNull, as
    // ffmpeg prints nothing to standard output here.
    QVERIFY(!run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc2=size=64x48:rate=25:duration=10"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), m_source})
                     .isNull());
}

// Each row names a format, the unit, a frame rate, the source's duration and the segments that
// must come back unchanged. Formats that hold less get plainer spans, since a row must be writable
// in its format.
void tst_ZuSegmentList::roundTrip_data()
{
    // Carried as int and cast back to ZuSegmentList::Format in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("msMode");
    QTest::addColumn<int>("rateNumerator");
    QTest::addColumn<int>("rateDenominator");
    QTest::addColumn<bool>("dropFrame");
    // Qt Test checks the type of each streamed value against its column, so the seconds rows write
    // 25 * 3600LL: a plain int would not match qint64.
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<Spans>("spans");

    // Every name a format can hold: its separators, quotes, escapes, line breaks, outer spaces.
    const QString rich = QStringLiteral("Part, \"two\"; = # \\ end\nsecond line");
    // The same separators and escapes as rich but on one line, for chapter text and EDL, where a
    // name shares its line with other things.
    const QString line = QStringLiteral("Part, \"two\"; = # \\ end");
    const QString cafe = QStringLiteral("Caf\u00e9 \u2014 \u00dc");
    // From the source's start to its end, 25 h, through a time past 24 h; every time on a frame
    // at 25 per second.
    const qint64 end = 25 * kHourMs;
    // The segments follow each other without gaps from 0 to the end, which chapter text demands
    // because it writes no end times. Each time is a multiple of 40 ms, one frame at 25 per
    // second: 1480 is frame 37, and 24 h + 1240 lies 31 frames past the day. The second segment
    // has no name.
    const Spans whole{{0, 1480, QStringLiteral("Intro")},
                      {1480, 60000, QString()},
                      {60000, 24 * kHourMs + 1240, line},
                      {24 * kHourMs + 1240, end - 40, cafe},
                      {end - 40, end, QStringLiteral("- dash first")}};
    // Starts as a copy of whole, so the times stay the same and only two names change: one gains a
    // line break, the other outer spaces that must not be trimmed.
    Spans richNames = whole;
    richNames[1].name = rich;
    richNames[4].name = QStringLiteral("  spaced  ");
    // The third segment starts at 40, inside the first and long before the second, so a reader or
    // writer that sorts by time or joins neighbours fails. There is no chapter text row for it,
    // since that format refuses gaps.
    const Spans gaps{{0, 1480, QStringLiteral("a")},
                     {60000, 24 * kHourMs + 1240, cafe},
                     {40, 80, QStringLiteral("earlier, overlapping")}};
    // Whole seconds, again without gaps, so that chapter text can take them too. The third segment
    // ends at 86401, one second past 24 h.
    const Spans seconds{{0, 1, QStringLiteral("Intro")},
                        {1, 60, line},
                        {60, 24 * 3600 + 1, cafe},
                        {24 * 3600 + 1, 25 * 3600, QString()}};

    using L = ZuSegmentList;
    // Rate 0/1 stands for an unknown frame rate. The rows for JSON, CSV, FFmetadata and chapter
    // text all use it, which shows that these formats do not depend on one.
    QTest::newRow("json") << int(L::Json) << true << 0 << 1 << false << end << richNames;
    QTest::newRow("json gaps") << int(L::Json) << true << 0 << 1 << false << end << gaps;
    QTest::newRow("csv") << int(L::Csv) << true << 0 << 1 << false << end << richNames;
    QTest::newRow("csv gaps") << int(L::Csv) << true << 0 << 1 << false << end << gaps;
    QTest::newRow("csv seconds") << int(L::Csv) << false << 0 << 1 << false << 25 * 3600LL
                                 << seconds;
    QTest::newRow("ffmetadata") << int(L::FfMetadata) << true << 0 << 1 << false << end
                                << richNames;
    QTest::newRow("ffmetadata gaps")
            << int(L::FfMetadata) << true << 0 << 1 << false << end << gaps;
    QTest::newRow("ffmetadata seconds")
            << int(L::FfMetadata) << false << 0 << 1 << false << 25 * 3600LL << seconds;
    QTest::newRow("chapters") << int(L::ChapterText) << true << 0 << 1 << false << end << whole;
    QTest::newRow("chapters seconds")
            << int(L::ChapterText) << false << 0 << 1 << false << 25 * 3600LL << seconds;
    // At 25 frames per second a frame is exactly 40 ms, so this row loses nothing to rounding; 25
    // h is frame 2250000.
    QTest::newRow("edl 25") << int(L::Edl) << true << 25 << 1 << false << end << whole;
    QTest::newRow("edl 25 gaps") << int(L::Edl) << true << 25 << 1 << false << end << gaps;
    // Frame times at 23.976 and 29.97 drop-frame, from the timecode table.
    const qint64 end23 = 90090000; // 25:00:00:00
    // 24 frames take 1001 ms, so 00:01:00:00 is 60060 ms and 01:00:00:00 is 3603600 ms. For the
    // end, 25 × 3600 × 24 = 2160000 frames, times 1001 / 24000, gives 90090 s.
    QTest::newRow("edl 23.976") << int(L::Edl) << true << 24000 << 1001 << false << end23
                                << Spans{{0, 1001, QStringLiteral("Intro")},
                                         {1001, 60060, line},
                                         {60060, 3603600, QString()},
                                         {3603600, end23, cafe}};
    const qint64 end29 = 89999910; // 25:00:00;00
    // These times are rounded to the millisecond: frame 1799 lies at 60026.63 and is held as
    // 60027. Writing must find the same frame again from the rounded value. The end is 2700000 −
    // 2700 = 2697300 frames, or 89999.91 s.
    QTest::newRow("edl 29.97 drop-frame") << int(L::Edl) << true << 30000 << 1001 << true << end29
                                          << Spans{{0, 60027, QStringLiteral("Intro")},
                                                   {60027, 599999, line},
                                                   {599999, 3599996, QString()},
                                                   {3599996, end29, cafe}};
    // Whole seconds rarely fall on a frame here. Second 1 is nearest to frame 24, which lies at
    // 1.001 s and rounds back to 1; the error is at most half a frame, far below the half second
    // that would change the result.
    QTest::newRow("edl 23.976 seconds")
            << int(L::Edl) << false << 24000 << 1001 << false << 25 * 3600LL << seconds;
    QTest::newRow("edl 29.97 drop-frame seconds")
            << int(L::Edl) << false << 30000 << 1001 << true << 25 * 3600LL << seconds;
}

// Writes a list, then reads the bytes into a second, fresh list, so nothing can survive the trip
// except through the text itself.
void tst_ZuSegmentList::roundTrip()
{
    QFETCH(int, format);
    QFETCH(bool, msMode);
    QFETCH(int, rateNumerator);
    QFETCH(int, rateDenominator);
    QFETCH(bool, dropFrame);
    QFETCH(qint64, duration);
    QFETCH(Spans, spans);

    ZuSegmentList out(msMode, duration);
    out.setFrameRate(rateNumerator, rateDenominator, dropFrame);
    QList<ZuSegmentList::Entry> entries = entriesOf(spans, msMode, duration);
    // A recognisable identifier on the first entry alone; the others keep their default. The loop
    // below checks that JSON brings both kinds back.
    entries[0].segment.clipId = 4711;
    out.setEntries(entries);
    // Sets a flag that only JSON carries; the last check of this test expects it to be lost in the
    // other formats.
    out.setWhole(true);
    QByteArray data;
    QVERIFY2(out.write(ZuSegmentList::Format(format), &data), qPrintable(out.errorString()));

    // Read back as a host would: the format recognised from the content.
    ZuSegmentList in(msMode, duration);
    // The drop-frame choice is not passed on to the reader, so in the drop-frame rows it has to
    // come from the EDL text.
    in.setFrameRate(rateNumerator, rateDenominator);
    // The written text is appended to the message, so a failing row shows what the reader was
    // given.
    QVERIFY2(in.read(data), qPrintable(in.errorString() + QLatin1Char('\n') + data));
    QCOMPARE(int(in.readFormat()), format);
    // Checked before the loop, which indexes both lists by the same i; QCOMPARE leaves the test at
    // once when the sizes differ.
    QCOMPARE(in.entries().size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const SegmentInfo &want = entries.at(i).segment;
        const SegmentInfo &got = in.entries().at(i).segment;
        QCOMPARE(got.startTime, want.startTime);
        QCOMPARE(got.endTime, want.endTime);
        QCOMPARE(got.msMode, msMode);
        QCOMPARE(got.rangeStart, 0);
        // The text formats have no place for the range, so the reader must take it from the
        // duration given to its constructor.
        QCOMPARE(got.rangeEnd, int(duration));
        QCOMPARE(got.clipDataIndex, i + 1);
        QCOMPARE(in.entries().at(i).name, entries.at(i).name);
        // Only JSON carries the host's identifier; the others get the record's own serial.
        if (format == ZuSegmentList::Json)
            QCOMPARE(got.clipId, want.clipId);
        else
            QCOMPARE(got.clipId, got.instanceId);
    }
    // Holds in both directions: true after JSON, false after any other format, although the writer
    // had it set in each row.
    QCOMPARE(in.whole(), format == ZuSegmentList::Json);
}

// Pairs of a timecode and its time in milliseconds, checked in both directions by edlTimecodes.
// The same table therefore guards the counting of dropped numbers and the rounding.
void tst_ZuSegmentList::edlTimecodes_data()
{
    QTest::addColumn<int>("rateNumerator");
    QTest::addColumn<int>("rateDenominator");
    QTest::addColumn<bool>("dropFrame");
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<qint64>("ms");

    // frames × denominator / numerator, worked by hand; drop-frame subtracts 2 (4 at 59.94)
    // frame numbers for each minute not divisible by ten.
    QTest::newRow("23.976 one frame") << 24000 << 1001 << false << "00:00:00:01" << 42LL;
    // 24 × 1001 / 24000 = 1.001 s: a second of timecode is longer than a real second at this rate.
    QTest::newRow("23.976 one second") << 24000 << 1001 << false << "00:00:01:00" << 1001LL;
    QTest::newRow("23.976 one minute") << 24000 << 1001 << false << "00:01:00:00" << 60060LL;
    // 86400 frames × 1001 / 24000 = 3603.6 s, so an hour of timecode runs 3.6 s over the clock.
    QTest::newRow("23.976 one hour") << 24000 << 1001 << false << "01:00:00:00" << 3603600LL;
    QTest::newRow("23.976 25 hours") << 24000 << 1001 << false << "25:00:00:00" << 90090000LL;
    // One second and 12 frames are 37 frames, at 40 ms each.
    QTest::newRow("25 37 frames") << 25 << 1 << false << "00:00:01:12" << 1480LL;
    // Frame 2159999, one frame short of 24 h. Together with the next row it shows that the hours
    // go on to 24 and do not wrap to 0.
    QTest::newRow("25 last frame of the day") << 25 << 1 << false << "23:59:59:24" << 86399960LL;
    QTest::newRow("25 24 hours") << 25 << 1 << false << "24:00:00:00" << 86400000LL;
    // Without dropping, 00:01:00:00 is frame 1800. The drop-frame row for 00:01:00;02 names the
    // same frame and so has the same 60060 ms.
    QTest::newRow("29.97 non-drop minute") << 30000 << 1001 << false << "00:01:00:00" << 60060LL;
    // The last number before the first skip, so nothing is subtracted yet: 59 × 30 + 29 = 1799, ×
    // 1001 / 30 = 60026.63, rounded up.
    QTest::newRow("29.97 df frame 1799") << 30000 << 1001 << true << "00:00:59;29" << 60027LL;
    // The frame right after ;29 of the minute before. The number is 60 × 30 + 2 = 1802, minus the
    // 2 skipped, which gives frame 1800.
    QTest::newRow("29.97 df frame 1800") << 30000 << 1001 << true << "00:01:00;02" << 60060LL;
    // Nine of the ten minutes skip two numbers and the tenth skips none: 18000 − 18 = 17982
    // frames, or 599999.4 ms.
    QTest::newRow("29.97 df ten minutes") << 30000 << 1001 << true << "00:10:00;00" << 599999LL;
    // 54 of the 60 minutes skip two numbers: 108000 − 108 = 107892 frames, or 3599996.4 ms, which
    // is how drop-frame stays close to the clock.
    QTest::newRow("29.97 df one hour") << 30000 << 1001 << true << "01:00:00;00" << 3599996LL;
    QTest::newRow("29.97 df 25 hours") << 30000 << 1001 << true << "25:00:00;00" << 89999910LL;
    // At 59.94 four numbers are skipped, so 00:01:00;04 is 3604 − 4 = frame 3600, × 1001 / 60 =
    // 60060 ms.
    QTest::newRow("59.94 df frame 3600") << 60000 << 1001 << true << "00:01:00;04" << 60060LL;
}

// Puts the timecode into a one-event EDL as the source out, reads the time, then writes the list
// again and picks the timecode out of the text.
void tst_ZuSegmentList::edlTimecodes()
{
    QFETCH(int, rateNumerator);
    QFETCH(int, rateDenominator);
    QFETCH(bool, dropFrame);
    QFETCH(QString, timecode);
    QFETCH(qint64, ms);

    // Drop-frame timecode has a semicolon before the frames. The written event must use the same
    // mark, as the string is compared whole.
    const QString zero = dropFrame ? QStringLiteral("00:00:00;00") : QStringLiteral("00:00:00:00");
    // Source and record share the same in and out, so the markers %2 and %3 occur twice. The event
    // is the fourth line, after the title, the FCM line and a blank one.
    const QByteArray edl = QStringLiteral("TITLE: t\nFCM: %1\n\n001  AX       V     C        "
                                          "%2 %3 %2 %3\n")
                                   .arg(dropFrame ? QStringLiteral("DROP FRAME")
                                                  : QStringLiteral("NON-DROP FRAME"),
                                        zero, timecode)
                                   .toLatin1();
    // 100 hours leaves room for the 25-hour rows; a shorter source would have them refused as
    // beyond its end.
    ZuSegmentList list(true, 100 * kHourMs);
    list.setFrameRate(rateNumerator, rateDenominator, dropFrame);
    QVERIFY2(list.read(edl, ZuSegmentList::Edl), qPrintable(list.errorString()));
    QCOMPARE(list.entries().size(), 1);
    QCOMPARE(qint64(list.entries().first().segment.endTime), ms);

    // And back: the source out of the event written is the same timecode.
    QByteArray written;
    QVERIFY(list.write(ZuSegmentList::Edl, &written));
    // Takes the fourth line of the written text, so it relies on the writer putting title, FCM
    // line and a blank line first. Empty parts are skipped because the columns are padded with
    // several spaces.
    const QStringList event = QString::fromLatin1(written)
                                      .split(QLatin1Char('\n'))
                                      .at(3)
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Number, reel, track, transition and four timecodes make eight fields; fields 4 and 5,
    // counted from 0, are the source in and out.
    QCOMPARE(event.size(), 8);
    QCOMPARE(event.at(4), zero);
    QCOMPARE(event.at(5), timecode);
}

// Five event lines must give three segments, each from a picture line with some length, with its
// times taken from the source columns and not the record ones.
void tst_ZuSegmentList::edlFromEditors()
{
    // As editors write them: sound lines beside the picture's, a dissolve whose outgoing clip
    // stands still on its own line, clip names in comments, speed and other notes between.
    const QByteArray edl
            = "TITLE: Cut 3\r\n"
              "FCM: DROP FRAME\r\n"
              "\r\n"
              "001  TAPE1    V     C        00:00:10;00 00:00:20;00 01:00:00;00 01:00:10;00\r\n"
              "001  TAPE1    A     C        00:00:10;00 00:00:20;00 01:00:00;00 01:00:10;00\r\n"
              "* FROM CLIP NAME: opening.mov\r\n"
              "002  TAPE1    V     C        00:00:20;00 00:00:20;00 01:00:10;00 01:00:10;00\r\n"
              "002  TAPE2    V     D    030 00:01:00;02 00:01:30;00 01:00:10;00 01:00:40;00\r\n"
              "M2   TAPE2       059.9                00:01:00;02\r\n"
              "* FROM CLIP NAME: opening.mov\r\n"
              "* TO CLIP NAME: interview.mov\r\n"
              "003  TAPE2    AA/V  C        00:02:00;02 00:02:05;00 01:00:40;00 01:00:45;00\r\n";
    // Ten minutes: longer than the last source out at about 2:05, but far shorter than the record
    // times, which start at one hour and would be refused if they were read by mistake.
    ZuSegmentList list(true, 10 * 60 * 1000);
    // Gives the rate as a decimal here, where the other tests use a fraction; it has to be
    // accepted as a drop-frame rate.
    list.setFrameRate(29.97);
    QVERIFY2(list.read(edl), qPrintable(list.errorString()));
    QCOMPARE(list.readFormat(), ZuSegmentList::Edl);
    // The sound line of event 001 and the standing line of event 002 are left out. Event 003
    // stays, since its track AA/V holds picture as well as sound.
    QCOMPARE(list.entries().size(), 3);
    // Returns both ends as a pair, so one QCOMPARE covers a segment.
    const auto span = [&](int i) {
        return qMakePair(list.entries().at(i).segment.startTime,
                         list.entries().at(i).segment.endTime);
    };
    QCOMPARE(span(0), qMakePair(10010, 20020)); // frames 300 and 600
    QCOMPARE(span(1), qMakePair(60060, 90023)); // frames 1800 and 2698
    QCOMPARE(span(2), qMakePair(120053, 124992)); // frames 3598 and 3746
    QCOMPARE(list.entries().at(0).name, QStringLiteral("opening.mov"));
    // The dissolve's segment is the incoming clip, so its name comes from the TO comment although
    // a FROM comment stands before it.
    QCOMPARE(list.entries().at(1).name, QStringLiteral("interview.mov"));
    // No comment follows event 003, and it must not inherit the name of the event before it.
    QCOMPARE(list.entries().at(2).name, QString());
}

// Each row holds one faulty input and the complete list of messages expected for it. The texts are
// compared word for word, so a change of wording in the reader has to be made here too.
void tst_ZuSegmentList::brokenInputs_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rateNumerator");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("errors");

    // A 60 s source at 25 frames per second (29.97 where the rate says 30000).
    using L = ZuSegmentList;
    QTest::newRow("csv end before start")
            << int(L::Csv) << 25 << QByteArray("start;end\n0;10\n00:01:10;00:01:02\n")
            << QStringList{"line 3: end 00:01:02.000 is before start 00:01:10.000"};
    QTest::newRow("csv beyond the source")
            << int(L::Csv) << 25 << QByteArray("0,10\n10,61.5\n")
            << QStringList{"line 2: end 00:01:01.500 is beyond the end of the source "
                           "(00:01:00.000)"};
    QTest::newRow("csv empty segment")
            << int(L::Csv) << 25 << QByteArray("5,5\n")
            << QStringList{"line 1: the segment is empty: it ends where it starts, at "
                           "00:00:05.000"};
    // Reading goes on after a bad line, so both mistakes come back from one read. 1:75 fails
    // because its seconds go past 59.
    QTest::newRow("csv not a time")
            << int(L::Csv) << 25 << QByteArray("0,10\n5,1:75\n12,abc\n")
            << QStringList{"line 2: \"1:75\" is not a time (write seconds such as 12.5 or "
                           "hh:mm:ss.mmm)",
                           "line 3: \"abc\" is not a time (write seconds such as 12.5 or "
                           "hh:mm:ss.mmm)"};
    QTest::newRow("csv no end") << int(L::Csv) << 25 << QByteArray("0,10\n5\n")
                                << QStringList{"line 2: there is a start but no end"};
    QTest::newRow("csv too many fields")
            << int(L::Csv) << 25 << QByteArray("0,1,a,b\n")
            << QStringList{"line 1: 4 fields where start, end and an optional name were "
                           "expected"};
    // The open quote takes in everything after it, so the third line is part of the field and gets
    // no message; the line named is the one where the field begins.
    QTest::newRow("csv open quote") << int(L::Csv) << 25 << QByteArray("0,1,a\n1,2,\"open\n3,4,x\n")
                                    << QStringList{"line 2: a quoted field is not closed"};
    QTest::newRow("csv text after quote")
            << int(L::Csv) << 25 << QByteArray("0,1,\"a\"b\n")
            << QStringList{"line 1: there is text after the closing quote of field 3"};
    // No single line is at fault, so the message carries no line number.
    QTest::newRow("csv header only") << int(L::Csv) << 25 << QByteArray("start,end,name\n")
                                     << QStringList{"The list holds no segments."};
    // 600 h are 2160000000 ms, more than the 2147483647 an int holds, which is 596:31:23.647. This
    // is reported in place of the end lying beyond the source.
    QTest::newRow("csv past what a record holds")
            << int(L::Csv) << 25 << QByteArray("0,600:00:00\n")
            << QStringList{"line 1: 600:00:00.000 is too late; times go up to 596:31:23.647"};

    const QByteArray head = "TITLE: t\nFCM: NON-DROP FRAME\n";
    // Frames count from 0, so 24 is the last one at 25 per second.
    QTest::newRow("edl frame beyond the rate")
            << int(L::Edl) << 25
            << head + "001  AX  V  C  00:00:00:00 00:00:01:25 00:00:00:00 00:00:01:25\n"
            << QStringList{"line 3: timecode 00:00:01:25 counts frame 25, but the source has "
                           "25 frames a second"};
    // All four timecodes on the line have the same fault, but the line gets one message, about the
    // first.
    QTest::newRow("edl drop-frame at 25")
            << int(L::Edl) << 25
            << head + "001  AX  V  C  00:00:00;00 00:00:01;00 00:00:00;00 00:00:01;00\n"
            << QStringList{"line 3: drop-frame timecode 00:00:00;00 needs 29.97 or 59.94 frames "
                           "a second; the source has 25"};
    // Numbers ;00 and ;01 do not exist at the start of minute 1, so the timecode names no frame
    // and is refused rather than moved to a neighbour. The rate 30000 becomes 30000/1001 in the
    // test.
    QTest::newRow("edl skipped drop-frame number")
            << int(L::Edl) << 30000
            << QByteArray("FCM: DROP FRAME\n"
                          "001  AX  V  C  00:00:00;00 00:01:00;00 00:00:00;00 00:01:00;00\n")
            << QStringList{"line 2: timecode 00:01:00;00 is skipped in drop-frame counting"};
    QTest::newRow("edl out before in")
            << int(L::Edl) << 25
            << head + "001  AX  V  C  00:00:20:00 00:00:10:00 00:00:00:00 00:00:10:00\n"
            << QStringList{"line 3: end 00:00:10.000 is before start 00:00:20.000"};
    QTest::newRow("edl beyond the source")
            << int(L::Edl) << 25
            << head + "001  AX  V  C  00:00:50:00 00:01:10:00 00:00:00:00 00:00:20:00\n"
            << QStringList{"line 3: end 00:01:10.000 is beyond the end of the source "
                           "(00:01:00.000)"};
    QTest::newRow("edl short event")
            << int(L::Edl) << 25 << head + "001  AX  V  C  00:00:00:00 00:00:10:00\n"
            << QStringList{"line 3: an event needs its reel, track, transition and four "
                           "timecodes (source in and out, record in and out)"};
    QTest::newRow("edl bad minutes")
            << int(L::Edl) << 25
            << head + "001  AX  V  C  00:00:00:00 00:61:00:00 00:00:00:00 00:00:10:00\n"
            << QStringList{"line 3: \"00:61:00:00\" is not a timecode (hh:mm:ss:ff)"};
    // The event itself is well formed; with rate 0 its frames cannot be turned into time, so the
    // message concerns the list and names no line.
    QTest::newRow("edl no rate")
            << int(L::Edl) << 0
            << head + "001  AX  V  C  00:00:00:00 00:00:10:00 00:00:00:00 00:00:10:00\n"
            << QStringList{"An EDL counts in frames, and the source's frame rate is not known."};
    QTest::newRow("edl no events")
            << int(L::Edl) << 25 << head << QStringList{"The EDL holds no events."};

    QTest::newRow("ffmetadata no header")
            << int(L::FfMetadata) << 25 << QByteArray("[CHAPTER]\nSTART=0\nEND=1\n")
            << QStringList{"line 1: an FFmetadata file begins with \";FFMETADATA1\""};
    // A missing key has no line of its own, so the message points at the [CHAPTER] line that opens
    // the block.
    QTest::newRow("ffmetadata no end")
            << int(L::FfMetadata) << 25
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\ntitle=a\n")
            << QStringList{"line 2: the chapter has no END"};
    // A zero denominator has to be caught before it is divided by.
    QTest::newRow("ffmetadata bad timebase")
            << int(L::FfMetadata) << 25
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/0\nSTART=0\nEND=1\n")
            << QStringList{"line 3: TIMEBASE \"1/0\" is not a fraction such as 1/1000"};
    QTest::newRow("ffmetadata bad start")
            << int(L::FfMetadata) << 25
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=-5\nEND=1\n")
            << QStringList{"line 4: START \"-5\" is not a whole number of 0 or more"};
    // In tenths of a second, 700 is 1:10 and 620 is 1:02. The message gives clock times, not the
    // raw numbers, and names the END line.
    QTest::newRow("ffmetadata end before start")
            << int(L::FfMetadata) << 25
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/10\nSTART=700\nEND=620\n")
            << QStringList{"line 5: end 00:01:02.000 is before start 00:01:10.000"};
    QTest::newRow("ffmetadata not key=value")
            << int(L::FfMetadata) << 25
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nSTART=0\nEND=1\nhello\n")
            << QStringList{"line 5: \"hello\" is not a key=value line"};
    // The title above any [CHAPTER] belongs to the whole file, so it does not count as a chapter.
    QTest::newRow("ffmetadata no chapters")
            << int(L::FfMetadata) << 25 << QByteArray(";FFMETADATA1\ntitle=film\n")
            << QStringList{"The file holds no chapters."};

    QTest::newRow("chapters line without time")
            << int(L::ChapterText) << 25 << QByteArray("0:00 Intro\nMore text\n0:30 End\n")
            << QStringList{"line 2: the line does not begin with a time (chapters look like "
                           "\"1:23 Title\")"};
    // Chapters are not sorted into place: each must start later than the one before, and the
    // message names both lines.
    QTest::newRow("chapters out of order")
            << int(L::ChapterText) << 25 << QByteArray("0:00 A\n0:30 B\n0:10 C\n")
            << QStringList{"line 3: 00:00:10.000 does not come after 00:00:30.000 on line 2"};
    QTest::newRow("chapters bad time")
            << int(L::ChapterText) << 25 << QByteArray("0:00 A\n0:75 B\n")
            << QStringList{"line 2: \"0:75\" is not a time (write "
                           "m:ss or h:mm:ss)"};
    // The first chapter ends where the second begins: both are past the end.
    QTest::newRow("chapters beyond the source")
            << int(L::ChapterText) << 25 << QByteArray("0:00 A\n2:00 B\n")
            << QStringList{"line 1: end 00:02:00.000 is beyond the end of the source "
                           "(00:01:00.000)",
                           "line 2: start 00:02:00.000 is beyond the end of the source "
                           "(00:01:00.000)"};

    // The JSON file's own table is tst_segmentjson's; here the same rules through the list.
    QTest::newRow("json record not an object")
            << int(L::Json) << 25 << QByteArray("[{\"startTime\": 0, \"endTime\": 1}, 5]")
            << QStringList{"segment 2: must be an object"};
    // JSON mistakes are located by segment, counted from 1, and not by line.
    QTest::newRow("json name not a string")
            << int(L::Json) << 25
            << QByteArray("{\"segments\": [{\"startTime\": 0, \"endTime\": 1, \"name\": 7}]}")
            << QStringList{"segment 1: \"name\" must be a string"};

    // AutoDetect asks the list to recognise the content. When nothing fits, the message lists the
    // known formats.
    QTest::newRow("unknown format")
            << int(L::AutoDetect) << 25 << QByteArray("Hello,\nthis is a letter.\n")
            << QStringList{"The list is in none of the known formats (json, csv, edl, "
                           "ffmetadata, chapters)."};
}

// Checks that a refused read reports exactly the expected messages and leaves the earlier entries
// alone.
void tst_ZuSegmentList::brokenInputs()
{
    QFETCH(int, format);
    QFETCH(int, rateNumerator);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, errors);

    ZuSegmentList list(true, 60000);
    // Turns the table's single number into a fraction: 30000 becomes 30000/1001, others go over 1,
    // and 0 stays an unknown rate.
    list.setFrameRate(rateNumerator, rateNumerator == 30000 ? 1001 : 1);
    // A marker entry put in before the read; it must still be there afterwards.
    ZuSegmentList::Entry kept;
    kept.name = QStringLiteral("kept");
    list.setEntries({kept});
    QVERIFY(!list.read(input, ZuSegmentList::Format(format)));
    QCOMPARE(list.errors(), errors);
    // Nothing is loaded from a list with a mistake.
    QCOMPARE(list.entries().size(), 1);
    // The count alone would not show that the old entry was replaced by another, so the name is
    // compared as well.
    QCOMPARE(list.entries().first().name, QStringLiteral("kept"));
    // Recognised from the content, the list is taken for the same format and refused alike.
    if (format != ZuSegmentList::AutoDetect && format != ZuSegmentList::FfMetadata
        && ZuSegmentList::detectFormat(input) != ZuSegmentList::AutoDetect) {
        // Inputs that cannot be recognised never get here, as they would fail for a different
        // reason.
        QVERIFY(!list.read(input));
        // The recognised format is available even though the read failed, so a host can tell the
        // user what the list was taken for.
        QCOMPARE(int(list.readFormat()), format);
    }
}

// Lists that are refused on writing because the format cannot express them, or because a segment
// is not valid in itself.
void tst_ZuSegmentList::refusedWrites_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rateNumerator");
    QTest::addColumn<bool>("dropFrame");
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<QStringList>("errors");

    using L = ZuSegmentList;
    // Two valid segments covering the whole source, so the EDL rows that use them can fail on the
    // frame rate alone.
    const Spans fine{{0, 1000, QStringLiteral("a")}, {1000, 60000, QStringLiteral("b")}};
    // Chapter text stores starts only. Written anyway, segment 1 would come back ending at 2000
    // instead of 1000.
    QTest::newRow("chapters with a gap")
            << int(L::ChapterText) << 0 << false
            << Spans{{0, 1000, QString()}, {2000, 60000, QString()}}
            << QStringList{"segment 2 starts at 00:00:02.000, not where segment 1 ends "
                           "(00:00:01.000): chapters follow each other without gaps"};
    // The last chapter is read as running to the end of the source, so an end at 59000 would come
    // back as 60000.
    QTest::newRow("chapters short of the end")
            << int(L::ChapterText) << 0 << false << Spans{{0, 59000, QString()}}
            << QStringList{"segment 1 ends at 00:00:59.000, not at the end of the source "
                           "(00:01:00.000), where the last chapter ends"};
    QTest::newRow("chapters name with a line break")
            << int(L::ChapterText) << 0 << false << Spans{{0, 60000, QStringLiteral("a\nb")}}
            << QStringList{"segment 1: the name holds a line break, which chapter text cannot "
                           "hold"};
    QTest::newRow("edl without a rate")
            << int(L::Edl) << 0 << false << fine
            << QStringList{"An EDL counts in frames, and the source's frame rate is not known."};
    // setFrameRate takes the combination without complaint in this test; the refusal comes from
    // write.
    QTest::newRow("edl drop-frame at 25")
            << int(L::Edl) << 25 << true << fine
            << QStringList{"Drop-frame timecode needs 29.97 or 59.94 frames a second; the source "
                           "has 25."};
    // CSV accepts gaps and overlaps, so the fault here is the reversed segment itself and not the
    // format.
    QTest::newRow("csv end before start")
            << int(L::Csv) << 0 << false << Spans{{5000, 4000, QString()}}
            << QStringList{"segment 1: the times 00:00:05.000 to 00:00:04.000 are not a "
                           "segment"};
}

void tst_ZuSegmentList::refusedWrites()
{
    QFETCH(int, format);
    QFETCH(int, rateNumerator);
    QFETCH(bool, dropFrame);
    QFETCH(Spans, spans);
    QFETCH(QStringList, errors);

    ZuSegmentList list(true, 60000);
    list.setFrameRate(rateNumerator, 1, dropFrame);
    list.setEntries(entriesOf(spans, true, 60000));
    // Some known content, to show that a refused write leaves the caller's buffer as it was.
    QByteArray data("untouched");
    QVERIFY(!list.write(ZuSegmentList::Format(format), &data));
    QCOMPARE(list.errors(), errors);
    QCOMPARE(data, QByteArray("untouched"));
    // No file is left behind either.
    const QString path = m_dir.filePath(QStringLiteral("refused"));
    // All rows use the same path. This works because none of them may leave a file there.
    QVERIFY(!list.writeFile(path, ZuSegmentList::Format(format)));
    QVERIFY(!QFile::exists(path));
}

// By default one bad line keeps everything out. With takeValidLines the good ones are loaded,
// while read still returns false and lists the mistakes.
void tst_ZuSegmentList::takeValidLines()
{
    const QByteArray csv = "0,10,a\n20,10,b\n30,40,c\n50,70,d\n";
    ZuSegmentList list(true, 60000);
    QVERIFY(!list.read(csv));
    QCOMPARE(list.errors().size(), 2);
    QVERIFY(list.entries().isEmpty());

    list.setTakeValidLines(true);
    // False here does not mean that nothing was loaded: a caller using this setting has to look at
    // the entries as well.
    QVERIFY(!list.read(csv));
    // Still two messages after the second read, so each read starts with an empty list of errors.
    QCOMPARE(list.errors(),
             QStringList({"line 2: end 00:00:10.000 is before start 00:00:20.000",
                          "line 4: end 00:01:10.000 is beyond the end of the source "
                          "(00:01:00.000)"}));
    QCOMPARE(list.entries().size(), 2);
    QCOMPARE(list.entries().at(0).name, QStringLiteral("a"));
    QCOMPARE(list.entries().at(1).name, QStringLiteral("c"));
    QCOMPARE(list.entries().at(1).segment.startTime, 30000);
    QCOMPARE(list.entries().at(1).segment.clipDataIndex, 2);

    // Valid chapters around a bad line still follow each other.
    QVERIFY(!list.read("0:00 A\nnoise\n0:20 B\n"));
    QCOMPARE(list.entries().size(), 2);
    // The end comes from the next valid chapter, 0:20, as if the bad line were not there; the last
    // chapter runs to the source's end at 60000.
    QCOMPARE(list.entries().at(0).segment.endTime, 20000);
    QCOMPARE(list.entries().at(1).segment.endTime, 60000);
}

void tst_ZuSegmentList::secondsMode()
{
    // Times go to the nearest second; what rounds to nothing is refused, and says why.
    ZuSegmentList list(false, 60);
    // 1.4 becomes 1 and 2.6 becomes 3; a half goes up, so 10.5 becomes 11, while 20.499 goes down
    // to 20.
    QVERIFY2(list.read("1.4,2.6\n0:00:10.500,00:00:20.499\n"), qPrintable(list.errorString()));
    QCOMPARE(list.entries().size(), 2);
    QCOMPARE(list.entries().at(0).segment.startTime, 1);
    QCOMPARE(list.entries().at(0).segment.endTime, 3);
    QCOMPARE(list.entries().at(1).segment.startTime, 11);
    QCOMPARE(list.entries().at(1).segment.endTime, 20);
    QVERIFY(!list.entries().at(0).segment.msMode);
    QCOMPARE(list.entries().at(0).segment.rangeEnd, 60);
    // Start and end both round to 2. The segment is 0.8 s long, not empty as written, so the
    // message quotes the times before rounding.
    QVERIFY(!list.read("1.6,2.4\n"));
    QCOMPARE(list.errorString(),
             QStringLiteral("line 1: the segment from 00:00:01.600 to "
                            "00:00:02.400 is shorter than a second, the unit "
                            "of this list"));
    // Past 24 hours the seconds still fit the record where milliseconds would not.
    list.setSourceDuration(700 * 3600);
    // 650 h are 2340000 s, but would be 2340000000 ms, past the largest int.
    QVERIFY(list.read("0,650:00:00\n"));
    QCOMPARE(list.entries().at(0).segment.endTime, 650 * 3600);
    // The source's duration unknown: nothing to check against, the range is the segment's.
    list.setSourceDuration(0);
    // 90000 ticks of 1/1000 s are 90 s, and that end serves as the range's end because there is no
    // duration to use.
    QVERIFY(list.read(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=90000\n"));
    QCOMPARE(list.entries().at(0).segment.rangeEnd, 90);
    // Unlike FFmetadata, chapter text holds no end for its last chapter, so without a duration it
    // cannot be read.
    QVERIFY(!list.read("0:00 A\n"));
    QCOMPARE(list.errorString(),
             QStringLiteral("The last chapter ends at the end of the source, "
                            "whose duration is not known."));
}

// Each row gives content and a file name that must lead to the same format on their own;
// AutoDetect stands for not recognised.
void tst_ZuSegmentList::recognition_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("format");

    using L = ZuSegmentList;
    // A byte order mark and blanks before the brace must not hide the JSON, and the capitals of
    // the extension must not matter.
    QTest::newRow("json object") << QByteArray("\xef\xbb\xbf  {\"segments\": []}") << "a.JSON"
                                 << int(L::Json);
    QTest::newRow("json array") << QByteArray("\n[]") << "a.json" << int(L::Json);
    QTest::newRow("csv with header")
            << QByteArray("start,end,name\n0,1,a\n") << "a.csv" << int(L::Csv);
    // The commas are decimal marks here: this is one segment from 0.5 to 1.5 s, not three or four
    // fields.
    QTest::newRow("csv semicolons") << QByteArray("0,5;1,5\r\n") << "a.csv" << int(L::Csv);
    // The line begins with a clock time, as a chapter line does, but must be taken for CSV.
    QTest::newRow("csv clock times")
            << QByteArray("00:00:01.000,00:00:02.000\n") << "a.csv" << int(L::Csv);
    QTest::newRow("edl") << QByteArray("TITLE: x\n") << "a.edl" << int(L::Edl);
    // Without TITLE or FCM lines the event line alone has to be enough.
    QTest::newRow("edl without title")
            << QByteArray("001  AX  V  C  00:00:00:00 00:00:10:00 00:00:00:00 00:00:10:00\n")
            << "cut.EDL" << int(L::Edl);
    QTest::newRow("ffmetadata") << QByteArray(";FFMETADATA1\n") << "a.ffmetadata"
                                << int(L::FfMetadata);
    QTest::newRow("chapters") << QByteArray("\n0:00 Intro\n1:02:03 End\n") << "a.txt"
                              << int(L::ChapterText);
    QTest::newRow("chapters bracketed")
            << QByteArray("(0:00) Intro\n") << "a.chapters" << int(L::ChapterText);
    // An opening square bracket also starts a JSON array, so the reader has to look past the first
    // character to tell the two apart.
    QTest::newRow("chapters square brackets")
            << QByteArray("[0:00] Intro\n[1:00] Two\n") << "a.txt" << int(L::ChapterText);
    QTest::newRow("prose") << QByteArray("Dear list,\nhello.\n") << "a.doc" << int(L::AutoDetect);
    QTest::newRow("empty") << QByteArray() << "" << int(L::AutoDetect);
}

void tst_ZuSegmentList::recognition()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, fileName);
    QFETCH(int, format);

    QCOMPARE(int(ZuSegmentList::detectFormat(data)), format);
    QCOMPARE(int(ZuSegmentList::formatForFileName(fileName)), format);
    if (format != ZuSegmentList::AutoDetect) {
        const QString name = ZuSegmentList::formatName(ZuSegmentList::Format(format));
        // The format's name has to lead back to the format in upper case as well. AutoDetect is
        // left out of this check.
        QCOMPARE(int(ZuSegmentList::formatFromName(name.toUpper())), format);
    }
}

// One input gathers the habits of spreadsheet exports, and each check below covers one of them.
void tst_ZuSegmentList::csvVariants()
{
    // A spreadsheet's export: semicolons with decimal commas, a quoted name across two lines,
    // blank lines, trailing empty columns, spaces around the fields.
    const QByteArray csv = "Anfang;Ende;Name;;\r\n"
                           "0;1,5;\"Vorspann; erster \"\"Teil\"\"\";;\r\n"
                           "\r\n"
                           " 00:00:01,500 ; 2:03 ; \"zwei\r\nZeilen\" \r\n"
                           "1:02:03.0046;1:02:04;\r\n";
    ZuSegmentList list(true, 2 * kHourMs);
    // The format is recognised from the content, and the header is passed over although its words
    // are not the English ones.
    QVERIFY2(list.read(csv), qPrintable(list.errorString()));
    QCOMPARE(list.readFormat(), ZuSegmentList::Csv);
    QCOMPARE(list.entries().size(), 3);
    // With semicolons between the fields, the comma in 1,5 is a decimal mark: 1500 ms.
    QCOMPARE(list.entries().at(0).segment.endTime, 1500);
    // The semicolon inside the quotes belongs to the name, and each doubled quote stands for a
    // single one.
    QCOMPARE(list.entries().at(0).name, QStringLiteral("Vorspann; erster \"Teil\""));
    QCOMPARE(list.entries().at(1).segment.startTime, 1500);
    // 2:03 is minutes and seconds, 123 s, even though the start on the same line is written with
    // hours.
    QCOMPARE(list.entries().at(1).segment.endTime, 123000);
    // The break inside the quotes was CR LF in the file and comes back as a plain line feed.
    QCOMPARE(list.entries().at(1).name, QStringLiteral("zwei\nZeilen"));
    // 1:02:03.0046 is 3723004.6 ms and goes to the nearest millisecond, 3723005, rather than being
    // cut off.
    QCOMPARE(list.entries().at(2).segment.startTime, 3723005);
    QCOMPARE(list.entries().at(2).name, QString());

    // Line numbers count the lines of the file, quoted line breaks included.
    QVERIFY(!list.read("0,1,\"a\nb\"\n5,2\n"));
    QCOMPARE(list.errorString(),
             QStringLiteral("line 3: end 00:00:02.000 is before start "
                            "00:00:05.000"));
}

// Tests the reader against text that FFmpeg wrote, so an error shared by the list's own reader and
// writer cannot go unnoticed.
void tst_ZuSegmentList::chaptersFromFfmpeg()
{
    if (m_source.isEmpty())
        QSKIP("ffmpeg is not installed");
    // Chapters put into a file by FFmpeg from a hand-written description (times in
    // microseconds), then the description FFmpeg itself writes for that file.
    const QString meta = m_dir.filePath(QStringLiteral("hand.txt"));
    {
        // The inner block closes the file when it ends, which flushes it to disk before ffmpeg
        // opens it.
        QFile file(meta);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(";FFMETADATA1\ntitle=With chapters\n"
                   "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=0\nEND=2500000\ntitle=Intro\n"
                   "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=2500000\nEND=7250000\n"
                   "title=Equals \\= semicolon \\; hash \\# end\n"
                   "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=7250000\nEND=10000000\n"
                   "title=Caf\xc3\xa9\n");
    }
    const QString chaptered = m_dir.filePath(QStringLiteral("chaptered.mkv"));
    // -map 0 takes the streams from the first input, the video, and -map_chapters 1 the chapters
    // from the second, the description. With -c copy nothing is encoded again.
    QVERIFY(!run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), m_source,
                  QStringLiteral("-i"), meta, QStringLiteral("-map"), QStringLiteral("0"),
                  QStringLiteral("-map_chapters"), QStringLiteral("1"), QStringLiteral("-c"),
                  QStringLiteral("copy"), chaptered})
                     .isNull());
    // The output name - sends the description to standard output, which run returns.
    const QByteArray written = run(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                    QStringLiteral("error"), QStringLiteral("-i"), chaptered,
                                    QStringLiteral("-f"), QStringLiteral("ffmetadata"),
                                    QStringLiteral("-")});
    QVERIFY(!written.isNull());
    // Makes sure the file really came back in nanoseconds and not in the microseconds of the
    // hand-written one. 2.5 s is then 2500000000, more than a 32-bit int holds, before it is
    // brought to milliseconds.
    QVERIFY2(written.contains("TIMEBASE=1/1000000000"), written.constData());

    // The duration matches the 10 s source, so the last chapter ends exactly at the limit, which
    // is allowed.
    ZuSegmentList list(true, 10000);
    QVERIFY2(list.read(written), qPrintable(list.errorString()));
    QCOMPARE(list.readFormat(), ZuSegmentList::FfMetadata);
    QCOMPARE(list.entries().size(), 3);
    const QList<QPair<int, int>> spans{{0, 2500}, {2500, 7250}, {7250, 10000}};
    // The names as plain text: the backslashes before =, ; and # belong to the file and must be
    // gone after reading.
    const QStringList names{QStringLiteral("Intro"),
                            QStringLiteral("Equals = semicolon ; hash # end"),
                            QStringLiteral("Caf\u00e9")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list.entries().at(i).segment.startTime, spans.at(i).first);
        QCOMPARE(list.entries().at(i).segment.endTime, spans.at(i).second);
        QCOMPARE(list.entries().at(i).name, names.at(i));
    }
}

// The other direction: the list writes the description, FFmpeg puts it into a video, and ffprobe
// tells what arrived.
void tst_ZuSegmentList::chaptersIntoFfmpeg()
{
    if (m_source.isEmpty())
        QSKIP("ffmpeg is not installed");
    // The second name holds a backslash, =, ;, # and a line break, the characters FFmetadata needs
    // escaped. An unescaped one would cut or change the title.
    const QStringList names{QStringLiteral("Intro"),
                            QStringLiteral("Back\\slash = and ; # line\nbreak"),
                            QStringLiteral("\u00dcber \u2014 end")};
    // The gap from 4000 to 6000 must survive, which shows that FFmpeg takes the written END values
    // and does not run a chapter on to the next start.
    const Spans spans{{0, 1234, names.at(0)}, {1234, 4000, names.at(1)}, {6000, 10000, names.at(2)}};
    ZuSegmentList list(true, 10000);
    list.setEntries(entriesOf(spans, true, 10000));
    const QString meta = m_dir.filePath(QStringLiteral("ours.ffmetadata"));
    QVERIFY(list.writeFile(meta, ZuSegmentList::FfMetadata));

    const QString chaptered = m_dir.filePath(QStringLiteral("ours.mkv"));
    QVERIFY(!run(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), m_source,
                  QStringLiteral("-i"), meta, QStringLiteral("-map"), QStringLiteral("0"),
                  QStringLiteral("-map_chapters"), QStringLiteral("1"), QStringLiteral("-c"),
                  QStringLiteral("copy"), chaptered})
                     .isNull());
    const QByteArray probed = run(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"),
                                   QStringLiteral("-show_chapters"), QStringLiteral("-of"),
                                   QStringLiteral("json"), chaptered});
    // If ffprobe fails or prints no valid JSON, each step gives an empty value and the array is
    // empty, so the size check below fails instead of the loop passing unnoticed.
    const QJsonArray chapters
            = QJsonDocument::fromJson(probed).object().value(QStringLiteral("chapters")).toArray();
    QCOMPARE(chapters.size(), spans.size());
    for (int i = 0; i < spans.size(); ++i) {
        const QJsonObject chapter = chapters.at(i).toObject();
        QCOMPARE(qRound64(chapter.value(QStringLiteral("start_time")).toString().toDouble() * 1000),
                 spans.at(i).start);
        QCOMPARE(qRound64(chapter.value(QStringLiteral("end_time")).toString().toDouble() * 1000),
                 spans.at(i).end);
        QCOMPARE(chapter.value(QStringLiteral("tags"))
                         .toObject()
                         .value(QStringLiteral("title"))
                         .toString(),
                 names.at(i));
    }
}

// Runs the slots under a QCoreApplication, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(tst_ZuSegmentList)
#include "tst_zusegmentlist.moc"
