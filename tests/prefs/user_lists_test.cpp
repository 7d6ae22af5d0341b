// Tests of the user's own entries: new page sizes and their names, page size types, the
// CD/DVD size, writing pagesizes.lst and screens.lst, screen presets and user papers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "prefs/configfile_class.h"
#include "settings/ini_class.h"
#include "prefs/prefs_fixture.h"

using qf_test::prefs_test;

namespace {

// Changes the user's page sizes, screen presets and papers through the store and checks both the
// description record in memory and the list files on disk. Each test starts with configuration 0
// selected. New entries exist only in memory until a write call puts them into their list, and
// that call may give them another id, so the tests find written entries by id or name. The helpers
// read the record and the files afresh at each call.
class user_lists_test : public prefs_test {
protected:
    void SetUp() override
    {
        prefs_test::SetUp();
        ASSERT_EQ(0, open_store());
        ASSERT_EQ(0, store->select_config(0));
    }
    const desc_pagesize &size(int n) { return store->get_description_record()->pagesizes[n]; }
    int size_count() { return store->get_description_record()->pagesize_count; }
    std::string list(const char *file) { return qf_test::read_file(share(std::string("profiles/") + file)); }
};

TEST_F(user_lists_test, a_new_page_size_copies_the_template_and_gets_a_unique_name)
{
    int before = size_count();
    ASSERT_EQ(0, store->new_pagesize());
    ASSERT_EQ(before + 1, size_count());
    // The new size is appended, so the old count is its index. Size 0 is the template.
    const desc_pagesize &s = size(before);
    const desc_pagesize &t = size(0);
    EXPECT_EQ(before, store->get_item_value(QFI_PAGESIZE));
    EXPECT_EQ(2, s.custom);
    EXPECT_EQ(0, s.type);
    EXPECT_EQ(1002, s.id);
    EXPECT_EQ(t.min_width, s.min_width);
    // The template's actual width and height become the upper limits of the new size, while its
    // minimum width is taken over as it is.
    EXPECT_EQ(t.width, s.max_width);
    EXPECT_EQ(t.height, s.max_height);
    // The smaller of the template's left and right margins is used.
    EXPECT_EQ(t.margin_left < t.margin_right ? t.margin_left : t.margin_right, s.margin_right);
    EXPECT_EQ(10000, s.scale_x);
    EXPECT_EQ(1575, s.cd_inner);
    EXPECT_EQ(4646, s.cd_outer);
    EXPECT_STREQ("New Size 1002", s.name);
    EXPECT_STREQ("New Size 1002", store->get_item_strval(QFI_PAGESIZE));

    // Renaming to a name another size has numbers it; the third copy counts on.
    ASSERT_EQ(0, store->new_pagesize());
    // Names are compared without regard to case, so this one clashes with "New Size 1002", yet the
    // spelling given here is kept.
    store->set_item_strval(QFI_PAGESIZE, "new size 1002");
    EXPECT_STREQ("new size 1002.1", store->get_item_strval(QFI_PAGESIZE));
    ASSERT_EQ(0, store->new_pagesize());
    // The number at the end is counted up, not extended: the result is "New Size 1002.2", not "New
    // Size 1002.1.1".
    store->set_item_strval(QFI_PAGESIZE, "New Size 1002.1");
    EXPECT_STREQ("New Size 1002.2", store->get_item_strval(QFI_PAGESIZE));

    // Deleting works only on a user's size, and the selection stays inside the list.
    EXPECT_EQ(0, store->delete_pagesize());
    EXPECT_EQ(before + 2, size_count());
    EXPECT_LT(store->get_item_value(QFI_PAGESIZE), size_count());
    // Index 1 is a size from the list, not one made by the user, so deleting it is refused with
    // -999.
    store->set_item_value(QFI_PAGESIZE, 1);
    EXPECT_EQ(-999, store->delete_pagesize());

    // The list is full at 80 sizes.
    while (size_count() < QF_MAX_PAGESIZES)
        ASSERT_EQ(0, store->new_pagesize());
    // A full list gives 1 and stays as it is.
    EXPECT_EQ(1, store->new_pagesize());
    EXPECT_EQ(QF_MAX_PAGESIZES, size_count());
}

TEST_F(user_lists_test, page_size_types_set_their_values)
{
    ASSERT_EQ(0, store->new_pagesize());
    int n = store->get_item_value(QFI_PAGESIZE);
    // A width of -1 means that the width is not checked. The cases run on the same size one after
    // another: type 1 clears the margins and type 2 has to bring 394 back. The unknown type 9
    // gives the same values as type 0.
    struct {
        int type;
        int margin, width, scale, base;
    } cases[] = {{1, 0, -1, 10000, 4}, {2, 394, 5512, 10000, 7}, {0, 394, 5512, 10000, 0},
                 {9, 394, 5512, 10000, 0}};
    for (auto &c : cases) {
        store->set_pagesize_type(n, c.type);
        EXPECT_EQ(c.margin, size(n).margin_top) << c.type;
        if (c.width >= 0) {
            EXPECT_EQ(c.width, size(n).width) << c.type;
        }
        EXPECT_EQ(c.scale, size(n).scale_y) << c.type;
        EXPECT_EQ(c.base, size(n).base_id) << c.type;
    }
    // One index below and one above the valid range; these calls only have to return without harm.
    store->set_pagesize_type(-1, 2);
    store->set_pagesize_type(size_count(), 2);
}

TEST_F(user_lists_test, writing_page_sizes_replaces_only_this_printers_sections)
{
    // The store read its lists in SetUp, so it does not know of this section and still gives the
    // new size the id 1002.
    ASSERT_TRUE(qf_test::write_file(share("profiles/pagesizes.lst"),
                                    list("pagesizes.lst") +
                                        "\n[Size1002]\nName=Other\nPrinter=Some_Other_Printer\n"
                                        "Size=1000,1000\nMargins=0,0,0,0\n"));
    // The file changed behind the store: the new size's id is taken by another printer.
    ASSERT_EQ(0, store->new_pagesize());
    int n = store->get_item_value(QFI_PAGESIZE);
    store->set_item_strval(QFI_PAGESIZE, "Mine");
    store->set_item_value(QFI_MARGINLEFT, 200);
    ASSERT_EQ(0, store->write_pagesizes());

    ini_class ini;
    ASSERT_EQ(0, ini.open(share("profiles/pagesizes.lst").c_str()));
    EXPECT_EQ(0, ini.select_section("Size1001"));
    // The section of the other printer must survive under its own id, so the new size has to move
    // to 1003.
    EXPECT_EQ(0, ini.select_section("Size1002"));
    EXPECT_STREQ("Other", ini.getitemstring("Name"));
    // The Epson panorama size from the list stays with its id.
    ASSERT_EQ(0, ini.select_section("Size1000"));
    EXPECT_STREQ("Panorama 8x24", ini.getitemstring("Name"));
    // The new size: an id above every id in the file, its values and the template margins.
    ASSERT_EQ(0, ini.select_section("Size1003"));
    EXPECT_STREQ("Mine", ini.getitemstring("Name"));
    EXPECT_STREQ("Epson_PhotoStudio_6C", ini.getitemstring("Printer"));
    // Margins holds the value set above, while Minmargins still holds the limit copied from the
    // template.
    ASSERT_EQ(0, ini.select_item("Margins"));
    EXPECT_STREQ("200", ini.first_param());
    ASSERT_EQ(0, ini.select_item("Minmargins"));
    EXPECT_STREQ("120", ini.first_param());
    int32_t custom = 0;
    EXPECT_EQ(0, ini.getitemstring("Custom", &custom));
    EXPECT_EQ(2, custom);
    struct stat st;
    ASSERT_EQ(0, stat(share("profiles/pagesizes.lst").c_str(), &st));
    // The mask drops the file type bits, so only the permissions are compared.
    EXPECT_EQ(0644, st.st_mode & 0777);
    (void)n;

    // The reloaded lists hold the written size.
    int found = 0;
    // Writing reloads the lists, so the index from before the write may no longer fit. The size is
    // looked up by its new id and name instead.
    for (int i = 0; i < size_count(); i++)
        found += size(i).id == 1003 && strcmp(size(i).name, "Mine") == 0;
    EXPECT_EQ(1, found);
}

// Neither a foreign file nor a missing one makes the write fail. Both calls return 0, and only the
// log tells the two cases apart.
TEST_F(user_lists_test, a_list_without_header_is_started_anew)
{
    ASSERT_TRUE(qf_test::write_file(share("profiles/pagesizes.lst"), "[Junk]\nA=1\n"));
    ASSERT_EQ(0, store->write_pagesizes());
    EXPECT_TRUE(logged("write_pagesizes: pagesizes.lst header not found"));
    std::string text = list("pagesizes.lst");
    EXPECT_NE(std::string::npos, text.find("[Quillforge_Pagesize_list]"));
    EXPECT_EQ(std::string::npos, text.find("[Junk]"));

    std::filesystem::remove(share("profiles/pagesizes.lst"));
    env_->clear_log();
    ASSERT_EQ(0, store->write_pagesizes());
    EXPECT_TRUE(logged("write_pagesizes: could not open pagesizes.lst"));
}

TEST_F(user_lists_test, the_cd_size_is_added_once_and_only_for_cd_printers)
{
    int before = size_count();
    ASSERT_EQ(0, store->ensure_cd_pagesize());
    ASSERT_EQ(before + 1, size_count());
    // The position of the added size is not assumed; it is found by its type, 2.
    int cd = -1;
    for (int i = 0; i < size_count(); i++)
        if (size(i).type == 2)
            cd = i;
    ASSERT_GE(cd, 0);
    EXPECT_STREQ("CD/DVD", size(cd).name);
    // The added size is marked 3, unlike the 2 of sizes made with new_pagesize. Its base id and
    // width are those that set_pagesize_type gives for type 2.
    EXPECT_EQ(3, size(cd).custom);
    EXPECT_EQ(7, size(cd).base_id);
    EXPECT_EQ(5512, size(cd).width);
    EXPECT_NE(std::string::npos, list("pagesizes.lst").find("Name=\"CD/DVD\""));
    // The current page size is selected again by its stored id after the list was written.
    EXPECT_EQ(1, store->get_item_id(QFI_PAGESIZE));

    // A second call finds the size already there and adds nothing.
    ASSERT_EQ(0, store->ensure_cd_pagesize());
    EXPECT_EQ(before + 1, size_count());

    // A printer without CD printing gets nothing and its list is not touched.
    ASSERT_EQ(0, store->select_config(1));
    // The file and the count are read again after the switch, since the sizes in the record depend
    // on the selected printer.
    std::string text = list("pagesizes.lst");
    before = size_count();
    ASSERT_EQ(0, store->ensure_cd_pagesize());
    EXPECT_EQ(before, size_count());
    EXPECT_EQ(text, list("pagesizes.lst"));
}

TEST_F(user_lists_test, screen_presets_are_made_written_and_checked)
{
    printer_description *d = store->get_description_record();
    ASSERT_EQ(1, d->screen_count);
    int id = 0;
    // The new preset goes to the end of the list and becomes the selected one, and its id is also
    // part of its name.
    ASSERT_EQ(0, store->new_screen(&id));
    EXPECT_EQ(1002, id);
    EXPECT_EQ(2, d->screen_count);
    EXPECT_EQ(1, store->get_item_value(QFI_SCREEN));
    prefs_screen s;
    // get_screen fills two parts: entry with the stored values and work with values for computing
    // the screen.
    ASSERT_EQ(0, store->get_screen(1, &s));
    EXPECT_STREQ("Screen Preset 1002", s.entry.name);
    EXPECT_EQ(200, s.entry.ink_saturation);
    EXPECT_EQ(50000, s.entry.lpi);
    EXPECT_EQ(45000, s.entry.angle);
    EXPECT_EQ(3, s.entry.shape);
    EXPECT_EQ(QF_ALL_BITS_28, s.work.allblack_bits);
    EXPECT_EQ(2, s.work.value);
    EXPECT_EQ(1000, s.work.a);

    env_->clear_log();
    // With two presets only the indexes 0 and 1 are valid; reading, setting and deleting outside
    // them give -999.
    EXPECT_EQ(-999, store->get_screen(2, &s));
    EXPECT_TRUE(logged("prefs::get_screen: index=2 out of range\n"));
    EXPECT_EQ(-999, store->get_screen(-1, &s));
    EXPECT_EQ(-999, store->set_screen(2, &s));
    EXPECT_EQ(-999, store->delete_screen(-1));

    // A preset without id is written with an id above every screen id in the file, whichever
    // printer it belongs to.
    ASSERT_TRUE(qf_test::write_file(share("profiles/screens.lst"),
                                    list("screens.lst") + "\n[Screen1004]\nName=X\nPrinter=Other\n"));
    s.entry.lpi = 60000;
    // An id of -1 asks for a new one at the write. The highest in the file is then 1004, so the
    // preset becomes Screen1005 and its earlier id 1002 is not used.
    s.entry.id = -1;
    // set_screen changes only the preset in memory; the file follows with write_screens.
    ASSERT_EQ(0, store->set_screen(1, &s));
    ASSERT_EQ(0, store->write_screens());
    ini_class ini;
    ASSERT_EQ(0, ini.open(share("profiles/screens.lst").c_str()));
    EXPECT_EQ(0, ini.select_section("Screen1004"));
    EXPECT_EQ(0, ini.select_section("Screen1001"));
    ASSERT_EQ(0, ini.select_section("Screen1005"));
    int32_t lpi = 0;
    EXPECT_EQ(0, ini.getitemstring("LPI", &lpi));
    EXPECT_EQ(60000, lpi);
    EXPECT_EQ(0, ini.select_section("Screen1000"));

    // Deleting keeps the selection inside the list; the list is full at 20 presets.
    ASSERT_EQ(0, store->delete_screen(1));
    EXPECT_EQ(1, d->screen_count);
    EXPECT_EQ(0, store->get_item_value(QFI_SCREEN));
    while (d->screen_count < QF_MAX_SCREENS)
        ASSERT_EQ(0, store->new_screen(&id));
    EXPECT_EQ(1, store->new_screen(&id));
}

TEST_F(user_lists_test, user_papers_take_the_current_or_the_profile_paper)
{
    printer_description *d = store->get_description_record();
    store->set_item_strval(QFI_ORDERNUMBER, "A-17");
    store->set_item_strval(QFI_PAPERNAMETEXT, "My paper");
    int source = store->get_item_value(QFI_PAPER);
    // The selection counts from paper_first_shown, so that offset is added to reach the record. A
    // copy is taken because add_paper changes the list and the selection.
    const desc_paper current = *(d->papers + source + d->paper_first_shown);

    int count = d->paper_count;
    ASSERT_EQ(0, store->add_paper("Premium Glossy Photo Paper", 1));
    ASSERT_EQ(count + 1, d->paper_count);
    const desc_paper &p = d->papers[count];
    EXPECT_EQ(1000, p.id);
    EXPECT_EQ(8, p.profile_state);
    EXPECT_EQ(current.param, p.param);
    EXPECT_STREQ(current.match, p.match);
    // A user paper keeps the id of the paper it was made from as text in paperclass.
    EXPECT_STREQ(std::to_string(current.id).c_str(), p.paperclass);
    // The plain name is already taken by another paper, so it gets a number just as page sizes do.
    EXPECT_STREQ("Premium Glossy Photo Paper.1", p.name);
    EXPECT_STREQ("A-17", p.ordernumber);
    EXPECT_STREQ("My paper", p.papername);
    EXPECT_STREQ("Epson_PhotoStudio_6C", p.printer);
    EXPECT_EQ(280, p.max_ink);
    // The new paper is selected, again counted from paper_first_shown.
    EXPECT_EQ(count - d->paper_first_shown, store->get_item_value(QFI_PAPER));
    EXPECT_STREQ("Premium Glossy Photo Paper.1", store->get_item_strval(QFI_PAPER));

    // Without the user flag: the paper of the profile paper class and the class name.
    ASSERT_EQ(0, store->set_item_value(QFI_PROFILEPAPER, 2));
    ASSERT_EQ(0, store->add_paper("Class paper", 0));
    const desc_paper &q = d->papers[d->paper_count - 1];
    EXPECT_EQ(0, q.profile_state);
    EXPECT_STREQ("glossy", q.match);
    EXPECT_STREQ("Glossy paper", q.paperclass);

    // A full paper list gives -4, not the 1 that page sizes and screens give.
    while (d->paper_count < QF_MAX_PAPERS)
        ASSERT_EQ(0, store->add_paper("more", 1));
    EXPECT_EQ(-4, store->add_paper("one too many", 1));
}

TEST_F(user_lists_test, the_ink_counter_reset_is_stored_and_cleared_by_the_save)
{
    // The call record is static, so calls made while the store was opened have to be cleared
    // first.
    qf_test::recording_spool::calls.clear();
    ASSERT_EQ(0, store->reset_ink_counter());
    // The queues are read again before the configurations are written; the order of the two
    // entries is part of the check.
    EXPECT_EQ((std::vector<std::string>{"reread_queues", "write_configs"}),
              qf_test::recording_spool::calls);
    printer_config r;
    ASSERT_EQ(0, store->get_configs()->get_config(0, &r));
    // Both the reset request and the changed mark must be gone after the save, or a later save
    // could carry the reset again.
    EXPECT_EQ(0, r.reset_ink_counter);
    EXPECT_EQ(0, r.changed);
}

} // namespace
