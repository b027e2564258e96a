#ifndef ZUPSYNTHETICSOURCE_P_H
#define ZUPSYNTHETICSOURCE_P_H

// The synthetic source "testsrc:...": numbered pictures made on demand, for tests and demos.

#include <QImage>
#include <QSize>
#include <QString>

/// Settings of the synthetic source "testsrc:", and the painter of its pictures.
struct ZupSyntheticSpec
{
    double duration = 10.0;
    int rateNum = 25;
    int rateDen = 1;
    QSize size{320, 240};
    double start = 0.0;
    bool video = true;

    qint64 frameCount() const;
    double framePts(qint64 index) const { return start + double(index) * rateDen / rateNum; }
    /// Parses "testsrc:" settings; false with \a error naming the bad setting.
    static bool parse(const QString &source, ZupSyntheticSpec *spec, QString *error);
    /// Picture \a index, shown at \a pts: its time and number as text, the number in binary
    /// along the bottom edge, and a marker that moves with every frame.
    QImage paint(qint64 index, double pts) const;
};

#endif // ZUPSYNTHETICSOURCE_P_H
