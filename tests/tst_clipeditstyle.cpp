#include "clipeditstyle.h"

#include <segmentinfo.h>
#include <zuclipdialog.h>
#include <zuclipsegmentctrl.h>
#include <zuclipsegmentwidget.h>
#include <zucliptimeedit.h>
#include <zumediapreviewwidget.h>
#include <zupref.h>
#include <zusliderbar.h>

#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char *const kTimelineImageProperties[] = {
        "fore",      "gone",    "clipFore", "clipForeSelected",
        "clipStart", "clipEnd", "thumb",    "disableThumb",
};

// The selectors of a sheet: object names after '#', class names starting with an upper-case
// letter (the library's and Qt's), pseudo-states and sub-controls dropped.
void selectorNames(const QString &sheet, QSet<QString> *objectNames, QSet<QString> *classNames)
{
    QString text = sheet;
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("\\{[^}]*\\}")));
    static const QRegularExpression id(QStringLiteral("#([A-Za-z_][A-Za-z0-9_]*)"));
    static const QRegularExpression type(QStringLiteral("(?:^|[\\s,])([A-Z][A-Za-z0-9_]*)"));
    for (auto it = id.globalMatch(text); it.hasNext();)
        objectNames->insert(it.next().captured(1));
    for (auto it = type.globalMatch(text); it.hasNext();)
        classNames->insert(it.next().captured(1));
}

// The pictures named by string properties ("qproperty-thumb: \"...\""), which the widgets load
// as plain pixmaps; url() values are icons.
QSet<QString> propertyPicturePaths(const QString &sheet)
{
    static const QRegularExpression picture(
            QStringLiteral("qproperty-[A-Za-z]+\\s*:\\s*\"(:/clipedit/[^\"]+)\""));
    QSet<QString> paths;
    for (auto it = picture.globalMatch(sheet); it.hasNext();)
        paths << it.next().captured(1);
    return paths;
}

QStringList resourcePaths(const QString &sheet)
{
    static const QRegularExpression path(QStringLiteral(":/clipedit/[^\"\\)\\s;]+"));
    QStringList paths;
    auto it = path.globalMatch(sheet);
    while (it.hasNext())
        paths << it.next().captured(0);
    paths.removeDuplicates();
    return paths;
}

bool hasOpaquePixel(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) > 128)
                return true;
        }
    }
    return false;
}

// What the style sheet rules warn about: a rule Qt could not parse, or a property it could not set.
QStringList g_styleWarnings;

void collectStyleWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's own notice is not about the sheet.
    if ((type == QtWarningMsg || type == QtCriticalMsg)
        && !message.contains(QLatin1String("propagateSizeHints")))
        g_styleWarnings << message;
}

} // namespace

class tst_ClipEditStyle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void sheetImages_data();
    void sheetImages();
    void sheetApplies_data();
    void sheetApplies();
    void sliderBarStyled_data();
    void sliderBarStyled();
    void dragPictureStyled_data();
    void dragPictureStyled();
    void iconButtonsNamed();
    void sheetNamesExist();
    void dialogIconButtonsNamed();
    void readableInBothLooks_data();
    void readableInBothLooks();
};

void tst_ClipEditStyle::initTestCase()
{
    // The dialog reads its display mode from the preferences: keep them out of the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("zupclip-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_clipeditstyle"));
    QVERIFY2(QImageReader::supportedImageFormats().contains("svg"),
             "Qt's SVG image plugin is missing (Debian package libqt5svg5 or libqt6svg6)");
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

void tst_ClipEditStyle::cleanup()
{
    qApp->setStyleSheet(QString());
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_ClipEditStyle::sheetImages_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Every picture a sheet names is in the resource and renders at its own size, sharp at the
// screen's ratio: icons through QIcon, property pictures through their @2x twins. The suite runs
// once at ratio 1 and once at ratio 2 (QT_SCALE_FACTOR).
void tst_ClipEditStyle::sheetImages()
{
    QFETCH(bool, dark);
    const qreal dpr = qApp->devicePixelRatio();
    const QString sheet = clipEditStyleSheet(dark, 1.0);
    QVERIFY(!sheet.isEmpty());
    const QStringList paths = resourcePaths(sheet);
    QVERIFY(paths.size() > 30);
    const QSet<QString> pictures = propertyPicturePaths(sheet);
    QCOMPARE(pictures.size(), 9); // eight of the timeline and the drag picture

    for (const QString &path : paths) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QImageReader reader(path);
        const QSize logical = reader.size();
        QVERIFY2(logical.isValid() && !logical.isEmpty(), qPrintable(path));

        if (pictures.contains(path)) {
            const QPixmap plain(path);
            QCOMPARE(plain.size(), logical);
            QCOMPARE(plain.devicePixelRatio(), 1.0);
            QVERIFY2(hasOpaquePixel(plain.toImage()), qPrintable(path));

            QString twinPath = path;
            twinPath.replace(QLatin1String(".svg"), QLatin1String("@2x.svg"));
            const QPixmap twin(twinPath);
            QVERIFY2(!twin.isNull(), qPrintable(twinPath));
            QCOMPARE(twin.devicePixelRatio(), 2.0);
            QCOMPARE(twin.size(), logical * 2);
        } else {
            const QIcon icon(path);
            QVERIFY2(!icon.isNull(), qPrintable(path));
            const QPixmap pixmap = icon.pixmap(logical);
            QCOMPARE(pixmap.devicePixelRatio(), dpr);
            QCOMPARE(pixmap.size(), logical * dpr);
            QVERIFY2(hasOpaquePixel(pixmap.toImage()), qPrintable(path));
        }
    }

    // Above ratio 1 the sheet names only twins for the property pictures, and nothing else
    // changes.
    const QString sharp = clipEditStyleSheet(dark, 2.0);
    const QSet<QString> sharpPictures = propertyPicturePaths(sharp);
    QCOMPARE(sharpPictures.size(), pictures.size());
    for (const QString &path : sharpPictures)
        QVERIFY2(path.endsWith(QLatin1String("@2x.svg")), qPrintable(path));
    QStringList sharpIcons = resourcePaths(sharp);
    QStringList icons = paths;
    for (const QString &path : sharpPictures)
        sharpIcons.removeAll(path);
    for (const QString &path : pictures)
        icons.removeAll(path);
    QCOMPARE(sharpIcons, icons);
}

void tst_ClipEditStyle::sheetApplies_data()
{
    sheetImages_data();
}

// The sheet parses and sets every property it names without a warning, and the palette matches.
void tst_ClipEditStyle::sheetApplies()
{
    QFETCH(bool, dark);
    g_styleWarnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectStyleWarnings);
    applyClipEditStyle(*qApp, dark);
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new ZuSliderBar;
        bar->setObjectName(QStringLiteral("clip_slider"));
        layout->addWidget(bar);
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("clip_show_clip"));
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!button->icon().isNull());

        // Disabled icons fade on both palettes (Fusion alone keeps a light icon light).
        const QImage normal = button->icon().pixmap(QSize(18, 18)).toImage();
        const QImage disabled = button->icon().pixmap(QSize(18, 18), QIcon::Disabled).toImage();
        int normalAlpha = 0;
        int disabledAlpha = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x) {
                normalAlpha = qMax(normalAlpha, qAlpha(normal.pixel(x, y)));
                disabledAlpha = qMax(disabledAlpha, qAlpha(disabled.pixel(x, y)));
            }
        }
        QCOMPARE(normalAlpha, 255);
        QVERIFY2(disabledAlpha < 128, qPrintable(QString::number(disabledAlpha)));

        // Message boxes show the look's own icons, at the screen's ratio.
        for (QStyle::StandardPixmap icon :
             {QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxInformation,
              QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical}) {
            const QString path = clipEditStandardIconPath(icon, dark);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const QPixmap shown = qApp->style()->standardIcon(icon).pixmap(QSize(32, 32));
            QCOMPARE(shown.devicePixelRatio(), qApp->devicePixelRatio());
            QCOMPARE(shown.toImage(), QIcon(path).pixmap(QSize(32, 32)).toImage());
        }
        QVERIFY(clipEditStandardIconPath(QStyle::SP_DialogOkButton, dark).isEmpty());
    }
    qInstallMessageHandler(previous);
    QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join(QLatin1Char('\n'))));

    const int lightness = qApp->palette().color(QPalette::Window).lightness();
    QVERIFY(dark ? lightness < 80 : lightness > 200);
    const int textLightness = qApp->palette().color(QPalette::WindowText).lightness();
    QVERIFY(dark ? textLightness > 200 : textLightness < 80);
}

void tst_ClipEditStyle::sliderBarStyled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    QTest::newRow("light timeline") << false << QStringLiteral("clip_slider");
    QTest::newRow("dark timeline") << true << QStringLiteral("clip_slider");
    QTest::newRow("light row bar") << false << QStringLiteral("clip_segment_slider");
    QTest::newRow("dark row bar") << true << QStringLiteral("clip_segment_slider");
}

// A bar styled by the sheet gets an image for every property and paints groove, span, tags and
// thumb where its geometry puts them.
void tst_ClipEditStyle::sliderBarStyled()
{
    QFETCH(bool, dark);
    QFETCH(QString, name);
    const qreal dpr = qApp->devicePixelRatio();

    QWidget window;
    window.setStyleSheet(clipEditStyleSheet(dark, dpr));
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new ZuSliderBar;
    bar->setObjectName(name);
    layout->addWidget(bar);
    window.resize(420, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (const char *property : kTimelineImageProperties) {
        const QString path = bar->property(property).toString();
        QVERIFY2(!path.isEmpty(), property);
        const QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QCOMPARE(pixmap.devicePixelRatio(), dpr > 1.0 ? 2.0 : 1.0);
    }
    QVERIFY(bar->foreTop() >= 0);
    QVERIFY(bar->clipForeTop() >= 0);
    QVERIFY(bar->clipTagTop() >= 0);
    QVERIFY(bar->thumbTop() >= 0);
    QVERIFY(bar->horiMargin() > 0);

    bar->setRange(0, 1000);
    bar->setMinClip(250);
    bar->setMaxClip(750);
    bar->setValue(500);
    auto paint = [bar](int type) {
        bar->setType(type);
        return bar->grab().toImage();
    };
    const QImage all = paint(ZuSliderBar::ShowThumb | ZuSliderBar::ShowClipSpan
                             | ZuSliderBar::ShowClipTags);
    const QImage noTags = paint(ZuSliderBar::ShowThumb | ZuSliderBar::ShowClipSpan);
    const QImage noThumb = paint(ZuSliderBar::ShowClipSpan | ZuSliderBar::ShowClipTags);
    const QImage thumbOnly = paint(ZuSliderBar::ShowThumb);

    const int margin = bar->horiMargin();
    const double scale = double(bar->width() - 2 * margin) / 1000.0;
    auto x = [&](int position) { return int(position * scale + margin); };
    // Whether two paintings differ anywhere in the logical columns left..right.
    auto differ = [&](const QImage &a, const QImage &b, int left, int right) {
        for (int px = int(left * dpr); px < int(right * dpr); ++px) {
            for (int py = 0; py < a.height(); ++py) {
                if (a.pixel(px, py) != b.pixel(px, py))
                    return true;
            }
        }
        return false;
    };
    QVERIFY2(differ(all, noThumb, x(500) - 4, x(500) + 4), "no thumb");
    QVERIFY2(differ(all, noTags, x(250) - 6, x(250)), "no start tag");
    QVERIFY2(differ(all, noTags, x(750), x(750) + 6), "no end tag");
    QVERIFY2(differ(noTags, thumbOnly, x(300), x(450)), "no clip span");
    QVERIFY2(!differ(noTags, thumbOnly, x(50), x(200)), "span beyond the clip");

    const QPixmap fore(bar->fore());
    const int grooveY = bar->foreTop() + int(fore.height() / fore.devicePixelRatio()) / 2;
    const QPoint grooveAt = QPoint(x(100), grooveY) * dpr;
    const QPoint aboveGroove = QPoint(x(100), 0) * dpr;
    QVERIFY2(thumbOnly.pixel(grooveAt) != thumbOnly.pixel(aboveGroove), "no groove");
}

void tst_ClipEditStyle::dragPictureStyled_data()
{
    sheetImages_data();
}

// The segment list shows the look's picture under the pointer while a row is dragged.
void tst_ClipEditStyle::dragPictureStyled()
{
    QFETCH(bool, dark);
    const qreal dpr = qApp->devicePixelRatio();
    QWidget window;
    window.setStyleSheet(clipEditStyleSheet(dark, dpr));
    auto *list = new ZuClipSegmentCtrl(&window);
    list->setObjectName(QStringLiteral("clip_segmentctrl"));
    list->ensurePolished();
    const QPixmap picture(list->dragImage());
    QVERIFY2(!picture.isNull(), qPrintable(list->dragImage()));
    QCOMPARE(picture.devicePixelRatio(), dpr > 1.0 ? 2.0 : 1.0);
}

// Buttons that show no text get their tool tip as accessible name, and keep it in step.
void tst_ClipEditStyle::iconButtonsNamed()
{
    QWidget root;
    auto *split = new QToolButton(&root);
    split->setToolTip(QStringLiteral("Split (S)"));
    auto *inner = new QWidget(&root);
    auto *moveUp = new QPushButton(inner);
    moveUp->setToolTip(QStringLiteral("Move Up (Ctrl+Up)"));
    auto *apply = new QPushButton(QStringLiteral("Apply"), &root);
    apply->setToolTip(QStringLiteral("Apply the segments"));
    auto *bare = new QToolButton(&root);

    nameIconButtons(&root);
    QCOMPARE(split->accessibleName(), QStringLiteral("Split (S)"));
    QCOMPARE(moveUp->accessibleName(), QStringLiteral("Move Up (Ctrl+Up)"));
    QVERIFY(apply->accessibleName().isEmpty());
    QVERIFY(bare->accessibleName().isEmpty());

    // A language switch sets the tool tips again; a second call changes nothing.
    nameIconButtons(&root);
    split->setToolTip(QStringLiteral("Teilen (S)"));
    moveUp->setToolTip(QStringLiteral("Nach oben (Strg+Hoch)"));
    QCOMPARE(split->accessibleName(), QStringLiteral("Teilen (S)"));
    QCOMPARE(moveUp->accessibleName(), QStringLiteral("Nach oben (Strg+Hoch)"));
    QCOMPARE(root.findChildren<QObject *>(QStringLiteral("clipedit_icon_button_namer")).size(), 1);

    nameIconButtons(nullptr);
}

namespace {

void loadTwoSegments(ZuClipDialog &dialog)
{
    dialog.setSourceTimeInfo(10000, 0);
    QList<SegmentInfo> segments;
    for (int i = 0; i < 2; ++i) {
        SegmentInfo info;
        info.startTime = i * 5000;
        info.endTime = (i + 1) * 5000;
        info.rangeStart = 0;
        info.rangeEnd = 10000;
        info.clipDataIndex = i + 1;
        segments << info;
    }
    dialog.setClipData(segments);
}

} // namespace

// Every object and class name the sheet addresses is one the widgets really have, so a renamed
// widget cannot silently lose its look.
void tst_ClipEditStyle::sheetNamesExist()
{
    ZuClipDialog dialog(nullptr, QStringLiteral("clip.mp4"), ZuClipDialog::TYPE_NORMAL, false, true);
    loadTwoSegments(dialog);

    QSet<QString> haveObjects;
    QSet<QString> haveClasses;
    QList<QObject *> objects = dialog.findChildren<QObject *>();
    objects << &dialog;
    for (QObject *object : qAsConst(objects)) {
        haveObjects << object->objectName();
        for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass())
            haveClasses << QLatin1String(meta->className());
    }
    haveClasses << QStringLiteral("QToolTip"); // tool tips are styled by that name

    for (bool dark : {false, true}) {
        QSet<QString> objectNames;
        QSet<QString> classNames;
        selectorNames(clipEditStyleSheet(dark, 1.0), &objectNames, &classNames);
        QVERIFY(objectNames.size() > 40);
        for (const QString &name : qAsConst(objectNames))
            QVERIFY2(haveObjects.contains(name), qPrintable(name));
        for (const QString &name : qAsConst(classNames))
            QVERIFY2(haveClasses.contains(name), qPrintable(name));
    }
}

// In the real window every button that shows only an icon ends up with a spoken name.
void tst_ClipEditStyle::dialogIconButtonsNamed()
{
    ZuClipDialog dialog(nullptr, QStringLiteral("clip.mp4"), ZuClipDialog::TYPE_NORMAL, false, true);
    loadTwoSegments(dialog);
    nameIconButtons(&dialog);
    int iconOnly = 0;
    const auto buttons = dialog.findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!button->text().isEmpty())
            continue;
        ++iconOnly;
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        // The tip is heard too: as the name where the host named the button after it, or as
        // the description where the library named it by its action.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY2(iface->text(QAccessible::Name) == button->toolTip()
                         || iface->text(QAccessible::Description) == button->toolTip(),
                 qPrintable(button->objectName()));
    }
    QVERIFY(iconOnly >= 18); // nine clip buttons, six of the player, four list buttons, the switch
}

void tst_ClipEditStyle::readableInBothLooks_data()
{
    sheetImages_data();
}

// Rows other than the current one are disabled by the list, and must still read well; the mute
// button's menu half must not be a dark block.
void tst_ClipEditStyle::readableInBothLooks()
{
    QFETCH(bool, dark);
    applyClipEditStyle(*qApp, dark);
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, true, true);
    loadTwoSegments(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setCurrentSegment(0);
    ZuClipSegmentWidget *other = dialog.getClipSegmentWidget(1);
    QVERIFY(other && !other->isEnabled());

    // The WCAG contrast of the darkest and lightest pixels of a text on its own background.
    const auto contrast = [](const QImage &image) {
        qreal darkest = 1.0;
        qreal lightest = 0.0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const auto lin = [](qreal v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                const qreal l = 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF())
                        + 0.0722 * lin(c.blueF());
                darkest = qMin(darkest, l);
                lightest = qMax(lightest, l);
            }
        }
        return (lightest + 0.05) / (darkest + 0.05);
    };
    for (QWidget *text :
         {static_cast<QWidget *>(other->segNameLabel), static_cast<QWidget *>(other->startLabel),
          static_cast<QWidget *>(other->startTimeEdit),
          static_cast<QWidget *>(other->segDurationLabel)}) {
        const qreal ratio = contrast(text->grab().toImage());
        QVERIFY2(ratio >= 4.5,
                 qPrintable(QStringLiteral("%1: contrast %2").arg(text->objectName()).arg(ratio)));
    }

    auto *mute = dialog.findChild<QToolButton *>(QStringLiteral("zu_media_mute"));
    QVERIFY(mute && mute->menu());
    const QImage button = mute->grab().toImage();
    const QColor panel = dialog.previewWidget()->grab().toImage().pixelColor(1, 1);
    int black = 0;
    for (int y = 0; y < button.height(); ++y) {
        for (int x = 0; x < button.width(); ++x) {
            const QColor c = button.pixelColor(x, y);
            if (c.alpha() > 128 && c.value() < 30 && qAbs(c.value() - panel.value()) > 20)
                ++black;
        }
    }
    QVERIFY2(black * 20 < button.width() * button.height(),
             qPrintable(QStringLiteral("%1 black pixels").arg(black)));
}

QTEST_MAIN(tst_ClipEditStyle)
#include "tst_clipeditstyle.moc"
