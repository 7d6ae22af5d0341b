// Tests of the colour space tab of the printer profiles dialog on a real store: the table of the
// installed colour spaces, real RGB and CMYK profiles from Debian packages installed through the
// add dialog and read back by a new store, the names and files it refuses, a CGATS measurement
// file made with Argyll, and removing a colour space.
#include "composer/dialogs/profiles_fixture.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "support/result_codes.h"

namespace {

using qf_test::modal_script;

// Real profiles: Argyll's sRGB reference profile and Ghostscript's CMYK default.
const char rgb_profile[] = "/usr/share/color/argyll/ref/sRGB.icm";
const char cmyk_profile[] = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

// What the add dialog showed, and how the test answers it.
struct add_answer {
    const char *name = nullptr;  // nullptr: the dialog is cancelled
    std::string file, type, internal, proposed;
    bool rename_hidden = false;
};

class profiles_colorspace_test : public qf_test::profiles_test {
protected:
    // The table as "type|name|id" rows.
    std::vector<std::string> rows()
    {
        auto *t = child<QTableWidget>("table_colorSpaces");
        std::vector<std::string> out;
        for (int r = 0; r < t->rowCount(); r++)
            out.push_back(t->item(r, 0)->text().toStdString() + "|" +
                          t->item(r, 1)->text().toStdString() + "|" +
                          std::to_string(t->item(r, 1)->data(Qt::UserRole).toInt()));
        return out;
    }
    // Answers the add dialog from a.
    void answer_with(modal_script &script, add_answer &a)
    {
        script.on_dialog = [&a](QDialog *d) {
            a.file = d->findChild<QLabel *>("text_colorspace_filename")->text().toStdString();
            a.type = d->findChild<QLabel *>("text_colorspace_type")->text().toStdString();
            a.internal = d->findChild<QLabel *>("text_colorspace_intname")->text().toStdString();
            auto *entry = d->findChild<QLineEdit *>("entry_colorspace_name");
            a.proposed = entry->text().toStdString();
            a.rename_hidden = !d->findChild<QGroupBox *>("groupBox_rename_profile")->isVisibleTo(d);
            auto *box = d->findChild<QDialogButtonBox *>("buttonBox");
            if (!a.name) {
                box->button(QDialogButtonBox::Cancel)->click();
                return;
            }
            entry->setText(QString::fromUtf8(a.name));
            box->button(QDialogButtonBox::Ok)->click();
        };
    }
    void add(const std::string &path)
    {
        files_ = {path};
        child<QPushButton>("button_colorspace_add")->click();
    }
    void select_row(int r)
    {
        auto *t = child<QTableWidget>("table_colorSpaces");
        t->setCurrentCell(r, 1);
    }
};

TEST_F(profiles_colorspace_test, real_profiles_become_rgb_and_cmyk_colour_spaces)
{
    modal_script script;
    open_dialog();
    auto *t = child<QTableWidget>("table_colorSpaces");
    EXPECT_EQ(std::vector<std::string>({"RGB|Wide RGB|1006"}), rows());
    EXPECT_EQ("Type:", t->horizontalHeaderItem(0)->text().toStdString());
    EXPECT_EQ("Name:", t->horizontalHeaderItem(1)->text().toStdString());
    EXPECT_EQ(QAbstractItemView::SelectRows, t->selectionBehavior());
    EXPECT_EQ(QAbstractItemView::SingleSelection, t->selectionMode());
    EXPECT_TRUE(t->horizontalHeader()->stretchLastSection());

    profile_description d;
    ASSERT_EQ(QF_PLAIN_ICC_PROFILE, store->profile_info(cmyk_profile, &d));
    const std::string cmyk_description = d.text[13];
    add_answer cmyk;
    cmyk.name = "Press CMYK";
    answer_with(script, cmyk);
    add(cmyk_profile);
    EXPECT_EQ("ps_cmyk.icc", cmyk.file);
    EXPECT_EQ("CMYK", cmyk.type);
    EXPECT_EQ(cmyk_description, cmyk.internal);
    EXPECT_EQ(cmyk_description, cmyk.proposed);
    EXPECT_TRUE(cmyk.rename_hidden);
    EXPECT_EQ("/usr/share/color/icc/ghostscript", dialog_->colorspace_directory().absolutePath().toStdString());

    add_answer rgb;
    rgb.name = "Studio sRGB";
    answer_with(script, rgb);
    add(rgb_profile);
    EXPECT_EQ("sRGB.icm", rgb.file);
    EXPECT_EQ("RGB", rgb.type);
    EXPECT_EQ("sRGB IEC61966-2.1 (Equivalent to www.srgb.com 1998 HP profile)", rgb.proposed);
    EXPECT_TRUE(script.boxes.empty()) << script.boxes[0].text;
    // RGB rows first, then CMYK, each in choice order; the ids follow the list's sequence.
    EXPECT_EQ(std::vector<std::string>({"RGB|Wide RGB|1006", "RGB|Studio sRGB|1008",
                                        "CMYK|Press CMYK|1007"}),
              rows());
    // The file dialog started in the current directory, then where the last file was.
    ASSERT_EQ(2u, asked_.size());
    EXPECT_EQ(PROFILE_FILE_COLORSPACE, asked_[0].kind);
    EXPECT_EQ("Open ICC file with color space data", asked_[0].caption);
    EXPECT_EQ(QDir::currentPath().toStdString(), asked_[0].start);
    EXPECT_EQ("/usr/share/color/icc/ghostscript", asked_[1].start);
    EXPECT_EQ("Profile Files (*.icc *.profile *.*)", asked_[1].filter);

    // The list as a new store reads it: the colour spaces are choices of items 95 and 96.
    const std::string list = profile_list();
    EXPECT_NE(std::string::npos, list.find("[CMYK1007]\nName=\"Press CMYK\"")) << list;
    EXPECT_NE(std::string::npos, list.find("[RGB1008]\nName=\"Studio sRGB\"")) << list;
    prefs_class *again = prefs_class::create();
    ASSERT_NE(nullptr, again);
    ASSERT_EQ(0, again->open(0, 0, 1));
    ASSERT_EQ(0, again->select_config(0));
    auto choices = [again](int item) {
        std::vector<std::string> names;
        for (int i = 0; i < again->get_item_count(item); i++)
            if (again->get_itemval_id(item, i) >= 1000)
                names.push_back(std::string(again->get_itemval_text(item, i)) + "|" +
                                std::to_string(again->get_itemval_id(item, i)));
        return names;
    };
    EXPECT_EQ(std::vector<std::string>({"Wide RGB|1006", "Studio sRGB|1008"}), choices(QFI_COLORSPACE));
    EXPECT_EQ(std::vector<std::string>({"Press CMYK|1007"}), choices(QFI_CMYKSPACE));
    again->close();
    prefs_class::destroy(again);
}

TEST_F(profiles_colorspace_test, names_and_files_the_add_refuses)
{
    // A CGATS measurement file made by Argyll passes the check and is refused by the store.
    const std::string made = "cd '" + env_->root() +
                             "' && targen -v0 -d2 -f30 chart >/dev/null 2>&1 && fakeread "
                             "/usr/share/color/icc/ghostscript/default_rgb.icc chart >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(made.c_str()));
    const std::string cgats = env_->path("chart.ti3");
    profile_description d;
    ASSERT_EQ(QF_OK, store->profile_info(cgats.c_str(), &d));
    const int refused = store->add_colorspace(cgats.c_str(), "Measured");
    ASSERT_NE(QF_OK, refused);
    ASSERT_TRUE(qf_test::write_file(env_->path("notes.txt"), "just words\n"));

    modal_script script;
    open_dialog();
    const std::string before = profile_list();
    const struct {
        const char *what;
        std::string path;
        const char *name;   // entered in the add dialog; nullptr cancels it
        int dialogs;        // add dialogs shown
        QMessageBox::Icon icon;
        std::string text;   // "" no box
    } cases[] = {
        {"missing file", env_->path("missing.icc"), "x", 0, QMessageBox::Critical,
         "Error: the selected file could not be opened"},
        {"not a profile", env_->path("notes.txt"), "x", 0, QMessageBox::Critical,
         "Error: the selected file is not a valid color profile"},
        {"empty name", rgb_profile, "", 1, QMessageBox::Warning,
         "Error:\nNo name for color space entered!"},
        {"cancelled", rgb_profile, nullptr, 1, QMessageBox::NoIcon, ""},
        {"measurement file", cgats, "Measured", 1, QMessageBox::Critical,
         "Error:\nThe selected file could not be added as new color space\n(error code " +
             std::to_string(refused) + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        script.boxes.clear();
        script.dialogs = 0;
        add_answer a;
        a.name = c.name;
        answer_with(script, a);
        add(c.path);
        EXPECT_EQ(c.dialogs, script.dialogs);
        if (c.text.empty()) {
            EXPECT_TRUE(script.boxes.empty());
        } else {
            ASSERT_EQ(1u, script.boxes.size());
            EXPECT_EQ(c.icon, script.boxes[0].icon);
            EXPECT_EQ(c.text, script.boxes[0].text);
        }
        EXPECT_EQ(before, profile_list());
        EXPECT_EQ(std::vector<std::string>({"RGB|Wide RGB|1006"}), rows());
    }
    // The measurement file's description is empty, its colour space too.
    EXPECT_EQ("", std::string(d.text[13]));
    // No file chosen: nothing at all.
    script.boxes.clear();
    script.dialogs = 0;
    child<QPushButton>("button_colorspace_add")->click();
    EXPECT_EQ(0, script.dialogs);
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(profiles_colorspace_test, remove_asks_with_the_rows_name_and_removes_its_id)
{
    modal_script script;
    open_dialog();
    add_answer a;
    a.name = "Press CMYK";
    answer_with(script, a);
    add(cmyk_profile);
    ASSERT_EQ(std::vector<std::string>({"RGB|Wide RGB|1006", "CMYK|Press CMYK|1007"}), rows());

    // No row chosen.
    child<QPushButton>("button_colorspace_remove")->click();
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Warning, script.boxes[0].icon);
    EXPECT_EQ("Error:\nNo color space selected!\n", script.boxes[0].text);

    select_row(1);
    script.answers = {QMessageBox::Cancel};
    child<QPushButton>("button_colorspace_remove")->click();
    ASSERT_EQ(2u, script.boxes.size());
    EXPECT_EQ("Do you really want to remove color space 'Press CMYK'?", script.boxes[1].text);
    EXPECT_EQ(2u, rows().size());

    select_row(0);
    child<QPushButton>("button_colorspace_remove")->click();
    ASSERT_EQ(3u, script.boxes.size());
    EXPECT_EQ("Do you really want to remove color space 'Wide RGB'?", script.boxes[2].text);
    EXPECT_EQ(std::vector<std::string>({"CMYK|Press CMYK|1007"}), rows());
    EXPECT_EQ(std::string::npos, profile_list().find("[RGB1006]"));
    EXPECT_NE(std::string::npos, profile_list().find("[CMYK1007]"));
}

TEST_F(profiles_colorspace_test, the_tab_fits_its_rows_when_shown)
{
    open_dialog();
    auto *tabs = child<QTabWidget>("tabProfiles");
    auto *t = child<QTableWidget>("table_colorSpaces");
    t->setRowHeight(0, 3);
    tabs->setCurrentIndex(1);
    EXPECT_GT(t->rowHeight(0), 3);
}

} // namespace
