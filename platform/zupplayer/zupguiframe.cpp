#include "zupguiframe_p.h"

extern "C" {
#include <libavutil/frame.h>
}

void ZupGuiFrame::set(const std::shared_ptr<AVFrame> &source, const QImage &image,
                      const QSize &fullSize, int rotation, bool reduced)
{
    m_rotation = rotation;
    m_source = source;
    m_fullSize = reduced ? fullSize : QSize();
    // A picture at the frame's own size is the frame itself; a smaller one was made for the
    // screen, and the full one is made only when asked for.
    const bool full = !source || image.size() == fullSize;
    m_full = full ? image : QImage();
}

void ZupGuiFrame::clear()
{
    m_source.reset();
    m_full = QImage();
    m_fullSize = QSize();
}

QImage ZupGuiFrame::fullImage()
{
    // A reduced copy is made up to the video's size.
    if (m_full.isNull() && m_source)
        m_full = m_converter.convert(m_source.get(), m_fullSize, m_rotation);
    return m_full;
}

QImage ZupGuiFrame::imageAt(const QSize &size)
{
    if (!m_source || size.isEmpty())
        return QImage();
    return m_converter.convert(m_source.get(), size, m_rotation);
}
