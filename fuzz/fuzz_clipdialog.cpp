// libFuzzer target: a clip dialog given arbitrary segment records (any int values, start after
// end, negative, past 24 hours, rangeEnd below rangeStart, either msMode) and then a short
// sequence of dialog operations. Besides crashes and sanitizer reports, it stops on a list row
// without its row widget and on clipData() losing rows in advanced mode.
#include <segmentinfo.h>
#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zumediapreviewwidget.h>
#include <zupclipplayer.h>
#include <zupref.h>
#include <zusliderbar.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

/// Reads the input front to back; past its end every read gives zeros.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    bool atEnd() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t int32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        int32_t result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void settle()
{
    // Deferred work of 0 ms (the time editors' change signal, queued calls) runs here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

/// The question an Apply may ask (basic mode with several segments) is answered with the button
/// \a choice picks, from the event loop the question runs; without a question nothing happens.
void answerNextQuestion(int choice)
{
    QTimer::singleShot(0, qApp, [choice] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto *buttons = box->findChild<QDialogButtonBox *>();
        const QList<QAbstractButton *> all = buttons ? buttons->buttons()
                                                     : QList<QAbstractButton *>();
        if (all.isEmpty())
            box->reject();
        else
            all.at(int(uint32_t(choice) % uint32_t(all.size())))->click();
    });
}

void check(ZuClipDialog *dialog, ZuClipSegmentCtrl *list, QToolButton *showClips)
{
    for (int row = 0; row < list->count(); ++row) {
        if (!dialog->getClipSegmentWidget(row) || !list->segmentInfo(row))
            std::abort();
    }
    if (showClips && showClips->isChecked() && dialog->clipData().size() != list->count())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

/// Qt keeps caches for the life of the process (font engines, style data) that it makes the
/// first time a dialog is laid out and painted; make them before the first input, so that the
/// leak check after each input sees only what that input left behind.
void warmUp()
{
    for (const uint8_t flags : {uint8_t(0x15), uint8_t(0x04), uint8_t(0x0b)}) {
        uint8_t input[64] = {flags, 0, 0, 0x27, 0x10, 0, 0, 0, 0, 2};
        for (size_t i = 10; i < sizeof input; ++i)
            input[i] = uint8_t(i * 37);
        LLVMFuzzerTestOneInput(input, sizeof input);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("zupclip-fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("fuzz_clipdialog"));
    static int appArgc = 1;
    static char *appArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz")), nullptr};
    // Lives until the process ends: destroyed by the exit handlers, it would go after the
    // threads' storage that its font cache lives in.
    static QApplication *app = new QApplication(appArgc, appArgv);
    Q_UNUSED(app);
    warmUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t flags = in.byte();
    const bool msMode = flags & 1;
    const bool noVideo = flags & 2;
    const bool openSource = flags & 4;
    const auto type = (flags & 8) ? ZuClipDialog::TYPE_NO_MERGE : ZuClipDialog::TYPE_NORMAL;
    ZuPref::setValue(QStringLiteral("showClips"), bool(flags & 16));
    const int duration = in.int32();
    const int startTime = in.int32();
    // The host's minimum: any value, but the usual one most of the time.
    const int minimum = (flags & 32) ? in.int32() : 1000;
    ZuClipDialog::setMinimumClipDuration(minimum);

    QList<SegmentInfo> records;
    const int count = in.byte() % 12;
    for (int i = 0; i < count; ++i) {
        SegmentInfo info;
        info.startTime = in.int32();
        info.endTime = in.int32();
        info.rangeStart = in.int32();
        info.rangeEnd = in.int32();
        info.clipId = in.int32();
        info.clipDataIndex = i;
        const uint8_t bits = in.byte();
        info.msMode = bits & 1;
        info.noThumb = bits & 2;
        records.append(info);
    }

    auto dialog = std::make_unique<ZuClipDialog>(nullptr, QStringLiteral("fuzz"), type, noVideo,
                                                 msMode);
    dialog->setSourceTimeInfo(duration, startTime);
    dialog->setClipData(records);
    auto *player = qobject_cast<ZupClipPlayer *>(dialog->previewWidget());
    auto *list = dialog->findChild<ZuClipSegmentCtrl *>(QStringLiteral("clip_segmentctrl"));
    auto *showClips = dialog->findChild<QToolButton *>(QStringLiteral("clip_show_clip"));
    auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("applyButton"));
    auto *infoStart = dialog->findChild<ZuClipTimeEdit *>(QStringLiteral("info_start_time"));
    auto *infoEnd = dialog->findChild<ZuClipTimeEdit *>(QStringLiteral("info_end_time"));
    if (!player || !list || !showClips || !apply || !infoStart || !infoEnd)
        std::abort();
    if (openSource) {
        player->playControl->setManualClock(true);
        const double seconds = double(qBound(1, duration, 3600 * 1000)) / (msMode ? 1000.0 : 1.0);
        player->open(QStringLiteral("testsrc:duration=%1,video=0").arg(qMin(seconds, 36000.0)));
    }
    dialog->show();
    settle();
    check(dialog.get(), list, showClips);

    static const char *const slotNames[]
            = {"slotSplitSegment",  "slotNewSegment",     "slotPlayerNewSegment",
               "slotDeleteClicked", "slotSegmentMoveup",  "slotSegmentMovedown",
               "slotStartPoint",    "slotEndPoint",       "slotPreviousMark",
               "slotNextMark",      "slotPlayAll",        "slotPlay",
               "slotPause",         "slotStop",           "slotNextFrame",
               "slotPreFrame",      "slotUpdateProgress", "slotProgress",
               "slotPlayNext",      "slotEnalbePlayAll"};
    constexpr int slotCount = int(sizeof slotNames / sizeof *slotNames);
    for (int op = 0; op < 64 && !in.atEnd(); ++op) {
        const uint8_t code = in.byte();
        const int value = in.int32();
        switch (code % 20) {
        case 0:
            QMetaObject::invokeMethod(dialog.get(), slotNames[uint32_t(value) % slotCount]);
            break;
        case 1:
            dialog->setCurrentSegment(value);
            break;
        case 2:
            showClips->click();
            break;
        case 3:
            if (apply->isEnabled()) {
                answerNextQuestion(value);
                apply->click();
            }
            break;
        case 4:
            player->sliderBar->setValue(value);
            break;
        case 5:
            emit player->sliderBar->clipStartChanged(value);
            break;
        case 6:
            emit player->sliderBar->clipEndChanged(value);
            break;
        case 7:
            infoStart->setTime(ZuClipDialog::fromIntVal(value, msMode));
            break;
        case 8:
            infoEnd->setTime(ZuClipDialog::fromIntVal(value, msMode));
            break;
        case 9:
        case 10:
            if (list->count() > 0) {
                ZuClipSegmentWidget *row = dialog->getClipSegmentWidget(
                        int(uint32_t(value) % uint32_t(list->count())));
                ZuClipTimeEdit *edit = code % 20 == 9 ? row->startTimeEdit : row->endTimeEdit;
                edit->setTime(ZuClipDialog::fromIntVal(in.int32(), msMode));
            }
            break;
        case 11:
            dialog->setClipData(records);
            break;
        case 12:
            dialog->createDefaultSegment();
            break;
        case 13:
            dialog->clear();
            break;
        case 14:
            dialog->UISwitchToMulSegmentModel(value & 1);
            break;
        case 15:
            dialog->setOutputAsWhole(value & 1);
            break;
        case 16:
            (void)dialog->clipData();
            (void)dialog->getDuration();
            (void)dialog->getCurrentSelDuration();
            break;
        case 17:
            dialog->updateUiState();
            dialog->retranslate();
            break;
        case 18:
            dialog->setSourceTimeInfo(value, in.int32());
            break;
        case 19:
            if (openSource)
                player->playControl->advanceClock(uint32_t(value) % 5000);
            break;
        }
        settle();
        check(dialog.get(), list, showClips);
    }
    // Leave without the unsaved-changes question.
    dialog->setDataChanged(false);
    dialog.reset();
    settle();
    return 0;
}
