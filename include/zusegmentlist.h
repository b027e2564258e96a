#ifndef ZUSEGMENTLIST_H
#define ZUSEGMENTLIST_H

#include "segmentinfo.h"
#include "zupclip_global.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

/// A list of segments as it travels between tools: read from and written to the demo host's JSON,
/// CSV, CMX 3600 edit decision lists, FFmetadata chapters and video-site chapter text.
///
/// A value: set the unit and what is known of the source (its duration in the same unit as the
/// dialog's setSourceTimeInfo(), its frame rate for edit decision lists), then read() or write().
/// Every record read gets the list's unit, rangeStart 0, rangeEnd the source's duration (the
/// segment's own end when the duration is unknown), clipDataIndex its ordinal from 1 and the
/// clipId and instanceId the record's default constructor draws. JSON records may set any of these
/// themselves, and their times are taken as they stand (0 is their rangeEnd when the duration is
/// unknown, as the demo host's files always had it). Names travel beside the records (Entry): the
/// record's layout is shared with every host built against it, so it gains no field.
///
/// A list with a mistake is refused as a whole: read() returns false, errors() holds one
/// sentence per mistake ("line 7: end 00:01:02.000 is before start 00:01:10.000") and entries()
/// keeps what it held, unless setTakeValidLines(true) asked for the lines without a mistake. Times
/// beyond the source's end are mistakes, never moved to the end.
class ZUPCLIP_EXPORT ZuSegmentList
{
    Q_DECLARE_TR_FUNCTIONS(ZuSegmentList)
public:
    enum Format {
        AutoDetect, ///< read(): recognised from the content; write(): not a format
        Json, ///< the demo host's file: {"segments": [...], "whole": bool}
        Csv, ///< start, end, optional name; comma or semicolon; optional header row
        Edl, ///< CMX 3600 edit decision list; the events' source in and out
        FfMetadata, ///< ;FFMETADATA1 with [CHAPTER] sections
        ChapterText ///< "0:00 Intro" lines; a chapter ends where the next begins
    };

    /// One segment and its optional name (a chapter title, a clip name, a CSV name column).
    struct Entry
    {
        SegmentInfo segment;
        QString name;
    };

    /// \a msMode and \a sourceDuration as for setMsMode() and setSourceDuration().
    explicit ZuSegmentList(bool msMode = true, qint64 sourceDuration = 0);

    /// The unit of the records read: milliseconds (true) or whole seconds, as the dialog's msMode.
    /// In seconds mode a time read is rounded to the nearest second.
    void setMsMode(bool msMode) { m_msMode = msMode; }
    bool msMode() const { return m_msMode; }
    /// The source's length in the list's unit; 0 when unknown (then no time is checked against
    /// it, and chapter text, whose last chapter ends at the source's end, cannot be read).
    void setSourceDuration(qint64 duration) { m_sourceDuration = duration; }
    qint64 sourceDuration() const { return m_sourceDuration; }
    /// The source's frames per second as \a numerator / \a denominator (24000/1001, 25/1,
    /// 30000/1001), which edit decision list timecodes count in; 0 when unknown. \a dropFrame:
    /// write drop-frame timecode (29.97 and 59.94 only). Reading takes drop-frame counting from
    /// the list itself (its FCM line or the ';' before the frames).
    void setFrameRate(int numerator, int denominator, bool dropFrame = false);
    /// The same from a player's frames per second: 23.976, 29.97 and the other NTSC rates are
    /// taken as n*1000/1001, rates within 0.01 of a whole number as that number.
    void setFrameRate(double framesPerSecond, bool dropFrame = false);
    int frameRateNumerator() const { return m_rateNumerator; }
    int frameRateDenominator() const { return m_rateDenominator; }
    bool dropFrame() const { return m_dropFrame; }
    /// When true, read() of a list with mistakes keeps the segments of the lines without one
    /// (and still returns false, with the mistakes in errors()).
    void setTakeValidLines(bool take) { m_takeValidLines = take; }
    bool takeValidLines() const { return m_takeValidLines; }

    const QList<Entry> &entries() const { return m_entries; }
    void setEntries(const QList<Entry> &entries) { m_entries = entries; }
    /// The records alone, and a list of records without names.
    QList<SegmentInfo> segments() const;
    void setSegments(const QList<SegmentInfo> &segments);
    /// JSON's "whole" flag (join the segments into one output) and, for writing, its
    /// "stopConversion" flag (the user agreed to stop a running conversion).
    bool whole() const { return m_whole; }
    void setWhole(bool whole) { m_whole = whole; }
    bool stopConversion() const { return m_stopConversion; }
    void setStopConversion(bool stop) { m_stopConversion = stop; }

    /// Reads \a data in \a format (AutoDetect: recognised from the content). True when the whole
    /// list was taken; see the class description for what a mistake does.
    bool read(const QByteArray &data, Format format = AutoDetect);
    /// Reads the file at \a path; a file that cannot be opened is a mistake too.
    bool readFile(const QString &path, Format format = AutoDetect);
    /// The format the last read() took the data for (AutoDetect when it recognised none).
    Format readFormat() const { return m_readFormat; }

    /// The entries in \a format into \a data. False, with errors(), when the format cannot hold
    /// the list (chapters with a gap between them, an edit decision list without a frame rate).
    /// Edit decision lists round each time to the nearest frame.
    bool write(Format format, QByteArray *data);
    /// The same into the file at \a path, replaced only once all is written.
    bool writeFile(const QString &path, Format format);

    /// The mistakes of the last read() or write(), one sentence each; empty after a success.
    const QStringList &errors() const { return m_errors; }
    /// All of errors() as one text, a line each.
    QString errorString() const { return m_errors.join(QLatin1Char('\n')); }

    /// The format of \a data, recognised from its content; AutoDetect when none fits.
    static Format detectFormat(const QByteArray &data);
    /// The format that the name of \a path says (.json, .csv, .edl, .ffmetadata or .ffmeta,
    /// .txt or .chapters); AutoDetect for any other.
    static Format formatForFileName(const QString &path);
    /// The format named \a name ("json", "csv", "edl", "ffmetadata", "chapters"), and back.
    static Format formatFromName(const QString &name);
    static QString formatName(Format format);
    /// A user's name of \a format ("CMX 3600 EDL").
    static QString formatTitle(Format format);
    /// The formats read() and write() know, for messages and option help: "json, csv, edl, ...".
    static QString knownFormats();

private:
    QList<Entry> m_entries;
    QStringList m_errors;
    qint64 m_sourceDuration = 0;
    int m_rateNumerator = 0;
    int m_rateDenominator = 1;
    Format m_readFormat = AutoDetect;
    bool m_msMode = true;
    bool m_dropFrame = false;
    bool m_takeValidLines = false;
    bool m_whole = false;
    bool m_stopConversion = false;
};

#endif // ZUSEGMENTLIST_H
