// The host's export: offered after an apply, and run without a window from the command line.
#include "clipedithost.h"

#include "clipeditexport.h"

#include <zumediapreviewwidget.h>

#include <cstdio>

// Both exports end in ClipEditExport. The batch run blocks on a local one and returns its exit
// code, 0 or 1; a 2 means it stopped before exporting, with the reason in m_error. The offer after
// an apply uses one owned by the host, since offer() returns before the user is asked.
int ClipEditHost::exportBatch()
{
    ZuExporter::Mode mode = ZuExporter::KeyframeMode;
    if (!m_options.exportMode.isEmpty() && !ClipEditExport::parseMode(m_options.exportMode, &mode)) {
        m_error = tr("--export-mode takes keyframe, exact or smart.");
        return 2;
    }
    QList<SegmentInfo> segments;
    bool whole = false;
    // The stored segments need no look at the source: the exporter checks them against it.
    if (!m_options.segmentsFile.isEmpty())
        return loadSegments(&segments, &whole)
                ? ClipEditExport(m_options.source)
                          .runBatch(segments, whole, m_options.exportFolder, mode)
                : 2;
    {
        ZuMediaPreviewWidget probe(nullptr, {}, false, false, nullptr, false);
        if (!probe.open(m_options.source)) {
            m_error = probe.errorString();
            return 2;
        }
        m_durationMs = probe.duration();
        probe.closeMedia();
    }
    SegmentInfo all;
    all.startTime = 0;
    // Times are whole seconds unless msMode is set: a 90500 ms source ends at 90500 or at 90, the
    // division dropping the rest.
    all.endTime = int(m_options.msMode ? m_durationMs : m_durationMs / 1000);
    all.msMode = m_options.msMode;
    segments.append(all);
    ClipEditExport exporter(m_options.source);
    return exporter.runBatch(segments, whole, m_options.exportFolder, mode);
}

void ClipEditHost::offerExportAfterApply(const QList<SegmentInfo> &segments, bool whole)
{
    if (!m_options.offerExport || !m_dialog || segments.isEmpty())
        return;
    if (!m_export) {
        m_export = new ClipEditExport(m_options.source, this);
        m_export->setDefaultFolder(m_options.exportFolder);
        ZuExporter::Mode mode = ZuExporter::KeyframeMode;
        // An empty or unknown name leaves the exporter's own default, KeyframeMode, whereas
        // exportBatch() refuses an unknown one.
        if (ClipEditExport::parseMode(m_options.exportMode, &mode))
            m_export->setDefaultMode(mode);
    }
    m_export->offer(m_dialog, segments, whole);
}
