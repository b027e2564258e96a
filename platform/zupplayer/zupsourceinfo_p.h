#ifndef ZUPSOURCEINFO_P_H
#define ZUPSOURCEINFO_P_H

#include "zupsyntheticsource_p.h"

#include <QSize>

/// What opening learnt about a source: fixed from then on, read by every thread without a lock.
struct ZupSourceInfo
{
    bool synthetic = false;
    ZupSyntheticSpec spec; ///< the synthetic source's settings
    bool hasVideo = false;
    bool hasAudio = false;
    QSize videoSize; ///< as shown, after rotation
    double pixelAspect = 1.0;
    int rotation = 0; ///< clockwise degrees the decoded pictures are turned for display
    double frameRate = 0.0;
    double frameDuration = 0.04;
    double startSec = 0.0;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    double endSec = 0.0; ///< end of the position clock for a source without pictures
};

#endif // ZUPSOURCEINFO_P_H
