/*
 * Turns SIGUSR1 into one line of JSON on stdout. The signal handler only writes a byte into a
 * socket pair; a notifier on the other end wakes the event loop, and the report is built there,
 * where Qt calls are allowed. Each report is read afresh from the dialog's widgets, so nothing is
 * cached between signals. The socket pair is global to the process, so only one instance at a time
 * can own the handler, and reports need a running event loop.
 */
#include "clipeditstatereport.h"

#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zupclipplayer.h>
#include <zusegmentlist.h>
#include <zusliderbar.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read by the notifier: the one thing a handler may safely do.
int g_wakeFds[2] = {-1, -1};

void onSignal(int)
{
    // The value does not matter, only that a byte arrives and makes the other end readable.
    const char byte = 1;
    [[maybe_unused]] const ssize_t put = ::write(g_wakeFds[0], &byte, 1);
}

// Gives x, y, width and height in global coordinates. A null widget, or one hidden itself or
// through a parent, gives an empty array, so a script can tell "not on screen" from a real place.
QJsonArray rectOf(const QWidget *w)
{
    if (!w || !w->isVisible())
        return QJsonArray();
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    return QJsonArray{topLeft.x(), topLeft.y(), w->width(), w->height()};
}

} // namespace

ClipEditStateReport::ClipEditStateReport(QObject *parent) : QObject(parent)
{
    // A second instance, or a failed socketpair(), leaves m_notifier null, so isActive() stays
    // false and the destructor touches nothing.
    if (g_wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeFds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // One read takes up to 64 waiting bytes, so signals that arrive in quick succession may be
        // answered by a single line.
        char buffer[64];
        [[maybe_unused]] const ssize_t got = ::read(g_wakeFds[1], buffer, sizeof buffer);
        report();
    });
    // The handler goes in last, once the descriptor it writes to exists.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

ClipEditStateReport::~ClipEditStateReport()
{
    // Without a notifier this instance does not own the sockets, and closing them would break the
    // one that does. The signal is ignored before the close, so that the handler cannot write to a
    // closed descriptor.
    if (!m_notifier)
        return;
    ::signal(SIGUSR1, SIG_IGN);
    // The notifier must go while its descriptor is still open.
    delete m_notifier;
    ::close(g_wakeFds[0]);
    ::close(g_wakeFds[1]);
    // Back to -1, so that a later instance can set itself up again.
    g_wakeFds[0] = g_wakeFds[1] = -1;
}

void ClipEditStateReport::setDialog(ZuClipDialog *dialog)
{
    m_dialog = dialog;
}

void ClipEditStateReport::report()
{
    QJsonObject root;
    // The QPointer turns null when the dialog is destroyed; the line then holds only the
    // "question" entry.
    if (ZuClipDialog *dialog = m_dialog.data()) {
        const auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
        QList<SegmentInfo> records;
        // Rows without a widget are skipped, so there may be fewer records than rows.
        for (int row = 0; list && row < list->count(); ++row) {
            if (ZuClipSegmentWidget *w = dialog->getClipSegmentWidget(row))
                records.append(w->info);
        }
        // Going through the library's own JSON writer gives the segments the same field names as a
        // saved list.
        ZuSegmentList segmentList;
        segmentList.setSegments(records);
        segmentList.setWhole(dialog->outputAsWhole());
        QByteArray json;
        segmentList.write(ZuSegmentList::Json, &json);
        root = QJsonDocument::fromJson(json).object();
        root.remove(QStringLiteral("stopConversion"));
        root.insert(QStringLiteral("currentRow"), list ? list->currentRow() : -1);

        QJsonObject widgets;
        for (const char *name : {"info_start_time", "info_end_time", "applyButton", "closeButton",
                                 "clip_video_split", "clip_show_clip"})
            widgets.insert(QLatin1String(name),
                           rectOf(dialog->findChild<QWidget *>(QLatin1String(name))));
        // The current row's own time editors.
        if (ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(list ? list->currentRow()
                                                                         : -1)) {
            for (const char *name : {"clip_start_time", "clip_end_time"})
                widgets.insert(QStringLiteral("row_") + QLatin1String(name),
                               rectOf(row->findChild<QWidget *>(QLatin1String(name))));
        }
        if (const auto *player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget())) {
            const ZuSliderBar *bar = player->sliderBar;
            widgets.insert(QStringLiteral("clip_slider"), rectOf(bar));
            // Where a person grabs the tags: beside the clip, halfway down their pictures.
            // A zoomed timeline lays only its view across the groove.
            const int range = qMax(1, bar->viewEnd() - bar->viewStart());
            // Example: width 620 and margin 10 leave a groove of 600; with a view of 0 to 60000,
            // position 15000 lies at 10 + 15000 * 600 / 60000 = 160. The product is 64-bit because
            // 3600000 * 600 already exceeds an int.
            const int groove = bar->width() - 2 * bar->horiMargin();
            const auto xOf = [&](int position) {
                return bar->horiMargin()
                        + int(qint64(position - bar->viewStart()) * groove / range);
            };
            // A picture that cannot be loaded has size 0 x 0; qMax() below still moves the point
            // one pixel off the bound.
            const QSize startSize = QImage(bar->clipStart()).size();
            const QSize endSize = QImage(bar->clipEnd()).size();
            const QPoint start = bar->mapToGlobal(
                    QPoint(xOf(bar->minClip()) - qMax(1, startSize.width() / 2),
                           bar->clipTagTop() + startSize.height() / 2));
            const QPoint end = bar->mapToGlobal(
                    QPoint(xOf(bar->maxClip()) + qMax(1, endSize.width() / 2),
                           bar->clipTagTop() + endSize.height() / 2));
            root.insert(QStringLiteral("tags"),
                        QJsonObject{{QStringLiteral("start"), QJsonArray{start.x(), start.y()}},
                                    {QStringLiteral("end"), QJsonArray{end.x(), end.y()}}});
            root.insert(QStringLiteral("timeline"),
                        QJsonObject{{QStringLiteral("margin"), bar->horiMargin()},
                                    {QStringLiteral("minimum"), bar->minimum()},
                                    {QStringLiteral("maximum"), bar->maximum()},
                                    {QStringLiteral("viewStart"), bar->viewStart()},
                                    {QStringLiteral("viewEnd"), bar->viewEnd()},
                                    {QStringLiteral("value"), bar->value()}});
        }
        root.insert(QStringLiteral("widgets"), widgets);
        // Whether there are changes is read off the Apply button's enabled state, not from the
        // segments.
        const auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("applyButton"));
        root.insert(QStringLiteral("dataChanged"), apply && apply->isEnabled());
    }
    // A question open over the window, with its default button.
    QJsonObject question;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        question.insert(QStringLiteral("window"), rectOf(modal));
        // Keys reach it only once the window system has given it the focus.
        question.insert(QStringLiteral("active"), modal->isActiveWindow());
        for (const QPushButton *b : modal->findChildren<QPushButton *>()) {
            if (b->isDefault())
                question.insert(QStringLiteral("default"), rectOf(b));
        }
    }
    root.insert(QStringLiteral("question"), question);
    // Compact JSON has no line breaks, which keeps a report to one line. The flush matters when
    // stdout is a pipe, where the text would otherwise wait in the buffer.
    std::printf("state %s\n", QJsonDocument(root).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}
