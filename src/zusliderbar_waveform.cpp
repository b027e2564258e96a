// The sound's envelope across the timeline.

#include "zusliderbar.h"

#include "zuaccessible_p.h"

#include <zupwaveform.h>

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

/// The envelope is drawn on a decibel scale down to this level, so that speech and the pauses
/// between words stand apart; quieter counts as silence.
constexpr double kFloorDb = 48.0;
constexpr int kDefaultWaveAlpha = 110;

} // namespace

void ZuSliderBar::setWaveform(ZupWaveform *waveform)
{
    if (waveform == m_waveform)
        return;
    if (m_waveform)
        disconnect(m_waveform, nullptr, this, nullptr);
    m_waveform = waveform;
    m_waveCache = QImage();
    if (waveform) {
        connect(waveform, &ZupWaveform::peaksChanged, this, &ZuSliderBar::slotWaveformChanged);
        connect(waveform, &QObject::destroyed, this, [this] { update(); });
    }
    update();
}

void ZuSliderBar::setWaveColor(const QColor &color)
{
    m_waveColor = color;
    m_waveCache = QImage();
    update();
}

void ZuSliderBar::slotWaveformChanged()
{
    ++m_waveRevision;
    // The first peaks and a finished envelope show at once; growth in between a few times a
    // second, so that a long computation costs the timeline next to nothing.
    if (m_waveform && (m_waveform->isComplete() || m_waveCacheRevision < 0))
        update();
    else if (!m_waveTimer.isActive())
        m_waveTimer.start();
}

void ZuSliderBar::paintWaveform(QPainter &painter, const QRect &area)
{
    // Nothing known (a source without sound, or not read yet) draws nothing.
    if (area.isEmpty() || !m_waveform || m_waveform->knownMs() <= 0)
        return;
    const qint64 start = viewStart();
    const qint64 span = viewSpan();
    if (m_waveCache.size() != area.size() || m_waveCacheStart != start || m_waveCacheSpan != span
        || m_waveCacheRevision != m_waveRevision) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const int columns = area.width();
        const double unit = ZuAccessible::msPerUnit(this);
        std::vector<float> peaks(size_t(columns) + 1);
        // Each column holds the positions that the mouse maps to its pixel.
        for (int c = 0; c < columns; ++c) {
            const double from = double(positionForX(area.left() + c)) * unit;
            const double to = double(positionForX(area.left() + c + 1)) * unit;
            peaks[size_t(c)] = float(m_waveform->peak(from, qMax(to, from + 1.0)));
        }
        QColor color = m_waveColor;
        if (!color.isValid()) {
            color = palette().color(QPalette::Highlight);
            color.setAlpha(kDefaultWaveAlpha);
        }
        const QRgb pixel = qPremultiply(color.rgba());
        const int half = area.height() / 2;
        for (int c = 0; c < columns; ++c) {
            const float peak = peaks[size_t(c)];
            if (peak <= 0.0f)
                continue;
            const double level = qBound(0.0, 1.0 + 20.0 * std::log10(double(peak)) / kFloorDb, 1.0);
            const int reach = qRound(level * half);
            if (reach <= 0)
                continue;
            for (int y = half - reach; y < half + reach + (area.height() & 1); ++y)
                reinterpret_cast<QRgb *>(image.scanLine(y))[c] = pixel;
        }
        m_waveCache = image;
        m_waveCacheStart = start;
        m_waveCacheSpan = span;
        m_waveCacheRevision = m_waveRevision;
    }
    painter.drawImage(area.topLeft(), m_waveCache);
}
