/*
 * Tests three helpers of Zu: scaling a picture whose borders keep their size, finding a private
 * folder for temporary files, and centring a window. The scaling tests draw a small picture with a
 * colour for each zone and read pixels back from the result. The folder tests steer tempPath()
 * through TMPDIR, which belongs to the whole process: initTestCase() points it at a scratch
 * directory, and a test that changes it must put it back. Checks of permissions and ownership are
 * compiled on Unix alone.
 */
#include "zufault_testkit.h"

#include <zu.h>

#include <QtTest>

#include <QPainter>
#include <QScreen>

#ifdef Q_OS_UNIX
#    include <sys/stat.h>
#    include <unistd.h>
#endif

class tst_Zu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scaleBorderImage_data();
    void scaleBorderImage();
    void scaleBorderImageDegenerate();
    void tempPathIsPrivate();
    void tempPathPassesOverPlantedNames();
    void tempPathWithoutTemporaryDirectory_data();
    void tempPathWithoutTemporaryDirectory();
    void moveCenter();

private:
    // Lives as long as the test object, so the directory that TMPDIR names stays there between the
    // tests.
    QTemporaryDir m_tmp;
};

void tst_Zu::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
}

// A 10x10 source: a distinct colour in each corner, blue edges, green centre.
static QPixmap ninePatchSource()
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QPainter p(&image);
    // The blue bands run the full width and height and so cover the corners too; the corner
    // colours must be painted after them.
    p.fillRect(0, 0, 10, 3, Qt::blue);
    p.fillRect(0, 7, 10, 3, Qt::blue);
    p.fillRect(0, 0, 2, 10, Qt::blue);
    p.fillRect(8, 0, 2, 10, Qt::blue);
    p.fillRect(0, 0, 2, 3, Qt::red);
    p.fillRect(8, 0, 2, 3, Qt::yellow);
    p.fillRect(0, 7, 2, 3, Qt::cyan);
    p.fillRect(8, 7, 2, 3, Qt::magenta);
    // The painter has to let go of the image before it is converted.
    p.end();
    return QPixmap::fromImage(image);
}

void tst_Zu::scaleBorderImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wider") << QSize(300, 10);
    QTest::newRow("taller and wider") << QSize(64, 40);
    // With no scaling needed, borders and centre must still land where they were.
    QTest::newRow("same") << QSize(10, 10);
}

void tst_Zu::scaleBorderImage()
{
    QFETCH(QSize, size);
    // The borders are 2 at the sides and 3 at top and bottom, matching the 2 by 3 corners of the
    // source.
    const QPixmap scaled = Zu::scaleBorderImage(ninePatchSource(), size, 2, 3, 2, 3);
    QCOMPARE(scaled.size(), size);
    const QImage image = scaled.toImage();
    const int w = size.width(), h = size.height();
    // Corners keep every pixel: 2 px wide, 3 px tall, unscaled.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::red));
            // Counting back from the far edge keeps the check independent of the size: at width
            // 300, x = 0 and 1 look at columns 299 and 298.
            QCOMPARE(QColor(image.pixel(w - 1 - x, y)), QColor(Qt::yellow));
            QCOMPARE(QColor(image.pixel(x, h - 1 - y)), QColor(Qt::cyan));
            QCOMPARE(QColor(image.pixel(w - 1 - x, h - 1 - y)), QColor(Qt::magenta));
        }
    }
    // The edges stretch and the corners do not spread into them.
    QCOMPARE(QColor(image.pixel(2, 0)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(w / 2, h - 1)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(0, 3)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(w / 2, h / 2)), QColor(Qt::green));
}

void tst_Zu::scaleBorderImageDegenerate()
{
    QVERIFY(Zu::scaleBorderImage(ninePatchSource(), QSize(0, 10), 2, 3, 2, 3).isNull());
    const QPixmap fromNull = Zu::scaleBorderImage(QPixmap(), QSize(20, 5), 2, 3, 2, 3);
    QCOMPARE(fromNull.size(), QSize(20, 5));
    // With no source to draw, the result has the requested size and is transparent, not filled
    // with leftover memory.
    QCOMPARE(fromNull.toImage().pixelColor(10, 2).alpha(), 0);
    // Narrower than its two borders: still exactly the size asked for.
    QCOMPARE(Zu::scaleBorderImage(ninePatchSource(), QSize(3, 4), 2, 3, 2, 3).size(), QSize(3, 4));
}

void tst_Zu::tempPathIsPrivate()
{
    const QString path = Zu::tempPath();
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(path.startsWith(QDir::tempPath()));
    QVERIFY(!path.endsWith(QLatin1Char('/')));
    // A second call must give the same folder, so that files put there earlier can be found again.
    QCOMPARE(Zu::tempPath(), path);
#ifdef Q_OS_UNIX
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(st.st_uid, ::getuid());

    // Opened up by a careless umask or chmod: closed again on the next use.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    QCOMPARE(Zu::tempPath(), path);
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
#endif
}

void tst_Zu::tempPathPassesOverPlantedNames()
{
#ifndef Q_OS_UNIX
    QSKIP("Unix permissions");
#else
    QTemporaryDir shared;
    QTemporaryDir attacker;
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    const QString predictable = shared.path() + QStringLiteral("/zupclip-")
            + QString::number(::getuid());
    // The name tempPath() would be expected to take is already a link to another directory. It has
    // to pick a different name instead of following the link.
    QVERIFY(QFile::link(attacker.path(), predictable));

    const QString path = Zu::tempPath();
    // TMPDIR is put back before the checks, because a failing check leaves the function at once
    // and would hand later tests a directory that no longer exists.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    QVERIFY(path != predictable);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(!path.startsWith(attacker.path()));
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Nothing may have been written through the link either.
    QVERIFY(QDir(attacker.path()).isEmpty());
#endif
}

void tst_Zu::tempPathWithoutTemporaryDirectory_data()
{
    QTest::addColumn<bool>("underFile");
    QTest::newRow("TMPDIR under a plain file") << true;
    QTest::newRow("TMPDIR not there") << false;
}

void tst_Zu::tempPathWithoutTemporaryDirectory()
{
    QFETCH(bool, underFile);
    QTemporaryDir dir;
    // A path below a plain file cannot be created even by root. The name "gone" could be, and the
    // checks below make sure tempPath() does not do so.
    const QString named = underFile ? ZuFaultTest::pathUnderFile(dir.path())
                                    : dir.filePath(QStringLiteral("gone"));
    const ZuFaultTest::ScopedTempDir unusable(named);
    // Qt has no temporary directory then; ours must not become one at the root (where root
    // could create it), nor anywhere else than the directory named.
    QCOMPARE(QDir::tempPath(), QString());
    const QString path = Zu::tempPath();
    QCOMPARE(path, QDir::cleanPath(named));
    QVERIFY(!QFileInfo(path).exists());
    QFile file(path + QStringLiteral("/thumb.bmp"));
    // With its folder absent the file cannot be created, so the caller sees a plain failure to
    // open.
    QVERIFY(!file.open(QIODevice::WriteOnly));
}

void tst_Zu::moveCenter()
{
    QWidget window;
    window.resize(200, 100);
    Zu::moveCenter(&window);
    const QRect available = window.screen()->availableGeometry();
    // One pixel of slack covers the rounding when an even width or height is halved.
    QVERIFY(qAbs(window.frameGeometry().center().x() - available.center().x()) <= 1);
    QVERIFY(qAbs(window.frameGeometry().center().y() - available.center().y()) <= 1);
    Zu::moveCenter(nullptr); // harmless
}

QTEST_MAIN(tst_Zu)
#include "tst_zu.moc"
