// CMX 3600 edit decision lists: each event's source in and out timecode is one segment, counted
// in frames of the source's rate. Drop-frame counting (29.97 and 59.94) skips the first two (four)
// frame numbers of every minute not divisible by ten, so that the timecode keeps to the clock.
#include "zusegmentlist_p.h"

#include <QRegularExpression>

#include <algorithm>

namespace ZuSegmentListDetail {
namespace {

// A frame rate as a fraction, so that conversions stay in integers and long times gather no drift.
struct Rate
{
    // Zero means unknown; the conversions below divide by it, so callers check isKnown() first.
    qint64 numerator = 0;
    qint64 denominator = 1;

    bool isKnown() const { return numerator > 0; }
    /// The frames a timecode second counts: 24 at 23.976, 30 at 29.97.
    qint64 nominal() const { return (numerator + denominator / 2) / denominator; }
    bool canDropFrame() const
    {
        // The rate must be exactly 1000/1001 of 30 or 60, compared by cross-multiplying.
        // 30000/1001 passes; 2997/100 does not, nor does a true 30/1.
        return (nominal() == 30 || nominal() == 60)
                && numerator * 1001 == nominal() * 1000 * denominator;
    }
    /// Frame numbers skipped at each minute in drop-frame counting.
    qint64 dropped() const { return nominal() / 15; }
    QString text() const
    {
        return QString::number(double(numerator) / double(denominator), 'g', 6);
    }

    // Doubling both sides lets half a unit be added in integers, which rounds to the nearest
    // millisecond: frame 1 at 24/1 is (2000 + 24) / 48 = 42.
    qint64 framesToMs(qint64 frames) const
    {
        return (frames * 1000 * denominator * 2 + numerator) / (numerator * 2);
    }
    // Rounds to the nearest frame, so a frame that framesToMs() rounded comes back as itself as
    // long as a frame lasts longer than a millisecond: 42 ms at 24/1 gives 3016 / 2000 = 1.
    qint64 msToFrames(qint64 ms) const
    {
        return (ms * numerator * 2 + 1000 * denominator) / (1000 * denominator * 2);
    }
};

// The separators are captured because a semicolon among them marks drop-frame counting. The
// pattern is compiled once, on first use.
const QRegularExpression &timecodePattern()
{
    static const QRegularExpression pattern(
            QStringLiteral("^(\\d{2,6})([:;])(\\d{2})([:;])(\\d{2})([:;.,])(\\d{2})$"));
    return pattern;
}

// Tests the shape only: 00:75:00:00 passes here and is refused by timecodeFrames().
bool isTimecode(const QString &token)
{
    return timecodePattern().match(token).hasMatch();
}

// The frame number of \a token; false with a mistake reported for \a line.
bool timecodeFrames(const QString &token, bool dropFrame, const Rate &rate, int line,
                    Reader *reader, qint64 *frames)
{
    const QRegularExpressionMatch match = timecodePattern().match(token);
    if (!match.hasMatch() || match.capturedView(3).toInt() > 59
        || match.capturedView(5).toInt() > 59) {
        reader->addError(ZuSegmentList::tr("line %1: \"%2\" is not a timecode (hh:mm:ss:ff)")
                                 .arg(line)
                                 .arg(token));
        return false;
    }
    const qint64 hours = match.capturedView(1).toLongLong();
    const qint64 minutes = match.capturedView(3).toLongLong();
    const qint64 seconds = match.capturedView(5).toLongLong();
    const qint64 frame = match.capturedView(7).toLongLong();
    // Either the list's FCM mode or a semicolon in the timecode itself is enough; a colon does not
    // switch off a mode set by the list.
    dropFrame = dropFrame || match.captured(2) == QLatin1String(";")
            || match.captured(4) == QLatin1String(";") || match.captured(6) == QLatin1String(";");
    // Frames count from 0, so at 25 frames a second the last valid number is 24.
    if (frame >= rate.nominal()) {
        reader->addError(ZuSegmentList::tr("line %1: timecode %2 counts frame %3, but the source "
                                           "has %4 frames a second")
                                 .arg(line)
                                 .arg(token)
                                 .arg(frame)
                                 .arg(rate.text()));
        return false;
    }
    // The count first takes every frame number as used; for drop-frame the skipped ones are then
    // subtracted, for each minute except every tenth. At 29.97, 00:01:00;02 is 1802 - 2 = 1800,
    // and 01:00:00;00 is 108000 - 2 * 54 = 107892.
    const qint64 totalMinutes = hours * 60 + minutes;
    *frames = (totalMinutes * 60 + seconds) * rate.nominal() + frame;
    // *frames is already set at this point even if a drop-frame check below fails, so callers must
    // go by the return value.
    if (!dropFrame)
        return true;
    if (!rate.canDropFrame()) {
        reader->addError(ZuSegmentList::tr("line %1: drop-frame timecode %2 needs 29.97 or 59.94 "
                                           "frames a second; the source has %3")
                                 .arg(line)
                                 .arg(token, rate.text()));
        return false;
    }
    // At 29.97 the numbers 00:01:00;00 and 00:01:00;01 do not exist, while 00:10:00;00 does.
    if (seconds == 0 && frame < rate.dropped() && minutes % 10 != 0) {
        reader->addError(ZuSegmentList::tr("line %1: timecode %2 is skipped in drop-frame counting")
                                 .arg(line)
                                 .arg(token));
        return false;
    }
    *frames -= rate.dropped() * (totalMinutes - totalMinutes / 10);
    return true;
}

// The reverse of timecodeFrames(): for drop-frame it adds the skipped numbers back and then splits
// the count as if none were missing. The rate must be known.
QString timecodeText(qint64 frames, bool dropFrame, const Rate &rate)
{
    const qint64 nominal = rate.nominal();
    if (dropFrame) {
        const qint64 drop = rate.dropped();
        // Ten minutes hold one full minute and nine short ones: at 29.97 that is 18000 - 18 =
        // 17982 frames, and a short minute has 1798.
        const qint64 perTenMinutes = nominal * 600 - drop * 9;
        const qint64 perMinute = nominal * 60 - drop;
        const qint64 tens = frames / perTenMinutes;
        const qint64 rest = frames % perTenMinutes;
        // The first minute of each ten is longer by the dropped frames, which is why they are
        // taken off before dividing. At 29.97, frame 1799 gets nothing added and shows
        // 00:00:59;29; frame 1800 gets 2 and shows 00:01:00;02.
        frames += drop * 9 * tens + (rest > drop ? drop * ((rest - drop) / perMinute) : 0);
    }
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3%4%5")
            .arg(frames / (nominal * 3600), 2, 10, zero)
            .arg(frames / (nominal * 60) % 60, 2, 10, zero)
            .arg(frames / nominal % 60, 2, 10, zero)
            .arg(dropFrame ? QLatin1Char(';') : QLatin1Char(':'))
            .arg(frames % nominal, 2, 10, zero);
}

// One event line, held back until the whole list is read, since later comments may name it and
// later events decide whether sound is dropped.
struct Event
{
    // Kept for the errors that addSegment() may report after parsing.
    int line = 0;
    QString number;
    bool video = false;
    // In and out are frame counts at the source's rate, with the numbers skipped by drop-frame
    // already taken out.
    qint64 in = 0;
    qint64 out = 0;
    QString name;
};

} // namespace

// One telling line anywhere is enough: a header, or an event with a timecode last and another
// fourth from last. The size test comes first and keeps those positions valid.
bool looksLikeEdl(const QStringList &lines)
{
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("TITLE:")) || line.startsWith(QLatin1String("FCM:")))
            return true;
        const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.size() >= 8 && isTimecode(tokens.at(tokens.size() - 1))
            && isTimecode(tokens.at(tokens.size() - 4)))
            return true;
    }
    return false;
}

// Works in two passes: the lines are first turned into events with their names, then the events
// worth keeping go to the Reader as milliseconds. A bad line adds an error and the rest is still
// read, so that all mistakes show at once.
void readEdl(const QByteArray &data, int rateNumerator, int rateDenominator, Reader *reader)
{
    const Rate rate{rateNumerator, rateDenominator};
    if (!rate.isKnown()) {
        reader->addError(ZuSegmentList::tr("An EDL counts in frames, and the source's frame rate "
                                           "is not known."));
        return;
    }
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList lines = textLines(data);
    QList<Event> events;
    // An FCM line sets the mode for the events after it, until the next such line.
    bool dropFrame = false;
    bool lastEventKept = false;
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        const QString text = lines.at(i).trimmed();
        if (text.startsWith(QLatin1String("FCM:"))) {
            const QString mode = text.mid(4).trimmed().toUpper();
            // "NON-DROP FRAME" does not begin with DROP and so gives false.
            dropFrame = mode.startsWith(QLatin1String("DROP"));
            continue;
        }
        if (text.startsWith(QLatin1Char('*'))) {
            // The clip names that editors write after an event; a transition's incoming clip
            // (TO) is the one the event shows.
            // The name belongs to every line of the event (its sound lines too).
            const QString comment = text.mid(1).trimmed();
            for (const char *key : {"FROM CLIP NAME:", "TO CLIP NAME:"}) {
                // After a refused event its comments are passed over; without this test the name
                // would go to the event before it. The test also ensures that the list is not
                // empty when last() is called.
                if (!comment.startsWith(QLatin1String(key)) || !lastEventKept)
                    continue;
                const QString number = events.last().number;
                // Walks back over the neighbouring lines with the same event number. Each name
                // overwrites the one before, so a TO name written after a FROM name wins.
                for (int e = events.size() - 1; e >= 0 && events.at(e).number == number; --e)
                    events[e].name = comment.mid(int(qstrlen(key))).trimmed();
            }
            continue;
        }
        const QStringList tokens = text.split(whitespace, Qt::SkipEmptyParts);
        if (tokens.isEmpty() || !digits.match(tokens.first()).hasMatch())
            continue; // TITLE, speed (M2) and split lines say nothing about the source's times
        // Cleared before the checks, so that each early exit below leaves it false.
        lastEventKept = false;
        int timecodes = 0;
        // Counted from the end because a transition may add a duration column, which moves the
        // timecodes away from fixed positions. The event number at the front is no timecode and
        // stops the loop.
        while (timecodes < tokens.size() && isTimecode(tokens.at(tokens.size() - 1 - timecodes)))
            ++timecodes;
        if (tokens.size() < 8 || timecodes < 4) {
            reader->addError(ZuSegmentList::tr("line %1: an event needs its reel, track, "
                                               "transition and four timecodes (source in and out, "
                                               "record in and out)")
                                     .arg(line));
            continue;
        }
        Event event;
        event.line = line;
        event.number = tokens.first();
        const QString track = tokens.at(2).toUpper();
        // Combined tracks such as AA/V count as picture too, as does B.
        event.video = track.contains(QLatin1Char('V')) || track == QLatin1String("B");
        // The fourth and third tokens from the end are the source's in and out; the last two, the
        // record times, are not used. A bad in time skips the out time, so the line gives one
        // error.
        if (!timecodeFrames(tokens.at(tokens.size() - 4), dropFrame, rate, line, reader, &event.in)
            || !timecodeFrames(tokens.at(tokens.size() - 3), dropFrame, rate, line, reader,
                               &event.out))
            continue;
        events << event;
        lastEventKept = true;
    }

    // Lists cut sound and picture alike: take the picture's events where there are any.
    const bool anyVideo = std::any_of(events.cbegin(), events.cend(),
                                      [](const Event &event) { return event.video; });
    // A cut with a picture line and a sound line thus gives one segment, not two; a list with
    // sound alone keeps all its events.
    QList<Event> kept;
    for (const Event &event : qAsConst(events)) {
        if (!anyVideo || event.video)
            kept << event;
    }
    for (int i = 0; i < kept.size(); ++i) {
        const Event &event = kept.at(i);
        // A transition's outgoing clip stands still on its own line before the incoming one.
        if (event.in == event.out && i + 1 < kept.size() && kept.at(i + 1).number == event.number)
            continue;
        reader->addSegment(event.line, rate.framesToMs(event.in), rate.framesToMs(event.out),
                           event.name);
    }
    // Added only when nothing else was reported, so it does not pile onto the errors of a list
    // whose events were all refused.
    if (reader->entries.isEmpty() && reader->errors.isEmpty())
        reader->addError(ZuSegmentList::tr("The EDL holds no events."));
}

// Writes each segment as a cut on one picture track. On failure *data is left alone and the reason
// is added to *errors.
bool writeEdl(const QList<ZuSegmentList::Entry> &entries, int rateNumerator, int rateDenominator,
              bool dropFrame, QByteArray *data, QStringList *errors)
{
    const Rate rate{rateNumerator, rateDenominator};
    if (!rate.isKnown()) {
        *errors << ZuSegmentList::tr("An EDL counts in frames, and the source's frame rate is "
                                     "not known.");
        return false;
    }
    if (dropFrame && !rate.canDropFrame()) {
        *errors << ZuSegmentList::tr("Drop-frame timecode needs 29.97 or 59.94 frames a second; "
                                     "the source has %1.")
                           .arg(rate.text());
        return false;
    }
    QString text = QStringLiteral("TITLE: Segments\nFCM: %1\n\n")
                           .arg(dropFrame ? QStringLiteral("DROP FRAME")
                                          : QStringLiteral("NON-DROP FRAME"));
    // Where the next segment begins in the record, which joins the segments end to end from zero.
    // At 24 frames a second, a segment of 48 frames followed by one of 24 puts the second at
    // 00:00:02:00 to 00:00:03:00.
    qint64 record = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const ZuSegmentList::Entry &entry = entries.at(i);
        const qint64 in = rate.msToFrames(startMs(entry.segment));
        const qint64 out = rate.msToFrames(endMs(entry.segment));
        // Eight columns, as readEdl() requires: number, reel, track, transition, source in and
        // out, record in and out.
        text += QStringLiteral("%1  AX       V     C        %2 %3 %4 %5\n")
                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                        .arg(timecodeText(in, dropFrame, rate), timecodeText(out, dropFrame, rate),
                             timecodeText(record, dropFrame, rate),
                             timecodeText(record + out - in, dropFrame, rate));
        // The comment must directly follow its event, since readEdl() gives a name to the last
        // event read. A line break in the name would spill into a line of its own;
        // ZuSegmentList::write() refuses such names beforehand.
        if (!entry.name.isEmpty())
            text += QStringLiteral("* FROM CLIP NAME: ") + entry.name + QLatin1Char('\n');
        // Advances by the rounded frame counts, not by milliseconds, so each record length equals
        // its source length exactly.
        record += out - in;
    }
    *data = text.toUtf8();
    return true;
}

} // namespace ZuSegmentListDetail
