// The length of MPEG-1/2 video elementary streams, read from their bytes, against the frames
// that ffmpeg encoded into them.

#include "zuplayer_testkit.h"
#include "zupmpegvideolength_p.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Encodes one small stream per row and compares the measured length with its frames divided by
// their rate. QCOMPARE lets doubles differ only by about one part in 10^12, so a count that is one
// frame out fails.
class tst_ZupMpegVideoLength : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measure_data();
    void measure();
    void notAStream();

private:
    // Rows write the same file name here in turn; the directory goes with the test object.
    QTemporaryDir m_dir;
};

void tst_ZupMpegVideoLength::measure_data()
{
    QTest::addColumn<QStringList>("encoding");
    QTest::addColumn<int>("copies"); ///< the stream written this many times, one after another
    QTest::addColumn<double>("seconds");
    // These follow the input on the command line, so they set the output's rate and codec. The
    // lavfi source is endless, so each row needs -frames:v for ffmpeg to stop.
    const QStringList mpeg1{QStringLiteral("-r"),   QStringLiteral("30"),
                            QStringLiteral("-c:v"), QStringLiteral("mpeg1video"),
                            QStringLiteral("-f"),   QStringLiteral("mpeg1video")};
    const QStringList mpeg2{QStringLiteral("-r"),   QStringLiteral("25"),
                            QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                            QStringLiteral("-f"),   QStringLiteral("mpeg2video")};
    // Frames over rate: 162 / 30 = 5.4 here, 150 / 25 = 6.0 in the next two rows.
    QTest::newRow("mpeg-1, 162 frames at 30")
            << mpeg1 + QStringList{QStringLiteral("-frames:v"), QStringLiteral("162")} << 1 << 5.4;
    QTest::newRow("mpeg-2, 150 frames at 25, B-frames") << mpeg2
                    + QStringList{QStringLiteral("-bf"), QStringLiteral("2"),
                                  QStringLiteral("-frames:v"), QStringLiteral("150")}
                                                        << 1 << 6.0;
    // Interlacing changes how a picture is coded, not how many there are: 150 frames still last
    // 6.0 s, though each holds two fields.
    QTest::newRow("mpeg-2, interlaced") << mpeg2
                    + QStringList{QStringLiteral("-flags"), QStringLiteral("+ilme+ildct"),
                                  QStringLiteral("-frames:v"), QStringLiteral("150")}
                                        << 1 << 6.0;
    // Time codes that start again halfway: they do not tell the length.
    QTest::newRow("mpeg-1, two streams end to end")
            << mpeg1 + QStringList{QStringLiteral("-frames:v"), QStringLiteral("162")} << 2 << 10.8;
    // Over a minute of drop-frame time codes, which skip numbers.
    QTest::newRow("mpeg-2, 29.97 with drop-frame time codes")
            << QStringList{QStringLiteral("-r"),
                           QStringLiteral("30000/1001"),
                           QStringLiteral("-c:v"),
                           QStringLiteral("mpeg2video"),
                           QStringLiteral("-drop_frame_timecode"),
                           QStringLiteral("1"),
                           QStringLiteral("-frames:v"),
                           QStringLiteral("2000"),
                           QStringLiteral("-f"),
                           QStringLiteral("mpeg2video")}
            << 1 << 2000 * 1001 / 30000.0;
}

// Each stream is measured as a whole and from its head and tail alone.
void tst_ZupMpegVideoLength::measure()
{
    QFETCH(QStringList, encoding);
    QFETCH(int, copies);
    QFETCH(double, seconds);
    if (!ZuPlayerTest::haveFfmpeg())
        QSKIP("ffmpeg is needed to make the test streams");
    const QString path = m_dir.filePath(QStringLiteral("stream.mpv"));
    QVERIFY(ZuPlayerTest::runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                QStringLiteral("-i"),
                                                QStringLiteral("testsrc2=size=64x48")}
                                    + encoding + QStringList{path}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Opening for writing empties the file, so its bytes must be in memory first.
    const QByteArray once = file.readAll();
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int k = 0; k < copies; ++k)
        file.write(once);
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ZupMpegVideoLength::measure(&file, file.size()), seconds);
    // The file is not rewound after the call above, so the result must not depend on the read
    // position that call left.
    QCOMPARE(ZupMpegVideoLength::measure(&file, file.size(), 0), seconds);
}

void tst_ZupMpegVideoLength::notAStream()
{
    QByteArray noise(100000, '\0');
    // Neighbouring values differ by 989 or 990, which is 221 or 222 in the low byte, so no two
    // bytes in a row are equal and the start code prefix 00 00 01 cannot occur. The largest
    // product, 99999 * 7919, still fits an int.
    for (int k = 0; k < noise.size(); ++k)
        noise[k] = char((k * 7919) >> 3);
    QBuffer buffer(&noise);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(ZupMpegVideoLength::measure(&buffer, noise.size()) < 0);
    QVERIFY(ZupMpegVideoLength::measure(&buffer, noise.size(), 0) < 0);
    // A size of 0 must give a negative result too, though the buffer holds bytes.
    QVERIFY(ZupMpegVideoLength::measure(&buffer, 0) < 0);
}

QTEST_GUILESS_MAIN(tst_ZupMpegVideoLength)
#include "tst_zupmpegvideolength.moc"
