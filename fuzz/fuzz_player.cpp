// libFuzzer target: the player's opening, seeking and decoding path on arbitrary bytes, read from
// memory through ZuMediaPreviewWidget::openData(). Each input is opened, and if it opens it is
// sought to its start, middle and end, stepped one frame forwards and back, played a little on
// the test clock and closed; after every command the target waits (bounded) until the player is
// idle again. Besides crashes and sanitizer reports it stops on a refusal without a message, on
// a player that stays busy, and on a picture stream that opens without showing a picture.
#include "zuqtcompat_p.h"

#include <zumediapreviewwidget.h>

#include <QApplication>
#include <QByteArray>
#include <QStandardPaths>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

/// Limits that keep one input within the run's memory and time: pictures up to 1024 × 1024
/// (a full-size copy of each frame is kept for stepping), and a seek through at most 300 frames.
constexpr qint64 kMaxPixels = 1024 * 1024;
constexpr qint64 kMaxSeekFrames = 300;
/// How long one command may keep the player busy before the input counts as a hang.
constexpr int kSettleMs = 8000;

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "fuzz_player: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

/// Runs the event loop until the player has answered everything it was asked (it wakes the loop
/// when it runs out of work), or the time allowed has passed.
bool settle(ZuMediaPreviewWidget &player)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(kSettleMs);
    while (player.isBusy() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !player.isBusy();
}

void settleOrStop(ZuMediaPreviewWidget &player, const char *what)
{
    if (!settle(player))
        finding(what);
}

/// The player's own warning about each refused source is expected here: only the rest is shown.
void messageFilter(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("ZuMediaPreviewWidget:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg)
        std::abort();
}

ZuMediaPreviewWidget *makePlayer()
{
    auto *player = new ZuMediaPreviewWidget(nullptr, Qt::WindowFlags(), false, false, nullptr,
                                            false);
    player->playControl->setManualClock(true);
    player->holdAtEnd = true;
    player->maxPicturePixels = kMaxPixels;
    player->maxSeekFrames = kMaxSeekFrames;
    return player;
}

/// What Qt keeps for the rest of the process once it is first needed (fonts, styles, the
/// threads' storage) is made before the first input, so that the leak check after each input
/// sees only what that input left behind.
void warmUp()
{
    ZuMediaPreviewWidget *player = makePlayer();
    if (player->open(QStringLiteral("testsrc:duration=1,size=64x48"))) {
        settle(*player);
        player->setPos(500);
        settle(*player);
    }
    delete player;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("zupclip-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("fuzz_player"));
    static int appArgc = 1;
    static char *appArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz")), nullptr};
    // Lives until the process ends, like the dialog target's.
    static QApplication *app = new QApplication(appArgc, appArgv);
    Q_UNUSED(app);
    qInstallMessageHandler(messageFilter);
    warmUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * 1024 * 1024)
        return 0;
    // The bytes are read where libFuzzer keeps them, so a read past their end is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     int(size));
    ZuMediaPreviewWidget *player = makePlayer();
    if (!player->openData(bytes)) {
        if (player->errorString().isEmpty())
            finding("a source was refused without a message");
        delete player;
        return 0;
    }
    settleOrStop(*player, "the player stays busy after open()");
    if (player->hasVideo() && player->makeCurrentVideoDataToImage().isNull())
        finding("a picture stream opened without showing a picture");

    const qint64 duration = player->duration();
    for (const qint64 target : {qint64(0), duration / 2, qMax<qint64>(0, duration - 1)}) {
        player->setPosEx(target, false);
        settleOrStop(*player, "the player stays busy after a seek");
    }
    player->nextFrame();
    settleOrStop(*player, "the player stays busy after a step forwards");
    player->preFrame();
    settleOrStop(*player, "the player stays busy after a step back");
    player->play();
    for (int i = 0; i < 5; ++i)
        player->playControl->advanceClock(40);
    settleOrStop(*player, "the player stays busy while playing");
    player->playControl->advanceClock(ZuQtCompat::bound<qint64>(0, duration, 60000) + 1000);
    settleOrStop(*player, "the player stays busy playing to the end");
    player->closeMedia();
    delete player;
    return 0;
}
