// A host that sees the library only as an installed package.
#include <segmentinfo.h>
#include <zucliptimeedit.h>
#include <zuexporter.h>
#include <zuwidget.h>

#include <cstdio>
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Built and run against the Qt the package was built on, never a mix of the two.
    if (QT_VERSION_MAJOR != ZU_EXPECTED_QT_MAJOR || qVersion()[0] != '0' + ZU_EXPECTED_QT_MAJOR)
        return 4;
    SegmentInfo info;
    info.endTime = 3723004;
    if (zuValueToTime(info.endTime, info.msMode) != QTime(1, 2, 3, 4))
        return 1;
    ZuWidget window(nullptr, {}, true, false);
    ZuClipTimeEdit edit(&window);
    edit.setTimeEx(QTime(0, 0, 5));
    if (edit.currentTime() != QTime(0, 0, 5))
        return 2;
    // The exporter answers on its own thread, through the event loop.
    ZuExporter exporter;
    QString message;
    QObject::connect(&exporter, &ZuExporter::failed, &app, [&](const QString &text) {
        message = text;
        app.quit();
    });
    exporter.start();
    app.exec();
    if (!message.contains(QLatin1String("No source")))
        return 3;
    std::printf("package host: ok (Qt %s)\n", qVersion());
    return 0;
}
