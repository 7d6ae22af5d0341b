// The forms' translation catalogues: complete against the sources by Qt's own lupdate, the
// compiled-in catalogues read back by Qt's own lconvert (message counts per context, the
// telling rows, the French no-break spaces), the forms built with each catalogue and Qt's own
// (every translated shortcut gives the English key), and the language chosen from the system
// locale at start.
#include "composer/forms/forms_app.h"
#include "mainwindow/myMainWindow.h"
#include "mainwindow/translation_setup.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>
#include <vector>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One catalogue as lconvert writes it back: context -> source -> translation.
using catalogue = std::map<std::string, std::map<std::string, std::string>>;

catalogue read_back(const char *language, std::string *error)
{
    catalogue messages;
    QTemporaryDir dir;
    const QString qm = dir.filePath(QStringLiteral("catalogue.qm"));
    const QString ts = dir.filePath(QStringLiteral("catalogue.ts"));
    if (!QFile::copy(QStringLiteral(":/int/preview_%1.qm").arg(QLatin1String(language)), qm)) {
        *error = std::string("no compiled-in catalogue for ") + language;
        return messages;
    }
    QProcess lconvert;
    lconvert.start(QStringLiteral(QF_LCONVERT), {QStringLiteral("-i"), qm, QStringLiteral("-o"), ts});
    if (!lconvert.waitForFinished(30000) || lconvert.exitCode() != 0) {
        *error = "lconvert failed: " + lconvert.readAllStandardError().toStdString();
        return messages;
    }
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "lconvert wrote nothing";
        return messages;
    }
    QXmlStreamReader xml(&file);
    std::string context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText().toStdString();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText().toStdString();
        else if (xml.name() == QLatin1String("translation"))
            messages[context][source] = xml.readElementText().toStdString();
    }
    if (xml.hasError())
        *error = "unreadable dump: " + xml.errorString().toStdString() + " at line " +
                 std::to_string(xml.lineNumber());
    return messages;
}

const char *const languages[] = {"de", "fr", "es"};

// A telling row; an empty translation stands for "shown in English".
struct telling_row {
    const char *context;
    const char *english;
    const char *translated[3]; // de, fr, es
};

const telling_row rows[] = {
    {"MainWindow", "Rotate", {"Drehen", "Pivoter", "Rotar"}},
    {"MainWindow", "rotate", {"drehe", "pivoter", "rotar"}},
    {"MainWindow", "Down", {"Zurück", "Bas", "Abajo"}},
    {"MainWindow", "Ctrl+Down", {"Ctrl+Herunter", "Ctrl+Bas", "Ctrl+Abajo"}},
    {"MainWindow", "Up", {"Vor", "Haut", "Arriba"}},
    {"MainWindow", "Ctrl+Up", {"Ctrl+Hoch", "Ctrl+Haut", "Ctrl+Arriba"}},
    // Qt's Spanish key names are "Suprimir" and "Mayúsculas": the shorter forms give no key.
    {"MainWindow", "Del", {"Entf", "Suppr", "Suprimir"}},
    {"MainWindow", "Ctrl+Shift+C", {"", "Ctrl+Maj+C", "Ctrl+Mayúsculas+C"}},
    {"MainWindow", "Ctrl+R", {"", "Ctrl+R", "Ctrl+R"}},
    {"MainWindow", "Undo", {"Widerrufen", "Annuler", "Deshacer"}},
    {"MainWindow", "Cancel", {"Abbrechen", "Annuler", "Cancelar"}},
    {"MainWindow", "inch", {"Zoll", "pouce", "pulgada"}},
    {"MainWindow", "TextLabel", {"", "Étiquette de texte", "Etiqueta de texto"}},
    {"MainWindow", "Reverse Page Order",
     {"Seitenreihenfolge\nrückwärts", "Inverser l’ordre\ndes pages", "Invertir orden \nde páginas"}},
    {"MainWindow", "Printer :", {"Drucker: ", "Imprimante\u00a0:", "Impresora:"}},
    {"dialog_screenicc", "(empty)", {"(leer)", "(vide)", "(vac\u00edo)"}},
    {"dialog_screenicc", "sRGB (standard)", {"sRGB (Standard)", "", "sRGB (estándar)"}},
    // German keeps these English.
    {"MainWindow", "+", {"", "+", "+"}},
    {"MainWindow", "-", {"", "-", "-"}},
    {"MainWindow", "1-", {"", "1-", "1-"}},
    {"MainWindow", "Ctrl+P", {"", "Ctrl+P", "Ctrl+P"}},
    // The product name stays in every context that carries it.
    {"MainWindow", "Quillforge", {"Quillforge", "Quillforge", "Quillforge"}},
    {"new_preset", "Quillforge", {"Quillforge", "Quillforge", "Quillforge"}},
    {"dialog_loadPDF", "Quillforge", {"Quillforge", "Quillforge", "Quillforge"}},
};

class catalogue_read_back : public ::testing::TestWithParam<int> {};

TEST_P(catalogue_read_back, holds_every_message_and_the_telling_rows)
{
    qf_test::forms_app();
    const int column = GetParam();
    std::string error;
    const catalogue messages = read_back(languages[column], &error);
    ASSERT_EQ("", error);
    const std::map<std::string, size_t> counts = {
        {"MainWindow", 77}, {"dialog_loadPDF", 11}, {"dialog_screenicc", 6}, {"new_preset", 2}};
    for (const auto &c : counts) {
        ASSERT_EQ(1u, messages.count(c.first)) << c.first;
        EXPECT_EQ(c.second, messages.at(c.first).size()) << c.first;
    }
    for (const telling_row &row : rows) {
        const auto &context = messages.at(row.context);
        ASSERT_EQ(1u, context.count(row.english)) << row.english;
        const std::string expected =
            row.translated[column][0] ? row.translated[column] : row.english;
        EXPECT_EQ(expected, context.at(row.english)) << row.context << " / " << row.english;
    }
    // Line breaks: the source pages label has one in every language, "Reverse Page Order"
    // gains one.
    for (const auto &m : messages.at("MainWindow")) {
        if (m.first.rfind("Source pages and images\n", 0) == 0) {
            EXPECT_NE(std::string::npos, m.second.find('\n'));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(forms, catalogue_read_back, ::testing::Values(0, 1, 2),
                         [](const auto &info) { return std::string(languages[info.param]); });

TEST(catalogue_read_back, french_no_break_spaces_stand_before_the_colons_named_and_nowhere_else)
{
    qf_test::forms_app();
    std::string error;
    const catalogue messages = read_back("fr", &error);
    ASSERT_EQ("", error);
    const std::string nbsp = "\xc2\xa0";
    const std::map<std::string, std::string> with_nbsp = {
        {"Profile:", "Profil" + nbsp + ":"},
        {"X: ", "X" + nbsp + ": "},
        {"Y: ", "Y" + nbsp + ": "},
        {"Width: ", "Largeur" + nbsp + ": "},
        {"Height: ", "Hauteur" + nbsp + ": "},
        {"Printer :", "Imprimante" + nbsp + ":"},
        {"Layout Settings:", "Paramètres de mise en page" + nbsp + ":"},
        {"Ranges:", "Plages" + nbsp + ":"},
        {"Print Pages:", "Imprimer les pages" + nbsp + ":"}};
    const auto &window = messages.at("MainWindow");
    for (const auto &row : with_nbsp) {
        ASSERT_EQ(1u, window.count(row.first)) << row.first;
        EXPECT_EQ(row.second, window.at(row.first)) << row.first;
    }
    for (const auto &context : messages) {
        for (const auto &m : context.second) {
            if (!(context.first == "MainWindow" && with_nbsp.count(m.first))) {
                EXPECT_EQ(std::string::npos, m.second.find(nbsp)) << m.first;
            }
        }
    }
    const std::string header = messages.at("dialog_loadPDF").at("Importing PDF file 'abcdef'");
    EXPECT_NE(std::string::npos, header.find("  'abcdef'")) << header;
    EXPECT_EQ(std::string::npos, header.find("   'abcdef'")) << header;
}

// The placeholders of a text (%1 to %99, %L1, %n), sorted: a translation may reorder them.
std::vector<std::string> placeholders(const std::string &text)
{
    static const std::regex placeholder("%(L?[0-9]{1,2}|n)");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        found.push_back(it->str());
    std::sort(found.begin(), found.end());
    return found;
}

// The messages of one catalogue, brought up to date with the composer's sources and forms by
// Qt's own lupdate (into a copy), that are left unfinished, have vanished from the sources or
// lack a placeholder of their source text: one line each, "state: context / source".
std::string catalogue_gaps(const char *language)
{
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("catalogue.ts"));
    const QString committed =
        QStringLiteral(QF_SOURCE_ROOT "/composer/forms/translations/preview_%1.ts")
            .arg(QLatin1String(language));
    if (!QFile::copy(committed, ts))
        return "no catalogue " + committed.toStdString();
    QFile::setPermissions(ts, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess lupdate;
    lupdate.start(QStringLiteral(QF_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral(QF_SOURCE_ROOT "/composer"), QStringLiteral("-ts"), ts});
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0)
        return "lupdate failed: " + lupdate.readAllStandardError().toStdString();
    QFile file(ts);
    if (!file.open(QIODevice::ReadOnly))
        return "lupdate wrote nothing";
    std::string gaps, context, source;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText().toStdString();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText().toStdString();
        } else if (xml.name() == QLatin1String("translation")) {
            const std::string state =
                xml.attributes().value(QLatin1String("type")).toString().toStdString();
            const std::string translation = xml.readElementText().toStdString();
            if (!state.empty())
                gaps += state + ": " + context + " / " + source + "\n";
            else if (placeholders(source) != placeholders(translation))
                gaps += "placeholders: " + context + " / " + source + "\n";
        }
    }
    if (xml.hasError())
        gaps += "unreadable catalogue: " + xml.errorString().toStdString() + "\n";
    return gaps;
}

class catalogue_complete : public ::testing::TestWithParam<int> {};

// Every text the composer's sources and forms hand to the translator has its translation with
// the placeholders of its source, and the catalogue keeps no message the sources no longer have.
TEST_P(catalogue_complete, no_message_is_unfinished_vanished_or_short_of_a_placeholder)
{
    EXPECT_EQ("", catalogue_gaps(languages[GetParam()]));
}

INSTANTIATE_TEST_SUITE_P(forms, catalogue_complete, ::testing::Values(0, 1, 2),
                         [](const auto &info) { return std::string(languages[info.param]); });

// The form built with a catalogue and Qt's own catalogue of that language installed.
struct translated_window {
    QApplication &app = qf_test::forms_app(); // before the first widget
    QTranslator ours, qts;
    myMainWindow window;
    Ui_MainWindow ui;
    explicit translated_window(const char *language)
    {
        qf_test::forms_app();
        EXPECT_TRUE(ours.load(QStringLiteral(":/int/preview_%1.qm").arg(QLatin1String(language))));
        EXPECT_TRUE(qts.load(QStringLiteral("qtbase_") + QLatin1String(language),
                             QLibraryInfo::location(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&ours);
        QCoreApplication::installTranslator(&qts);
        ui.setupUi(&window);
    }
    ~translated_window()
    {
        QCoreApplication::removeTranslator(&qts);
        QCoreApplication::removeTranslator(&ours);
    }
};

class translated_form : public ::testing::TestWithParam<int> {};

TEST_P(translated_form, every_translated_shortcut_gives_the_english_key)
{
    const int column = GetParam();
    translated_window w(languages[column]);
    const std::pair<QAction *, const char *> shortcuts[] = {
        {w.ui.actionRotate, "Ctrl+R"},   {w.ui.actionDown, "Ctrl+Down"},
        {w.ui.actionUp, "Ctrl+Up"},      {w.ui.actionFit, "Ctrl+F"},
        {w.ui.actionZoomIn, "+"},        {w.ui.actionZoomOut, "-"},
        {w.ui.actionDelete, "Del"},      {w.ui.actionCenter, "Ctrl+Shift+C"},
        {w.ui.actionPrint, "Ctrl+P"},    {w.ui.actionCopy, "Ctrl+C"},
        {w.ui.actionPaste, "Ctrl+V"}};
    for (const auto &s : shortcuts) {
        EXPECT_FALSE(s.first->shortcut().isEmpty()) << s.second;
        EXPECT_EQ(QKeySequence(QString::fromLatin1(s.second), QKeySequence::PortableText),
                  s.first->shortcut())
            << s.second << " built as " << s.first->shortcut().toString().toStdString();
    }
    const char *down[] = {"Zurück", "Bas", "Abajo"};
    const char *up[] = {"Vor", "Haut", "Arriba"};
    EXPECT_EQ(down[column], w.ui.actionDown->text().toStdString());
    EXPECT_EQ(up[column], w.ui.actionUp->text().toStdString());
    EXPECT_EQ("Quillforge", w.window.windowTitle().toStdString());
    EXPECT_NE(-1, w.ui.checkReverseOrder->text().indexOf(QLatin1Char('\n')));
}

INSTANTIATE_TEST_SUITE_P(forms, translated_form, ::testing::Values(0, 1, 2),
                         [](const auto &info) { return std::string(languages[info.param]); });

// Run by ctest under LANG=de_DE.UTF-8, fr_FR.UTF-8, es_ES.UTF-8 and C as well as in the
// test program's own environment: the catalogue of the locale's language, or English.
TEST(forms_language, the_system_locale_chooses_the_catalogue_and_english_stays_without_one)
{
    QApplication &app = qf_test::forms_app();
    const std::string language = QLocale::system().name().left(2).toStdString();
    // Where LANG alone names the locale, the language is its first two letters.
    auto unset = [](const char *name) {
        const char *value = std::getenv(name);
        return !value || !*value;
    };
    const char *lang = std::getenv("LANG");
    if (lang && std::isalpha(static_cast<unsigned char>(lang[0])) &&
        std::isalpha(static_cast<unsigned char>(lang[1])) && unset("LC_ALL") && unset("LC_NUMERIC")) {
        EXPECT_EQ(std::string(lang, 2), language) << "LANG=" << lang;
    }
    const std::map<std::string, std::pair<const char *, const char *>> expected = {
        {"de", {"Zurück", "Entf"}}, {"fr", {"Bas", "Suppr"}}, {"es", {"Abajo", "Suprimir"}}};
    const auto found = expected.find(language);
    const int installed = install_composer_translations(app);
    myMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    if (found == expected.end()) {
        EXPECT_GE(1, installed) << language; // at most Qt's own catalogue
        EXPECT_EQ("Down", ui.actionDown->text().toStdString());
    } else {
        EXPECT_EQ(2, installed) << language;
        EXPECT_EQ(found->second.first, ui.actionDown->text().toStdString());
        EXPECT_EQ(found->second.second,
                  ui.actionDelete->shortcut().toString(QKeySequence::NativeText).toStdString());
    }
    EXPECT_EQ(QKeySequence(Qt::Key_Delete), ui.actionDelete->shortcut());
}

} // namespace
