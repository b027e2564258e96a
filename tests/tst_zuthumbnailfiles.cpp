// The owner of a dialog's thumbnail files: pictures written small, and removed exactly when
// nothing refers to them.

#include "zuthumbnailfiles.h"

#include <zu.h>

#include <QtTest>

#include <QImageReader>
#include <QTemporaryDir>

namespace {

QImage small(Qt::GlobalColor colour)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class tst_ZuThumbnailFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writtenInProportion_data();
    void writtenInProportion();
    void removedWhenNothingRefers();
    void retainedUntilReleased();
    void handedOverStays();

private:
    QTemporaryDir m_tmp;
};

void tst_ZuThumbnailFiles::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
}

void tst_ZuThumbnailFiles::writtenInProportion_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("written");
    QTest::newRow("1080p") << QSize(1920, 1080) << QSize(320, 180);
    QTest::newRow("720p") << QSize(1280, 720) << QSize(320, 180);
    QTest::newRow("portrait") << QSize(720, 1280) << QSize(320, 569);
    QTest::newRow("narrower than the limit") << QSize(64, 48) << QSize(64, 48);
}

void tst_ZuThumbnailFiles::writtenInProportion()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, written);
    ZuThumbnailFiles files([] { return QSet<QString>(); });
    QImage image(frame, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QString path = files.save(image);
    QVERIFY(!path.isEmpty());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(Zu::tempPath()).absoluteFilePath());
    QVERIFY(path.endsWith(QLatin1String(".bmp")));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage back = reader.read();
    QCOMPARE(back.size(), written);
    QCOMPARE(back.pixel(back.width() / 2, back.height() / 2), qRgb(200, 40, 40));
    QVERIFY(files.save(QImage()).isEmpty());
}

void tst_ZuThumbnailFiles::removedWhenNothingRefers()
{
    QSet<QString> rows;
    const QImage image = small(Qt::blue);
    QString first;
    QString second;
    {
        ZuThumbnailFiles files([&rows] { return rows; });
        first = files.save(image);
        second = files.save(image);
        rows = {second};
        files.collectLater();
        files.collectLater();
        // Nothing goes before the event loop runs: the change that superseded a file may still
        // want to hold it.
        QVERIFY(QFile::exists(first));
        QTRY_VERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second));
        QVERIFY(!files.owns(first));
        QVERIFY(files.owns(second));
    }
    // The owner's end removes what the rows still named, too: nobody received it.
    QVERIFY(!QFile::exists(second));
}

void tst_ZuThumbnailFiles::retainedUntilReleased()
{
    QSet<QString> rows;
    ZuThumbnailFiles files([&rows] { return rows; });
    const QImage image = small(Qt::green);
    const QString old = files.save(image);
    rows = {old};
    // An undo step holds the old picture twice (two commands bring it back), the row moves on.
    files.retain(old);
    files.retain(old);
    QCOMPARE(files.retainCount(old), 2);
    rows = {files.save(image)};
    files.collect();
    QVERIFY(QFile::exists(old));
    files.release(old);
    files.collect();
    QVERIFY(QFile::exists(old));
    files.release(old);
    QCOMPARE(files.retainCount(old), 0);
    QTRY_VERIFY(!QFile::exists(old));
    // A release too many and one for a path never retained change nothing.
    files.release(old);
    files.release(QStringLiteral("/nowhere.bmp"));
    QVERIFY(QFile::exists(*rows.begin()));

    // Brought back by an undo while held: named by a row again, it stays after the release.
    const QString back = *rows.begin();
    files.retain(back);
    rows = {files.save(image)};
    files.collect();
    rows = {back};
    files.release(back);
    files.collect();
    QVERIFY(QFile::exists(back));
}

void tst_ZuThumbnailFiles::handedOverStays()
{
    QSet<QString> rows;
    const QImage image = small(Qt::red);
    QString handed;
    QString kept;
    {
        ZuThumbnailFiles files([&rows] { return rows; });
        handed = files.save(image);
        kept = files.save(image);
        files.retain(kept);
        SegmentInfo info;
        info.thumbPath = handed;
        files.handOver({info});
        QVERIFY(!files.owns(handed));
        rows.clear();
        files.collect();
        QVERIFY(QFile::exists(handed));
        QVERIFY(QFile::exists(kept));
        files.closeDialog();
        QVERIFY(!QFile::exists(kept));
    }
    QVERIFY(QFile::exists(handed));
    // A path the owner never wrote is never its to remove.
    const QString foreign = m_tmp.filePath(QStringLiteral("host.bmp"));
    QVERIFY(image.save(foreign));
    {
        ZuThumbnailFiles files([] { return QSet<QString>(); });
        files.retain(foreign);
        files.release(foreign);
        files.collect();
    }
    QVERIFY(QFile::exists(foreign));
}

QTEST_MAIN(tst_ZuThumbnailFiles)
#include "tst_zuthumbnailfiles.moc"
