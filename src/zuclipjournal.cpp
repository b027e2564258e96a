/*
 * Saves a clip dialog's unapplied edits to disk in the background and offers them again the next
 * time the same item is shown. touch() starts a short timer, writeNow() copies the dialog's rows
 * when it fires, and post() hands them to the writer loop in run(), which encodes and saves them.
 * In the other direction checkOnce() reads the file, decode() vets it, and the user is asked
 * before the rows go back into the dialog. Until that check has finished, m_checked holds back
 * writes coming from touch(), so an older journal survives long enough to be offered.
 */
#include "zuclipjournal_p.h"

#include "zuclipdialog.h"
#include "zuclipsegmentctrl.h"
#include "zuclipsegmentwidget.h"
#include "zupclipplayer.h"
#include "zusliderbar.h"
#include "zutrace.h"

#include <zumessagebox.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QUndoStack>

#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// In milliseconds. As touch() never restarts a running timer, continuous edits lead to at most
// about 50 writes a second.
constexpr int kThrottleMs = 20;
// decode() accepts exactly this number, so a change to the layout written by encode() needs a new
// one; files with the old number are then ignored rather than misread.
constexpr int kVersion = 1;
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
constexpr int kMaxPathChars = 4096;
// SHA-256 yields 32 bytes, which is 64 hexadecimal digits.
constexpr int kDigestHexChars = 64;
constexpr const char kMagic[] = "ZUPCLIP-JOURNAL";

QByteArray digestHex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

/// A whole number of the int range, as JSON holds it (a double).
bool readInt(const QJsonObject &object, const char *key, int *value)
{
    // A missing key gives an undefined value, which is not a double, so absent and mistyped fields
    // fail alike.
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range test is written in the negative so that a NaN fails it too, and it comes before
    // the cast because converting an out-of-range double to int is undefined. For example 12.0
    // passes, while 12.5 and 3000000000 are refused.
    if (!(d >= double(INT_MIN) && d <= double(INT_MAX)) || std::floor(d) != d)
        return false;
    *value = int(d);
    return true;
}

bool readBool(const QJsonObject &object, const char *key, bool *value)
{
    // Only a JSON true or false counts; 0, 1 or a missing key makes the caller refuse the file.
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isBool())
        return false;
    *value = v.toBool();
    return true;
}

/// \a text as a JSON string, in UTF-8.
void appendJsonString(QByteArray *out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out->append('"');
    for (const char c : utf8) {
        // Quotes and backslashes are the two printable characters JSON requires to be escaped; a
        // Windows path such as C:\a is written as C:\\a.
        if (c == '"' || c == '\\') {
            out->append('\\');
            out->append(c);
        } else if (uchar(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", uchar(c));
            out->append(escaped);
        } else {
            out->append(c);
        }
    }
    out->append('"');
}

void logIgnored(const QString &path, const QString &problem)
{
    // Only the file name is logged, which is a hash, so the trace shows neither the folder nor the
    // source.
    const QByteArray name = QFileInfo(path).fileName().toLocal8Bit();
    const QByteArray why = problem.toLocal8Bit();
    traceWrite(QStringLiteral("recovery journal %s ignored: %s"), name.constData(), why.constData());
}

} // namespace

// The dialog becomes the QObject parent and so owns the journal. The segment list is looked up
// once here and may be null, which currentState() allows for.
ZuClipJournal::ZuClipJournal(ZuClipDialog *dialog, const QString &folder, bool msMode)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_list(dialog->findChild<ZuClipSegmentCtrl *>())
    , m_msMode(msMode)
{
    // Permissions are narrowed only when the folder is created here; one that already exists keeps
    // its own.
    const QFileInfo info(folder);
    m_folder = info.absoluteFilePath();
    if (!info.exists() && QDir().mkpath(m_folder))
        QFile::setPermissions(m_folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
    // Tested after the attempt to create it, so a failed mkpath() and a plain file of that name
    // both leave the journal unusable; touch() and discard() then do nothing.
    m_usable = QFileInfo(m_folder).isDir();

    m_throttle.setSingleShot(true);
    m_throttle.setInterval(kThrottleMs);
    connect(&m_throttle, &QTimer::timeout, this, &ZuClipJournal::writeNow);
    dialog->installEventFilter(this);
    // An undo or a redo changes the segments without passing the data-changed flag each time
    // (back at the clean state it clears it): the journal follows the history's current step.
    if (QUndoStack *history = dialog->undoStack())
        connect(history, &QUndoStack::indexChanged, this, &ZuClipJournal::touch);
    // Turned on for a dialog already on screen: look for an earlier session's journal now.
    if (dialog->isVisible()) {
        m_checkPosted = true;
        QTimer::singleShot(0, this, &ZuClipJournal::checkOnce);
    }
}

ZuClipJournal::~ZuClipJournal()
{
    // The writer is started by the first post(), so a journal that never wrote or removed anything
    // has no thread to stop.
    if (!m_thread)
        return;
    {
        // The flag is set under the mutex so that the writer cannot miss the wake-up between
        // testing m_quit and going to sleep. The lock must be released before wait(), as run()
        // needs it to finish.
        QMutexLocker lock(&m_mutex);
        m_quit = true;
        m_wake.wakeAll();
    }
    // The writer finishes what it holds first: the last edit is on disk before the dialog goes.
    m_thread->wait();
    delete m_thread;
}

bool ZuClipJournal::eventFilter(QObject *watched, QEvent *event)
{
    // The question comes once the window is up, after the host has loaded its segments.
    if (watched == m_dialog && event->type() == QEvent::Show && !m_checkPosted) {
        m_checkPosted = true;
        // A zero timer lets the show event complete before checkOnce() opens a modal question.
        // m_checkPosted keeps later shows from queuing a second check.
        QTimer::singleShot(0, this, &ZuClipJournal::checkOnce);
    }
    // The event is only observed and still reaches the dialog.
    return QObject::eventFilter(watched, event);
}

bool ZuClipJournal::identity(Identity *result) const
{
    // Fills the result only when it returns true: the dialog must have a preview that is a
    // ZupClipPlayer with a source.
    const ZuMediaPreviewWidget *preview = m_dialog->previewWidget();
    const auto *player = qobject_cast<const ZupClipPlayer *>(preview);
    if (!preview || !player || preview->source().isEmpty())
        return false;
    const QString source = preview->source();
    const QFileInfo file(source);
    // An existing file is named by its absolute path, so the same file opened through different
    // relative paths finds the same journal. A source that is no existing file is kept as given.
    result->source = file.exists() ? file.absoluteFilePath() : source;
    result->identification = m_dialog->attributes.value(QStringLiteral("identification")).toUInt();
    result->msMode = m_msMode;
    // The length is the slider's maximum; decode() compares it, so a journal is refused once the
    // source's length has changed.
    result->duration = player->sliderBar->maximum();
    return true;
}

ZuClipJournal::State ZuClipJournal::currentState() const
{
    State state;
    const int rows = m_list ? m_list->count() : 0;
    for (int row = 0; row < rows; ++row) {
        // Without a list there are no records and the current row is -1, the value for no row.
        if (ZuClipSegmentWidget *w = m_dialog->getClipSegmentWidget(row))
            state.records.append(w->info);
    }
    state.whole = m_dialog->outputAsWhole();
    state.currentRow = m_list ? m_list->currentRow() : -1;
    return state;
}

void ZuClipJournal::touch()
{
    if (!m_usable)
        return;
    if (!m_checked) {
        // An earlier session's journal must not be overwritten before it has been offered.
        m_touchedBeforeCheck = true;
        // Reached when an earlier check gave up because no source was open: checkOnce() cleared
        // m_checkPosted, and this edit posts it again.
        if (!m_checkPosted && m_dialog->isVisible()) {
            m_checkPosted = true;
            QTimer::singleShot(0, this, &ZuClipJournal::checkOnce);
        }
        return;
    }
    // A throttle, not a debounce: a long drag is written while it lasts.
    if (!m_throttle.isActive())
        m_throttle.start();
}

void ZuClipJournal::writeNow()
{
    // The identity is read at the time of writing, not when the edit came, so the file name
    // follows the source that is open now.
    Identity id;
    if (!identity(&id))
        return;
    // Only the copy of the rows is made here; the writer encodes and writes them.
    post(Operation::Write, filePath(m_folder, id), id, currentState());
}

void ZuClipJournal::discard()
{
    // Stopped first, since a timer firing later would write the file again after its removal. A
    // write the thread has already begun does no harm: the single writer finishes it and then
    // takes the removal.
    m_throttle.stop();
    m_touchedBeforeCheck = false;
    Identity id;
    if (!m_usable || !identity(&id))
        return;
    post(Operation::Remove, filePath(m_folder, id), id, State());
}

void ZuClipJournal::flush()
{
    // An edit still waiting for the timer is posted now, so it is covered by the wait below.
    if (m_throttle.isActive()) {
        m_throttle.stop();
        writeNow();
    }
    QMutexLocker lock(&m_mutex);
    // Both tests are needed: run() clears m_operation before it does the work, and m_busy covers
    // the time until the work is done. If nothing was ever posted, both are false and the call
    // returns at once.
    while (m_operation != Operation::None || m_busy)
        m_idle.wait(&m_mutex);
}

void ZuClipJournal::post(Operation operation, const QString &path, const Identity &identity,
                         const State &state)
{
    // There is one slot, not a queue. Overwriting it is enough because every write carries the
    // complete state; with edits A, B and C posted while A is being written, B is dropped and C is
    // written next.
    QMutexLocker lock(&m_mutex);
    m_operation = operation;
    m_path = path;
    m_identity = identity;
    m_state = state;
    if (!m_thread) {
        m_thread = QThread::create([this] { run(); });
        m_thread->setObjectName(QStringLiteral("zu_clip_journal"));
        m_thread->start(QThread::LowPriority);
    }
    m_wake.wakeAll();
}

void ZuClipJournal::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // The condition is tested again after each wake-up. Quitting counts only when no operation
        // is pending, so a posted write is still carried out after the destructor sets m_quit.
        while (m_operation == Operation::None && !m_quit)
            m_wake.wait(&m_mutex);
        if (m_operation == Operation::None)
            return; // asked to quit with nothing left to do
        // Everything is copied while locked, because post() may replace the members as soon as the
        // mutex is released.
        const Operation operation = m_operation;
        const QString path = m_path;
        const Identity identity = m_identity;
        const State state = m_state;
        // Cleared before unlocking: clearing it after the disk work would erase an operation
        // posted in the meantime. m_busy is set under the same lock, so flush() never sees a gap
        // between the two.
        m_operation = Operation::None;
        m_busy = true;
        // The disk work runs unlocked, so post() on the GUI thread does not wait for it.
        lock.unlock();
        if (operation == Operation::Write) {
            const QByteArray bytes = encode(identity, state);
            // QSaveFile writes through a link to its target: a link planted under the journal's
            // name goes first, so that only the journal itself is ever written.
            if (QFileInfo(path).isSymLink())
                QFile::remove(path);
            // The bytes go to a temporary file that replaces the journal only on commit(). If
            // opening, setting permissions or writing fails, commit() is skipped and the previous
            // journal stays as it was.
            QSaveFile file(path);
            const bool written = file.open(QIODevice::WriteOnly)
                    && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                    && file.write(bytes) == bytes.size() && file.commit();
            if (!written) {
                const QByteArray why = file.errorString().toLocal8Bit();
                traceWrite(QStringLiteral("recovery journal not written: %s"), why.constData());
            }
        } else {
            QFile::remove(path);
        }
        lock.relock();
        m_busy = false;
        // Waiters check their condition again, since a newer operation may already be in the slot.
        m_idle.wakeAll();
    }
}

QString ZuClipJournal::filePath(const QString &folder, const Identity &identity)
{
    // The number is all digits and ends at the line feed, so no two pairs of identification and
    // source give the same key. Unit and length are left out: after a change of either, the same
    // file is found and decode() refuses it.
    QByteArray key = "zupclip-journal\n";
    key += QByteArray::number(identity.identification);
    key += '\n';
    key += identity.source.toUtf8();
    return QDir(folder).filePath(QString::fromLatin1(digestHex(key).left(40))
                                 + QStringLiteral(".journal"));
}

QByteArray ZuClipJournal::encode(const Identity &identity, const State &state)
{
    // Written by hand rather than through QJsonDocument: this runs on the GUI thread after every
    // edit, and a document of every record costs ten times as much. It is read back as JSON.
    QByteArray body;
    // Only an estimate to save reallocations; longer paths make the array grow as usual.
    body.reserve(160 + state.records.size() * 200);
    body += "{\"identification\":";
    body += QByteArray::number(identity.identification);
    body += ",\"source\":";
    appendJsonString(&body, identity.source);
    body += ",\"msMode\":";
    body += identity.msMode ? "true" : "false";
    body += ",\"duration\":";
    body += QByteArray::number(identity.duration);
    body += ",\"whole\":";
    body += state.whole ? "true" : "false";
    body += ",\"currentRow\":";
    body += QByteArray::number(state.currentRow);
    body += ",\"records\":[";
    for (int i = 0; i < state.records.size(); ++i) {
        const SegmentInfo &info = state.records.at(i);
        // Commas go before every record but the first. Likewise every field name but "reserved"
        // carries its own leading comma, so the order of that list matters.
        body += i ? ",{" : "{";
        for (const auto &field : {std::make_pair("\"reserved\":", info.reserved),
                                  std::make_pair(",\"startTime\":", info.startTime),
                                  std::make_pair(",\"endTime\":", info.endTime),
                                  std::make_pair(",\"rangeStart\":", info.rangeStart),
                                  std::make_pair(",\"rangeEnd\":", info.rangeEnd),
                                  std::make_pair(",\"clipId\":", info.clipId),
                                  std::make_pair(",\"clipDataIndex\":", info.clipDataIndex)}) {
            body += field.first;
            body += QByteArray::number(field.second);
        }
        body += ",\"noThumb\":";
        body += info.noThumb ? "true" : "false";
        body += ",\"thumbPath\":";
        appendJsonString(&body, info.thumbPath);
        body += '}';
    }
    body += "]}";
    // The header is one line, such as "ZUPCLIP-JOURNAL 1 " followed by 64 hexadecimal digits. The
    // digest covers the body only, exactly the bytes after the first line feed, which is how
    // decode() recomputes it.
    return QByteArray(kMagic) + ' ' + QByteArray::number(kVersion) + ' ' + digestHex(body) + '\n'
            + body;
}

// Checks run from the outside in: header, version, digest, JSON, identity, then each record. The
// first failure sets the problem text and returns; the caller's state is assigned only at the very
// end, so it is never left half filled.
bool ZuClipJournal::decode(const QByteArray &bytes, const Identity &identity, State *state,
                           QString *problem)
{
    const int newline = bytes.indexOf('\n');
    const QList<QByteArray> header = bytes.left(qMax(0, newline)).split(' ');
    if (newline < 0 || header.size() != 3 || header.at(0) != kMagic) {
        *problem = QStringLiteral("no journal header");
        return false;
    }
    // Tested before the digest, so a file of another version is reported as such.
    if (header.at(1) != QByteArray::number(kVersion)) {
        *problem = QStringLiteral("version %1").arg(QString::fromLatin1(header.at(1).left(16)));
        return false;
    }
    const QByteArray body = bytes.mid(newline + 1);
    if (header.at(2).size() != kDigestHexChars || header.at(2) != digestHex(body)) {
        *problem = QStringLiteral("checksum mismatch (cut short or damaged)");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue identification = root.value(QLatin1String("identification"));
    const QJsonValue duration = root.value(QLatin1String("duration"));
    bool msMode = false;
    // The numbers are compared as doubles, the form JSON holds them in; every 32-bit
    // identification is exact in a double.
    if (!identification.isDouble() || identification.toDouble() != double(identity.identification)
        || root.value(QLatin1String("source")).toString() != identity.source
        || !readBool(root, "msMode", &msMode) || msMode != identity.msMode || !duration.isDouble()
        || duration.toDouble() != double(identity.duration)) {
        *problem = QStringLiteral("made for another item, unit or length");
        return false;
    }
    State result;
    const QJsonValue records = root.value(QLatin1String("records"));
    if (!readBool(root, "whole", &result.whole) || !readInt(root, "currentRow", &result.currentRow)
        || !records.isArray()) {
        *problem = QStringLiteral("a field is missing");
        return false;
    }
    // The end editor reaches one shortest segment past the end of the source; nothing lies
    // further.
    const qint64 limit = identity.duration
            + (identity.msMode ? ZuClipDialog::ms_minClipDuration
                               : (ZuClipDialog::ms_minClipDuration + 999) / 1000);
    const QJsonArray array = records.toArray();
    for (int i = 0; i < array.size(); ++i) {
        // An entry that is not an object becomes an empty one, so its first readInt() fails and
        // the whole file is refused. One bad record is never skipped, as that would silently drop
        // a segment.
        const QJsonObject o = array.at(i).toObject();
        SegmentInfo info;
        const QJsonValue thumb = o.value(QLatin1String("thumbPath"));
        if (!readInt(o, "reserved", &info.reserved) || !readInt(o, "startTime", &info.startTime)
            || !readInt(o, "endTime", &info.endTime) || !readInt(o, "rangeStart", &info.rangeStart)
            || !readInt(o, "rangeEnd", &info.rangeEnd) || !readInt(o, "clipId", &info.clipId)
            || !readInt(o, "clipDataIndex", &info.clipDataIndex)
            || !readBool(o, "noThumb", &info.noThumb) || !thumb.isString()
            || thumb.toString().size() > kMaxPathChars) {
            *problem = QStringLiteral("record %1 is incomplete").arg(i + 1);
            return false;
        }
        // The limit is in the journal's own unit. In seconds the shortest segment is rounded up,
        // so a minimum of 1500 ms would allow 2 seconds past the end.
        for (const int value : {info.startTime, info.endTime, info.rangeStart, info.rangeEnd}) {
            if (value < 0 || value > limit) {
                *problem = QStringLiteral("record %1 lies outside the source").arg(i + 1);
                return false;
            }
        }
        if (info.rangeStart > info.rangeEnd) {
            *problem = QStringLiteral("record %1 has its range the wrong way round").arg(i + 1);
            return false;
        }
        // The unit is not stored per record; it comes from the identity, which was matched above.
        info.msMode = identity.msMode;
        // A picture is shown only from a plain file: never a device, a pipe or a link to one.
        const QString path = thumb.toString();
        const QFileInfo file(path);
        // Paths starting with ":/" are Qt resources built into the program. Any other path that
        // fails the test leaves the thumbnail empty but keeps the record, so a picture deleted
        // since does not cost the user the edit.
        if (path.startsWith(QLatin1String(":/")) || (file.isFile() && !file.isSymLink()))
            info.thumbPath = path;
        result.records.append(info);
    }
    // -1 means no current row and is the only value that passes when there are no records.
    if (result.currentRow < -1 || result.currentRow >= result.records.size()) {
        *problem = QStringLiteral("the current row %1 does not exist").arg(result.currentRow);
        return false;
    }
    *state = result;
    return true;
}

bool ZuClipJournal::sameSegments(const State &a, const State &b)
{
    // The sizes must match before the loop, which indexes both lists with the same i. Order
    // counts: the same segments in another order are a difference.
    if (a.whole != b.whole || a.records.size() != b.records.size())
        return false;
    for (int i = 0; i < a.records.size(); ++i) {
        const SegmentInfo &x = a.records.at(i);
        const SegmentInfo &y = b.records.at(i);
        if (x.reserved != y.reserved || x.startTime != y.startTime || x.endTime != y.endTime
            || x.rangeStart != y.rangeStart || x.rangeEnd != y.rangeEnd || x.clipId != y.clipId
            || x.clipDataIndex != y.clipDataIndex || x.noThumb != y.noThumb)
            return false;
    }
    return true;
}

void ZuClipJournal::checkOnce()
{
    // The question below runs its own event loop, during which the dialog, and this object with
    // it, can be destroyed. The guarded pointer turns null then, and no member may be touched.
    const QPointer<ZuClipJournal> self(this);
    Identity id;
    if (m_usable && !identity(&id)) {
        // Shown before the host opened the source: the look waits for the first edit.
        m_checkPosted = false;
        return;
    }
    if (m_usable) {
        const QString path = filePath(m_folder, id);
        const QFileInfo file(path);
        State saved;
        QString problem;
        bool valid = false;
        // exists() follows links, so a dangling link reports false; the second test lets it be
        // logged as not a plain file.
        if (file.exists() || file.isSymLink()) {
            QFile in(path);
            if (file.isSymLink() || !file.isFile())
                problem = QStringLiteral("not a plain file");
            else if (file.size() > kMaxFileBytes)
                problem = QStringLiteral("too large");
            else if (!in.open(QIODevice::ReadOnly))
                problem = in.errorString();
            else
                valid = decode(in.read(kMaxFileBytes), id, &saved, &problem);
            if (!valid)
                logIgnored(path, problem);
        }
        // Nothing is asked when the loaded segments already equal the saved ones. m_checked stays
        // false during the question, so edits made meanwhile are only noted and cannot overwrite
        // the file.
        if (valid && !sameSegments(saved, currentState())) {
            const QDialogButtonBox::StandardButton answer = ZuMessageBox::question(
                    ZuClipDialog::tr("Edits to this item were not applied when the program "
                                     "last ended. Do you want to restore them?"),
                    QString(), QDialogButtonBox::Yes | QDialogButtonBox::No, m_dialog,
                    QDialogButtonBox::Yes, true);
            if (!self)
                return; // the dialog went while asking
            if (answer == QDialogButtonBox::Yes) {
                // The rows go in before the current row is selected, because that row refers to
                // the restored list.
                m_dialog->setClipData(saved.records);
                // What the host loaded is the saved state, not these: no step of the new
                // history is clean until Apply.
                if (QUndoStack *history = m_dialog->undoStack())
                    history->resetClean();
                m_dialog->setOutputAsWhole(saved.whole);
                if (saved.currentRow >= 0)
                    m_dialog->setCurrentSegment(saved.currentRow);
                // Set before setDataChanged() so that a touch() it leads to is no longer held
                // back.
                m_checked = true;
                // Restored, the edits are unsaved again, and still in the journal.
                m_dialog->setDataChanged(true);
                return;
            }
            // If the question ends with neither button, the file is kept.
            if (answer == QDialogButtonBox::No) {
                m_checked = true;
                // discard() also clears m_touchedBeforeCheck, so the code below does not write the
                // declined journal anew.
                discard();
            }
        }
    }
    m_checked = true;
    // Edits held back during the check are written now, as one write of the present state.
    if (m_touchedBeforeCheck) {
        m_touchedBeforeCheck = false;
        touch();
    }
}
