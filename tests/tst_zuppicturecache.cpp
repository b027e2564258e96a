#include "zuppicturecache_p.h"

#include <QTest>

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

/// The player's cache of recent pictures, fed the way the decoder and the presenter feed it.
class tst_ZupPictureCache : public QObject
{
    Q_OBJECT

private slots:
    void exactNeedsTheNextPicture_data();
    void exactNeedsTheNextPicture();
    void latestBefore();
    void staysWithinItsBudget();
    void forgetsOldPictures();
    void glimpsesStandInOnlyOnTheWay();
    void clearReleasesEveryPicture();
};

namespace {

/// A decoded picture of \a width x \a height (yuv420p) with buffers of its own.
std::shared_ptr<AVFrame> picture(int width = 64, int height = 48)
{
    AVFrame *frame = av_frame_alloc();
    frame->format = 0; // AV_PIX_FMT_YUV420P
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return std::shared_ptr<AVFrame>(frame, [](AVFrame *f) { av_frame_free(&f); });
}

/// Keeps pictures at 0.00, 0.04, ... for \a frames frames, each noted as followed by the next.
void feed(ZupPictureCache *cache, int frames, double now = 0.0)
{
    for (int i = 0; i < frames; ++i) {
        cache->keep(picture(), i * 0.04, now);
        if (i > 0)
            cache->noteNext((i - 1) * 0.04, i * 0.04);
    }
}

} // namespace

void tst_ZupPictureCache::exactNeedsTheNextPicture_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("expected"); // -1: none

    // Pictures 0.00 .. 0.16 kept; 0.16 has no known successor.
    QTest::newRow("on a picture") << 0.08 << 0.08;
    QTest::newRow("inside a picture") << 0.095 << 0.08;
    QTest::newRow("just before the next") << 0.1199 << 0.08;
    QTest::newRow("the first") << 0.0 << 0.0;
    QTest::newRow("before the first") << -0.01 << -1.0;
    QTest::newRow("the last, whose next is unknown") << 0.17 << -1.0;
}

void tst_ZupPictureCache::exactNeedsTheNextPicture()
{
    QFETCH(double, target);
    QFETCH(double, expected);
    ZupPictureCache cache;
    feed(&cache, 5);
    const ZupPictureCache::Entry *entry = cache.exact(target, 0.0);
    if (expected < 0) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    QCOMPARE(entry->pts, expected);

    // A gap between two kept pictures (one decoded between them but not kept) is no one's.
    ZupPictureCache sparse;
    sparse.keep(picture(), 0.0, 0.0);
    sparse.keep(picture(), 0.12, 0.0);
    sparse.noteNext(0.0, 0.04);
    QVERIFY(sparse.exact(0.02, 0.0));
    QVERIFY(!sparse.exact(0.06, 0.0));
    QVERIFY(!sparse.exact(0.13, 0.0));
}

void tst_ZupPictureCache::latestBefore()
{
    ZupPictureCache cache;
    cache.keep(picture(), 1.0, 0.0);
    cache.keep(picture(), 1.5, 0.0);
    QCOMPARE(cache.latestBefore(1.7, 0.7, 0.0)->pts, 1.5);
    QCOMPARE(cache.latestBefore(1.49, 0.5, 0.0)->pts, 1.0);
    QVERIFY(!cache.latestBefore(1.49, 1.1, 0.0)); // nothing that near
    QVERIFY(!cache.latestBefore(0.9, 0.0, 0.0));
}

void tst_ZupPictureCache::staysWithinItsBudget()
{
    ZupPictureCache measure;
    measure.keep(picture(), 0.0, 0.0);
    const qint64 onePicture = measure.bytes();
    QVERIFY(onePicture >= 64 * 48 * 3 / 2);
    ZupPictureCache cache(10 * onePicture + onePicture / 2);
    for (int i = 0; i < 40; ++i) {
        cache.keep(picture(), i * 0.04, i * 0.001);
        QVERIFY2(cache.bytes() <= cache.budgetBytes(), qPrintable(QString::number(cache.bytes())));
    }
    QCOMPARE(cache.count(), size_t(10));
    // The longest kept went first; the newest stay.
    QVERIFY(cache.latestBefore(39 * 0.04, 39 * 0.04, 0.04));
    QVERIFY(!cache.latestBefore(0.0, 0.0, 0.04));

    // A picture shown (one with an image for the screen) outlasts those only decoded.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::gray);
    cache.keep(picture(), 100.0, 1.0, image, image.size());
    for (int i = 0; i < 20; ++i)
        cache.keep(picture(), 200.0 + i * 0.04, 2.0 + i * 0.001);
    QVERIFY(cache.latestBefore(100.0, 100.0, 2.5));
    QVERIFY(cache.bytes() <= cache.budgetBytes());

    // An image made for a kept picture counts too.
    for (int i = 0; i < 20; ++i)
        cache.setImage(200.0 + i * 0.04, image, image.size());
    QVERIFY(cache.bytes() <= cache.budgetBytes());
    QVERIFY(cache.count() < 10);

    // Of the pictures with an image, those that were on screen outlast the ones made ahead of a
    // step: two seeks, each with its frame shown and eight made after it, in room for four.
    ZupPictureCache ahead(4 * (onePicture + image.sizeInBytes()));
    for (const double at : {10.0, 20.0}) {
        ahead.keep(picture(), at, at / 10, image, image.size(), true);
        for (int i = 1; i <= 8; ++i)
            ahead.keep(picture(), at + i * 0.04, at / 10 + i * 0.001, image, image.size());
        QVERIFY(ahead.bytes() <= ahead.budgetBytes());
    }
    QVERIFY(ahead.latestBefore(10.0, 10.0, 2.5));
    QVERIFY(ahead.latestBefore(20.0, 20.0, 2.5));
}

void tst_ZupPictureCache::forgetsOldPictures()
{
    ZupPictureCache cache(ZupPictureCache::kDefaultBudgetBytes, 2.0);
    feed(&cache, 5, 10.0);
    QVERIFY(cache.exact(0.05, 11.9));
    // Keeping a picture again refreshes it.
    cache.keep(picture(), 0.04, 11.9);
    QVERIFY(!cache.exact(0.0, 12.5));
    QVERIFY(cache.exact(0.05, 12.5));
    QCOMPARE(cache.count(), size_t(1));
    QVERIFY(!cache.exact(0.05, 14.0));
    QCOMPARE(cache.count(), size_t(0));
    QCOMPARE(cache.bytes(), qint64(0));
}

void tst_ZupPictureCache::glimpsesStandInOnlyOnTheWay()
{
    ZupPictureCache measure;
    measure.keepGlimpse(picture(32, 24), 0.0, 0.0);
    const qint64 oneGlimpse = measure.glimpseBytes();
    QVERIFY(oneGlimpse >= 32 * 24 * 3 / 2);
    ZupPictureCache cache(ZupPictureCache::kDefaultBudgetBytes, 2.0, 4 * oneGlimpse);
    feed(&cache, 3); // pictures 0.00 .. 0.08, the first two with a known successor
    for (int i = 0; i < 6; ++i)
        cache.keepGlimpse(picture(32, 24), 1.0 + i * 0.25, i * 0.1);
    // Within a budget of their own, the longest kept gone first; the pictures stay.
    QCOMPARE(cache.glimpseCount(), size_t(4));
    QVERIFY(cache.glimpseBytes() <= cache.glimpseBudgetBytes());
    QCOMPARE(cache.count(), size_t(3));
    QVERIFY(!cache.latestBefore(1.3, 1.0, 0.6));
    const ZupPictureCache::Entry *glimpse = cache.latestBefore(1.9, 0.0, 0.6);
    QVERIFY(glimpse && glimpse->glimpse);
    QCOMPARE(glimpse->pts, 1.75);
    // Never the exact frame, even with its successor known.
    cache.noteNext(1.75, 1.79);
    QVERIFY(!cache.exact(1.76, 0.6));
    // Made again on a later pass: only counted as kept again.
    QVERIFY(cache.touchGlimpse(1.5, 0.6));
    QVERIFY(!cache.touchGlimpse(1.6, 0.6));
    // A picture and a glimpse of one frame: the picture.
    cache.keepGlimpse(picture(32, 24), 0.04, 0.6);
    QVERIFY(!cache.latestBefore(0.05, 0.0, 0.6)->glimpse);
    // They outlast the pictures, not for ever.
    QVERIFY(!cache.exact(0.0, 2.7));
    QCOMPARE(cache.latestBefore(1.6, 1.0, 2.7)->pts, 1.5);
    QVERIFY(!cache.latestBefore(1.6, 1.0, 0.6 + ZupPictureCache::kGlimpseMaxAgeSeconds + 0.1));
    QCOMPARE(cache.glimpseCount(), size_t(0));
    QCOMPARE(cache.glimpseBytes(), qint64(0));
    cache.keepGlimpse(picture(32, 24), 3.0, 20.0);
    cache.clear();
    QCOMPARE(cache.glimpseCount(), size_t(0));
    QCOMPARE(cache.glimpseBytes(), qint64(0));
}

void tst_ZupPictureCache::clearReleasesEveryPicture()
{
    const std::shared_ptr<AVFrame> kept = picture();
    ZupPictureCache cache;
    cache.keep(kept, 0.0, 0.0);
    cache.noteNext(0.0, 0.04);
    QCOMPARE(av_buffer_get_ref_count(kept->buf[0]), 1);
    QCOMPARE(kept.use_count(), 2L);
    cache.clear();
    QCOMPARE(kept.use_count(), 1L);
    QCOMPARE(cache.count(), size_t(0));
    QCOMPARE(cache.bytes(), qint64(0));
    // What it knew of the order of pictures is gone too.
    cache.keep(kept, 0.0, 0.0);
    QVERIFY(!cache.exact(0.01, 0.0));
}

QTEST_APPLESS_MAIN(tst_ZupPictureCache)

#include "tst_zuppicturecache.moc"
