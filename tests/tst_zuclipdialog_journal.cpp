// The recovery journal through the dialog's public interface: what one session leaves, the next
// offers and restores exactly; Apply, a finished close and a declined offer remove it; a damaged,
// foreign or planted file is ignored with a line in the trace log.
#include "zuclipdialog_testkit.h"

#include <zutrace.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUndoStack>

#include <sys/stat.h>

using namespace ZuTest;

namespace {

// Every dialog here plays a source this long. open() divides by 1000 for the source string, so it
// has to be a whole number of seconds: 20000 gives "duration=20".
constexpr int kDurationMs = 20000;
// Sessions have to share this number for one to be offered what another left; a journal naming
// 4243 instead counts as another item's.
constexpr uint kIdentification = 4242;

// A snapshot of what the dialog displays, taken by shown(). The three lists run in parallel: entry
// i of each belongs to row i. A default one, with empty spans, is what edit() returns on failure.
struct Shown
{
    QList<QPair<int, int>> spans;
    QList<int> clipIds;
    QList<int> indexes;
    bool whole = false;
    int row = -1;
    bool operator==(const Shown &o) const
    {
        return spans == o.spans && clipIds == o.clipIds && indexes == o.indexes && whole == o.whole
                && row == o.row;
    }
};

// Walks the spans and reads the other two lists at the same position, so all three must have equal
// length. A row from 0 to 8000 with clip id 11 starts as "0..8000#11/". The caller owns the
// returned buffer, as Qt Test expects of toString().
char *describe(const Shown &s)
{
    QStringList parts;
    for (int i = 0; i < s.spans.size(); ++i)
        parts << QStringLiteral("%1..%2#%3/%4")
                         .arg(s.spans.at(i).first)
                         .arg(s.spans.at(i).second)
                         .arg(s.clipIds.at(i))
                         .arg(s.indexes.at(i));
    return qstrdup(qPrintable(QStringLiteral("[%1] whole=%2 row=%3")
                                      .arg(parts.join(QLatin1Char(' ')))
                                      .arg(s.whole)
                                      .arg(s.row)));
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE of two snapshots print both. It has to stand before the first comparison
// that uses it.
template<>
char *toString(const Shown &s)
{
    return describe(s);
}
} // namespace QTest

// Each test plays several sessions by opening one dialog after another on the same folder.
// Destroying a dialog without closing it stands for a host that died, and leaves its journal for
// the next open().
class tst_ZuClipDialogJournal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restoresTheLastEditExactly();
    void removedWhenNothingIsUnsaved_data();
    void removedWhenNothingIsUnsaved();
    void noOfferWhenTheHostHasTheSame();
    void followsTheHistory();
    void damagedOrForeignIgnored_data();
    void damagedOrForeignIgnored();
    void nameIsAHashAndPrivate();

private:
    /// A dialog of the item \a id on the test source, loaded with two records, shown.
    std::unique_ptr<ZuClipDialog> open(uint id = kIdentification);
    static Shown shown(ZuClipDialog *dialog);
    /// Edits by real clicks: a split inside the first row, the "whole" box, the last row made
    /// current; waits until the journal holds it.
    Shown edit(ZuClipDialog *dialog);
    QStringList journals() const;
    QString journal() const;
    /// Rewrites \a path with \a body under a header whose checksum fits it.
    static void writeSigned(const QString &path, const QByteArray &body);

    // Removed with everything in it when the test object goes. It also holds the "planted" file,
    // which lies outside the recovery folder.
    QTemporaryDir m_dir;
    QString m_folder;
    // Dialogs get its address through attachHost(), so it has to outlive them; init() empties it
    // by assignment, which keeps that address.
    HostLog m_host;
};

void tst_ZuClipDialogJournal::initTestCase()
{
    useTestPreferences();
    QVERIFY(m_dir.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    m_folder = m_dir.filePath(QStringLiteral("recovery"));
}

// Runs before each test and each data row. Without the removals, a journal left by one row would
// be offered in the next, and an old "ignored" line in the trace log could satisfy a later check.
void tst_ZuClipDialogJournal::init()
{
    clearPreferences();
    ZuPref::setValue(QStringLiteral("showClips"), true, false);
    // The split in edit() at 3000 cuts 0..8000 into pieces of 3000 and 5000, both above this
    // limit.
    ZuClipDialog::setMinimumClipDuration(1000);
    QDir(m_folder).removeRecursively();
    QFile::remove(traceLogPath());
    m_host = HostLog();
}

void tst_ZuClipDialogJournal::cleanup()
{
    // Runs after the test's own dialogs have gone out of scope; it waits, since a widget may still
    // be due for deletion in the event loop.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Returns null when a step fails, so callers verify the result before use. The source and records
// are loaded before the recovery folder is set, so there is something to compare a journal with. A
// test that expects the restore question creates its BoxAnswerer before calling this, as the
// question may come while the window is being shown.
std::unique_ptr<ZuClipDialog> tst_ZuClipDialogJournal::open(uint id)
{
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, true, true);
    attachHost(dialog.get(), &m_host);
    dialog->attributes.insert(QStringLiteral("identification"), id);
    const QString source = QStringLiteral("testsrc:duration=%1,video=0").arg(kDurationMs / 1000);
    player(dialog.get())->playControl->setManualClock(true);
    if (!player(dialog.get())->open(source))
        return nullptr;
    dialog->setSourceTimeInfo(kDurationMs, 0);
    // Two adjoining clips with ids 11 and 12; the source from 14000 to 20000 stays uncovered.
    // Tests compare against these spans to show that nothing was restored.
    dialog->setClipData(
            {record(0, 8000, 11, 0, kDurationMs), record(8000, 14000, 12, 0, kDurationMs)});
    if (!dialog->setRecoveryFolder(m_folder))
        return nullptr;
    dialog->resize(900, 700);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    return dialog;
}

// Reads the row widgets in list order, so a comparison covers what the user sees, including the
// order of the rows.
Shown tst_ZuClipDialogJournal::shown(ZuClipDialog *dialog)
{
    Shown s;
    ZuClipSegmentCtrl *rows = list(dialog);
    for (int row = 0; row < rows->count(); ++row) {
        const SegmentInfo &info = dialog->getClipSegmentWidget(row)->info;
        s.spans.append(qMakePair(info.startTime, info.endTime));
        s.clipIds.append(info.clipId);
        s.indexes.append(info.clipDataIndex);
    }
    s.whole = dialog->outputAsWhole();
    s.row = rows->currentRow();
    return s;
}

QStringList tst_ZuClipDialogJournal::journals() const
{
    // System and Hidden bring in dangling links and dot files, so a stray leftover is counted too.
    // Folders are not listed, and a missing folder gives an empty list.
    return QDir(m_folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

// Gives a path only when the folder holds exactly one file. With none, or with a second one beside
// it, the result is empty, and callers that poll keep waiting.
QString tst_ZuClipDialogJournal::journal() const
{
    const QStringList files = journals();
    return files.size() == 1 ? QDir(m_folder).filePath(files.first()) : QString();
}

// Leaves three rows, 0..3000, 3000..8000 and 8000..14000, with the last one current. Any failed
// wait returns an empty Shown, so callers check the spans before relying on the edits.
Shown tst_ZuClipDialogJournal::edit(ZuClipDialog *dialog)
{
    ZupClipPlayer *p = player(dialog);
    list(dialog)->setCurrentRow(0);
    if (!seekTestSource(p, 3000))
        return {};
    // The button follows the seek with a delay, and a click on a disabled button would do nothing.
    if (!QTest::qWaitFor([p] { return p->splitButton->isEnabled(); }))
        return {};
    QTest::mouseClick(p->splitButton, Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(dialog, "checkboxMerge"), Qt::LeftButton);
    ZuClipSegmentCtrl *rows = list(dialog);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rows->visualItemRect(rows->item(rows->count() - 1)).center());
    const Shown s = shown(dialog);
    // Written within moments, off this thread: wait for the last edit (the row) to arrive.
    const QByteArray row = "\"currentRow\":" + QByteArray::number(s.row);
    // The row click comes last, so its value, "currentRow":2 for three rows, marks the newest
    // state. The search is textual and relies on compact JSON, with no space after the colon.
    const bool written = QTest::qWaitFor([&] {
        const QString path = journal();
        QFile f(path);
        return !path.isEmpty() && f.open(QIODevice::ReadOnly) && f.readAll().contains(row);
    });
    return written ? s : Shown();
}

// The file is one header line, with the format version and the SHA-256 of the body in hex, then
// the body itself. With a fitting checksum, a test can show that the content alone gets a journal
// refused. A failing QVERIFY in here leaves only this helper, not the calling test.
void tst_ZuClipDialogJournal::writeSigned(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("ZUPCLIP-JOURNAL 1 "
            + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n' + body);
}

void tst_ZuClipDialogJournal::restoresTheLastEditExactly()
{
    Shown before;
    Shown last;
    {
        auto first = open();
        QVERIFY(first);
        before = shown(first.get());
        last = edit(first.get());
        QCOMPARE(last.spans.size(), 3);
        QVERIFY(last.whole);
        // The host goes without a close, as when it dies: the journal stays.
        first->setDataChanged(true);
    }
    QVERIFY(!journal().isEmpty());

    // Has to exist before open(), which can already bring up the question. pending() falls to 0
    // once the answer is used.
    BoxAnswerer answerer({QDialogButtonBox::Yes});
    auto second = open();
    QVERIFY(second);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(answerer.texts.first().contains(QStringLiteral("restore")));
    // Polled, since the rows may change only after the box has been answered.
    QTRY_COMPARE(shown(second.get()), last);
    // Guards against an empty success: had the edits changed nothing, the comparison above would
    // hold without a restore.
    QVERIFY(!(before == last));
    // Restored edits are unsaved again, and Apply hands exactly them to the host.
    QPushButton *apply = button(second.get(), "applyButton");
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(m_host.applies.size(), 1);
    QCOMPARE(spansOf(m_host.applies.first().segments), last.spans);
    QVERIFY(m_host.applies.first().whole);
    QTRY_VERIFY(journals().isEmpty());
    second->close();
}

// "kept" tells whether a journal is still there at the end. The two "closed" values of "way" are
// passed to endDialog() as they stand.
void tst_ZuClipDialogJournal::removedWhenNothingIsUnsaved_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("kept");
    QTest::newRow("restore declined") << QStringLiteral("decline") << false;
    QTest::newRow("applied") << QStringLiteral("apply") << false;
    QTest::newRow("closed, answered No") << QStringLiteral("closed, answered No") << false;
    QTest::newRow("closed, answered Yes") << QStringLiteral("closed, answered Yes") << false;
    QTest::newRow("close cancelled") << QStringLiteral("cancel") << true;
    QTest::newRow("destroyed by the host") << QStringLiteral("destroyed") << true;
}

void tst_ZuClipDialogJournal::removedWhenNothingIsUnsaved()
{
    QFETCH(QString, way);
    QFETCH(bool, kept);
    auto dialog = open();
    QVERIFY(dialog);
    QVERIFY(!edit(dialog.get()).spans.isEmpty());
    // Ends the first session without a close, declines the offer in a second one, and then checks
    // that the records are the loaded ones. It returns early because this path closes its dialog
    // itself.
    if (way == QLatin1String("decline")) {
        dialog.reset();
        BoxAnswerer answerer({QDialogButtonBox::No});
        dialog = open();
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(spans(dialog.get()), (QList<QPair<int, int>>{{0, 8000}, {8000, 14000}}));
        QTRY_VERIFY(journals().isEmpty());
        // The next edit starts a new journal.
        QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
        QTRY_COMPARE(journals().size(), 1);
        // The answerer has no answer left for a question about unsaved edits, so the edit is
        // marked as saved before the close.
        dialog->setDataChanged(false);
        dialog->close();
        QTRY_VERIFY(journals().isEmpty());
        return;
    }
    if (way == QLatin1String("apply")) {
        QTest::mouseClick(button(dialog.get(), "applyButton"), Qt::LeftButton);
        // Checked before the close, so that it is Apply that removed the journal.
        QTRY_VERIFY(journals().isEmpty());
        dialog->close();
    } else if (way == QLatin1String("cancel")) {
        BoxAnswerer answerer({QDialogButtonBox::Cancel});
        dialog->close();
        QTRY_COMPARE(answerer.pending(), 0);
        QVERIFY(dialog->isVisible());
        // Clearing the changed flag must not remove the journal by itself; the wait gives a wrong
        // removal time to show. The dialog is then hidden, not closed, because a finished close
        // would take the journal away.
        dialog->setDataChanged(false);
        QTest::qWait(100);
        QCOMPARE(journals().size(), 1);
        dialog->hide();
    } else if (way == QLatin1String("destroyed")) {
        dialog.reset();
    } else {
        // release() gives up ownership, so the unique_ptr no longer deletes the dialog and
        // endDialog() has to see it gone; cleanup() fails if it stays.
        QVERIFY(endDialog(QPointer<ZuClipDialog>(dialog.release()), way));
    }
    QTRY_COMPARE(journals().size(), kept ? 1 : 0);
}

// Builds the dialog by hand, since open() would load the two original records instead of the
// edited ones. The current row is not set to match, so only the records and the "whole" box are
// made equal.
void tst_ZuClipDialogJournal::noOfferWhenTheHostHasTheSame()
{
    Shown last;
    {
        auto first = open();
        QVERIFY(first);
        last = edit(first.get());
    }
    // The host stored the same segments (it applied them, and died before the journal went).
    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("item"),
                                                 ZuClipDialog::TYPE_NORMAL, true, true);
    dialog->attributes.insert(QStringLiteral("identification"), kIdentification);
    player(dialog.get())->playControl->setManualClock(true);
    QVERIFY(player(dialog.get())
                    ->open(QStringLiteral("testsrc:duration=%1,video=0").arg(kDurationMs / 1000)));
    dialog->setSourceTimeInfo(kDurationMs, 0);
    QList<SegmentInfo> records;
    for (int i = 0; i < last.spans.size(); ++i) {
        SegmentInfo info = record(last.spans.at(i).first, last.spans.at(i).second,
                                  last.clipIds.at(i), 0, kDurationMs);
        // Carried over with the times and ids, so that each record equals its counterpart in the
        // journal.
        info.clipDataIndex = last.indexes.at(i);
        records.append(info);
    }
    dialog->setClipData(records);
    dialog->setOutputAsWhole(true);
    QVERIFY(dialog->setRecoveryFolder(m_folder));
    BoxAnswerer answerer({QDialogButtonBox::Yes});
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::qWait(300);
    // The answer is still unused after the wait, which shows that no question came up.
    QCOMPARE(answerer.pending(), 1);
    QVERIFY(!button(dialog.get(), "applyButton")->isEnabled());
}

// Runs five sessions on one folder: edit and undo, restore, decline, edit undone completely, and a
// last one that must get no offer.
void tst_ZuClipDialogJournal::followsTheHistory()
{
    Shown afterSplit;
    {
        auto first = open();
        QVERIFY(first);
        const Shown all = edit(first.get()); // a split, the check box, a row
        QUndoStack *history = first->undoStack();
        QVERIFY(history && history->canUndo());
        // Undo the check box: the journal holds the records after the split alone.
        history->undo();
        QVERIFY(!first->outputAsWhole());
        afterSplit = shown(first.get());
        // One undo takes back the check box although the row was clicked after it, so choosing a
        // row is not a step in the history. The split stays.
        QCOMPARE(afterSplit.spans, all.spans);
        QTRY_VERIFY(!journal().isEmpty() && [&] {
            QFile f(journal());
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"whole\":false");
        }());
        first->setDataChanged(true);
    }
    {
        BoxAnswerer answerer({QDialogButtonBox::Yes});
        auto second = open();
        QVERIFY(second);
        QTRY_COMPARE(answerer.pending(), 0);
        QTRY_COMPARE(shown(second.get()).spans, afterSplit.spans);
        QVERIFY(!second->outputAsWhole());
        // Undone back to what the host loaded: nothing is left to offer.
        QTest::mouseClick(child<QCheckBox>(second.get(), "checkboxMerge"), Qt::LeftButton);
        // Takes back only the click just made. The restored split still differs from the loaded
        // records, so Apply stays enabled.
        second->undoStack()->undo();
        QVERIFY(button(second.get(), "applyButton")->isEnabled());
    }
    {
        // Declining removes the journal, so the fourth session starts without an offer and needs
        // no answerer.
        BoxAnswerer answerer({QDialogButtonBox::No});
        auto third = open();
        QVERIFY(third);
        QTRY_COMPARE(answerer.pending(), 0);
        third->setDataChanged(false);
        third->close();
    }
    // Every step of a dialog undone leaves the journal equal to what was loaded: no offer.
    {
        auto fourth = open();
        QVERIFY(fourth);
        QTest::mouseClick(child<QCheckBox>(fourth.get(), "checkboxMerge"), Qt::LeftButton);
        // Waits for a journal to exist first, so that the undo below has one to bring up to date.
        QTRY_COMPARE(journals().size(), 1);
        fourth->undoStack()->undo();
        QVERIFY(!button(fourth.get(), "applyButton")->isEnabled());
        QTRY_VERIFY([&] {
            QFile f(journal());
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"whole\":false");
        }());
    }
    BoxAnswerer answerer({QDialogButtonBox::Yes});
    auto fifth = open();
    QVERIFY(fifth);
    QTest::qWait(300);
    QCOMPARE(answerer.pending(), 1);
    fifth->setDataChanged(false);
    fifth->close();
}

// The first three rows break the match between checksum and content, and the fourth changes only
// the version. The next four carry a correct checksum over content that must be refused, and the
// last two put something other than a plain file at the path.
void tst_ZuClipDialogJournal::damagedOrForeignIgnored_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *damage :
         {"cut short", "filled with noise", "one byte changed", "another version", "another item's",
          "a record outside the source", "a row that does not exist", "a record without its end",
          "a link to another file", "a folder"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

// Takes a real journal from a finished session, damages it under the same name, and opens the item
// again. Each case must end the same way: no question, the loaded records untouched, and a line in
// the trace log.
void tst_ZuClipDialogJournal::damagedOrForeignIgnored()
{
    QFETCH(QString, damage);
    QString path;
    QByteArray good;
    {
        auto first = open();
        QVERIFY(first);
        QVERIFY(!edit(first.get()).spans.isEmpty());
        first->setDataChanged(true);
        // The dialog goes before the file is read and damaged, so it cannot write over the damage
        // later.
        first.reset();
        path = journal();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    const int newline = good.indexOf('\n');
    QJsonObject body = QJsonDocument::fromJson(good.mid(newline + 1)).object();
    QVERIFY(!body.isEmpty());
    // A failing QVERIFY in here returns from the lambda only; the test itself goes on.
    const auto write = [&](const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    if (damage == QLatin1String("cut short")) {
        write(good.left(good.size() * 2 / 3));
    } else if (damage == QLatin1String("filled with noise")) {
        QByteArray noise = good;
        quint32 x = 12345;
        // With a header as writeSigned() builds it, the newline is at 82, so the noise starts at
        // 41, among the checksum's hex digits. The fixed seed gives the same bytes on every run.
        // The top byte is used because the low bits of such a generator repeat quickly.
        for (int i = newline / 2; i < noise.size(); ++i) {
            x = x * 1103515245u + 12345u;
            noise[i] = char(x >> 24);
        }
        write(noise);
    } else if (damage == QLatin1String("one byte changed")) {
        QByteArray changed = good;
        const int at = changed.indexOf("8000");
        // Hex digits could contain "8000" as well, and -1 means no match; either would spoil the
        // case. The change turns 8000 into 9000, which is still valid JSON, so the checksum has to
        // catch it.
        QVERIFY(at > newline);
        changed[at] = '9';
        write(changed);
    } else if (damage == QLatin1String("another version")) {
        // The checksum covers the body alone, so it still fits and the version is the only
        // difference.
        write(QByteArray(good).replace("ZUPCLIP-JOURNAL 1 ", "ZUPCLIP-JOURNAL 2 "));
    } else if (damage == QLatin1String("another item's")) {
        // The file keeps the name of item 4242 while its body says 4243. The cast is needed
        // because QJsonValue has no constructor for an unsigned int.
        body.insert(QStringLiteral("identification"), double(kIdentification + 1));
        writeSigned(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else if (damage == QLatin1String("a record outside the source")) {
        QJsonArray records = body.value(QStringLiteral("records")).toArray();
        QJsonObject r = records.at(0).toObject();
        // Gives 60000 in a source of 20000.
        r.insert(QStringLiteral("endTime"), 3 * kDurationMs);
        records.replace(0, r);
        body.insert(QStringLiteral("records"), records);
        writeSigned(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else if (damage == QLatin1String("a row that does not exist")) {
        // The journal has three records, so valid rows are 0 to 2.
        body.insert(QStringLiteral("currentRow"), 7);
        writeSigned(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else if (damage == QLatin1String("a record without its end")) {
        QJsonArray records = body.value(QStringLiteral("records")).toArray();
        QJsonObject r = records.at(1).toObject();
        // toInt() on a missing key gives 0 without an error, so a reader has to notice the absence
        // itself. The object is a copy and must be put back into the array, and the array into the
        // body.
        r.remove(QStringLiteral("endTime"));
        records.replace(1, r);
        body.insert(QStringLiteral("records"), records);
        writeSigned(path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else if (damage == QLatin1String("a link to another file")) {
        const QString elsewhere = m_dir.filePath(QStringLiteral("planted"));
        QFile::remove(elsewhere);
        // The content stays a good journal; being reached through a link is the only thing wrong
        // with it. The old target is removed first because rename() does not overwrite.
        QVERIFY(QFile::rename(path, elsewhere));
        QVERIFY(QFile::link(elsewhere, path));
    } else if (damage == QLatin1String("a folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    }

    BoxAnswerer answerer({QDialogButtonBox::Yes});
    auto dialog = open();
    QVERIFY(dialog);
    QTest::qWait(300);
    QCOMPARE(answerer.pending(), 1);
    QCOMPARE(spans(dialog.get()), (QList<QPair<int, int>>{{0, 8000}, {8000, 14000}}));
    QFile log(traceLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The line has to carry the journal's own file name, not just report that something was
    // ignored.
    QVERIFY2(log.readAll().contains("recovery journal " + QFileInfo(path).fileName().toLatin1()
                                    + " ignored"),
             "no line in the trace log");
    if (damage == QLatin1String("a link to another file")) {
        // The next edit replaces the link with a journal of its own; the file it named stays.
        const QString elsewhere = m_dir.filePath(QStringLiteral("planted"));
        QFile planted(elsewhere);
        QVERIFY(planted.open(QIODevice::ReadOnly));
        const QByteArray before = planted.readAll();
        planted.close();
        QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
        // Holds only if the new journal takes the link's place; writing through the link would
        // change the planted file, which is compared below.
        QTRY_VERIFY(!QFileInfo(path).isSymLink() && QFileInfo(path).isFile());
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), before);
    }
    dialog->setDataChanged(false);
    dialog->close();
}

void tst_ZuClipDialogJournal::nameIsAHashAndPrivate()
{
    auto dialog = open(kIdentification);
    QVERIFY(dialog);
    QTest::mouseClick(child<QCheckBox>(dialog.get(), "checkboxMerge"), Qt::LeftButton);
    QTRY_COMPARE(journals().size(), 1);
    const QString name = journals().first();
    // Anchored at both ends, so the item's number or title cannot appear beside the 40 hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{40}\\.journal$")).match(name).hasMatch(),
             qPrintable(name));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(journal()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    dialog->setDataChanged(false);
    dialog->close();
}

// Creates the QApplication the widgets need. The moc output is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(tst_ZuClipDialogJournal)
#include "tst_zuclipdialog_journal.moc"
