#ifndef ZUPGUIFRAME_P_H
#define ZUPGUIFRAME_P_H

#include "zupconverter_p.h"

#include <QImage>
#include <QSize>

#include <memory>

extern "C" {
struct AVFrame;
}

/// The frame on screen as the GUI thread holds it: the decoded picture, and its full-size
/// image once someone asks for it.
class ZupGuiFrame
{
public:
    ZupGuiFrame() = default;
    ZupGuiFrame(const ZupGuiFrame &) = delete;
    ZupGuiFrame &operator=(const ZupGuiFrame &) = delete;

    /// \a fullSize is the video's own (turned) size: an image of that size is the full one.
    /// \a reduced: \a source is a reduced copy of the picture, whose full image is made at
    /// \a fullSize (from any other, at the source's own size).
    void set(const std::shared_ptr<AVFrame> &source, const QImage &image, const QSize &fullSize,
             int rotation, bool reduced = false);
    void clear();
    QImage fullImage();
    /// The same picture made afresh at \a size (the screen's, after a resize); null for a
    /// frame that has no decoded picture behind it.
    QImage imageAt(const QSize &size);

private:
    std::shared_ptr<AVFrame> m_source;
    QImage m_full;
    QSize m_fullSize; ///< empty: the source's own
    ZupConverter m_converter;
    int m_rotation = 0;
};

#endif // ZUPGUIFRAME_P_H
