/*
 * Keeps a list of named time segments and moves it between memory and five formats: JSON, CSV,
 * EDL, FFmetadata and chapter text. read() settles the format, then that format's reader fills a
 * Reader with entries and errors; the list is replaced only after that, so a failed read can leave
 * the old one standing. write() checks the segments before it calls the format's writer. Both
 * report through m_errors and a bool. A Reader stores times in the list's unit, milliseconds or
 * whole seconds, while the shared clock helpers work in milliseconds. An EDL also needs the frame
 * rate to be set beforehand.
 */
#include "zusegmentlist.h"

#include "zusegmentlist_p.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace ZuSegmentListDetail {

// A duration of zero or less becomes 0, which the checks below take as unknown: they then accept a
// time of any length that the record can hold.
Reader::Reader(bool msMode, qint64 sourceDuration)
    : m_sourceDuration(sourceDuration > 0 ? sourceDuration : 0), m_msMode(msMode)
{ }

// The duration is kept in the list's unit, so seconds mode scales it up here; -1 stands for an
// unknown length.
qint64 Reader::sourceDurationMs() const
{
    if (m_sourceDuration <= 0)
        return -1;
    return m_msMode ? m_sourceDuration : m_sourceDuration * 1000;
}

// Checks one segment and appends it, or adds one error and returns false. The checks run from the
// raw milliseconds to the rounded values, and the first one that fails ends the call, so a bad
// line gives a single message.
bool Reader::addSegment(int line, qint64 startMs, qint64 endMs, const QString &name)
{
    // The record's fields are 32-bit: in seconds mode they reach much further than in milliseconds.
    constexpr qint64 kIntMax = std::numeric_limits<int>::max();
    // Bounding both times here is what makes the int casts below lossless: in seconds mode the
    // latest time, 2147483647000 ms, rounds to exactly the largest int.
    const qint64 latestMs = m_msMode ? kIntMax : kIntMax * 1000;
    if (startMs > latestMs || endMs > latestMs) {
        addError(ZuSegmentList::tr("line %1: %2 is too late; times go up to %3")
                         .arg(line)
                         .arg(clockText(qMax(startMs, endMs)), clockText(latestMs)));
        return false;
    }
    if (endMs < startMs) {
        addError(ZuSegmentList::tr("line %1: end %2 is before start %3")
                         .arg(line)
                         .arg(clockText(endMs), clockText(startMs)));
        return false;
    }
    // Seconds mode takes the nearest second: a timecode's frame may fall just short of it.
    const qint64 start = m_msMode ? startMs : (startMs + 500) / 1000;
    const qint64 end = m_msMode ? endMs : (endMs + 500) / 1000;
    // The comparison uses the rounded values. In seconds mode 10.2 to 10.4 s becomes 10 to 10 and
    // is refused, while 10.4 to 10.6 s becomes 10 to 11 and is kept.
    if (end == start) {
        addError(m_msMode ? ZuSegmentList::tr("line %1: the segment is empty: it ends where it "
                                              "starts, at %2")
                                    .arg(line)
                                    .arg(clockText(startMs))
                          : ZuSegmentList::tr("line %1: the segment from %2 to %3 is shorter "
                                              "than a second, the unit of this list")
                                    .arg(line)
                                    .arg(clockText(startMs), clockText(endMs)));
        return false;
    }
    // The start is tested before the end so that a segment lying wholly past the source is
    // reported by its start.
    if (!checkStart(line, startMs))
        return false;
    // A start exactly at the source's end passes checkStart(), but the end is later than the start
    // by now, so such a segment is refused here.
    if (m_sourceDuration > 0 && end > m_sourceDuration) {
        addError(ZuSegmentList::tr("line %1: end %2 is beyond the end of the source (%3)")
                         .arg(line)
                         .arg(clockText(endMs), clockText(sourceDurationMs())));
        return false;
    }
    ZuSegmentList::Entry entry;
    entry.segment.msMode = m_msMode;
    entry.segment.startTime = int(start);
    entry.segment.endTime = int(end);
    entry.segment.rangeStart = 0;
    // With an unknown duration the range ends with the segment itself. A known duration may exceed
    // an int, hence the cap before the cast.
    entry.segment.rangeEnd = int(m_sourceDuration > 0 ? qMin(m_sourceDuration, kIntMax) : end);
    // Counts from 1 over the accepted segments only, so a refused line leaves no gap in the
    // numbering.
    entry.segment.clipDataIndex = entries.size() + 1;
    entry.name = name;
    entries << entry;
    return true;
}

// Needs no end time, so a start can be checked on its own. It rounds as addSegment() does, which
// keeps the two in agreement about a start near the source's end.
bool Reader::checkStart(int line, qint64 startMs)
{
    const qint64 start = m_msMode ? startMs : (startMs + 500) / 1000;
    if (m_sourceDuration <= 0 || start <= m_sourceDuration)
        return true;
    addError(ZuSegmentList::tr("line %1: start %2 is beyond the end of the source (%3)")
                     .arg(line)
                     .arg(clockText(startMs), clockText(sourceDurationMs())));
    return false;
}

// Writes hh:mm:ss.mmm, so 3723004 gives 01:02:03.004. Hours take more digits when they need them.
QString clockText(qint64 ms)
{
    const QLatin1Char zero('0');
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    // The sign is set apart first; otherwise each remainder below would be negative and carry a
    // minus of its own.
    ms = qAbs(ms);
    return sign
            + QStringLiteral("%1:%2:%3.%4")
                      .arg(ms / 3600000, 2, 10, zero)
                      .arg(ms / 60000 % 60, 2, 10, zero)
                      .arg(ms / 1000 % 60, 2, 10, zero)
                      .arg(ms % 1000, 3, 10, zero);
}

namespace {

// Digits only, at most \a maxDigits of them.
bool parseDigits(QStringView text, int maxDigits, qint64 *value)
{
    // The digit limit is what keeps the sum below from overflowing, so callers must choose it to
    // fit a qint64. The value is stored only on success.
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    qint64 result = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
    }
    *value = result;
    return true;
}

} // namespace

// Reads h:mm:ss, m:ss or, unless a colon is required, plain seconds, each with an optional
// fraction. "1:02:03.4567" gives 3723 whole seconds and 457 ms, so 3723457. On failure *ms is left
// as it was.
bool parseClock(QStringView text, bool decimalComma, bool needColon, qint64 *ms)
{
    // Enough for any time a record can hold, few enough that nothing overflows.
    constexpr int kMaxLeadingDigits = 12;
    constexpr int kMaxFractionDigits = 9;
    text = text.trimmed();
    qint64 fractionMs = 0;
    int point = text.indexOf(QLatin1Char('.'));
    // A comma is looked for only when there is no point, and only where the caller's format allows
    // it as the decimal mark.
    if (point < 0 && decimalComma)
        point = text.indexOf(QLatin1Char(','));
    if (point >= 0) {
        const QStringView fraction = text.mid(point + 1);
        qint64 digits = 0;
        // An empty fraction fails here, so "5." is refused.
        if (!parseDigits(fraction, kMaxFractionDigits, &digits))
            return false;
        // The first three digits are the milliseconds; the fourth rounds them.
        const QString padded = fraction.toString().leftJustified(4, QLatin1Char('0'));
        // Padding makes "5" read as 500 ms and ensures that the fourth digit exists. Rounding up
        // may give 1000, as for "0.9996"; since it is added to the total, it carries into the
        // seconds.
        fractionMs = QStringView(padded).left(3).toLongLong()
                + (padded.at(3) >= QLatin1Char('5') ? 1 : 0);
        text = text.left(point);
    }
    const auto parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3 || (needColon && parts.size() < 2))
        return false;
    qint64 total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        qint64 value = 0;
        // Only the leading part may exceed 59: "90:00" is ninety minutes, while the parts after it
        // need exactly two digits. Twelve leading digits, taken as hours, still fit a qint64 in
        // milliseconds.
        if (i == 0) {
            if (!parseDigits(parts.at(i), kMaxLeadingDigits, &value))
                return false;
        } else if (parts.at(i).size() != 2 || !parseDigits(parts.at(i), 2, &value) || value > 59) {
            return false;
        }
        // Each further part moves the earlier ones up one unit, so the same loop serves one, two
        // or three parts.
        total = total * 60 + value;
    }
    *ms = total * 1000 + fractionMs;
    return true;
}

// The cast comes before the multiplication because an int of seconds times 1000 can exceed 32
// bits.
qint64 startMs(const SegmentInfo &info)
{
    return info.msMode ? info.startTime : qint64(info.startTime) * 1000;
}

qint64 endMs(const SegmentInfo &info)
{
    return info.msMode ? info.endTime : qint64(info.endTime) * 1000;
}

// Blank lines are kept, so a line's index plus one is its number in the file, which the error
// messages rely on.
QStringList textLines(const QByteArray &data)
{
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // The pairs must go first: replacing single carriage returns before them would turn each CRLF
    // into two line breaks and shift the line numbers.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

} // namespace ZuSegmentListDetail

using namespace ZuSegmentListDetail;

ZuSegmentList::ZuSegmentList(bool msMode, qint64 sourceDuration)
    : m_sourceDuration(sourceDuration), m_msMode(msMode)
{ }

// An unusable pair is stored as 0/1, where the numerator 0 means that the rate is unknown and the
// denominator is still fit to divide by.
void ZuSegmentList::setFrameRate(int numerator, int denominator, bool dropFrame)
{
    m_rateNumerator = numerator > 0 && denominator > 0 ? numerator : 0;
    m_rateDenominator = numerator > 0 && denominator > 0 ? denominator : 1;
    m_dropFrame = dropFrame;
}

// Turns a decimal rate into an exact fraction, which frame counting needs: 23.976 becomes
// 24000/1001, 25 becomes 25/1 and 12.5 becomes 12500/1000.
void ZuSegmentList::setFrameRate(double framesPerSecond, bool dropFrame)
{
    constexpr double kTolerance = 0.01;
    // Written as a negation so that NaN, which fails every comparison, also ends up as unknown.
    if (!(framesPerSecond > 0.0) || framesPerSecond > 1000.0) {
        setFrameRate(0, 1, dropFrame);
        return;
    }
    const long nominal = std::lround(framesPerSecond * 1.001);
    // The second condition protects low whole rates: 5 lies within the tolerance of 5000/1001,
    // about 4.995, but must stay 5/1.
    if (std::abs(nominal * 1000.0 / 1001.0 - framesPerSecond) < kTolerance
        && std::abs(nominal - framesPerSecond) >= kTolerance) {
        setFrameRate(int(nominal) * 1000, 1001, dropFrame);
        return;
    }
    const long whole = std::lround(framesPerSecond);
    if (std::abs(whole - framesPerSecond) < kTolerance)
        setFrameRate(int(whole), 1, dropFrame);
    else
        setFrameRate(int(std::lround(framesPerSecond * 1000.0)), 1000, dropFrame);
}

QList<SegmentInfo> ZuSegmentList::segments() const
{
    QList<SegmentInfo> result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result << entry.segment;
    return result;
}

// The new entries have no names, and m_whole stays as it was.
void ZuSegmentList::setSegments(const QList<SegmentInfo> &segments)
{
    m_entries.clear();
    m_entries.reserve(segments.size());
    for (const SegmentInfo &info : segments)
        m_entries << Entry{info, QString()};
}

// Returns true only when there was no error at all. With m_takeValidLines set, the good entries
// may have been taken even though the result is false, so callers must look at the errors too.
bool ZuSegmentList::read(const QByteArray &data, Format format)
{
    m_errors.clear();
    m_readFormat = format == AutoDetect ? detectFormat(data) : format;
    Reader reader(m_msMode, m_sourceDuration);
    // Only the JSON reader can set this; a list taken from any other format clears m_whole.
    bool whole = false;
    switch (m_readFormat) {
    case AutoDetect:
        m_errors << tr("The list is in none of the known formats (%1).").arg(knownFormats());
        return false;
    case Json:
        readJson(data, &reader, &whole);
        break;
    case Csv:
        readCsv(data, &reader);
        break;
    case Edl:
        readEdl(data, m_rateNumerator, m_rateDenominator, &reader);
        break;
    case FfMetadata:
        readFfMetadata(data, &reader);
        break;
    case ChapterText:
        readChapterText(data, &reader);
        break;
    }
    m_errors = reader.errors;
    // Without m_takeValidLines one error keeps the previous list. With it, the previous list is
    // still kept when not a single entry was good.
    if (m_errors.isEmpty() || (m_takeValidLines && !reader.entries.isEmpty())) {
        m_entries = reader.entries;
        m_whole = whole;
    }
    return m_errors.isEmpty();
}

bool ZuSegmentList::readFile(const QString &path, Format format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors = QStringList{tr("\"%1\" cannot be read: %2").arg(path, file.errorString())};
        return false;
    }
    // With AutoDetect the format is found from the content; the file's name plays no part.
    return read(file.readAll(), format);
}

bool ZuSegmentList::write(Format format, QByteArray *data)
{
    m_errors.clear();
    if (format != Json) {
        // The text formats hold times, not the record's other fields: a time they cannot hold
        // would come back as a different segment, or not at all.
        for (int i = 0; i < m_entries.size(); ++i) {
            const SegmentInfo &info = m_entries.at(i).segment;
            // A segment of zero length passes here; only negative starts and reversed times are
            // refused. The loop goes on after a mistake so that one call reports them all.
            if (info.startTime < 0 || info.endTime < info.startTime) {
                m_errors << tr("segment %1: the times %2 to %3 are not a segment")
                                    .arg(i + 1)
                                    .arg(clockText(startMs(info)), clockText(endMs(info)));
            }
            const QString &name = m_entries.at(i).name;
            // EDL and chapter text put a name on a single line, so a break would cut it in two.
            if (format != Csv && format != FfMetadata
                && (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))) {
                m_errors << tr("segment %1: the name holds a line break, which %2 cannot hold")
                                    .arg(i + 1)
                                    .arg(formatTitle(format));
            }
        }
        if (!m_errors.isEmpty())
            return false;
    }
    switch (format) {
    case AutoDetect:
        m_errors << tr("Choose a format to write (%1).").arg(knownFormats());
        return false;
    case Json:
        *data = writeJson(m_entries, m_whole, m_stopConversion);
        return true;
    case Csv:
        *data = writeCsv(m_entries);
        return true;
    case Edl:
        return writeEdl(m_entries, m_rateNumerator, m_rateDenominator, m_dropFrame, data, &m_errors);
    case FfMetadata:
        *data = writeFfMetadata(m_entries);
        return true;
    case ChapterText: {
        // Built only to convert the duration to milliseconds, or to -1 when it is unknown.
        const Reader source(m_msMode, m_sourceDuration);
        return writeChapterText(m_entries, source.sourceDurationMs(), data, &m_errors);
    }
    }
    return false;
}

bool ZuSegmentList::writeFile(const QString &path, Format format)
{
    QByteArray data;
    // The list is formatted in memory before the file is touched, so a segment that cannot be
    // written leaves an existing file alone.
    if (!write(format, &data))
        return false;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit(). A failed or short write returns before that,
    // and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        m_errors = QStringList{tr("\"%1\" cannot be written: %2").arg(path, file.errorString())};
        return false;
    }
    return true;
}

// The order of the tests matters: the plain opening marks come first, and an opening bracket
// counts as JSON only after chapter text has been ruled out.
ZuSegmentList::Format ZuSegmentList::detectFormat(const QByteArray &data)
{
    const QStringList lines = textLines(data);
    QString first;
    for (const QString &line : lines) {
        first = line.trimmed();
        if (!first.isEmpty())
            break;
    }
    if (first.startsWith(QLatin1String(";FFMETADATA")))
        return FfMetadata;
    if (first.startsWith(QLatin1Char('{')))
        return Json;
    // "[0:00] Intro" is a chapter, not a JSON array.
    if (looksLikeChapterText(lines))
        return ChapterText;
    if (first.startsWith(QLatin1Char('[')))
        return Json;
    if (looksLikeEdl(lines))
        return Edl;
    if (looksLikeCsv(lines))
        return Csv;
    return AutoDetect;
}

// An unknown suffix gives AutoDetect, which read() answers by looking at the content but write()
// refuses.
ZuSegmentList::Format ZuSegmentList::formatForFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return Json;
    if (suffix == QLatin1String("csv"))
        return Csv;
    if (suffix == QLatin1String("edl"))
        return Edl;
    if (suffix == QLatin1String("ffmetadata") || suffix == QLatin1String("ffmeta"))
        return FfMetadata;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("chapters"))
        return ChapterText;
    return AutoDetect;
}

namespace {

// One row ties a format to its fixed option name and its title; the title is only marked for
// translation here and is translated when formatTitle() asks for it.
struct FormatInfo
{
    ZuSegmentList::Format format;
    const char *name; // for options and messages, never translated
    const char *title;
};

// Every format, in the order that lists of them show.
constexpr FormatInfo kFormats[] = {
        {ZuSegmentList::Json, "json", QT_TRANSLATE_NOOP("ZuSegmentList", "JSON segment file")},
        {ZuSegmentList::Csv, "csv", QT_TRANSLATE_NOOP("ZuSegmentList", "CSV")},
        {ZuSegmentList::Edl, "edl", QT_TRANSLATE_NOOP("ZuSegmentList", "CMX 3600 EDL")},
        {ZuSegmentList::FfMetadata, "ffmetadata",
         QT_TRANSLATE_NOOP("ZuSegmentList", "FFmetadata chapters")},
        {ZuSegmentList::ChapterText, "chapters", QT_TRANSLATE_NOOP("ZuSegmentList", "chapter text")},
};

// AutoDetect has no row, so it gives null, and the callers turn that into an empty string.
const FormatInfo *formatInfo(ZuSegmentList::Format format)
{
    for (const FormatInfo &info : kFormats) {
        if (info.format == format)
            return &info;
    }
    return nullptr;
}

} // namespace

// Ignores case; a name without a row gives AutoDetect.
ZuSegmentList::Format ZuSegmentList::formatFromName(const QString &name)
{
    for (const FormatInfo &info : kFormats) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return info.format;
    }
    return AutoDetect;
}

QString ZuSegmentList::formatName(Format format)
{
    const FormatInfo *info = formatInfo(format);
    return info ? QString::fromLatin1(info->name) : QString();
}

QString ZuSegmentList::formatTitle(Format format)
{
    const FormatInfo *info = formatInfo(format);
    return info ? tr(info->title) : QString();
}

QString ZuSegmentList::knownFormats()
{
    QStringList names;
    for (const FormatInfo &info : kFormats)
        names << QString::fromLatin1(info.name);
    return names.join(QLatin1String(", "));
}
