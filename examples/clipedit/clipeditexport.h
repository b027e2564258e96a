#ifndef CLIPEDITEXPORT_H
#define CLIPEDITEXPORT_H

#include <segmentinfo.h>
#include <zuexporter.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

/// The demo host's cutting: after an apply it offers to export the applied segments (folder and
/// mode chosen in a small dialog, separate files or one joined file as the "whole" flag says),
/// shows a progress dialog that can cancel and ends with a message listing the files; without a
/// window, runBatch() does the same with a text progress bar on stderr.
class ClipEditExport : public QObject
{
    Q_OBJECT
public:
    explicit ClipEditExport(const QString &source, QObject *parent = nullptr);

    /// The mode named on the command line ("keyframe", "exact", "smart"); false for another name.
    static bool parseMode(const QString &name, ZuExporter::Mode *mode);
    /// The dialog's records as the exporter's, in milliseconds.
    static QList<ZuExportSegment> toExportSegments(const QList<SegmentInfo> &segments);

    /// Offers the export once the current event has returned (the dialog is still applying).
    void offer(QWidget *parent, const QList<SegmentInfo> &segments, bool whole);
    /// Exports without a window and returns the program's exit code: 0 when every file was
    /// written, 1 when the export failed (the reason is on stderr).
    int runBatch(const QList<SegmentInfo> &segments, bool whole, const QString &folder,
                 ZuExporter::Mode mode);

    void setDefaultFolder(const QString &folder) { m_defaultFolder = folder; }
    void setDefaultMode(ZuExporter::Mode mode) { m_defaultMode = mode; }

private:
    void askAndExport(QWidget *parent, const QList<SegmentInfo> &segments, bool whole);

    QString m_source;
    QString m_defaultFolder;
    ZuExporter::Mode m_defaultMode = ZuExporter::KeyframeMode;
};

#endif // CLIPEDITEXPORT_H
