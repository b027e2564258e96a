#ifndef ZUPWAVEFORM_H
#define ZUPWAVEFORM_H

#include "zupplayer_global.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

class ZupPeakPyramid;
struct ZupWaveformJob;

/// The peak envelope of a media file's sound, for a timeline to draw: the highest absolute
/// sample value of all channels over any stretch of time, fine enough (2.5 ms) to show the
/// pause between two words.
///
/// start() returns at once: the file is read on a thread of its own, with a demuxer and a sound
/// decoder of its own, so that a player on the same file neither waits for it nor is slowed by
/// more than the reading. The envelope grows from the start as the sound is decoded
/// (peaksChanged() a few times a second, progressChanged()), and can be read while it grows.
/// Finished envelopes are kept for the life of the object, so that opening the same file again
/// finds it at once. cancel() and the destructor stop the reading within milliseconds.
///
/// Times are milliseconds from the origin given to start() (a player passes its startTime(), so
/// that they are the player's positions).
class ZUPPLAYER_EXPORT ZupWaveform : public QObject
{
    Q_OBJECT
public:
    explicit ZupWaveform(QObject *parent = nullptr);
    ~ZupWaveform() override;

    /// Starts on the sound of the file \a path (the stream a player would play), or takes the
    /// envelope from what is kept. What ran before is cancelled, unless it is the same file. Sources
    /// that are no local file (the synthetic "testsrc:") have no envelope: failed() tells so.
    void start(const QString &path, qint64 originMs = 0);
    /// Stops the reading under way and shows no envelope (peaksChanged()); the kept ones stay.
    void cancel();

    QString source() const { return m_source; }
    bool isRunning() const { return bool(m_job); }
    /// The envelope of the whole sound is known.
    bool isComplete() const { return m_complete; }
    /// How much of the sound has been read, 0 to 1.
    double progress() const { return m_progress; }
    /// The envelope is known from 0 to here.
    qint64 knownMs() const;
    /// The length of the sound as the file states it; 0 when unknown.
    qint64 durationMs() const { return m_durationMs; }
    /// Grows by at least one whenever more of the envelope is known or another one is shown.
    int revision() const { return m_revision; }

    /// The highest absolute sample value, 0 to 1, between \a fromMs and \a toMs (at least one
    /// 2.5 ms step); -1 where none of it is known yet.
    double peak(double fromMs, double toMs) const;
    /// One peak() for each of \a count equal columns from \a fromMs to \a toMs, into \a out.
    void peaks(double fromMs, double toMs, float *out, int count) const;

    /// Sources whose envelope is kept, most recently used last.
    QStringList keptSources() const;

Q_SIGNALS:
    void progressChanged(double fraction);
    /// More of the envelope is known, or another source's is shown.
    void peaksChanged();
    /// The whole envelope is known.
    void finished();
    /// The source has no envelope: one sentence for the host's developer (no sound stream, no
    /// local file, a read error).
    void failed(const QString &why);

private:
    friend struct ZupWaveformJob;
    void takeChunk(quint64 generation, qint64 first, const std::vector<quint16> &values,
                   double progress);
    void takeEnd(quint64 generation, bool complete, const QString &why);
    void keep(const QString &key, const std::shared_ptr<ZupPeakPyramid> &peaks);
    void stopThread();

    QString m_source;
    QString m_key;
    qint64 m_durationMs = 0;
    double m_progress = 0.0;
    bool m_complete = false;
    int m_revision = 0;
    quint64 m_generation = 0;
    std::shared_ptr<ZupPeakPyramid> m_peaks;
    std::shared_ptr<ZupWaveformJob> m_job;
    std::thread m_thread;
    // Finished envelopes by source (path, size, time of change and origin), least recently used
    // first in m_keptOrder.
    QHash<QString, std::shared_ptr<ZupPeakPyramid>> m_kept;
    QStringList m_keptOrder;
    QHash<QString, qint64> m_keptDuration;
};

#endif // ZUPWAVEFORM_H
