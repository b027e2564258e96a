// The demo host's window as a person sees it, on a real X server (Xvfb): screenshots at several
// window and screen sizes, scale factors, languages, modes and looks, each checked for text that
// does not fit its control, for controls off the screen and for a list that keeps its share.
//
// The test process itself stays headless; each picture is made by a copy of this program that
// runs under xvfb-run with the platform plugin for X (the "child", chosen by ZU_LAYOUT_CHILD).
#include "clipedit_testkit.h"
#include "clipedithost.h"
#include "clipeditstyle.h"
#include "zumedia_testkit.h"

#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zulangitemmodel.h>
#include <zumediapreviewwidget.h>
#include <zupref.h>

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <cstdio>

namespace {

// An unset variable and an empty one both come back as an empty string, so callers need only
// isEmpty(), and toInt() on the result gives 0.
QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

/// Every visible text of \a window that its control cuts off, one line each.
QStringList clippedTexts(QWidget *window)
{
    // findChildren() searches the whole tree below the window, so labels and buttons nested in
    // group boxes or panels are measured too. Widgets that are no label, button or spin box fall
    // through without a check.
    QStringList problems;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Controls that the current mode hides may have no valid size yet, so only those really
        // shown count.
        if (!w->isVisibleTo(window) || !w->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label that shows a picture has no text to measure. The ReturnByValue overload
            // yields a null pixmap when none is set.
            if (label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
                continue;
            // contentsRect() already leaves out the frame; the label's margin comes off each side
            // as well. Contents of 100x20 with a margin of 2 leave 96x16 for the text.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            const QFontMetrics fm(label->font());
            // Markup must not count towards the width: "<b>Clip</b>" is measured as "Clip".
            const QString text = label->textFormat() == Qt::RichText
                    ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                    : label->text();
            // Wrapped text has no single needed width, so the question is how high it gets at the
            // width the label has now. heightForWidth() includes margin and frame, hence the
            // comparison with the full label height and not with room.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    problems << QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                        .arg(describe(label), text)
                                        .arg(label->heightForWidth(label->width()))
                                        .arg(label->height());
                continue;
            }
            const int needed = fm.horizontalAdvance(text);
            // The width is strict, the height may fall short by one pixel: a font height of 17
            // passes in a room of 16 and fails in 15.
            if (needed > room.width() || fm.height() > room.height() + 1)
                problems << QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
                                    .arg(describe(label), text)
                                    .arg(needed)
                                    .arg(fm.height())
                                    .arg(room.width())
                                    .arg(room.height());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A tool button may show its icon alone, so having a text doesn't mean that the text
            // is drawn.
            if (button->text().isEmpty() || qobject_cast<QToolButton *>(button))
                continue;
            // A push button or check box draws its text inside its own size hint.
            const QSize hint = button->sizeHint();
            // No slack in width, where text would be cut, but two pixels in height: with a hint of
            // 80x24 a button of 80x22 passes and one of 79x24 is reported.
            if (button->width() < hint.width() || button->height() < hint.height() - 2)
                problems << QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
                                    .arg(describe(button), button->text())
                                    .arg(hint.width())
                                    .arg(hint.height())
                                    .arg(button->width())
                                    .arg(button->height());
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            const QSize hint = spin->minimumSizeHint();
            if (spin->width() < hint.width())
                problems << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                    .arg(describe(spin), spin->text())
                                    .arg(hint.width())
                                    .arg(spin->width());
        }
    }
    return problems;
}

/// Runs one picture: the demo host's window as the environment describes it. Returns the exit
/// code: 0, or 1 with the problems on stderr.
int runChild(int argc, char **argv)
{
    // Must stay ahead of the QApplication: settings that Qt reads while constructing it can't be
    // made later. The second half of the setup follows once the application exists.
    ClipEditTest::prepareDemoLikeApplication();
    QApplication app(argc, argv);
    ClipEditTest::setUpDemoLikeApplication(QStringLiteral("libzupclip-layout-test"));

    // The directory has to be known before a language is picked from it, and language and style
    // are both set before the host is created, so that its widgets are built and sized with them.
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TRANSLATIONS_BUILD_DIR));
    const QString language = env("ZU_LAYOUT_LANG");
    // An empty language keeps the default. A language that can't be loaded ends the child here,
    // since a picture with the wrong texts would prove nothing.
    if (!language.isEmpty() && !ZuLangItemModel::setCurrentLangName(language)) {
        std::fprintf(stderr, "no translation for %s\n", qPrintable(language));
        return 1;
    }
    // Any non-empty value means dark; the parent passes "1" or an empty string.
    const bool dark = !env("ZU_LAYOUT_DARK").isEmpty();
    applyClipEditStyle(app, dark);

    ClipEditOptions options;
    options.source = env("ZU_LAYOUT_SOURCE");
    options.segmentsFile = env("ZU_LAYOUT_SEGMENTS");
    // Nobody sits at the child's screen to answer a message; a failed start is reported through
    // errorString() on stderr instead.
    options.interactiveErrors = false;
    ClipEditHost host(options);
    if (!host.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(host.errorString()));
        return 1;
    }
    ZuClipDialog *dialog = host.dialog();
    if (!QTest::qWaitForWindowExposed(dialog))
        return 1;
    QStringList problems;
    QScreen *screen = dialog->screen();
    // In the same logical pixels as widget sizes: at scale factor 2 a 1920x1080 screen offers
    // 960x540.
    const QRect available = screen->availableGeometry();

    // The window as the user leaves it: a size asked for, or the whole screen.
    const QString size = env("ZU_LAYOUT_SIZE");
    // Three cases: "screen" fills the available area, "800x600" is split at the x into 800 and
    // 600, and an empty value leaves the size the dialog opened with.
    if (size == QLatin1String("screen")) {
        dialog->setGeometry(available);
    } else if (!size.isEmpty()) {
        const QStringList wh = size.split(QLatin1Char('x'));
        dialog->resize(wh.value(0).toInt(), wh.value(1).toInt());
    }
    // Each switch moves Apply and Close and shows other controls: the texts must fit after it.
    auto *mode = dialog->findChild<QToolButton *>(QStringLiteral("clip_show_clip"));
    // One click leads to the basic mode, a second one back to the advanced mode. The short wait
    // runs the event loop, so the layout follows each click before the next.
    for (int i = env("ZU_LAYOUT_SWITCH").toInt(); i > 0; --i) {
        QTest::mouseClick(mode, Qt::LeftButton);
        QTest::qWait(50);
    }
    // The first picture, the thumbnails and any deferred size correction.
    ZuMediaPreviewWidget *player = dialog->previewWidget();
    // A timeout is noted as a problem and doesn't end the run, so the other checks and the
    // screenshot are still made.
    if (!QTest::qWaitFor([player] { return !player->makeCurrentVideoDataToImage().isNull(); },
                         10000))
        problems << QStringLiteral("no picture within 10 s");
    QTest::qWait(600);

    if (dialog->minimumWidth() > available.width() || dialog->minimumHeight() > available.height())
        problems << QStringLiteral("minimum size %1x%2 is larger than the screen's %3x%4")
                            .arg(dialog->minimumWidth())
                            .arg(dialog->minimumHeight())
                            .arg(available.width())
                            .arg(available.height());
    // Takes the larger value in each direction: a hint of 700x500 and a set minimum of 640x520
    // give 700x520. This catches a layout that needs more than the minimum size checked above
    // admits.
    const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    if (least.width() > available.width() || least.height() > available.height())
        problems << QStringLiteral("the layout needs %1x%2, the screen has %3x%4")
                            .arg(least.width())
                            .arg(least.height())
                            .arg(available.width())
                            .arg(available.height());
    // frameGeometry() includes the window frame, and contains() demands that the whole rectangle
    // lies inside.
    if (!available.contains(dialog->frameGeometry()))
        problems << QStringLiteral("the window (%1,%2 %3x%4) leaves the screen")
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(dialog->frameGeometry().width())
                            .arg(dialog->frameGeometry().height());
    for (const char *name : {"applyButton", "closeButton"}) {
        auto *b = dialog->findChild<QPushButton *>(QLatin1String(name));
        // A button's own position is relative to its parent, so it is mapped to global coordinates
        // before being compared with the screen area.
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!b->isVisible() || !available.contains(onScreen))
            problems << QStringLiteral("%1 is not on the screen").arg(QLatin1String(name));
    }
    problems << clippedTexts(dialog);

    // In a tall window the list shows more than a couple of rows.
    auto *list = dialog->findChild<ZuClipSegmentCtrl *>();
    // A share in percent of the window height; 0 turns the check off.
    const int minListShare = env("ZU_LAYOUT_LIST_SHARE").toInt();
    if (minListShare > 0 && list->isVisible()) {
        // The first row stands for all of them. An empty list, or a row without height, counts as
        // 1 px so that the division below stays valid.
        const int rowHeight = list->count() > 0 ? list->visualItemRect(list->item(0)).height() : 1;
        const int rows = list->viewport()->height() / qMax(1, rowHeight);
        // A list that already shows every row may be as low as it likes. Otherwise whole numbers
        // are compared: a share of 25 in a 1080 px window asks for 270 px, so 270 passes and 269
        // fails.
        if (rows < list->count() && list->height() * 100 < dialog->height() * minListShare)
            problems << QStringLiteral("the list is %1 px high (%2 rows of %3) in a %4 px window")
                                .arg(list->height())
                                .arg(rows)
                                .arg(list->count())
                                .arg(dialog->height());
    }

    const QString shot = env("ZU_LAYOUT_SHOT");
    // Taken after the checks but whatever they found, so a failing row still leaves a picture to
    // look at. grab() renders the dialog itself, without the window frame.
    if (!shot.isEmpty() && !dialog->grab().save(shot, "PNG"))
        problems << QStringLiteral("cannot write %1").arg(shot);
    // The summary goes to stdout and the problems to stderr, because the parent logs the first and
    // uses the second as its failure message.
    std::printf("%s: window %dx%d, minimum %dx%d, screen %dx%d, scale %g\n",
                qPrintable(QFileInfo(shot).fileName()), dialog->width(), dialog->height(),
                least.width(), least.height(), available.width(), available.height(),
                screen->devicePixelRatio());
    for (const QString &problem : qAsConst(problems))
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    std::fflush(stdout);
    dialog->setDataChanged(false);
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

// The parent side: initTestCase() makes the input files once, and each data row then starts one
// child, which gets its whole task through environment variables and answers with exit code,
// output and a PNG file.
class tst_ClipEditHostLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void screenshots_data();
    void screenshots();

private:
    // Holds the inputs and serves the children as HOME and TMPDIR. It is deleted with the test
    // object, which is why the screenshots go to the build directory.
    QTemporaryDir m_dir;
    QString m_video;
    QString m_segments;
    QString m_xvfbRun;
};

void tst_ClipEditHostLayout::initTestCase()
{
    m_xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    // A skip in initTestCase() skips all the test functions, so no row runs without xvfb-run.
    if (m_xvfbRun.isEmpty())
        QSKIP("xvfb-run is not installed");
    QVERIFY(m_dir.isValid());
    m_video = m_dir.filePath(QStringLiteral("source.mp4"));
    QVERIFY(ZuTest::makeTestVideo(m_video, QStringLiteral("1280x720"), 6, 25));
    // Three segments, two of them overlapping, so every mark of the list is on show.
    m_segments = m_dir.filePath(QStringLiteral("three.json"));
    // The file is closed when this local object goes out of scope, so its content is complete
    // before a child reads it.
    QFile file(m_segments);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second segment starts at 2000, before the first ends at 2500; the third starts exactly
    // where the second ends and so only touches it.
    file.write(R"({"segments": [{"startTime": 0, "endTime": 2500},
                   {"startTime": 2000, "endTime": 4000}, {"startTime": 4000, "endTime": 6000}]})");
}

// Values must follow the column order, and their types must match the QFETCH calls. The row name
// becomes the file name of the picture, so it has to be unique and usable as one.
void tst_ClipEditHostLayout::screenshots_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("switches");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("listShare");

    QTest::newRow("800x600") << "1280x1024"
                             << "1"
                             << "800x600"
                             << "" << 0 << false << 0;
    // The one row that demands a list share: the window fills the screen, so the list must get a
    // quarter of the height unless all its rows fit.
    QTest::newRow("1920x1080") << "1920x1080"
                               << "1"
                               << "screen"
                               << "" << 0 << false << 25;
    QTest::newRow("scale-2") << "1920x1080"
                             << "2"
                             << ""
                             << "" << 0 << false << 0;
    QTest::newRow("scale-2-basic") << "1920x1080"
                                   << "2"
                                   << ""
                                   << "" << 1 << false << 0;
    QTest::newRow("german-basic-after-switch") << "1280x1024"
                                               << "1"
                                               << ""
                                               << "de" << 1 << false << 0;
    // Ends in the same mode as "german-advanced" but gets there by way of the basic mode.
    QTest::newRow("german-advanced-after-two-switches") << "1280x1024"
                                                        << "1"
                                                        << ""
                                                        << "de" << 2 << false << 0;
    QTest::newRow("german-advanced") << "1280x1024"
                                     << "1"
                                     << ""
                                     << "de" << 0 << false << 0;
    QTest::newRow("portuguese-basic-after-switch") << "1280x1024"
                                                   << "1"
                                                   << ""
                                                   << "br" << 1 << false << 0;
    QTest::newRow("portuguese-advanced") << "1280x1024"
                                         << "1"
                                         << ""
                                         << "br" << 0 << false << 0;
    QTest::newRow("dark") << "1280x1024"
                          << "1"
                          << ""
                          << "" << 0 << true << 0;
}

void tst_ClipEditHostLayout::screenshots()
{
    QFETCH(QString, screen);
    QFETCH(QString, scale);
    QFETCH(QString, size);
    QFETCH(QString, language);
    QFETCH(int, switches);
    QFETCH(bool, dark);
    QFETCH(int, listShare);

    const QString shots = QStringLiteral(ZU_TEST_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(shots));
    const QString shot = shots + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag())
            + QStringLiteral(".png");
    // Without this, a picture left by an earlier run could satisfy the check at the end.
    QFile::remove(shot);

    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice, such as offscreen, would keep the child away from the X
    // server.
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Keeps the child from reading or writing in the real user's home directory.
    e.insert(QStringLiteral("HOME"), m_dir.path());
    e.insert(QStringLiteral("TMPDIR"), m_dir.path());
    e.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    // Sends the copy into runChild(). Without it the copy would run these tests itself and start
    // further copies.
    e.insert(QStringLiteral("ZU_LAYOUT_CHILD"), QStringLiteral("1"));
    e.insert(QStringLiteral("ZU_LAYOUT_SOURCE"), m_video);
    e.insert(QStringLiteral("ZU_LAYOUT_SEGMENTS"), m_segments);
    e.insert(QStringLiteral("ZU_LAYOUT_SIZE"), size);
    e.insert(QStringLiteral("ZU_LAYOUT_LANG"), language);
    e.insert(QStringLiteral("ZU_LAYOUT_SWITCH"), QString::number(switches));
    e.insert(QStringLiteral("ZU_LAYOUT_DARK"), dark ? QStringLiteral("1") : QString());
    e.insert(QStringLiteral("ZU_LAYOUT_LIST_SHARE"), QString::number(listShare));
    e.insert(QStringLiteral("ZU_LAYOUT_SHOT"), shot);
    QProcess child;
    child.setProcessEnvironment(e);
    // -a picks a free display number. The value after -s is a single argument made of several
    // words, for example "-screen 0 1280x1024x24", and must not be split.
    child.start(m_xvfbRun,
                {QStringLiteral("-a"), QStringLiteral("-s"),
                 QStringLiteral("-screen 0 %1x24").arg(screen),
                 QCoreApplication::applicationFilePath()});
    // Fails both when the child could not be started and when it takes longer than two minutes,
    // well above the child's own waits.
    QVERIFY(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    qInfo("%s", out.trimmed().constData());
    // The exit code means something only after a normal exit, so the status is tested first.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, err.constData());
    QVERIFY(!QImage(shot).isNull());
}

int main(int argc, char **argv)
{
    // Decided before any QApplication is made: runChild() creates its own, and a process may have
    // only one at a time.
    if (!qEnvironmentVariableIsEmpty("ZU_LAYOUT_CHILD"))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    tst_ClipEditHostLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipedithost_layout.moc"
