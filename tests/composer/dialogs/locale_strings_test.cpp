// Tests of the widget texts and numbered messages from locale files: the table's defaults,
// refreshed texts that outlive the locale file, owned results, the rich-text conversion, the
// section walk with star keys and a duplicate key, and the single-widget functions.
#include "composer/dialogs/dialogs_fixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <regex>
#include <set>
#include <string>
#include <utility>

#include "dialogs/config_strings.h"
#include "dialogs/locale_string_table.h"
#include "dialogs/locale_widget_text.h"

namespace {

using qf_test::locale_test;

TEST(config_string_rows, ids_keys_and_defaults)
{
    std::set<int> ids;
    int last = 0;
    const locale_string_def *r = config_string_defs;
    for (; r->id >= 0; r++) {
        EXPECT_GT(r->id, last) << "rows in id order, each once";
        last = r->id;
        ids.insert(r->id);
        ASSERT_NE(nullptr, r->key);
        ASSERT_NE(nullptr, r->text);
    }
    EXPECT_EQ(-1, r->id);
    EXPECT_EQ(166u, ids.size());
    for (int missing : {0, 14, 80, 128, 132, 169})
        EXPECT_EQ(0u, ids.count(missing)) << missing;
    EXPECT_EQ(171, last);

    locale_string_table table;
    table.load(nullptr, config_string_defs);
    EXPECT_EQ(172, table.count());
    const struct {
        int id;
        const char *text;
    } rows[] = {
        {1, "initerror"},
        {5, "Printer"},
        {16, "choose_control: no controls available"},
        {87, "Rename Profile"},
        {112, "Print profile chart\nPlease insert one sheet of the media you want to profile into "
              "the printer."},
        {115, "Error: procedure was cancelled"},
        {116, "Error: process execution failed"},
        {120, "<b>Print profile chart</b><br />Please ensure that the media you want to profile is "
              "supplied to the printer."},
        {131, "Do you really want to remove color space '%1'?"},
        {157, "copy of paper '%.200s'"},
        {171, "Print Color Chart"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.text, table.get(row.id, "caller")) << row.id;
}

TEST(config_string_lookups, before_and_after_the_first_load)
{
    locale_string_table table;
    // Empty: the caller's default, else the fixed error text.
    EXPECT_EQ("cancelling...", table.get(CS_ERR_CANCELLED, "cancelling..."));
    EXPECT_EQ("String-Error", table.get(16));
    table.load(nullptr, config_string_defs);
    EXPECT_EQ("Error: procedure was cancelled", table.get(CS_ERR_CANCELLED, "cancelling..."));
    for (int id : {-1, 0, 14, 172, 500})
        EXPECT_EQ("fallback", table.get(id, "fallback")) << id;
    EXPECT_EQ("String-Error", table.get(14));
}

TEST_F(locale_test, refreshed_texts_outlive_the_locale_file)
{
    locale_string_table table;
    table.load(&locale, config_string_defs);
    locale.select_section(QF_CONFIG_STRINGS_SECTION);
    table.refresh();
    // Translated rows, rows without a translation keep their default.
    EXPECT_EQ("Vorgang abgebrochen", table.get(CS_ERR_CANCELLED, "cancelling..."));
    EXPECT_EQ("Drucker", table.get(5));
    EXPECT_EQ("Error: process execution failed", table.get(CS_ERR_EXECFAILED));
    // A refresh from a section without the keys never restores a default.
    locale.select_section("test_widgets");
    table.refresh();
    EXPECT_EQ("Drucker", table.get(5));
    // The texts are the table's own once the file is closed.
    locale.close();
    EXPECT_EQ("Vorgang abgebrochen", table.get(CS_ERR_CANCELLED));
    EXPECT_EQ("<b>Bogen einlegen</b><br />Bitte Papier einlegen.<br />", table.get(112));
    // A load replaces the slots with the defaults again.
    table.load(&locale, config_string_defs);
    EXPECT_EQ("Printer", table.get(5));
}

// The bundled German, French and Spanish message texts of the profile dialogs: each keeps the
// placeholders of its English default, and the question before a profile is removed is the
// language's own.
TEST_F(locale_test, bundled_message_texts_keep_the_placeholders_of_their_defaults)
{
    const std::pair<const char *, const char *> rows[] = {
        {"de", "Wollen Sie das Profil 'x' wirklich entfernen?"},
        {"fr", "Voulez-vous vraiment supprimer le profil 'x' ?"},
        {"es", "\u00bfSeguro que desea quitar el perfil 'x'?"},
    };
    const std::regex placeholder("%([0-9]+|\\.?[0-9]*[sd])");
    auto placeholders = [&](const char *text) {
        std::multiset<std::string> found;
        const std::string t = text;
        for (std::sregex_iterator it(t.begin(), t.end(), placeholder), end; it != end; ++it)
            found.insert(it->str());
        return found;
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        localefile_class bundled;
        ASSERT_EQ(0, bundled.open_path((std::string(QF_TEST_DATA_DIR "/share/locale/quillforge_") +
                                        row.first + ".loc")
                                           .c_str()));
        ASSERT_EQ(0, bundled.select_section(QF_CONFIG_STRINGS_SECTION));
        int translated = 0;
        for (const locale_string_def *d = config_string_defs; d->id >= 0; d++) {
            const char *text = bundled.get_text(d->key, nullptr);
            if (!text)
                continue;
            translated++;
            EXPECT_EQ(placeholders(d->text), placeholders(text)) << d->key << ": " << text;
        }
        EXPECT_LE(50, translated);
        locale_string_table table;
        table.load(&bundled, config_string_defs);
        table.refresh();
        EXPECT_EQ(row.second,
                  QString::fromStdString(table.get(133)).arg(QStringLiteral("x")).toStdString());
        bundled.close();
    }
}

TEST(config_string_lookups, results_are_the_callers_own)
{
    const locale_string_def rows[] = {
        {1, "a", "<b>first</b>\nline"}, {2, "b", "<i>second</i>"}, {-1, nullptr, nullptr}};
    locale_string_table table;
    table.load(nullptr, rows);
    // A message box's text and informative text side by side.
    const std::string text = table.get(1);
    const std::string informative = table.get(2);
    EXPECT_EQ("<b>first</b><br />line", text);
    EXPECT_EQ("<i>second</i>", informative);
}

TEST(rich_text, line_ends_become_breaks_and_long_texts_are_cut)
{
    const std::string long_line(600, 'x');
    const std::string line500(500, 'y');
    // A two-byte letter across the cut is dropped whole.
    const std::string wide = "<" + std::string(503, 'z') + "\xC3\xA4" + "tail";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"<b>one</b>\n\ntwo\n", "<b>one</b><br />two<br />"},
        {"<p>", "<p>"},
        {"<br>\n", "<br><br />"},
        {"\n\n<a>\n\n", "<a><br />"},
        {"<" + long_line, "<" + long_line.substr(0, 504)},
        {"<" + line500 + "\nabcdef\nrest", "<" + line500 + "<br />"},
        {"<" + std::string(498, 'y') + "\nabcdefgh", "<" + std::string(498, 'y') + "<br />"},
        {"<" + std::string(497, 'y') + "\nabcdefgh", "<" + std::string(497, 'y') + "<br />a"},
        {wide, "<" + std::string(503, 'z')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, locale_string_table::rich_text(c.in)) << c.in.substr(0, 40);

    // Without markup the stored text comes back as it is, line ends included.
    const locale_string_def rows[] = {
        {3, "plain", "one\n\ntwo\n"}, {4, "marked", "<u>one</u>\n\ntwo\n"}, {-1, nullptr, nullptr}};
    locale_string_table table;
    table.load(nullptr, rows);
    EXPECT_EQ("one\n\ntwo\n", table.get(3));
    EXPECT_EQ("<u>one</u><br />two<br />", table.get(4));
}

// A dialog's widgets as the section of the test file names them.
struct widget_tree {
    QWidget top;
    QCheckBox *box[4];
    QLabel *single;
    QLabel *single0;
    QLabel *plain;
    QLabel *headline;
    QGroupBox *frame;
    QDoubleSpinBox *spin;
    QPushButton *button;
    widget_tree()
    {
        auto *inner = new QWidget(&top);
        for (int i = 0; i < 4; i++) {
            box[i] = new QCheckBox(QString("box %1").arg(i), inner);
            box[i]->setObjectName(QString("box__%1").arg(i));
        }
        single = label("single", inner);
        single0 = label("single__0", inner);
        plain = label("plain", inner);
        headline = label("headline", &top);
        frame = new QGroupBox("form title", inner);
        frame->setObjectName("frame");
        spin = new QDoubleSpinBox(frame);
        spin->setObjectName("spin");
        button = new QPushButton("form button", frame);
        button->setObjectName("button");
        button->setToolTip("form tip");
    }
    static QLabel *label(const char *name, QWidget *parent)
    {
        auto *l = new QLabel("form text", parent);
        l->setObjectName(name);
        return l;
    }
};

TEST_F(locale_test, section_items_set_the_widgets_they_name)
{
    locale_string_table table;
    table.load(&locale, config_string_defs);
    locale.select_section("test_widgets");
    widget_tree w;
    // The section holds "headline" twice: the walk ends and both visits take the first text.
    EXPECT_EQ(1, table.apply_to_widgets(&w.top));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ("Ink", w.box[i]->text().toStdString()) << i;
        EXPECT_EQ("Use this ink", w.box[i]->toolTip().toStdString()) << i;
    }
    EXPECT_EQ("box 3", w.box[3]->text().toStdString());
    // Counts 0 and 21 and a star without digits name the bare widget; the last such item wins.
    EXPECT_EQ("Too many", w.single->text().toStdString());
    EXPECT_EQ("form text", w.single0->text().toStdString());
    EXPECT_EQ("No count", w.plain->text().toStdString());
    EXPECT_EQ(QString::fromUtf8("Überschrift"), w.headline->text());
    EXPECT_EQ("Group title", w.frame->title().toStdString());
    EXPECT_EQ("Frame tip", w.frame->toolTip().toStdString());
    // A spin box takes only the tool tip.
    EXPECT_EQ("Spin tip", w.spin->toolTip().toStdString());
    EXPECT_EQ("Press", w.button->text().toStdString());
    EXPECT_EQ("form tip", w.button->toolTip().toStdString());
}

TEST_F(locale_test, apply_without_section_or_file_changes_nothing)
{
    locale_string_table table;
    widget_tree w;
    EXPECT_EQ(1, table.apply_to_widgets(&w.top));
    table.load(&locale, config_string_defs);
    locale.select_section("no_such_section");
    EXPECT_EQ(1, table.apply_to_widgets(&w.top));
    EXPECT_EQ("form text", w.headline->text().toStdString());
    EXPECT_EQ("box 0", w.box[0]->text().toStdString());
}

TEST_F(locale_test, single_widget_functions)
{
    widget_tree w;
    select_locale_section(&locale, "test_widgets");
    set_label_text(&locale, w.headline, "headline");
    set_label_text(&locale, w.plain, "missing");
    set_groupbox_title(&locale, w.frame, "frame");
    // A text with an empty tool tip keeps the button's own tip; a missing key keeps both.
    set_button_text(&locale, w.button, "button");
    set_button_text(&locale, w.box[0], "missing");
    set_button_text(&locale, w.box[1], "box*3");
    EXPECT_EQ(QString::fromUtf8("Überschrift"), w.headline->text());
    EXPECT_EQ("form text", w.plain->text().toStdString());
    EXPECT_EQ("Group title", w.frame->title().toStdString());
    EXPECT_EQ("Press", w.button->text().toStdString());
    EXPECT_EQ("form tip", w.button->toolTip().toStdString());
    EXPECT_EQ("box 0", w.box[0]->text().toStdString());
    EXPECT_EQ("Ink", w.box[1]->text().toStdString());
    EXPECT_EQ("Use this ink", w.box[1]->toolTip().toStdString());

    const struct {
        const char *key;
        const char *def;
        const char *section;
        QString out;
    } lookups[] = {
        {"rb_spt_inksaturation", "Ink Saturation", "qfcfg_screentestpage",
         QString::fromUtf8("Tintensättigung")},
        {"label_spt_shape", "Shape", "qfcfg_screentestpage", "Shape"},
        {"label_spt_shape", nullptr, nullptr, ""},
        {"frame", "x", "test_widgets", "Group title"},
    };
    for (const auto &l : lookups)
        EXPECT_EQ(l.out, locale_string(&locale, l.key, l.def, l.section)) << l.key;
    EXPECT_EQ("Film einlegen", setup_string(&locale, "message_insert_film", "d").toStdString());
    // Without a file every lookup is the default.
    EXPECT_EQ("d", locale_string(nullptr, "frame", "d").toStdString());
}

} // namespace
