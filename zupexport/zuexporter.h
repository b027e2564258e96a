#ifndef ZUEXPORTER_H
#define ZUEXPORTER_H

#include "zuexportsegment.h"
#include "zupexport_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

/// Writes the segments of one source as video files: one file per segment, or one file of all of
/// them joined in list order. The work runs on a thread of its own; everything the exporter
/// reports arrives as signals on the thread it lives in, so a GUI never waits on it.
///
/// Files are written under a temporary name in the output folder and renamed when complete. A
/// failure, a cancel, a full disk or a source that disappears removes every file this export
/// began (the ones already complete too, so that no half set is left) and ends with failed().
/// Bad input is reported by failed() before anything is written.
class ZUPEXPORT_EXPORT ZuExporter : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        /// Lossless and fastest: packets are copied. A segment starts at the keyframe at or
        /// before its start; writtenSegments() tells the bounds actually written.
        KeyframeMode,
        /// Frame-exact: the pictures are decoded and encoded again, the sound is copied.
        ExactMode,
        /// Frame-exact and lossless where it can be: only the pictures from the start to the next
        /// keyframe are encoded again, the rest is copied. H.264 only; other sources are
        /// exported as in ExactMode, and notice() says why.
        SmartMode
    };
    Q_ENUM(Mode)

    enum TimeUnit { Milliseconds, Seconds };
    Q_ENUM(TimeUnit)

    explicit ZuExporter(QObject *parent = nullptr);
    /// Cancels a running export and waits for its thread; nothing it began is left.
    ~ZuExporter() override;

    void setSource(const QString &path);
    QString source() const { return m_source; }
    /// The segments in output order; times in \a unit from the start of the source.
    void setSegments(const QList<ZuExportSegment> &segments, TimeUnit unit);
    QList<ZuExportSegment> segments() const { return m_segments; }
    TimeUnit timeUnit() const { return m_unit; }
    /// True: one output of all segments joined (the dialog's "whole" flag); false: one output
    /// per segment.
    void setJoined(bool joined) { m_joined = joined; }
    bool isJoined() const { return m_joined; }
    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    void setOutputFolder(const QString &folder) { m_folder = folder; }
    QString outputFolder() const { return m_folder; }
    /// The file name without extension: "{name}" stands for the source's base name, "{n}" for
    /// the output's number (two digits, from 01). Default "{name}-{n}". A pattern that would leave
    /// the output folder is refused.
    void setNamePattern(const QString &pattern) { m_pattern = pattern; }
    QString namePattern() const { return m_pattern; }
    /// The container by its usual extension ("mkv", "mp4", "mov", "ts"); empty (the default)
    /// keeps the source's container where it can hold the streams, else Matroska. Streams that a
    /// chosen container cannot hold are left out.
    void setContainer(const QString &extension) { m_container = extension; }
    QString container() const { return m_container; }
    /// False (the default): an existing file is never replaced, the next free number is taken.
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    bool overwrite() const { return m_overwrite; }
    /// Constant quality of re-encoded pictures on x264's scale (0 lossless .. 51), default 18;
    /// other encoders get the matching quantiser.
    void setQuality(int crf) { m_quality = crf; }
    int quality() const { return m_quality; }
    /// Speed preset of the encoder ("ultrafast" .. "veryslow"), default "veryfast". Smart mode
    /// encodes its few pictures at the cuts with x264's fastest settings (deblocked, in the
    /// source's profile) unless a preset is set here.
    void setSpeed(const QString &preset) { m_speed = preset; }
    QString speed() const { return m_speed.isEmpty() ? QStringLiteral("veryfast") : m_speed; }

    /// Begins the export; false only when one is running already. Every outcome, bad input
    /// included, arrives later as finished() or failed().
    bool start();
    /// Stops a running export; it ends with failed() once what it began is removed.
    void cancel();
    bool isRunning() const { return m_running; }

    /// After finished(): the bounds each segment was written with, in milliseconds from the start
    /// of the source (in keyframe mode the start is the keyframe before the requested start).
    QList<ZuExportSegment> writtenSegments() const { return m_written; }
    /// After finished(): the files written, in order.
    QStringList files() const { return m_files; }

Q_SIGNALS:
    /// \a fraction of the whole work done (0..1), the segment being written (0-based), and an
    /// estimate of the time left in milliseconds (-1 while unknown).
    void progress(double fraction, int segment, qint64 remainingMs);
    /// Something the user should know that does not stop the export (a mode that fell back).
    void notice(const QString &message);
    void finished(const QStringList &files);
    /// One plain sentence saying what went wrong.
    void failed(const QString &message);

private:
    void deliver(bool ok, const QString &error, const QStringList &files,
                 const QList<ZuExportSegment> &written);

    QString m_source;
    QList<ZuExportSegment> m_segments;
    TimeUnit m_unit = Milliseconds;
    bool m_joined = false;
    Mode m_mode = KeyframeMode;
    QString m_folder;
    QString m_pattern = QStringLiteral("{name}-{n}");
    QString m_container;
    bool m_overwrite = false;
    int m_quality = 18;
    QString m_speed; // empty: the default

    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThread *m_thread = nullptr;
    QList<ZuExportSegment> m_written;
    QStringList m_files;
};

#endif // ZUEXPORTER_H
