#ifndef ZUSEGMENTLIST_P_H
#define ZUSEGMENTLIST_P_H

// The parts of ZuSegmentList that its format files share: what a read collects, the clock-time
// syntax of the text formats, and one reader and one writer per format.

#include "zusegmentlist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ZuSegmentListDetail {

/// What one read() makes of its input: the segments accepted and one sentence per mistake.
class Reader
{
public:
    Reader(bool msMode, qint64 sourceDuration);

    bool msMode() const { return m_msMode; }
    /// The source's length in the list's unit; 0 when unknown.
    qint64 sourceDuration() const { return m_sourceDuration; }
    /// The same in milliseconds; -1 when unknown.
    qint64 sourceDurationMs() const;

    void addError(const QString &message) { errors << message; }
    /// Takes the segment \a startMs .. \a endMs (milliseconds) read at \a line, in the list's
    /// unit; false, with a mistake reported for the line, when it is not a segment of this source.
    bool addSegment(int line, qint64 startMs, qint64 endMs, const QString &name);
    /// False, with a mistake reported for \a line, when \a startMs is beyond the source's end.
    bool checkStart(int line, qint64 startMs);

    QList<ZuSegmentList::Entry> entries;
    QStringList errors;

private:
    qint64 m_sourceDuration;
    bool m_msMode;
};

/// "hh:mm:ss.mmm", the hours growing past two digits when they must.
QString clockText(qint64 ms);
/// A time as [[h:]mm:]ss[.fraction] into milliseconds (the fraction rounded to one). With
/// \a decimalComma a comma may stand for the point; with \a needColon plain seconds are refused.
bool parseClock(QStringView text, bool decimalComma, bool needColon, qint64 *ms);
/// A segment's start and end in milliseconds, whatever the record's unit.
qint64 startMs(const SegmentInfo &info);
qint64 endMs(const SegmentInfo &info);
/// The lines of \a data (UTF-8, a byte order mark dropped), without their line ends.
QStringList textLines(const QByteArray &data);

void readJson(const QByteArray &data, Reader *reader, bool *whole);
void readCsv(const QByteArray &data, Reader *reader);
void readEdl(const QByteArray &data, int rateNumerator, int rateDenominator, Reader *reader);
void readFfMetadata(const QByteArray &data, Reader *reader);
void readChapterText(const QByteArray &data, Reader *reader);

/// Whether \a data looks like an edit decision list, CSV or chapter text (JSON and FFmetadata
/// are told by their first character).
bool looksLikeEdl(const QStringList &lines);
bool looksLikeChapterText(const QStringList &lines);
bool looksLikeCsv(const QStringList &lines);

QByteArray writeJson(const QList<ZuSegmentList::Entry> &entries, bool whole, bool stopConversion);
QByteArray writeCsv(const QList<ZuSegmentList::Entry> &entries);
/// False, with \a errors, when the rate cannot be written (no rate, drop-frame at another rate).
bool writeEdl(const QList<ZuSegmentList::Entry> &entries, int rateNumerator, int rateDenominator,
              bool dropFrame, QByteArray *data, QStringList *errors);
QByteArray writeFfMetadata(const QList<ZuSegmentList::Entry> &entries);
/// False, with \a errors, when the list is not a run of chapters without gaps that ends at
/// \a sourceDurationMs (-1: unknown, not checked).
bool writeChapterText(const QList<ZuSegmentList::Entry> &entries, qint64 sourceDurationMs,
                      QByteArray *data, QStringList *errors);

} // namespace ZuSegmentListDetail

#endif // ZUSEGMENTLIST_P_H
