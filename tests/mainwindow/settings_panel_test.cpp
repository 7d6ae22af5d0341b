// The print settings panel over real printer configurations: its rows bound to their items
// (labels, choices, hidden single choices, the drop-down width), the grey box and its two
// colour modes, connections made once however often the panel is read again, what each
// changed item does (request ids, tiles released), the way between the panel and the driver
// settings dialog, and the printing preset buttons.
#include "mainwindow/arrival_fixture.h"

#include "dialogs/config.h"
#include "dialogs/halftone_presets.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "ui_new_preset.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace {

using qf_test::main_test;

const int panel_rows[] = {43, 39, 61, 63, 64, 38, 68, 66, 67};
const char *const printers[] = {"Image_File", "Epson_PhotoStudio_6C", "HP_InkDesk_D500",
                                "Canon_PixelJet_P9", "HP_DesignRoll_R44"};

class settings_panel_test : public main_test {
protected:
    // A window on one printer with its settings dialog and the panel bound as at the start.
    Main &panel_on(const char *driver)
    {
        open_store({{driver, "panel-q"}});
        Main &m = make_main();
        EXPECT_EQ(0, m.initPrintjobClass(true, false)) << env_->log();
        EXPECT_EQ(1, m.selectPrinter(true, true));
        m.createConfigDialog();
        for (int item : panel_rows)
            m.setupPrintSetting(item);
        m.refreshPrintSettingsPanel();
        m.form().frame_printersettings->show();
        live = g_composer_prefs;
        return m;
    }
    template <class T> T *panel(Main &m, int item)
    {
        return qobject_cast<T *>(m.findSettingWidget(item));
    }
    config *dialog(Main &m) { return m.settingsDialog(); }
    // The store the window works with (the print job's).
    prefs_class *live = nullptr;
};

TEST_F(settings_panel_test, rows_show_their_items_and_hide_single_choices)
{
    for (const char *driver : printers) {
        SCOPED_TRACE(driver);
        Main &m = panel_on(driver);
        for (int item : panel_rows) {
            SCOPED_TRACE(item);
            QWidget *control = m.findSettingWidget(item);
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(item, control->property("qfi").toInt());
            auto *label = qobject_cast<QLabel *>(m.settingLabel(item));
            ASSERT_NE(nullptr, label);
            EXPECT_EQ(item == 38 ? std::string("Grayscale")
                                 : std::string(live->get_ppdoption_label(item)),
                      label->text().toStdString());
            auto *combo = qobject_cast<QComboBox *>(control);
            if (!combo)
                continue;
            const int count = live->get_item_count(item);
            ASSERT_EQ(count, combo->count());
            int widest = 0;
            for (int n = 0; n < count; n++) {
                EXPECT_EQ(live->get_itemval_text(item, n), combo->itemText(n).toStdString());
                widest = std::max(widest, QFontMetrics(combo->font()).horizontalAdvance(
                                              combo->itemText(n)));
            }
            EXPECT_EQ(live->get_item_value(item), combo->currentIndex());
            EXPECT_EQ(widest + (count > 10 ? 30 : 20), combo->view()->minimumWidth());
            const bool may_hide = item == 39 || item == 61 || item == 63;
            EXPECT_EQ(may_hide && count < 2, control->isHidden());
            EXPECT_EQ(may_hide && count < 2, label->isHidden());
        }
        drop_main();
        close_store();
    }
}

TEST_F(settings_panel_test, connections_are_made_once_however_often_the_panel_is_read)
{
    Main &m = panel_on("Epson_PhotoStudio_6C");
    for (int i = 0; i < 3; i++)
        m.refreshPrintSettingsPanel();
    QSignalSpy stored(&m, &Main::settingStored);
    const int32_t request = m.composed().softproofRequestId;
    auto *mirror = panel<QCheckBox>(m, 68);
    ASSERT_NE(nullptr, mirror);
    const bool was = mirror->isChecked();
    mirror->click();
    ASSERT_EQ(1, stored.count());
    EXPECT_EQ(68, stored.takeFirst().at(0).toInt());
    EXPECT_EQ(was ? 0 : 1, live->get_item_value(68));
    // Copies are stored once per change and ask for no new soft proof.
    auto *copies = panel<QSpinBox>(m, 66);
    ASSERT_NE(nullptr, copies);
    copies->setValue(copies->value() + 2);
    ASSERT_EQ(1, stored.count());
    EXPECT_EQ(66, stored.takeFirst().at(0).toInt());
    EXPECT_EQ(copies->value(), live->get_item_value(66));
    EXPECT_EQ(request, m.composed().softproofRequestId);
}

TEST_F(settings_panel_test, the_grey_box_switches_between_grey_and_colour)
{
    Main &m = panel_on("Epson_PhotoStudio_6C");
    auto *grey = panel<QCheckBox>(m, 38);
    ASSERT_NE(nullptr, grey);
    const struct {
        int start_id;    // colour mode before the click
        int after_id;    // colour mode after it
    } cases[] = {{0, 2}, {2, 1}, {1, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start_id);
        live->set_item_id(38, c.start_id);
        if (live->get_item_id(38) != c.start_id)
            continue;   // the printer has no such mode
        m.refreshPrintSetting(38);
        EXPECT_EQ(Main::isGreyColourMode(c.start_id), grey->isChecked());
        const int32_t request = m.composed().softproofRequestId;
        grey->click();
        EXPECT_EQ(c.after_id, live->get_item_id(38));
        EXPECT_EQ(c.after_id == 1, grey->isChecked());
        EXPECT_EQ(c.after_id == 1 ? 1 : 0, m.composed().greyMode);
        EXPECT_LT(request, m.composed().softproofRequestId);
    }
}

TEST_F(settings_panel_test, a_changed_item_raises_the_request_and_releases_what_depends_on_it)
{
    Main &m = panel_on("Image_File");
    document &doc = m.composed();
    // Four pictures on blank sheets with one tile each: a job page, a file converted with the
    // settings' profile, another file and a PDF page.
    const struct {
        int kind;
        bool cmyk;
    } pictures[] = {{image_kind_job, false}, {image_kind_file, true}, {image_kind_file, false},
                    {image_kind_pdf, false}};
    for (int n = 0; n < 4; n++) {
        auto *img = new image();
        img->kind = pictures[n].kind;
        img->cmykFromSettings = pictures[n].cmyk;
        img->pixmap = new QPixmap(8, 10);
        img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = 10;
        img->tileCount = 1;
        m.got_new_sourcepage(qf_test::blank_sheet_showing(img, 80, 100), n, 0, nullptr);
    }
    auto give_tiles = [&] {
        for (int n = 0; n < 4; n++) {
            auto *tile = new image();
            tile->index = n;
            tile->tileCount = 1;
            tile->tiles[0].pixmap = new QPixmap(16, 16);
            tile->tiles[0].dpi = 200;
            m.got_new_sourcepage(nullptr, n, 1, tile);
            std::lock_guard<std::mutex> hold(doc.lock);
            doc.images[n]->tiles[0].requestedDpi = 200;
        }
    };
    const struct {
        int item;
        int raised;
        QList<int32_t> kept;   // images still holding tiles
        void (*before)(prefs_class *);
    } cases[] = {
        {66, 1, {0, 1, 2, 3}, nullptr},
        {39, 1, {0, 1, 2, 3}, nullptr},
        {47, 1, {0, 1, 2, 3}, nullptr},
        {220, 1, {2, 3}, nullptr},
        // The CMYK space changed: the job page and the converted file go.
        {96, 1, {2, 3}, nullptr},
        // The same CMYK space again changes nothing.
        {96, 1, {0, 1, 2, 3}, nullptr},
        // A full refresh reports the grey box and the CMYK space: a CMYK space was in use, so
        // the job page and the converted file go.
        {-1, 2, {2, 3}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        give_tiles();
        if (c.item == 96 && c.kept.size() == 2)
            doc.cmykSpaceId = 12345;
        auto sorted = [](QList<int32_t> l) {
            std::sort(l.begin(), l.end());
            return l;
        };
        ASSERT_EQ(QList<int32_t>({0, 1, 2, 3}), sorted(m.tiledImageList()));
        const int32_t request = doc.softproofRequestId;
        m.printSettingsChanged(c.item);
        EXPECT_EQ(request + c.raised, doc.softproofRequestId);
        EXPECT_EQ(c.kept, sorted(m.tiledImageList()));
        for (int n = 0; n < 4; n++) {
            const bool kept = c.kept.contains(n);
            EXPECT_EQ(kept, doc.images[n]->tiles[0].pixmap != nullptr) << n;
            EXPECT_EQ(kept ? 200 : 0, doc.images[n]->tiles[0].requestedDpi) << n;
        }
    }
    // With the soft proof off nothing is rebuilt.
    EXPECT_EQ(0, m.softproofRebuilds());
}

TEST_F(settings_panel_test, changes_travel_between_the_panel_and_the_settings_dialog)
{
    const char *found = nullptr;
    for (const char *driver : printers) {
        open_store({{driver, "panel-q"}});
        const int count = store->get_item_count(39);
        close_store();
        if (count >= 2) {
            found = driver;
            break;
        }
    }
    ASSERT_NE(nullptr, found) << "a printer with two ink sets";
    Main &m = panel_on(found);
    config *d = dialog(m);
    ASSERT_NE(nullptr, d);
    auto *own = panel<QComboBox>(m, 39);
    auto *theirs = d->tree()->findChild<QComboBox *>(QStringLiteral("comboCartridge"));
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, theirs);
    const int other = own->currentIndex() == 0 ? 1 : 0;
    emit own->activated(other);
    EXPECT_EQ(other, live->get_item_value(39));
    EXPECT_EQ(live->get_item_id(39), theirs->currentData().toInt());
    // And back: the dialog's choice reaches the panel.
    const int again = other == 0 ? 1 : 0;
    theirs->setCurrentIndex(theirs->findData(live->get_itemval_id(39, again)));
    emit theirs->activated(theirs->currentIndex());
    EXPECT_EQ(again, live->get_item_value(39));
    EXPECT_EQ(again, own->currentIndex());
    // A full refresh of the dialog (after a change it made in the store) reads the whole
    // panel again.
    const bool was = panel<QCheckBox>(m, 68)->isChecked();
    live->set_item_value(68, was ? 0 : 1);
    d->refreshTiles();
    EXPECT_EQ(!was, panel<QCheckBox>(m, 68)->isChecked());
}

// Answers the preset name dialog: records the proposal, then types text and accepts (a null
// text cancels).
struct name_answer {
    QString proposal;
    QString typed;
    void operator()(QWidget *w)
    {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("lineEdit_presetname"));
        auto *buttons = w->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (!edit || !buttons)
            return;
        proposal = edit->text();
        if (typed.isNull()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        edit->setText(typed);
        buttons->button(QDialogButtonBox::Ok)->click();
    }
};

TEST_F(settings_panel_test, printing_presets_are_made_chosen_and_deleted)
{
    Main &m = panel_on("Image_File");
    m.fillPresetCombo();
    QComboBox *combo = m.form().combo_presets;
    ASSERT_EQ(1, combo->count());
    auto make = [&](const QString &typed) {
        auto answer = std::make_shared<name_answer>();
        answer->typed = typed;
        qf_test::answer_next_modal([answer](QWidget *w) { (*answer)(w); });
        m.newPreset();
        return answer->proposal.toStdString();
    };
    const struct {
        int select;       // preset box entry selected before
        const char *typed;   // null: cancelled
        const char *proposal;
        int entries_after;
    } steps[] = {
        {0, "New Preset-1", "New Preset-1", 2},
        {0, "x", "New Preset-2", 2},             // one character: ignored
        {0, nullptr, "New Preset-2", 2},         // cancelled
        {1, "New Preset-1-1", "New Preset-1-1", 3},
        {0, "Fine Art", "New Preset-2", 4},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.proposal);
        combo->setCurrentIndex(s.select);
        EXPECT_EQ(s.proposal, make(s.typed ? QString::fromLatin1(s.typed) : QString()));
        EXPECT_EQ(s.entries_after, combo->count());
    }
    EXPECT_EQ("Fine Art", combo->currentText().toStdString());
    EXPECT_EQ("Fine Art", m.activePresetMap().value(QStringLiteral("panel-q")).toStdString());
    EXPECT_EQ((QStringList{QStringLiteral("Fine Art"), QStringLiteral("New Preset-1"),
                           QStringLiteral("New Preset-1-1")}),
              halftone_preset_names(QStringLiteral("panel-q")));

    // A preset is applied from the box; Standard Settings reads the store again.
    live->set_item_value(68, 1);
    combo->setCurrentIndex(1);
    m.slotSelectPreset(1);
    EXPECT_EQ("New Preset-1", m.activePresetMap().value(QStringLiteral("panel-q")).toStdString());
    EXPECT_EQ(0, live->get_item_value(68));
    QSignalSpy refreshed(dialog(m), &config::settingsChanged);
    combo->setCurrentIndex(0);
    m.slotSelectPreset(0);
    EXPECT_EQ("", m.activePresetMap().value(QStringLiteral("panel-q")).toStdString());
    EXPECT_LE(1, refreshed.count());

    // Deleting asks first: Cancel keeps the preset, OK removes it from the box and the file.
    combo->setCurrentIndex(combo->findText(QStringLiteral("Fine Art")));
    for (bool ok : {false, true}) {
        QString asked;
        qf_test::answer_next_modal([&asked, ok](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box)
                return;
            asked = box->informativeText();
            box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        m.deletePreset();
        EXPECT_EQ("Do you really want to delete the printing preset 'Fine Art'?",
                  asked.toStdString());
        EXPECT_EQ(ok ? -1 : 3, combo->findText(QStringLiteral("Fine Art")));
        EXPECT_EQ(!ok, halftone_preset_names(QStringLiteral("panel-q")).contains(QStringLiteral("Fine Art")));
    }
    // Standard Settings cannot be deleted.
    combo->setCurrentIndex(0);
    m.deletePreset();
    EXPECT_EQ(3, combo->count());
}

TEST_F(settings_panel_test, a_preset_keeps_the_copies_collation_and_mirror_it_was_saved_with)
{
    Main &m = panel_on("Image_File");
    m.fillPresetCombo();
    auto *copies = panel<QSpinBox>(m, 66);
    auto *collate = panel<QCheckBox>(m, 67);
    auto *mirror = panel<QCheckBox>(m, 68);
    ASSERT_TRUE(copies && collate && mirror);
    // The user sets the panel to three collated, mirrored copies and saves it as a preset.
    auto set_panel = [&](int n, bool collated, bool mirrored) {
        copies->setValue(n);
        if (collate->isChecked() != collated)
            collate->click();
        if (mirror->isChecked() != mirrored)
            mirror->click();
    };
    set_panel(3, true, true);
    ASSERT_EQ(3, live->get_item_value(66));
    ASSERT_EQ(1, live->get_item_value(67));
    ASSERT_EQ(1, live->get_item_value(68));
    auto answer = std::make_shared<name_answer>();
    answer->typed = QStringLiteral("Three mirrored");
    qf_test::answer_next_modal([answer](QWidget *w) { (*answer)(w); });
    m.newPreset();
    ASSERT_EQ("Three mirrored", m.form().combo_presets->currentText().toStdString());

    // Applied again over what the panel shows, the preset sets its values in the store, which
    // prints them, and in the panel.
    const struct {
        const char *what;
        int copies;
        bool collated, mirrored;
    } before[] = {
        {"as saved", 3, true, true},
        {"one plain copy", 1, false, false},
        {"more copies", 5, true, false},
        {"as saved once more", 3, true, true},
    };
    for (const auto &b : before) {
        SCOPED_TRACE(b.what);
        set_panel(b.copies, b.collated, b.mirrored);
        m.slotSelectPreset(1);
        EXPECT_EQ(3, live->get_item_value(66));
        EXPECT_EQ(1, live->get_item_value(67));
        EXPECT_EQ(1, live->get_item_value(68));
        EXPECT_EQ(3, copies->value());
        EXPECT_TRUE(collate->isChecked());
        EXPECT_TRUE(mirror->isChecked());
    }
}

} // namespace

namespace {

// A window whose rearrange question is answered by the test and counted.
class answering_main : public Main {
public:
    using Main::Main;
    int answer = 1;
    int asked = 0;
    int askRearrangeOption(int) override
    {
        asked++;
        return answer;
    }
};

TEST_F(settings_panel_test, a_presets_page_size_is_applied_through_the_rearrange_question)
{
    open_store({{"Image_File", "panel-q"}});
    scene_ = new myCanvas();
    auto *m = new answering_main(scene_, nullptr);
    main_.reset(m);
    ASSERT_EQ(0, m->initPrintjobClass(true, false)) << env_->log();
    ASSERT_EQ(1, m->selectPrinter(true, true));
    m->createConfigDialog();
    for (int item : panel_rows)
        m->setupPrintSetting(item);
    m->fillPresetCombo();
    prefs_class *p = g_composer_prefs;
    ASSERT_GE(p->get_item_count(43), 3);
    const int saved = p->get_itemval_id(43, 2), other = p->get_itemval_id(43, 1);
    p->set_item_id(43, saved);
    qf_test::answer_next_modal([](QWidget *w) {
        w->findChild<QLineEdit *>(QStringLiteral("lineEdit_presetname"))->setText(QStringLiteral("Big"));
        w->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    });
    m->newPreset();
    ASSERT_EQ("Big", m->form().combo_presets->currentText().toStdString());

    const struct {
        const char *what;
        bool keep;
        int answer;
        int asked;
        int size_after;
    } cases[] = {
        {"chosen, rearranged", false, 1, 1, saved},
        {"chosen, cancelled", false, -1, 1, other},
        {"at the start", true, 1, 0, other},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        p->set_item_id(43, other);
        m->asked = 0;
        m->answer = c.answer;
        m->applyPrintingPreset(1, c.keep);
        EXPECT_EQ(c.asked, m->asked);
        EXPECT_EQ(c.size_after, p->get_item_id(43));
        EXPECT_EQ(p->get_item_value(43),
                  qobject_cast<QComboBox *>(m->findSettingWidget(43))->currentIndex());
    }
}

} // namespace

namespace {

TEST_F(settings_panel_test, the_button_and_the_docks_close_button_show_and_hide_the_panel)
{
    Main &m = make_main();
    QWidget *dock = m.form().dockWidget_Settings;
    QPushButton *button = m.form().but_showSettings;
    dock->show();
    const struct {
        void (Main::*act)();
        bool shown;
        const char *text;
    } steps[] = {
        {&Main::on_button_toggleSettings, false, "Show Print Settings"},
        {&Main::on_button_toggleSettings, true, "Hide Print Settings"},
        {&Main::on_dockWidget_closed, false, "Show Print Settings"},
        {&Main::on_dockWidget_closed, true, "Hide Print Settings"},
    };
    for (const auto &s : steps) {
        (m.*s.act)();
        EXPECT_EQ(s.shown, !dock->isHidden());
        EXPECT_EQ(s.text, button->text().toStdString());
    }
}

} // namespace
