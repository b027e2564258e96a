// The line-based chapter and spreadsheet formats: CSV, FFmetadata chapters, video-site chapter text.
#include "zusegmentlist_p.h"

#include <QRegularExpression>

#include <climits>

namespace ZuSegmentListDetail {
namespace {

// ---- CSV -----------------------------------------------------------------------------------

struct CsvRecord
{
    // The line the record begins on, counted from 1; a quoted field may carry the record over
    // further lines.
    int line = 0;
    QStringList fields;
    // The record's first mistake as a finished message, empty when there is none. readCsv reports
    // it instead of using the fields.
    QString problem;
};

// Splits \a text into records (RFC 4180: a quoted field may hold the delimiter, doubled quotes
// and line ends). Unquoted fields are trimmed; blank lines give no record.
QList<CsvRecord> splitCsv(const QString &text, QChar delimiter)
{
    // One pass with the cursor i. Line ends must already be plain '\n', which csvText and
    // looksLikeCsv see to by joining lines. Mistakes are stored in the record, so splitting goes
    // on after them.
    QList<CsvRecord> records;
    const int size = text.size();
    int line = 1;
    int i = 0;
    while (i < size) {
        CsvRecord record;
        record.line = line;
        bool endOfRecord = false;
        while (!endOfRecord) {
            // Blanks are skipped first so that a quote after them still opens a quoted field: 1,
            // "b,c" gives two fields, not three.
            while (i < size && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                ++i;
            QString field;
            if (i < size && text.at(i) == QLatin1Char('"')) {
                ++i;
                bool closed = false;
                while (i < size) {
                    const QChar c = text.at(i++);
                    if (c == QLatin1Char('"')) {
                        // Two quotes in a row stand for one: "say ""hi""" becomes say "hi". A
                        // single quote closes the field.
                        if (i < size && text.at(i) == QLatin1Char('"')) {
                            field += c;
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // Line ends inside quotes are counted too, or the line numbers of later
                    // records would be too low.
                    if (c == QLatin1Char('\n'))
                        ++line;
                    field += c;
                }
                // An unclosed quote has swallowed the text up to its end by now, so the message
                // names the line where the record began.
                if (!closed && record.problem.isEmpty()) {
                    record.problem = ZuSegmentList::tr("line %1: a quoted field is not closed")
                                             .arg(record.line);
                }
                while (i < size
                       && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                    ++i;
                if (i < size && text.at(i) != delimiter && text.at(i) != QLatin1Char('\n')
                    && record.problem.isEmpty()) {
                    // The field is appended further down, so its number, counted from 1, is the
                    // current size plus one.
                    record.problem = ZuSegmentList::tr("line %1: there is text after the closing "
                                                       "quote of field %2")
                                             .arg(record.line)
                                             .arg(record.fields.size() + 1);
                    while (i < size && text.at(i) != delimiter && text.at(i) != QLatin1Char('\n'))
                        ++i;
                }
            } else {
                // A quote that does not come first is an ordinary character here, so 5" pipe is
                // kept as it stands.
                const int begin = i;
                while (i < size && text.at(i) != delimiter && text.at(i) != QLatin1Char('\n'))
                    ++i;
                field = text.mid(begin, i - begin).trimmed();
            }
            record.fields << field;
            if (i >= size || text.at(i) == QLatin1Char('\n')) {
                endOfRecord = true;
                if (i < size)
                    ++line;
            }
            // Steps over the delimiter or the line end. After a delimiter the loop runs again even
            // at the end of the text, so "1,2," gives a third, empty field.
            ++i;
        }
        // A blank line comes out as one empty field. A line holding just a delimiter has two and
        // is kept.
        if (record.fields.size() == 1 && record.fields.first().isEmpty() && record.problem.isEmpty())
            continue;
        records << record;
    }
    return records;
}

QString csvText(const QByteArray &data)
{
    // textLines drops the byte order mark and the line ends; the lines are joined again because a
    // quoted field may span several of them.
    return textLines(data).join(QLatin1Char('\n'));
}

bool isTime(const QString &field, QChar delimiter)
{
    qint64 ms = 0;
    // The comma can be a decimal sign only when it is not the delimiter. Plain seconds count as a
    // time here, as they do in readCsv.
    return parseClock(field, delimiter == QLatin1Char(';'), false, &ms);
}

// How many records of \a text begin with two times when split at \a delimiter.
int timedRecords(const QString &text, QChar delimiter)
{
    int count = 0;
    for (const CsvRecord &record : splitCsv(text, delimiter)) {
        if (record.fields.size() >= 2 && isTime(record.fields.at(0), delimiter)
            && isTime(record.fields.at(1), delimiter))
            ++count;
    }
    return count;
}

// A semicolon list is what spreadsheets write where the comma is the decimal sign.
QChar csvDelimiter(const QString &text)
{
    // For "1,5;2,5;Intro" the semicolon gives the times 1,5 and 2,5, while the comma gives "5;2"
    // as second field, which is no time: 1 against 0, so the semicolon wins. A tie, 0 to 0
    // included, goes to the comma.
    return timedRecords(text, QLatin1Char(';')) > timedRecords(text, QLatin1Char(','))
            ? QLatin1Char(';')
            : QLatin1Char(',');
}

QString csvField(const QString &value)
{
    // Both possible delimiters call for quotes, whichever one a reader picks. Outer blanks do too,
    // since splitCsv trims unquoted fields.
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';'))
            || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\n'))
            || value.contains(QLatin1Char('\r')) || value != value.trimmed();
    if (!quote)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// ---- Chapter text ------------------------------------------------------------------------------

// A time with at least one colon at the start of the line, perhaps in brackets, then the title
// after a space and perhaps a dash or a bar.
const QRegularExpression &chapterLine()
{
    // Group 1 is the time, group 2 the title. "[1:02] - Intro" gives "1:02" and "Intro";
    // "1:02Intro" does not match, because a title needs a space before it. The brackets are not
    // checked for being a pair. The pattern is built once, on first use.
    static const QRegularExpression pattern(
            QStringLiteral("^\\s*[\\(\\[]?(\\d+(?::\\d+){1,2}(?:\\.\\d+)?)[\\)\\]]?"
                           "(?:\\s+(?:[-\\x{2013}\\x{2014}|:]\\s+)?(.*))?$"));
    return pattern;
}

QString chapterClock(qint64 ms)
{
    const QLatin1Char zero('0');
    // The hours appear from 3600 seconds on, and the leading part is not padded: 83000 ms gives
    // "1:23", 3723000 ms gives "1:02:03".
    const qint64 seconds = ms / 1000;
    QString text = seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600)
                      .arg(seconds / 60 % 60, 2, 10, zero)
                      .arg(seconds % 60, 2, 10, zero)
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    // Padded to three digits, because 5 ms has to read ".005" and not ".5".
    if (ms % 1000 != 0)
        text += QStringLiteral(".%1").arg(ms % 1000, 3, 10, zero);
    return text;
}

// ---- FFmetadata ------------------------------------------------------------------------------

// Whether the last character of \a text is a backslash that no other backslash escapes.
bool endsInEscape(const QString &text)
{
    // Backslashes escape each other in pairs, so an odd run leaves one over to escape the line
    // break, while an even run is just escaped backslashes.
    int backslashes = 0;
    for (int i = text.size() - 1; i >= 0 && text.at(i) == QLatin1Char('\\'); --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

// The characters FFmetadata escapes with a backslash.
bool isMetadataSpecial(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#')
            || c == QLatin1Char('\\') || c == QLatin1Char('\n');
}

QString metadataEscaped(const QString &value)
{
    QString result;
    for (const QChar c : value) {
        // Dropped, so that a CR LF in a name becomes a single escaped line break.
        if (c == QLatin1Char('\r'))
            continue;
        if (isMetadataSpecial(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

struct Chapter
{
    int line = 0; // of [CHAPTER]
    qint64 timebaseNum = 1;
    qint64 timebaseDen = 1000000000; // what FFmpeg assumes without a TIMEBASE line
    // -1 means that no START or END was seen; readFfMetadata refuses negative numbers, so the file
    // cannot supply it.
    qint64 start = -1;
    qint64 end = -1;
    // The line of END, which finishChapter passes on as the segment's line.
    int endLine = 0;
    QString title;
    // Set once a mistake in the chapter has been reported, so that finishChapter drops it without
    // a second message.
    bool broken = false;
};

// \a value timebase units in milliseconds, rounded; -1 when it is beyond any record.
qint64 chapterMs(qint64 value, const Chapter &chapter)
{
    // With this bound the 128-bit result fits the qint64 it is returned as.
    constexpr qint64 kLimitMs = qint64(1) << 50;
    // The value may near 2^63 and the numerator 2^31, so the product with 1000 can need over 100
    // bits; 64 would overflow.
    const __int128 scaled = __int128(value) * chapter.timebaseNum * 1000;
    // Adding half a divisor rounds to the nearest millisecond. Two units of 1/3 second give (4000
    // + 3) / 6 = 667. The denominator must be above 0, which the TIMEBASE check ensures.
    const __int128 ms = (scaled * 2 + chapter.timebaseDen) / (__int128(chapter.timebaseDen) * 2);
    return ms > kLimitMs ? -1 : qint64(ms);
}

// Runs when the next section begins or the file ends, as START, END, TIMEBASE and title may come
// in whatever order. Times are converted here, once the timebase is settled.
void finishChapter(const Chapter &chapter, Reader *reader)
{
    if (chapter.broken)
        return;
    if (chapter.start < 0 || chapter.end < 0) {
        reader->addError(
                ZuSegmentList::tr("line %1: the chapter has no %2")
                        .arg(chapter.line)
                        .arg(chapter.start < 0 ? QStringLiteral("START") : QStringLiteral("END")));
        return;
    }
    const qint64 start = chapterMs(chapter.start, chapter);
    const qint64 end = chapterMs(chapter.end, chapter);
    if (start < 0 || end < 0) {
        reader->addError(ZuSegmentList::tr("line %1: the chapter's times are beyond any source")
                                 .arg(chapter.line));
        return;
    }
    reader->addSegment(chapter.endLine, start, end, chapter.title);
}

} // namespace

void readCsv(const QByteArray &data, Reader *reader)
{
    // The delimiter is chosen for the whole text before the real split, and it also decides
    // whether a comma may be a decimal sign in the times.
    const QString text = csvText(data);
    const QChar delimiter = csvDelimiter(text);
    const bool decimalComma = delimiter == QLatin1Char(';');
    const QList<CsvRecord> records = splitCsv(text, delimiter);
    for (int r = 0; r < records.size(); ++r) {
        const CsvRecord &record = records.at(r);
        if (!record.problem.isEmpty()) {
            reader->addError(record.problem);
            continue;
        }
        QStringList fields = record.fields;
        // Drops empty padding behind the third field: "1,2,,," shrinks from five fields to three.
        // It stops at three, so an empty name stays in place.
        while (fields.size() > 3 && fields.last().isEmpty())
            fields.removeLast();
        qint64 start = 0;
        qint64 end = 0;
        // splitCsv gives a record at least one field, so at(0) exists. The start is parsed before
        // the field count is checked because the test for a heading row needs the result.
        const bool startIsTime = parseClock(fields.at(0), decimalComma, false, &start);
        // The first row may name the columns.
        if (r == 0 && !startIsTime)
            continue;
        if (fields.size() < 2) {
            reader->addError(
                    ZuSegmentList::tr("line %1: there is a start but no end").arg(record.line));
            continue;
        }
        if (fields.size() > 3) {
            reader->addError(ZuSegmentList::tr("line %1: %2 fields where start, end and an "
                                               "optional name were expected")
                                     .arg(record.line)
                                     .arg(fields.size()));
            continue;
        }
        // The end is parsed only if the start was a time, so the message quotes the first of the
        // two that failed.
        if (!startIsTime || !parseClock(fields.at(1), decimalComma, false, &end)) {
            reader->addError(ZuSegmentList::tr("line %1: \"%2\" is not a time (write seconds "
                                               "such as 12.5 or hh:mm:ss.mmm)")
                                     .arg(record.line)
                                     .arg(startIsTime ? fields.at(1) : fields.at(0)));
            continue;
        }
        // value(2) gives an empty name when the record has just two fields, where at(2) would be
        // out of range.
        reader->addSegment(record.line, start, end, fields.value(2));
    }
    // Reached with nothing collected when the input is blank or holds just a heading row. Earlier
    // mistakes already explain an empty result, so they suppress this message.
    if (reader->entries.isEmpty() && reader->errors.isEmpty())
        reader->addError(ZuSegmentList::tr("The list holds no segments."));
}

bool looksLikeCsv(const QStringList &lines)
{
    // Picks the delimiter just as readCsv does, so detection and reading agree. One record
    // beginning with two times is enough.
    const QString text = lines.join(QLatin1Char('\n'));
    const QChar delimiter = csvDelimiter(text);
    return timedRecords(text, delimiter) > 0;
}

QByteArray writeCsv(const QList<ZuSegmentList::Entry> &entries)
{
    // readCsv skips this row again, since "start" is not a time.
    QString text = QStringLiteral("start,end,name\n");
    for (const ZuSegmentList::Entry &entry : entries) {
        text += clockText(startMs(entry.segment)) + QLatin1Char(',')
                + clockText(endMs(entry.segment)) + QLatin1Char(',') + csvField(entry.name)
                + QLatin1Char('\n');
    }
    return text.toUtf8();
}

void readChapterText(const QByteArray &data, Reader *reader)
{
    struct Mark
    {
        int line;
        qint64 ms;
        QString title;
    };
    // The marks are collected first because a chapter ends where the next one starts, which is not
    // known until a later line is accepted.
    QList<Mark> marks;
    const QStringList lines = textLines(data);
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch match = chapterLine().match(lines.at(i));
        qint64 ms = 0;
        if (!match.hasMatch()) {
            reader->addError(ZuSegmentList::tr("line %1: the line does not begin with a time "
                                               "(chapters look like \"1:23 Title\")")
                                     .arg(line));
            continue;
        }
        // The pattern checks the shape alone; whether the numbers make a time is left to
        // parseClock, with the colon required.
        if (!parseClock(match.capturedView(1), false, true, &ms)) {
            reader->addError(ZuSegmentList::tr("line %1: \"%2\" is not a time (write m:ss or "
                                               "h:mm:ss)")
                                     .arg(line)
                                     .arg(match.captured(1)));
            continue;
        }
        // Compared with the last accepted mark, so a refused line does not shift the check: after
        // 0:00, 5:00 and a refused 3:00, a 6:00 is measured against 5:00 and taken. Equal times
        // are refused, as they would give a chapter of no length.
        if (!marks.isEmpty() && ms <= marks.last().ms) {
            reader->addError(ZuSegmentList::tr("line %1: %2 does not come after %3 on line %4")
                                     .arg(line)
                                     .arg(clockText(ms), clockText(marks.last().ms))
                                     .arg(marks.last().line));
            continue;
        }
        marks << Mark{line, ms, match.captured(2).trimmed()};
    }
    if (marks.isEmpty()) {
        if (reader->errors.isEmpty())
            reader->addError(ZuSegmentList::tr("The list holds no chapters."));
        return;
    }
    // Settled before the first segment is added, so with an unknown duration no chapter is taken,
    // not even those followed by another.
    const qint64 sourceEnd = reader->sourceDurationMs();
    if (sourceEnd < 0) {
        reader->addError(ZuSegmentList::tr("The last chapter ends at the end of the source, "
                                           "whose duration is not known."));
        return;
    }
    for (int i = 0; i < marks.size(); ++i) {
        const qint64 end = i + 1 < marks.size() ? marks.at(i + 1).ms : sourceEnd;
        // Without this check a last mark at 12:00 in a source of 10:00 would be passed on as a
        // segment running from 12:00 back to 10:00.
        if (reader->checkStart(marks.at(i).line, marks.at(i).ms))
            reader->addSegment(marks.at(i).line, marks.at(i).ms, end, marks.at(i).title);
    }
}

bool looksLikeChapterText(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // The first line that is not blank decides alone. A CSV line such as "0:10,0:20" fails,
        // because the pattern wants a space or the line's end after the time.
        return chapterLine().match(line).hasMatch();
    }
    return false;
}

bool writeChapterText(const QList<ZuSegmentList::Entry> &entries, qint64 sourceDurationMs,
                      QByteArray *data, QStringList *errors)
{
    // Gaps and overlaps are both refused, because the text holds no end times. The loop goes on
    // after a mismatch, so one call reports them all.
    for (int i = 1; i < entries.size(); ++i) {
        const qint64 start = startMs(entries.at(i).segment);
        const qint64 previousEnd = endMs(entries.at(i - 1).segment);
        if (start != previousEnd) {
            *errors << ZuSegmentList::tr("segment %1 starts at %2, not where segment %3 ends "
                                         "(%4): chapters follow each other without gaps")
                               .arg(i + 1)
                               .arg(clockText(start))
                               .arg(i)
                               .arg(clockText(previousEnd));
        }
    }
    if (!entries.isEmpty() && sourceDurationMs >= 0
        && endMs(entries.last().segment) != sourceDurationMs) {
        *errors << ZuSegmentList::tr("segment %1 ends at %2, not at the end of the source (%3), "
                                     "where the last chapter ends")
                           .arg(entries.size())
                           .arg(clockText(endMs(entries.last().segment)),
                                clockText(sourceDurationMs));
    }
    // *data is untouched on failure. The list must be empty on entry: a message left from before
    // would make this call fail too.
    if (!errors->isEmpty())
        return false;
    QString text;
    for (const ZuSegmentList::Entry &entry : entries) {
        text += chapterClock(startMs(entry.segment));
        // A title that itself begins like the separator keeps it behind one.
        static const QRegularExpression separatorFirst(
                QStringLiteral("^[-\\x{2013}\\x{2014}|:]\\s"));
        // The reader strips one separator, so "- Intro" is written as "0:00 - - Intro" and comes
        // back whole; as "0:00 - Intro" it would lose its dash.
        if (separatorFirst.match(entry.name).hasMatch())
            text += QStringLiteral(" -");
        if (!entry.name.isEmpty())
            text += QLatin1Char(' ') + entry.name;
        text += QLatin1Char('\n');
    }
    *data = text.toUtf8();
    return true;
}

void readFfMetadata(const QByteArray &data, Reader *reader)
{
    QStringList lines = textLines(data);
    if (lines.isEmpty() || !lines.first().trimmed().startsWith(QLatin1String(";FFMETADATA"))) {
        reader->addError(ZuSegmentList::tr("line 1: an FFmetadata file begins with "
                                           "\";FFMETADATA1\""));
        return;
    }
    // False before the first section and inside sections other than [CHAPTER], whose keys are
    // skipped. anyChapter stays true once a chapter header was seen.
    bool inChapter = false;
    bool anyChapter = false;
    Chapter chapter;
    for (int i = 1; i < lines.size(); ++i) {
        // Taken before the loop below moves i on, so messages name the first line of a continued
        // value.
        const int line = i + 1;
        // A backslash at the end of a line escapes the line break: the value goes on.
        QString text = lines.at(i);
        // The joined text is tested again, so a value may run over several lines. A backslash
        // ending the last line has nothing to join and stays in the text.
        while (endsInEscape(text) && i + 1 < lines.size()) {
            text.chop(1);
            text += QLatin1Char('\n') + lines.at(++i);
        }
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        // A section header of whatever name ends the open chapter, which must be finished before
        // it is reset below.
        if (text.startsWith(QLatin1Char('['))) {
            if (inChapter)
                finishChapter(chapter, reader);
            inChapter = text.trimmed() == QLatin1String("[CHAPTER]");
            anyChapter = anyChapter || inChapter;
            chapter = Chapter();
            chapter.line = line;
            continue;
        }
        if (!inChapter)
            continue;
        // key=value, both unescaped; the first '=' that no backslash escapes splits them.
        QString key;
        QString value;
        bool inValue = false;
        for (int c = 0; c < text.size(); ++c) {
            QChar ch = text.at(c);
            // A backslash makes the next character plain, so a\=b=c splits into the key "a=b" and
            // the value "c". Once in the value, a further '=' is ordinary text.
            if (ch == QLatin1Char('\\') && c + 1 < text.size()) {
                ch = text.at(++c);
            } else if (ch == QLatin1Char('=') && !inValue) {
                inValue = true;
                continue;
            }
            (inValue ? value : key) += ch;
        }
        if (!inValue) {
            reader->addError(
                    ZuSegmentList::tr("line %1: \"%2\" is not a key=value line").arg(line).arg(text));
            // The chapter is lost, but its remaining lines are still read so that their mistakes
            // are reported too.
            chapter.broken = true;
            continue;
        }
        if (key == QLatin1String("TIMEBASE")) {
            const QStringList parts = value.split(QLatin1Char('/'));
            bool numOk = false;
            bool denOk = false;
            const qint64 num = parts.value(0).toLongLong(&numOk);
            const qint64 den = parts.value(1).toLongLong(&denOk);
            // Without a slash, parts.value(1) is empty and fails to convert. The upper limits keep
            // chapterMs within 128 bits, and the lower one rules out a division by zero.
            if (parts.size() != 2 || !numOk || !denOk || num <= 0 || den <= 0 || num > INT_MAX
                || den > INT_MAX) {
                reader->addError(ZuSegmentList::tr("line %1: TIMEBASE \"%2\" is not a fraction "
                                                   "such as 1/1000")
                                         .arg(line)
                                         .arg(value));
                chapter.broken = true;
                continue;
            }
            chapter.timebaseNum = num;
            chapter.timebaseDen = den;
        } else if (key == QLatin1String("START") || key == QLatin1String("END")) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            // toLongLong also fails on numbers too large for 64 bits. Negative ones are refused
            // because -1 marks a time not yet seen.
            if (!ok || number < 0) {
                reader->addError(ZuSegmentList::tr("line %1: %2 \"%3\" is not a whole number of "
                                                   "0 or more")
                                         .arg(line)
                                         .arg(key, value));
                chapter.broken = true;
                continue;
            }
            if (key == QLatin1String("START")) {
                chapter.start = number;
            } else {
                chapter.end = number;
                chapter.endLine = line;
            }
        } else if (key.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0) {
            // Keys other than these are ignored without a message, and a repeated key replaces the
            // earlier value.
            chapter.title = value;
        }
    }
    // No header follows the last chapter, so it is finished here.
    if (inChapter)
        finishChapter(chapter, reader);
    // Goes by the headers seen, so a file whose chapters were all refused gets their messages and
    // not this one.
    if (!anyChapter)
        reader->addError(ZuSegmentList::tr("The file holds no chapters."));
}

QByteArray writeFfMetadata(const QList<ZuSegmentList::Entry> &entries)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const ZuSegmentList::Entry &entry : entries) {
        // With a timebase of 1/1000 a unit is one millisecond, so no rounding occurs on reading
        // back: 1500 gives (3000000 + 1000) / 2000, cut to 1500.
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n")
                        .arg(startMs(entry.segment))
                        .arg(endMs(entry.segment));
        if (!entry.name.isEmpty())
            text += QStringLiteral("title=") + metadataEscaped(entry.name) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace ZuSegmentListDetail
