/*
 * Turns a settings string into a numbered test picture source and paints its pictures on demand.
 * parse() fills a spec from "key=value" items, and the spec then answers how many frames there are
 * and draws the one asked for. Nothing is kept between calls: a picture depends on its index, its
 * time and the spec's size, so frames can be painted in any order.
 */
#include "zupsyntheticsource_p.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

qint64 ZupSyntheticSpec::frameCount() const
{
    // Rounding up counts a last frame that starts before the end but would run past it: 1.01 s at
    // 25 fps is 25.25, so 26 frames.
    if (!video)
        return 0;
    // Frames whose timestamp lies before the end; the epsilon keeps 2 s at 25 fps at 50 frames.
    return qint64(std::ceil(duration * rateNum / rateDen - 1e-9));
}

// The messages below reach the user through ZuMediaPreviewWidget::errorString() and are translated
// in that class's context, spelled out at each call so that lupdate files them there too.
bool ZupSyntheticSpec::parse(const QString &source, ZupSyntheticSpec *spec, QString *error)
{
    // Without a colon indexOf() gives -1 and the whole string is taken as settings.
    const QString settings = source.mid(source.indexOf(QLatin1Char(':')) + 1);
    const QStringList items = settings.split(QRegularExpression(QStringLiteral("[,:]")),
                                             Qt::SkipEmptyParts);
    // Values go straight into the spec, so settings left out keep their defaults, and those read
    // before a bad one stay changed when parsing fails.
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = item.left(eq).trimmed().toLower();
        const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
        bool ok = eq > 0;
        if (ok && key == QLatin1String("duration")) {
            spec->duration = value.toDouble(&ok);
            ok = ok && spec->duration > 0 && spec->duration < 1e7;
        } else if (ok && key == QLatin1String("rate")) {
            const QStringList parts = value.split(QLatin1Char('/'));
            bool okNum = false;
            // A plain "25" has no denominator to convert, so it counts as good from the start;
            // "30000/1001" goes through both conversions.
            bool okDen = parts.size() < 2;
            spec->rateNum = parts.value(0).toInt(&okNum);
            spec->rateDen = parts.size() < 2 ? 1 : parts.value(1).toInt(&okDen);
            ok = okNum && okDen && parts.size() <= 2 && spec->rateNum > 0 && spec->rateDen > 0
                    && double(spec->rateNum) / spec->rateDen <= 1000;
        } else if (ok && key == QLatin1String("size")) {
            const QStringList parts = value.toLower().split(QLatin1Char('x'));
            bool okW = false;
            bool okH = false;
            // value(1) is an empty string when there is no "x", which toInt() rejects.
            spec->size = QSize(parts.value(0).toInt(&okW), parts.value(1).toInt(&okH));
            ok = parts.size() == 2 && okW && okH && spec->size.width() >= 16
                    && spec->size.height() >= 16 && spec->size.width() <= 4096
                    && spec->size.height() <= 4096;
        } else if (ok && key == QLatin1String("start")) {
            spec->start = value.toDouble(&ok);
            ok = ok && spec->start >= 0 && spec->start < 1e7;
        } else if (ok && key == QLatin1String("video")) {
            spec->video = value != QLatin1String("0");
            ok = value == QLatin1String("0") || value == QLatin1String("1");
        } else {
            ok = false;
        }
        if (!ok) {
            *error = QCoreApplication::translate(
                             "ZuMediaPreviewWidget",
                             "The synthetic source \"%1\" has an invalid setting \"%2\".")
                             .arg(source, item);
            return false;
        }
    }
    return true;
}

QImage ZupSyntheticSpec::paint(qint64 index, double pts) const
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(QColor(32, 40, 56));
    const int cell = qMax(1, size.width() / 16);
    // For 320x240 both are 20: sixteen cells fill the width, and the band takes at most a quarter
    // of the height.
    const int band = qMin(cell, size.height() / 4);
    QPainter painter(&image);
    // The marker moves four pixels a frame, so motion and dropped frames are visible.
    const int markerWidth = qMax(4, size.width() / 40);
    const int travel = qMax(1, size.width() - markerWidth);
    // At 320 pixels wide the marker is 8 and the travel 312, so it is back at the left edge at
    // frame 78.
    const int x = int((index * 4) % travel);
    painter.fillRect(QRect(x, 0, markerWidth, size.height() - band), QColor(240, 200, 40));
    const qint64 ms = qRound64(pts * 1000.0);
    const QString text = QStringLiteral("%1:%2:%3.%4\n#%5")
                                 .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                                 .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                                 .arg(index);
    QFont font;
    font.setPixelSize(qMax(8, size.height() / 10));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size.width(), size.height() - band), Qt::AlignCenter, text);
    // The frame number in binary, most significant bit on the left, readable after encoding.
    for (int k = 0; k < 16; ++k) {
        // Frame 5 whitens cells 13 and 15. Sixteen bits are shown, so the pattern repeats after
        // frame 65535.
        const bool set = (index >> (15 - k)) & 1;
        painter.fillRect(QRect(k * cell, size.height() - band, cell, band),
                         set ? Qt::white : Qt::black);
    }
    return image;
}
