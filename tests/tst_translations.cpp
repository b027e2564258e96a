// The shipped catalogues (translations/zupclip_<lang>.ts): complete for every text of the current
// sources, and loaded at run time so that an open clip dialog changes language in all its parts.

#include "zuclipdialog_testkit.h"

#include <zulangitemmodel.h>
#include <zumediapreviewwidget.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QXmlStreamReader>

using namespace ZuTest;

namespace {

// The parts of a .ts file that the tests compare. When error is not empty, messages may hold just
// the part read up to the failure, so callers check error first.
struct Catalogue
{
    struct Message
    {
        QString context;
        QString source;
        QStringList translations; // one, or one per plural form
        QString type; // "unfinished", "obsolete", "vanished" or empty
    };
    QString language;
    QList<Message> messages;
    QString error;

    // Joins context and source with the control character 0x1f, which XML 1.0 text cannot contain,
    // so "A" + "BC" and "AB" + "C" stay different keys. Being a set, the result counts two
    // messages with the same context and source once.
    QSet<QString> keys() const
    {
        QSet<QString> result;
        for (const Message &message : messages)
            result.insert(message.context + QLatin1Char('\x1f') + message.source);
        return result;
    }
};

// Walks the XML as a stream: start tags fill one Message, and its closing tag appends it to the
// list. Failure is reported through Catalogue::error, both for a file that cannot be opened and
// for broken XML.
Catalogue readCatalogue(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Catalogue::Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name(); // QStringRef on Qt 5, QStringView on Qt 6
            if (name == QLatin1String("TS")) {
                catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
            } else if (name == QLatin1String("name")) {
                // The name stands once at the head of a context, before its messages, so it is
                // kept outside the loop's branches and copied into each message that follows.
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // Starting from a fresh Message drops the translations of the one before;
                // otherwise they would pile up, since the later branches append.
                message = Catalogue::Message{context, QString(), QStringList(), QString()};
            } else if (name == QLatin1String("source")) {
                message.source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                message.type = xml.attributes().value(QLatin1String("type")).toString();
                // With numerus="yes" the text sits in numerusform children. readElementText()
                // treats child elements as an error by default, so these messages are left to the
                // branch below, which adds one entry per plural form.
                if (xml.attributes().value(QLatin1String("numerus")) != QLatin1String("yes"))
                    message.translations << xml.readElementText();
            } else if (name == QLatin1String("numerusform")) {
                message.translations << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            catalogue.messages << message;
        }
    }
    // The loop also ends on a parse error, because atEnd() is then true, so a file cut off halfway
    // is told apart from a complete one here.
    if (xml.hasError())
        catalogue.error = xml.errorString();
    return catalogue;
}

// Collects markers such as %1 and %L1 as a set, so order and repetition do not count: "%1 of %2"
// matches "%2 von %1", but %1 does not match %L1. The plural marker %n has no digit and is not
// collected, so a plural form may leave the number out.
QSet<QString> placeholders(const QString &text)
{
    QSet<QString> result;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%L?\\d+"))
                                                 .globalMatch(text);
    while (it.hasNext())
        result.insert(it.next().captured());
    return result;
}

// A button that is not found yields "<no name>" with its object name filled in. The comparison of
// the lists then fails with a readable entry instead of a crash on a null pointer.
QString toolTip(QObject *parent, const char *name)
{
    auto *button = child<QAbstractButton>(parent, name);
    return button ? button->toolTip() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QString text(QObject *parent, const char *name)
{
    auto *label = child<QLabel>(parent, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

/// What the open dialog shows: its own texts, the first row's and the player's.
QStringList shownBy(ZuClipDialog *dialog)
{
    ZupClipPlayer *p = player(dialog);
    // The first row is sampled, so the dialog must have been given clip data before this is
    // called.
    QWidget *row = list(dialog)->itemWidget(list(dialog)->item(0));
    if (!p || !row)
        return {QStringLiteral("<no player or row>")};
    // The lists below are compared with this one by position. A text added here needs its
    // counterpart at the same place in kEnglish, kGerman and kBrazilian.
    return {dialog->windowTitle(),
            button(dialog, "applyButton")->text(),
            button(dialog, "closeButton")->text(),
            child<QCheckBox>(dialog, "checkboxMerge")->text(),
            toolTip(dialog, "clip_show_clip"),
            toolTip(dialog, "clip_new_clip"),
            toolTip(dialog, "clip_segment_delete"),
            toolTip(dialog, "clip_moveup"),
            text(dialog, "label_info_start"),
            text(dialog, "labelClip"),
            text(dialog, "labelDuration"),
            text(row, "clip_seg_name"),
            text(row, "clip_lb_start"),
            text(row, "clip_lb_end"),
            text(row, "clip_lb_duration"),
            toolTip(p, "clip_play_all_segments"),
            toolTip(p, "clip_start_point"),
            toolTip(p, "clip_video_split"),
            toolTip(p, "clip_add_clip"),
            toolTip(p, "zu_media_play"),
            toolTip(p, "zu_media_mute"),
            text(p, "zu_media_info")};
}

// The figures follow from the records that switchingRetranslatesOpenDialog() sets: 0 to 2000 and
// 3000 to 10000 make two segments, the first lasting 2 seconds and both together 2000 + 7000 =
// 9000 ms, shown as 00:00:09.000.
const QStringList kEnglish{QStringLiteral("Clip - item"),
                           QStringLiteral("Apply"),
                           QStringLiteral("Close"),
                           QStringLiteral("Output segments as a whole one"),
                           QStringLiteral("Show Basic Mode"),
                           QStringLiteral("New Clip (T)"),
                           QStringLiteral("Delete Clip (Delete)"),
                           QStringLiteral("Move Up (Ctrl+Up)"),
                           QStringLiteral("Start:"),
                           QStringLiteral("Clip:2 segments (Total)"),
                           QStringLiteral("Total Duration: 00:00:09.000"),
                           QStringLiteral("Segment 01"),
                           QStringLiteral("Start:"),
                           QStringLiteral("End:"),
                           QStringLiteral("Duration: 00:00:02.000"),
                           QStringLiteral("Play All Segments (A)"),
                           QStringLiteral("Set Start Point (E)"),
                           QStringLiteral("Split (S)"),
                           QStringLiteral("New Clip (T)"),
                           QStringLiteral("Play (Z, L, Space)"),
                           QStringLiteral("Mute (M)"),
                           QStringLiteral("320 × 240, 25.00 frames per second")};

// "Clip - item" and "Segment 01" read the same as in English, so these two entries cannot reveal a
// missed switch; the other twenty can. Key names are translated along with the texts, as in "Entf"
// and "Strg+Hoch".
const QStringList kGerman{QStringLiteral("Clip - item"),
                          QStringLiteral("Übernehmen"),
                          QStringLiteral("Schließen"),
                          QStringLiteral("Segmente zu einer Datei zusammenfügen"),
                          QStringLiteral("Zum einfachen Modus wechseln"),
                          QStringLiteral("Neuer Clip (T)"),
                          QStringLiteral("Clip löschen (Entf)"),
                          QStringLiteral("Nach oben (Strg+Hoch)"),
                          QStringLiteral("Anfang:"),
                          QStringLiteral("Clip:2 Segmente (gesamt)"),
                          QStringLiteral("Gesamtdauer: 00:00:09.000"),
                          QStringLiteral("Segment 01"),
                          QStringLiteral("Anfang:"),
                          QStringLiteral("Ende:"),
                          QStringLiteral("Dauer: 00:00:02.000"),
                          QStringLiteral("Alle Segmente abspielen (A)"),
                          QStringLiteral("Anfangspunkt setzen (E)"),
                          QStringLiteral("Teilen (S)"),
                          QStringLiteral("Neuer Clip (T)"),
                          QStringLiteral("Wiedergabe (Z, L, Leertaste)"),
                          QStringLiteral("Stummschalten (M)"),
                          QStringLiteral("320 × 240, 25.00 Bilder pro Sekunde")};

// No entry here equals its English counterpart, so a text that was not renewed shows up wherever
// it is. The frame rate keeps its decimal point, "25.00", as in the other two lists.
const QStringList kBrazilian{QStringLiteral("Clipe - item"),
                             QStringLiteral("Aplicar"),
                             QStringLiteral("Fechar"),
                             QStringLiteral("Unir os segmentos em um único arquivo"),
                             QStringLiteral("Mudar para o modo básico"),
                             QStringLiteral("Novo clipe (T)"),
                             QStringLiteral("Excluir clipe (Delete)"),
                             QStringLiteral("Mover para cima (Ctrl+Cima)"),
                             QStringLiteral("Início:"),
                             QStringLiteral("Clipe:2 segmentos (total)"),
                             QStringLiteral("Duração total: 00:00:09.000"),
                             QStringLiteral("Segmento 01"),
                             QStringLiteral("Início:"),
                             QStringLiteral("Fim:"),
                             QStringLiteral("Duração: 00:00:02.000"),
                             QStringLiteral("Reproduzir todos os segmentos (A)"),
                             QStringLiteral("Definir ponto inicial (E)"),
                             QStringLiteral("Dividir (S)"),
                             QStringLiteral("Novo clipe (T)"),
                             QStringLiteral("Reproduzir (Z, L, Espaço)"),
                             QStringLiteral("Silenciar (M)"),
                             QStringLiteral("320 × 240, 25.00 quadros por segundo")};

} // namespace

// The completeness test compares the .ts files with texts extracted once in initTestCase(). The
// remaining tests work on the compiled catalogues, switching the language through ZuLangItemModel
// while a dialog is open or before a player reports an error.
class tst_Translations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueIsComplete_data();
    void catalogueIsComplete();
    void switchingRetranslatesOpenDialog();
    void historyStepsFollowTheLanguage();
    void playerOpenErrorsAreTranslated_data();
    void playerOpenErrorsAreTranslated();

private:
    // Keys in the form made by Catalogue::keys(), filled once in initTestCase() and read by
    // catalogueIsComplete().
    QSet<QString> m_sourceKeys;
};

// Runs lupdate into a scratch file and keeps the keys of what it found. A check that fails here
// stops the whole test program, because Qt Test runs no test function after a failed
// initTestCase().
void tst_Translations::initTestCase()
{
    useTestPreferences();
    ZuLangItemModel::addTranslationDirectory(QStringLiteral(ZU_TRANSLATIONS_BUILD_DIR));

    // What the sources hold now, extracted afresh the way update_translations does.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fresh = dir.filePath(QStringLiteral("zupclip_xx.ts"));
    // The target file is new, so nothing is merged in from earlier translations, and without
    // locations the output holds just the texts.
    QStringList arguments{QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
                          QStringLiteral("none"), QStringLiteral("-silent")};
    // The macro carries several directories in one string, separated by commas, so a directory
    // name cannot itself contain a comma.
    arguments << QStringLiteral(ZU_TRANSLATED_SOURCE_DIRS).split(QLatin1Char(','));
    arguments << QStringLiteral("-ts") << fresh;
    QProcess lupdate;
    // Error output is merged into the normal output, so that the failure message below shows what
    // lupdate complained about.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(ZU_LUPDATE), arguments);
    // This is false both when two minutes run out and when the program could not be started;
    // errorString() tells which.
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    const QByteArray output = lupdate.readAll();
    // The exit code means something only after a normal exit, so a crash has to be ruled out along
    // with it.
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             output.constData());
    const Catalogue current = readCatalogue(fresh);
    QVERIFY2(current.error.isEmpty(), qPrintable(current.error));
    m_sourceKeys = current.keys();
    // lupdate can succeed and still find next to nothing, for instance in wrong directories. Fewer
    // than 51 texts counts as such a run, and the test stops here rather than calling the
    // catalogues stale later.
    QVERIFY(m_sourceKeys.size() > 50);
}

void tst_Translations::init()
{
    clearPreferences();
    // This setting is static and so outlives a single dialog; it is put back to one second before
    // each test.
    ZuClipDialog::setMinimumClipDuration(1000);
}

void tst_Translations::cleanup()
{
    // cleanup() also runs after a failed test, so the next one starts in the source language in
    // either case.
    ZuLangItemModel::setCurrentLangName(QStringLiteral("en"));
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_Translations::catalogueIsComplete_data()
{
    // "name" is what the file and the language model use, while "language" is the code written
    // inside the file. They differ for Brazilian Portuguese: "br" and "pt_BR".
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");

    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("de");
    // The dialog's wide-language rule knows Brazilian Portuguese by the catalogue name "br".
    QTest::newRow("Brazilian Portuguese") << QStringLiteral("br") << QStringLiteral("pt_BR");
}

// Goes from the whole to the parts: the file can be read and states the right language, its keys
// equal those of the sources, its messages are finished, and its compiled form is there for the
// model to offer.
void tst_Translations::catalogueIsComplete()
{
    QFETCH(QString, name);
    QFETCH(QString, language);

    const Catalogue catalogue = readCatalogue(QStringLiteral(ZU_TRANSLATIONS_SOURCE_DIR "/zupclip_")
                                              + name + QStringLiteral(".ts"));
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));
    QCOMPARE(catalogue.language, language);

    // Same texts as the sources: none missing, none left over from texts that have gone.
    const QSet<QString> keys = catalogue.keys();
    // The difference is taken both ways: texts the catalogue lacks, and texts it still has
    // although the sources do not. A QSet has no fixed order, so the results are sorted to keep
    // the messages the same from run to run.
    QStringList missing = (m_sourceKeys - keys).values();
    QStringList stale = (keys - m_sourceKeys).values();
    missing.sort();
    stale.sort();
    // The separator inside the keys is a control character, so it is swapped for ": " before the
    // keys are printed.
    missing.replaceInStrings(QStringLiteral("\x1f"), QStringLiteral(": "));
    stale.replaceInStrings(QStringLiteral("\x1f"), QStringLiteral(": "));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(" | ")));
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("not in the sources: ") + stale.join(" | ")));

    for (const Catalogue::Message &message : catalogue.messages) {
        const QByteArray where = (message.context + QStringLiteral(": ") + message.source).toUtf8();
        // A finished message has no type attribute. "unfinished", "obsolete" and "vanished" all
        // fail here.
        QVERIFY2(message.type.isEmpty(), where + " is " + message.type.toUtf8());
        QVERIFY2(!message.translations.isEmpty(), where.constData());
        for (const QString &translation : message.translations) {
            QVERIFY2(!translation.trimmed().isEmpty(), where + " has an empty translation");
            // The check is made per plural form, so one form that lost its %1 is found even if the
            // others have it.
            QVERIFY2(placeholders(translation) == placeholders(message.source),
                     where + " -> " + translation.toUtf8() + " changes the placeholders");
        }
    }

    QVERIFY2(QFile::exists(QStringLiteral(ZU_TRANSLATIONS_BUILD_DIR "/zupclip_") + name
                           + QStringLiteral(".qm")),
             "the catalogue was not compiled into the build");
    // Having the .qm file is not enough: the model must also list the language under the name that
    // setCurrentLangName() is given in the other tests.
    QVERIFY(ZuLangItemModel::instance()->availableLanguages().contains(name));
}

void tst_Translations::switchingRetranslatesOpenDialog()
{
    // Set before the dialog is built, so that it opens in the mode the expected lists describe,
    // with a button that offers "Show Basic Mode".
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    dialog.setSourceTimeInfo(10000, 0);
    dialog.setClipData({record(0, 2000, 1), record(3000, 10000, 2)});
    dialog.show();
    QVERIFY(openTestSource(player(&dialog), 10000, true));
    dialog.retranslate();

    QCOMPARE(ZuLangItemModel::currentLangName(), QStringLiteral("en"));
    QCOMPARE(shownBy(&dialog), kEnglish);
    QCOMPARE(dialog.minimumWidth(), 760);

    // The model alone renews the open window: nothing here calls retranslate() again.
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    QCOMPARE(shownBy(&dialog), kGerman);
    QCOMPARE(dialog.minimumWidth(), 760);

    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("br")));
    QCOMPARE(shownBy(&dialog), kBrazilian);
    // Brazilian Portuguese raises the minimum width from 760 to 790; German above got by with 760.
    QCOMPARE(dialog.minimumWidth(), 790);

    // Back to the source language; the wider window stays as it is.
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("en")));
    QCOMPARE(shownBy(&dialog), kEnglish);
    QCOMPARE(dialog.minimumWidth(), 790);
}

void tst_Translations::historyStepsFollowTheLanguage()
{
    ZuPref::setValue(QStringLiteral("showClips"), true);
    ZuClipDialog dialog(nullptr, QStringLiteral("item"), ZuClipDialog::TYPE_NORMAL, false, true);
    dialog.setSourceTimeInfo(10000, 0);
    // Two records are needed, since a lone row would have nowhere to move down to.
    dialog.setClipData({record(0, 2000, 1), record(3000, 10000, 2)});
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("clip_movedown")),
                      Qt::LeftButton);
    QCOMPARE(dialog.undoStack()->undoText(), QStringLiteral("Move Down"));
    // A step taken before the switch is named in the new language, like one taken after.
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("de")));
    QCOMPARE(dialog.undoStack()->undoText(), QStringLiteral("Nach unten"));
    QTest::mouseClick(dialog.findChild<QCheckBox *>(QStringLiteral("checkboxMerge")),
                      Qt::LeftButton);
    // This second step is taken while German is active. The stack now holds one step from each
    // language, and both are read again in Brazilian Portuguese below.
    QCOMPARE(dialog.undoStack()->undoText(), QStringLiteral("Als ein Ganzes ausgeben"));
    QVERIFY(ZuLangItemModel::setCurrentLangName(QStringLiteral("br")));
    QCOMPARE(dialog.undoStack()->undoText(), QStringLiteral("Exportar como um todo"));
    // Undoing the merge step brings the move step back to the top. It was taken in English and has
    // by now been named in three languages.
    dialog.undoStack()->undo();
    QCOMPARE(dialog.undoStack()->undoText(), QStringLiteral("Mover para baixo"));
    // One step is still on the stack, so the changed flag is cleared by hand before the dialog
    // goes out of scope.
    dialog.setDataChanged(false);
}

void tst_Translations::playerOpenErrorsAreTranslated_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source"); // "<dir>" stands for a scratch folder
    QTest::addColumn<QString>("message");

    QTest::newRow("de, missing file")
            << QStringLiteral("de") << QStringLiteral("<dir>/none.mp4")
            << QStringLiteral("Die Datei „<dir>/none.mp4“ existiert nicht.");
    QTest::newRow("br, folder") << QStringLiteral("br") << QStringLiteral("<dir>")
                                << QStringLiteral("“<dir>” é uma pasta, não um arquivo de mídia.");
    // This row has no "<dir>", so the replacement in the test leaves both of its texts as they
    // are.
    QTest::newRow("de, bad synthetic setting")
            << QStringLiteral("de") << QStringLiteral("testsrc:duration=x")
            << QStringLiteral("Die synthetische Quelle „testsrc:duration=x“ enthält eine "
                              "ungültige Einstellung „duration=x“.");
}

void tst_Translations::playerOpenErrorsAreTranslated()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The language is chosen before open(), so the message is expected in that language from the
    // moment it is made.
    QVERIFY(ZuLangItemModel::setCurrentLangName(language));
    ZuMediaPreviewWidget preview(nullptr, Qt::WindowFlags(), false, false, nullptr, false);
    // This must stand before open(), which prints the warning. Qt Test also fails a test whose
    // announced message does not arrive, so the warning is required here and not merely silenced.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^ZuMediaPreviewWidget: ")));
    const QString folder = QStringLiteral("<dir>");
    // replace() changes the fetched string in place and returns it, so the real path of the
    // scratch folder is passed on. The expected message gets the same treatment below.
    QVERIFY(!preview.open(source.replace(folder, dir.path())));
    QCOMPARE(preview.errorString(), message.replace(folder, dir.path()));
}

QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
