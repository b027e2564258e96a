/*
 * Exports a list of segments through ZuExporter, either as a batch job with text progress or
 * through dialogs that ask for a folder and a mode. Both ways configure a local exporter, connect
 * its signals, start it and then wait in a local event loop until finished or failed ends the
 * wait. The dialog's last accepted folder and mode are kept in the object and prefill the next
 * one.
 */
#include "clipeditexport.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// The progress dialog counts in whole numbers, so 1000 steps let it move by a tenth of a percent.
constexpr int kProgressSteps = 1000;
constexpr int kBarWidth = 30;

// A negative time means no estimate and gives an empty string. Both divisions round up, so 500 ms
// reads as 1 s, and 61000 ms becomes 61 s and then (61 + 59) / 60 = 2 min.
QString remainingText(qint64 ms)
{
    if (ms < 0)
        return QString();
    const qint64 seconds = (ms + 999) / 1000;
    return seconds >= 60 ? ClipEditExport::tr("about %1 min left").arg((seconds + 59) / 60)
                         : ClipEditExport::tr("%1 s left").arg(seconds);
}

} // namespace

ClipEditExport::ClipEditExport(const QString &source, QObject *parent)
    : QObject(parent), m_source(source)
{ }

// Names must match exactly, case included. For an unknown name *mode is left untouched, so a
// caller's default survives.
bool ClipEditExport::parseMode(const QString &name, ZuExporter::Mode *mode)
{
    if (name == QLatin1String("keyframe"))
        *mode = ZuExporter::KeyframeMode;
    else if (name == QLatin1String("exact"))
        *mode = ZuExporter::ExactMode;
    else if (name == QLatin1String("smart"))
        *mode = ZuExporter::SmartMode;
    else
        return false;
    return true;
}

QList<ZuExportSegment> ClipEditExport::toExportSegments(const QList<SegmentInfo> &segments)
{
    QList<ZuExportSegment> result;
    for (const SegmentInfo &s : segments) {
        // Times are in milliseconds in msMode and in seconds otherwise, so 90 becomes 90000 in the
        // second case. The unit is chosen per segment, and the result is what setSegments() is
        // told to expect.
        const qint64 unit = s.msMode ? 1 : 1000;
        result.append({s.startTime * unit, s.endTime * unit});
    }
    return result;
}

// Blocks until the export ends and returns a process exit code: 0 when finished, 1 when failed.
int ClipEditExport::runBatch(const QList<SegmentInfo> &segments, bool whole, const QString &folder,
                             ZuExporter::Mode mode)
{
    ZuExporter exporter;
    exporter.setSource(m_source);
    exporter.setSegments(toExportSegments(segments), ZuExporter::Milliseconds);
    exporter.setJoined(whole);
    exporter.setMode(mode);
    exporter.setOutputFolder(folder);

    int exitCode = 1;
    QEventLoop loop;
    // The loop is the context object of these connections, so they are gone once it is destroyed
    // and no handler can touch the locals it captured.
    connect(&exporter, &ZuExporter::progress, &loop,
            [&segments](double fraction, int segment, qint64 remainingMs) {
                // Rounds to the nearest character: a fraction of 0.5 fills 15 of the 30 places.
                // The segment number counts from 0 and is shown from 1.
                const int filled = int(fraction * kBarWidth + 0.5);
                const QByteArray bar = QByteArray(filled, '#')
                        + QByteArray(kBarWidth - filled, '-');
                // The carriage return redraws the same line, and the trailing spaces cover what a
                // slightly longer text left behind. Without a newline the output needs the
                // explicit flush.
                std::fprintf(stderr, "\r[%s] %3d%%  %s  %s   ", bar.constData(),
                             int(fraction * 100.0 + 0.5),
                             qPrintable(
                                     tr("segment %1 of %2").arg(segment + 1).arg(segments.size())),
                             qPrintable(remainingText(remainingMs)));
                std::fflush(stderr);
            });
    connect(&exporter, &ZuExporter::notice, &loop, [](const QString &message) {
        std::fprintf(stderr, "\nclipedit: %s\n", qPrintable(message));
    });
    connect(&exporter, &ZuExporter::finished, &loop, [&](const QStringList &files) {
        std::fprintf(stderr, "\n");
        // The written files go to stdout while progress and messages go to stderr, so a script can
        // capture the list by itself.
        for (const QString &file : files)
            std::printf("%s\n", qPrintable(tr("written: %1").arg(file)));
        std::fflush(stdout);
        exitCode = 0;
        loop.quit();
    });
    connect(&exporter, &ZuExporter::failed, &loop, [&](const QString &message) {
        std::fprintf(stderr, "\nclipedit: %s\n", qPrintable(message));
        exitCode = 1;
        loop.quit();
    });
    // Started only after all signals are connected. The end has to be reported from the running
    // loop, since quit() has no effect before exec().
    exporter.start();
    loop.exec();
    return exitCode;
}

void ClipEditExport::offer(QWidget *parent, const QList<SegmentInfo> &segments, bool whole)
{
    QPointer<QWidget> owner(parent);
    // The zero timer puts the dialog off until the caller has returned to the event loop. The
    // segments are copied for that reason, and the QPointer turns null if the window is destroyed
    // in between; a null parent shows no dialog at all.
    QTimer::singleShot(0, this, [this, owner, segments, whole] {
        if (owner)
            askAndExport(owner, segments, whole);
    });
}

// Works in three steps that each block: ask for folder and mode, export with a progress dialog,
// show the result. The object names let the widgets be found with findChild().
void ClipEditExport::askAndExport(QWidget *parent, const QList<SegmentInfo> &segments, bool whole)
{
    QDialog ask(parent);
    ask.setObjectName(QStringLiteral("exportOffer"));
    ask.setWindowTitle(tr("Export"));
    auto *form = new QFormLayout(&ask);
    const int count = int(segments.size());
    auto *what = new QLabel(whole ? tr("The segments are joined into one file.")
                                  : tr("Each segment becomes a file of its own."),
                            &ask);
    what->setWordWrap(true);
    form->addRow(what);

    auto *folder = new QLineEdit(&ask);
    folder->setObjectName(QStringLiteral("exportFolder"));
    // The folder of the last accepted export wins; before there is one, the source file's own
    // folder is offered.
    QString start = m_defaultFolder;
    if (start.isEmpty())
        start = QFileInfo(m_source).absolutePath();
    folder->setText(QDir::toNativeSeparators(start));
    auto *browse = new QToolButton(&ask);
    browse->setObjectName(QStringLiteral("exportBrowse"));
    browse->setText(tr("Browse…"));
    connect(browse, &QToolButton::clicked, &ask, [&ask, folder] {
        const QString chosen = QFileDialog::getExistingDirectory(&ask, tr("Export to"),
                                                                 folder->text());
        // Empty when the user cancels the folder dialog; the typed path is then kept.
        if (!chosen.isEmpty())
            folder->setText(QDir::toNativeSeparators(chosen));
    });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);
    form->addRow(tr("Folder:"), folderRow);

    auto *mode = new QComboBox(&ask);
    mode->setObjectName(QStringLiteral("exportMode"));
    // Each entry carries its enum value as data, so reading and preselecting depend on neither the
    // order nor the translated text.
    mode->addItem(tr("Keyframe (lossless, fastest)"), int(ZuExporter::KeyframeMode));
    mode->addItem(tr("Exact (every frame, re-encoded)"), int(ZuExporter::ExactMode));
    mode->addItem(tr("Smart (exact, re-encodes only at the cuts)"), int(ZuExporter::SmartMode));
    mode->setCurrentIndex(mode->findData(int(m_defaultMode)));
    form->addRow(tr("Mode:"), mode);

    auto *buttons = new QDialogButtonBox(&ask);
    // The accept role makes the box emit accepted(), while the standard Close button emits
    // rejected().
    QPushButton *go = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("exportStart"));
    buttons->addButton(QDialogButtonBox::Close)->setObjectName(QStringLiteral("exportClose"));
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    form->addRow(buttons);
    if (ask.exec() != QDialog::Accepted)
        return;

    // Remembered only after the user accepts, so closing the dialog leaves the earlier choice in
    // place. The path is shown with native separators but stored with Qt's forward slashes.
    m_defaultFolder = QDir::fromNativeSeparators(folder->text());
    m_defaultMode = ZuExporter::Mode(mode->currentData().toInt());

    ZuExporter exporter;
    exporter.setSource(m_source);
    exporter.setSegments(toExportSegments(segments), ZuExporter::Milliseconds);
    exporter.setJoined(whole);
    exporter.setMode(m_defaultMode);
    exporter.setOutputFolder(m_defaultFolder);

    QProgressDialog progress(tr("Exporting…"), tr("Cancel"), 0, kProgressSteps, parent);
    progress.setObjectName(QStringLiteral("exportProgress"));
    progress.setWindowTitle(tr("Export"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself on reaching the last step, although the
    // export is over only when the exporter says so.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);

    QStringList files;
    QString failure;
    QStringList notices;
    QEventLoop loop;
    connect(&exporter, &ZuExporter::progress, &loop,
            [&](double fraction, int segment, qint64 remainingMs) {
                // On a modal progress dialog setValue() also processes events, so a click on
                // Cancel can be handled inside this call.
                progress.setValue(int(fraction * kProgressSteps));
                QString text = tr("Writing segment %1 of %2…").arg(segment + 1).arg(count);
                const QString left = remainingText(remainingMs);
                if (!left.isEmpty())
                    text += QLatin1Char('\n') + left;
                progress.setLabelText(text);
            });
    connect(&exporter, &ZuExporter::notice, &loop,
            [&notices](const QString &message) { notices.append(message); });
    connect(&exporter, &ZuExporter::finished, &loop, [&](const QStringList &written) {
        files = written;
        loop.quit();
    });
    connect(&exporter, &ZuExporter::failed, &loop, [&](const QString &message) {
        failure = message;
        loop.quit();
    });
    // Cancelling only asks the exporter to stop and does not quit the loop; the wait still ends
    // through finished or failed.
    connect(&progress, &QProgressDialog::canceled, &exporter, &ZuExporter::cancel);
    exporter.start();
    loop.exec();
    progress.close();

    QMessageBox done(parent);
    done.setObjectName(QStringLiteral("exportResult"));
    done.setWindowTitle(tr("Export"));
    // An empty failure text is what marks success here, so a failure has to come with a message.
    if (failure.isEmpty()) {
        done.setIcon(QMessageBox::Information);
        QStringList lines;
        for (const QString &file : qAsConst(files))
            lines.append(QDir::toNativeSeparators(file));
        done.setText(tr("Files written:"));
        // Notices from the exporter come first, then the paths, one to a line.
        done.setInformativeText((notices + lines).join(QLatin1Char('\n')));
    } else {
        done.setIcon(QMessageBox::Warning);
        done.setText(failure);
    }
    done.setStandardButtons(QMessageBox::Ok);
    done.exec();
}
