// The host's segment lists in every format the library reads and writes: the result written on
// each apply, and the Segments menu that imports a list into the dialog and exports the dialog's.
#include "clipedithost.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <cmath>
#include <cstdio>

namespace {

// The file dialog's filters, one per format, in the library's order.
QStringList listFilters()
{
    const QList<ZuSegmentList::Format> formats = {ZuSegmentList::Json, ZuSegmentList::Csv,
                                                  ZuSegmentList::Edl, ZuSegmentList::FfMetadata,
                                                  ZuSegmentList::ChapterText};
    const QStringList patterns = {QStringLiteral("*.json"), QStringLiteral("*.csv"),
                                  QStringLiteral("*.edl"), QStringLiteral("*.ffmetadata *.ffmeta"),
                                  QStringLiteral("*.txt *.chapters")};
    QStringList filters;
    for (int i = 0; i < formats.size(); ++i)
        filters << QStringLiteral("%1 (%2)").arg(ZuSegmentList::formatTitle(formats.at(i)),
                                                 patterns.at(i));
    return filters;
}

} // namespace

ZuSegmentList ClipEditHost::makeList() const
{
    ZuSegmentList list(m_options.msMode, m_options.msMode ? m_durationMs : m_durationMs / 1000);
    // NTSC rates are counted in drop-frame timecode, as their editors usually do.
    const bool ntsc = std::abs(m_frameRate - 29.97) < 0.01 || std::abs(m_frameRate - 59.94) < 0.01;
    list.setFrameRate(m_frameRate, ntsc);
    return list;
}

void ClipEditHost::rememberNames(const ZuSegmentList &list)
{
    m_names.clear();
    for (const ZuSegmentList::Entry &entry : list.entries()) {
        if (!entry.name.isEmpty())
            m_names.insert(entry.segment.instanceId, entry.name);
    }
}

ZuSegmentList ClipEditHost::listOf(const QList<SegmentInfo> &segments) const
{
    // The dialog's rows keep the records they were given, instanceId and all, so a name read
    // with a segment finds it again after the user's edits; a segment split off has none.
    ZuSegmentList list = makeList();
    QList<ZuSegmentList::Entry> entries;
    for (const SegmentInfo &info : segments)
        entries << ZuSegmentList::Entry{info, m_names.value(info.instanceId)};
    list.setEntries(entries);
    return list;
}

bool ClipEditHost::writeResult(const QList<SegmentInfo> &segments, bool whole, bool stopConversion)
{
    ZuSegmentList list = listOf(segments);
    list.setWhole(whole);
    list.setStopConversion(stopConversion);
    ZuSegmentList::Format format = ZuSegmentList::formatFromName(m_options.outputFormat);
    if (format == ZuSegmentList::AutoDetect)
        format = ZuSegmentList::formatForFileName(m_options.outputFile);
    if (format == ZuSegmentList::AutoDetect)
        format = ZuSegmentList::Json;
    if (!list.writeFile(m_options.outputFile, format)) {
        reportError(tr("The result cannot be written to \"%1\": %2")
                            .arg(m_options.outputFile, list.errorString()));
        return false;
    }
    return true;
}

void ClipEditHost::addListMenu()
{
    // Another part of the host may have given the window a menu bar already: share it.
    QLayout *layout = m_dialog->layout();
    if (!layout)
        return;
    auto *bar = qobject_cast<QMenuBar *>(layout->menuBar());
    if (!bar) {
        bar = new QMenuBar(m_dialog);
        bar->setObjectName(QStringLiteral("clipedit_menubar"));
        layout->setMenuBar(bar);
    }
    QMenu *menu = bar->addMenu(tr("&Segments"));
    menu->setObjectName(QStringLiteral("clipedit_segments_menu"));
    QAction *import = menu->addAction(tr("&Import List..."), this, &ClipEditHost::importList);
    import->setObjectName(QStringLiteral("clipedit_import_list"));
    import->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    QAction *exportAction = menu->addAction(tr("&Export List..."), this, &ClipEditHost::exportList);
    exportAction->setObjectName(QStringLiteral("clipedit_export_list"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    // The shortcuts work wherever the focus is in the window, with the menu closed.
    m_dialog->addAction(import);
    m_dialog->addAction(exportAction);
}

void ClipEditHost::importList()
{
    if (!m_dialog)
        return;
    QStringList filters = listFilters();
    filters.prepend(tr("Segment lists (%1)")
                            .arg(QStringLiteral("*.json *.csv *.edl *.ffmetadata *.ffmeta "
                                                "*.txt *.chapters")));
    const QString path = QFileDialog::getOpenFileName(m_dialog, tr("Import Segment List"),
                                                      QString(), filters.join(QLatin1String(";;")));
    if (path.isEmpty() || !m_dialog)
        return;
    ZuSegmentList list = makeList();
    list.setTakeValidLines(true);
    if (!list.readFile(path)) {
        if (list.entries().isEmpty()) {
            QMessageBox::warning(m_dialog, tr("Import Segment List"),
                                 tr("Nothing was imported from \"%1\":\n%2")
                                         .arg(QFileInfo(path).fileName(), list.errorString()));
            return;
        }
        const QMessageBox::StandardButton answer = QMessageBox::question(
                m_dialog, tr("Import Segment List"),
                tr("\"%1\" has mistakes:\n%2\n\nSegments without a mistake: %3. Import them?")
                        .arg(QFileInfo(path).fileName(), list.errorString())
                        .arg(list.entries().size()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes || !m_dialog)
            return;
    }
    rememberNames(list);
    m_dialog->setClipData(list.segments());
    if (list.readFormat() == ZuSegmentList::Json)
        m_dialog->setOutputAsWhole(list.whole());
    showAllSegments();
    // Unlike the stored segments, an imported list is an edit still to be applied.
    m_dialog->setDataChanged(true);
}

void ClipEditHost::exportList()
{
    if (!m_dialog)
        return;
    const QStringList filters = listFilters();
    QString filter = filters.first();
    QString path = QFileDialog::getSaveFileName(m_dialog, tr("Export Segment List"), QString(),
                                                filters.join(QLatin1String(";;")), &filter);
    if (path.isEmpty() || !m_dialog)
        return;
    // The name's extension decides; without one the chosen filter does, and gives the extension.
    ZuSegmentList::Format format = ZuSegmentList::formatForFileName(path);
    if (format == ZuSegmentList::AutoDetect) {
        format = ZuSegmentList::Format(ZuSegmentList::Json + qMax(0, filters.indexOf(filter)));
        if (QFileInfo(path).suffix().isEmpty())
            path += QLatin1Char('.') + ZuSegmentList::formatName(format);
    }
    // Basic mode hands over the current segment alone; a list is of all of them, so all of them
    // are shown as well.
    showAllSegments();
    ZuSegmentList list = listOf(m_dialog->clipData());
    list.setWhole(m_dialog->outputAsWhole());
    if (!list.writeFile(path, format)) {
        QMessageBox::warning(m_dialog, tr("Export Segment List"),
                             tr("The list cannot be written to \"%1\":\n%2")
                                     .arg(QFileInfo(path).fileName(), list.errorString()));
    }
}
