// The memory the player's pictures and decoded frames come from: what it keeps for use again
// stays within what the player had in use at once, whichever sizes it asks for in turn.

#include "zupmemorypool_p.h"

#include <QTest>

#include <set>
#include <vector>

namespace {

/// The bytes one image of \a size takes from the pool (its lines padded, slack after them).
qint64 imageBytes(QSize size)
{
    return (qint64(size.width()) * 4 + 63) / 64 * 64 * size.height() + 64;
}

std::vector<QImage> images(QSize size, int count)
{
    std::vector<QImage> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(ZupMemoryPool::image(size));
        out.back().fill(Qt::black); // written, as a converter writes it
    }
    return out;
}

std::set<const uchar *> memoryOf(const std::vector<QImage> &list)
{
    std::set<const uchar *> out;
    for (const QImage &image : list)
        out.insert(image.constBits());
    return out;
}

} // namespace

class tst_ZupMemoryPool : public QObject
{
    Q_OBJECT

private slots:
    void keptFollowsTheWorkingSet();
};

// A view that changes its display size makes its pictures at the new size from then on: the
// memory kept of the old size must make way for them, not add to them (a session that resized
// its window a few times held a working set's worth for every size it had shown). Memory
// dropped and taken again at one size, as a seek drops and refills a decoder's frames, is used
// again as it is; and once nothing is in use, as much as the player had in use stays for the
// one opened next.
void tst_ZupMemoryPool::keptFollowsTheWorkingSet()
{
    QCOMPARE(ZupMemoryPool::usedBytes(), qint64(0));
    const int count = 24;
    const QSize before(640, 360);
    const QSize after(700, 394);
    // The player's own frames stay in use all the time.
    std::vector<QImage> resident = images(QSize(320, 180), 4);
    const qint64 residentBytes = qint64(resident.size()) * imageBytes(QSize(320, 180));

    std::vector<QImage> shown = images(before, count);
    const std::set<const uchar *> first = memoryOf(shown);
    shown.clear();
    QCOMPARE(ZupMemoryPool::keptBytes(), count * imageBytes(before));
    shown = images(before, count);
    QVERIFY(memoryOf(shown) == first);
    QCOMPARE(ZupMemoryPool::keptBytes(), qint64(0));

    // The display size changes: the old pictures go as the new ones come.
    const qint64 peak = residentBytes + count * imageBytes(after);
    const qint64 bound = peak + peak / ZupMemoryPool::kSlackFraction;
    shown.clear();
    for (int i = 0; i < count; ++i) {
        shown.push_back(ZupMemoryPool::image(after));
        const qint64 inUse = ZupMemoryPool::usedBytes();
        QCOMPARE(inUse, residentBytes + (i + 1) * imageBytes(after));
        QVERIFY2(inUse + ZupMemoryPool::keptBytes() <= bound,
                 qPrintable(QStringLiteral("picture %1: %2 bytes in use, %3 kept")
                                    .arg(i)
                                    .arg(inUse)
                                    .arg(ZupMemoryPool::keptBytes())));
    }
    QVERIFY(ZupMemoryPool::keptBytes() <= peak / ZupMemoryPool::kSlackFraction);

    // Closed: the working set stays for the next player, and only about that much.
    shown.clear();
    resident.clear();
    QCOMPARE(ZupMemoryPool::usedBytes(), qint64(0));
    QVERIFY(ZupMemoryPool::keptBytes() >= peak);
    QVERIFY(ZupMemoryPool::keptBytes() <= bound);
    shown = images(before, 2 * count);
    const qint64 busiest = qMax(peak, ZupMemoryPool::usedBytes());
    QVERIFY(ZupMemoryPool::usedBytes() + ZupMemoryPool::keptBytes()
            <= busiest + busiest / ZupMemoryPool::kSlackFraction);
}

QTEST_APPLESS_MAIN(tst_ZupMemoryPool)

#include "tst_zupmemorypool.moc"
