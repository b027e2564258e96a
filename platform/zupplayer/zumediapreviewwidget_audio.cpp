// The preview player's sound controls and the start of its sound output.

#include "zumediapreviewwidget.h"

#include "zupplayercore_p.h"

#include <zupref.h>

#include <QAction>
#include <QAudio>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QWidgetAction>

namespace {

const QString kMutedKey = QStringLiteral("previewMuted");
const QString kVolumeKey = QStringLiteral("previewVolume");
constexpr int kDefaultVolume = 100;
/// One press of a volume key moves the volume by this much (of 100).
constexpr int kVolumeKeyStep = 10;

} // namespace

void ZuMediaPreviewWidget::createAudioControls()
{
    volumeSlider = new QSlider(Qt::Horizontal);
    volumeSlider->setObjectName(QStringLiteral("zu_media_volume"));
    volumeSlider->setRange(0, 100);
    volumeSlider->setPageStep(kVolumeKeyStep);
    volumeSlider->setMinimumWidth(120);
    volumeSlider->setValue(qBound(0, ZuPref::value(kVolumeKey, kDefaultVolume).toInt(), 100));
    auto *menu = new QMenu(muteButton);
    menu->setObjectName(QStringLiteral("zu_media_volume_menu"));
    auto *holder = new QWidgetAction(menu);
    holder->setDefaultWidget(volumeSlider); // the action owns the slider
    menu->addAction(holder);
    muteButton->setMenu(menu);
    muteButton->setPopupMode(QToolButton::MenuButtonPopup);
    muteButton->setShortcut(QKeySequence(Qt::Key_M));
    muteButton->setChecked(ZuPref::value(kMutedKey, false).toBool());

    // Every player shares the one stored state, so the next dialog opens as this one was left.
    connect(muteButton, &QToolButton::toggled, this, [this](bool muted) {
        ZuPref::setValue(kMutedKey, muted);
        if (m_core)
            m_core->setAudioVolume(audioGain());
    });
    connect(volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        ZuPref::setValue(kVolumeKey, value);
        if (m_core)
            m_core->setAudioVolume(audioGain());
        retranslateAudioControls();
    });

    // Digits, not letters: the clip editor's letter keys drive its clip buttons.
    auto *down = new QAction(this);
    down->setObjectName(QStringLiteral("zu_media_volume_down"));
    down->setShortcut(QKeySequence(Qt::Key_9));
    connect(down, &QAction::triggered, this,
            [this] { volumeSlider->setValue(volumeSlider->value() - kVolumeKeyStep); });
    addAction(down);
    auto *up = new QAction(this);
    up->setObjectName(QStringLiteral("zu_media_volume_up"));
    up->setShortcut(QKeySequence(Qt::Key_0));
    connect(up, &QAction::triggered, this,
            [this] { volumeSlider->setValue(volumeSlider->value() + kVolumeKeyStep); });
    addAction(up);
}

void ZuMediaPreviewWidget::retranslateAudioControls()
{
    // The mute tool tip stays the plain word the clip editor's catalogues carry; its key (M) is
    // named with the volume's.
    muteButton->setToolTip(tr("Mute"));
    muteButton->setAccessibleName(tr("Mute"));
    volumeSlider->setToolTip(tr("Volume")
                             + QStringLiteral(" %1% (9, 0; M)").arg(volumeSlider->value()));
    volumeSlider->setAccessibleName(tr("Volume"));
    if (QMenu *menu = muteButton->menu())
        menu->setAccessibleName(tr("Volume"));
    for (QAction *action : actions()) {
        if (action->objectName() == QLatin1String("zu_media_volume_down")
            || action->objectName() == QLatin1String("zu_media_volume_up"))
            action->setText(tr("Volume"));
    }
}

bool ZuMediaPreviewWidget::isMuted() const
{
    return muteButton->isChecked();
}

void ZuMediaPreviewWidget::setMuted(bool muted)
{
    muteButton->setChecked(muted);
}

int ZuMediaPreviewWidget::volume() const
{
    return volumeSlider->value();
}

void ZuMediaPreviewWidget::setVolume(int volume)
{
    volumeSlider->setValue(volume);
}

double ZuMediaPreviewWidget::audioGain() const
{
    if (isMuted())
        return 0.0;
    // The slider moves by loudness as heard; the samples are scaled by amplitude.
    return QAudio::convertVolume(volume() / 100.0, QAudio::LogarithmicVolumeScale,
                                 QAudio::LinearVolumeScale);
}

void ZuMediaPreviewWidget::startAudio(ZupPlayerCore *core)
{
    if (core->info.synthetic)
        return;
    std::unique_ptr<ZupAudioSink> sink;
    if (const ZupAudioSinkFactory factory = playControl->audioSinkFactory())
        sink = factory();
    else if (!playControl->isManualClock())
        sink = std::make_unique<ZupQtAudioSink>();
    if (!sink)
        return;
    if (!core->info.hasAudio) {
        qInfo("ZuMediaPreviewWidget: \"%s\" has no sound", qPrintable(m_source));
        return;
    }
    QString why;
    if (!core->startAudio(std::move(sink), &why)) {
        qWarning("ZuMediaPreviewWidget: \"%s\" plays without sound: %s", qPrintable(m_source),
                 qPrintable(why));
        return;
    }
    core->setAudioVolume(audioGain());
}

// ---- ZupPlayControlThread -------------------------------------------------------------------

bool ZupPlayControlThread::isAudioPlaying() const
{
    return m_core && m_core->audioActive();
}

void ZupPlayControlThread::setAudioSinkFactory(const ZupAudioSinkFactory &factory)
{
    m_audioSinkFactory = factory;
}
