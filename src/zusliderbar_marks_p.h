#ifndef ZUSLIDERBAR_MARKS_P_H
#define ZUSLIDERBAR_MARKS_P_H

#include "zusliderbar.h"

#include <QColor>
#include <QPair>
#include <QVector>

/// What the timeline draws besides the current clip: keyframe ticks and every segment's span.
struct ZuSliderBar::Marks
{
    bool showKeyframes = false;
    QVector<int> keyframes; ///< ascending
    QColor keyframeColor{255, 196, 0, 200};
    int keyframeTop = -1;
    int keyframeHeight = -1;

    bool showSpans = false;
    QVector<QPair<int, int>> spans;
    QVector<int> lanes; ///< the row of each span within the band; overlapping spans differ
    int laneCount = 0;
    int current = -1;
    QColor spanColor{120, 160, 220, 170};
    QColor currentColor{255, 140, 0, 230};
    int spanTop = -1;
    int spanHeight = -1;
};

#endif // ZUSLIDERBAR_MARKS_P_H
