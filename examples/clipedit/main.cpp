// clipedit: a host application for the clip editor, and the place to learn how a host uses it.
#include "clipedithost.h"
#include "clipeditstatereport.h"
#include "clipeditstyle.h"

#include <zulangitemmodel.h>
#include <zusegmentlist.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>

namespace {

// Stands in for the positional argument when no file is given.
constexpr const char *kDefaultSource = "testsrc:duration=60,rate=25,size=1280x720";

// Parses the command line into \a options; on a mistake returns false with \a error set.
bool parseArguments(const QCoreApplication &app, ClipEditOptions *options, QString *error)
{
    // The option objects below are used twice, to declare an option and later to look up its
    // value, so each name is spelled only once.
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QCoreApplication::translate("clipedit", "Cuts a video into segments."));
    parser.addHelpOption();
    parser.addPositionalArgument(
            QStringLiteral("file"),
            QCoreApplication::translate("clipedit",
                                        "The video to open (default: a 60 s test pattern)."),
            QStringLiteral("[FILE]"));
    const QCommandLineOption segments(
            QStringLiteral("segments"),
            QCoreApplication::translate("clipedit",
                                        "Load the stored segments from a list (JSON, CSV, EDL, "
                                        "FFmetadata or chapter text, recognised by content)."),
            QStringLiteral("FILE"));
    const QCommandLineOption output(
            QStringLiteral("output"),
            QCoreApplication::translate("clipedit",
                                        "Write the result on every apply, in the format of the "
                                        "file's extension (JSON for any other)."),
            QStringLiteral("FILE"));
    // The value name shown in the help is built from the library's list of formats, with ", "
    // turned into "|", so it follows that list by itself.
    const QCommandLineOption
            format(QStringLiteral("format"),
                   QCoreApplication::translate("clipedit",
                                               "The format of --output, whatever its name."),
                   ZuSegmentList::knownFormats().replace(QLatin1String(", "), QLatin1String("|")));
    // "basic|advanced" is only help text. The parser accepts any value, which is why the permitted
    // words are checked by hand further down; the same holds for --type, --export-mode and
    // --format.
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QCoreApplication::translate("clipedit",
                                                              "Open in basic or advanced mode "
                                                              "(default: the mode last used)."),
                                  QStringLiteral("basic|advanced"));
    const QCommandLineOption
            type(QStringLiteral("type"),
                 QCoreApplication::translate("clipedit",
                                             "normal, or nomerge for a dialog without joining."),
                 QStringLiteral("normal|nomerge"));
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QCoreApplication::translate("clipedit",
                                                                 "Edit in whole seconds."));
    const QCommandLineOption
            minDuration(QStringLiteral("min-duration"),
                        QCoreApplication::translate("clipedit",
                                                    "The shortest segment, in milliseconds."),
                        QStringLiteral("MS"));
    const QCommandLineOption
            lang(QStringLiteral("lang"),
                 QCoreApplication::translate("clipedit", "The language of the texts (de, br, en)."),
                 QStringLiteral("CODE"));
    const QCommandLineOption
            converting(QStringLiteral("converting"),
                       QCoreApplication::translate("clipedit",
                                                   "Act as if the item were being converted."));
    const QCommandLineOption screenshot(
            QStringLiteral("screenshot"),
            QCoreApplication::translate("clipedit",
                                        "Render the window once loaded, write PNG and quit."),
            QStringLiteral("PNG"));
    const QCommandLineOption dark(QStringLiteral("dark"),
                                  QCoreApplication::translate("clipedit", "Use the dark look."));
    const QCommandLineOption
            batch(QStringLiteral("batch"),
                  QCoreApplication::translate("clipedit",
                                              "Report errors on stderr only, in no box."));
    const QCommandLineOption exportFolder(
            QStringLiteral("export"),
            QCoreApplication::translate("clipedit",
                                        "Export the segments as video into this folder (with "
                                        "--batch at once, without a window)."),
            QStringLiteral("DIR"));
    const QCommandLineOption
            exportMode(QStringLiteral("export-mode"),
                       QCoreApplication::translate("clipedit",
                                                   "How to export: keyframe, exact or smart."),
                       QStringLiteral("keyframe|exact|smart"));
    const QCommandLineOption snapKeyframes(
            QStringLiteral("snap-keyframes"),
            QCoreApplication::translate("clipedit",
                                        "Start with the bounds snapping to keyframes (Edit menu)."));
    // An option missing from this list is unknown to the parser, so a new one must be added here
    // as well as declared above.
    parser.addOptions({segments, output, format, mode, type, seconds, minDuration, lang, converting,
                       screenshot, dark, batch, exportFolder, exportMode, snapKeyframes});
    // process() ends the program itself for --help and for unknown options or missing values. Only
    // mistakes in the values themselves reach the checks below and come back as false.
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    // From here on a false return may leave the options partly filled, so the caller must not use
    // them after a failure.
    if (files.size() > 1) {
        *error = QCoreApplication::translate("clipedit", "Give one file at most.");
        return false;
    }
    options->source = files.isEmpty() ? QString::fromLatin1(kDefaultSource) : files.first();
    options->segmentsFile = parser.value(segments);
    options->outputFile = parser.value(output);
    options->outputFormat = parser.value(format);
    // AutoDetect counts as "no such format" here. An empty value means the option was not given
    // and is let through, leaving the choice to the output file's extension.
    if (!options->outputFormat.isEmpty()
        && ZuSegmentList::formatFromName(options->outputFormat) == ZuSegmentList::AutoDetect) {
        *error = QCoreApplication::translate("clipedit", "--format takes one of %1.")
                         .arg(ZuSegmentList::knownFormats());
        return false;
    }
    options->screenshot = parser.value(screenshot);
    options->language = parser.value(lang);
    // The flag is the reverse of the field: without --seconds the editor works in milliseconds.
    options->msMode = !parser.isSet(seconds);
    options->converting = parser.isSet(converting);
    options->dark = parser.isSet(dark);
    options->snapKeyframes = parser.isSet(snapKeyframes);
    // Both --batch and --screenshot are meant to run unattended, so either one turns off the error
    // boxes and, with them, the offer to export.
    options->interactiveErrors = !parser.isSet(batch) && !parser.isSet(screenshot);
    options->offerExport = options->interactiveErrors;
    options->exportFolder = parser.value(exportFolder);
    options->exportMode = parser.value(exportMode);
    // An empty value passes and is stored as it is; the mode is then not chosen here.
    const QString exportModeValue = options->exportMode;
    if (!exportModeValue.isEmpty() && exportModeValue != QLatin1String("keyframe")
        && exportModeValue != QLatin1String("exact") && exportModeValue != QLatin1String("smart")) {
        *error = QCoreApplication::translate("clipedit",
                                             "--export-mode takes keyframe, exact or smart.");
        return false;
    }
    // Both options are needed. --batch alone still opens the window and only silences the boxes,
    // and --export alone also takes the path with the window.
    options->batchExport = parser.isSet(batch) && !options->exportFolder.isEmpty();

    const QString modeValue = parser.value(mode);
    if (!modeValue.isEmpty() && modeValue != QLatin1String("basic")
        && modeValue != QLatin1String("advanced")) {
        *error = QCoreApplication::translate("clipedit", "--mode takes basic or advanced.");
        return false;
    }
    // Without --mode both flags stay false, which stands for "no wish given", so advanced and
    // basic are not simply opposites. They are never both true.
    options->advanced = modeValue == QLatin1String("advanced");
    options->basic = modeValue == QLatin1String("basic");

    const QString typeValue = parser.value(type);
    // A missing --type means the same as "normal".
    if (typeValue.isEmpty() || typeValue == QLatin1String("normal")) {
        options->type = 0;
    } else if (typeValue == QLatin1String("nomerge")) {
        options->type = 1;
    } else {
        *error = QCoreApplication::translate("clipedit", "--type takes normal or nomerge.");
        return false;
    }

    // Asking isSet() keeps the default of the options when the option is absent, while an explicit
    // 0 is accepted. toInt() refuses "abc", "1.5" and numbers too large for an int; -5 converts
    // but is turned down by the range check.
    if (parser.isSet(minDuration)) {
        bool ok = false;
        options->minDuration = parser.value(minDuration).toInt(&ok);
        if (!ok || options->minDuration < 0) {
            *error = QCoreApplication::translate("clipedit",
                                                 "--min-duration takes milliseconds (0 or more).");
            return false;
        }
    }
    return true;
}

// Writes the message to stderr in every case and shows a box on top of that only if asked to and
// if the platform can display one. The return value is the exit code for main(), so callers can
// write "return fail(...)".
int fail(const QString &message, bool interactive)
{
    std::fprintf(stderr, "clipedit: %s\n", qPrintable(message));
    // A box nobody can see would only keep the program from ending.
    const QString platform = QGuiApplication::platformName();
    if (interactive && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QCoreApplication::translate("clipedit", "Clip editor"),
                              message);
    return 2;
}

} // namespace

// Runs in a fixed order: application, command line, language, look, host. A mistake on the way
// ends the program with code 2. A batch export returns before the event loop starts; otherwise the
// exit code comes from the host through its finished signal.
int main(int argc, char **argv)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    QApplication app(argc, argv);
    // QSettings objects created without names of their own use these two, so they are set before
    // the host is constructed.
    QApplication::setOrganizationName(QStringLiteral("libzupclip"));
    QApplication::setApplicationName(QStringLiteral("clipedit"));

    ClipEditOptions options;
    QString error;
    // No box here: the options may be only partly filled, so interactiveErrors cannot be relied on
    // yet.
    if (!parseArguments(app, &options, &error))
        return fail(error, false);

#ifdef CLIPEDIT_BUILD_TRANSLATIONS_DIR
    // Added before the language is chosen, so that translations in the build directory can be
    // found by the call below.
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(CLIPEDIT_BUILD_TRANSLATIONS_DIR));
#endif
    if (!options.language.isEmpty() && !ZuLangItemModel::setCurrentLangName(options.language)) {
        return fail(QCoreApplication::translate("clipedit", "There is no translation for \"%1\".")
                            .arg(options.language),
                    options.interactiveErrors);
    }
    // Set before the host exists, so its widgets are created with the final style, palette and
    // style sheet.
    applyClipEditStyle(app, options.dark);

    // Constructed before the host so that SIGUSR1, which by default ends a process, is already
    // handled while the host starts. It is also destroyed after the host; its QPointer copes with
    // a dialog that is gone by then.
    ClipEditStateReport stateReport;
    ClipEditHost host(options);
    if (options.batchExport) {
        // Code 2 comes with an error string, which fail() prints before returning 2 again. Other
        // codes are passed on unchanged.
        const int code = host.exportBatch();
        return code == 2 ? fail(host.errorString(), false) : code;
    }
    // The signal's argument becomes the return value of app.exec(), and so the exit code of the
    // program.
    QObject::connect(&host, &ClipEditHost::finished, &app, &QCoreApplication::exit);
    if (!host.start())
        return fail(host.errorString(), options.interactiveErrors);
    // The dialog is asked for only after start() has succeeded. A signal handled before this line
    // would report no segments or widgets.
    stateReport.setDialog(host.dialog());
    return app.exec();
}
