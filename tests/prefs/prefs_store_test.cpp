// Tests of the preferences store: opening and closing, selecting configurations, the choice
// lists and their texts, stored ids, new configurations and their names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prefs/configfile_class.h"
#include "prefs/prefs_fixture.h"

using qf_test::prefs_test;
using qf_test::recording_spool;

namespace {

TEST_F(prefs_test, open_reads_lists_configurations_and_opens_the_spool_system)
{
    ASSERT_EQ(0, open_store(1, 0, 1));
    EXPECT_EQ(3, store->get_num_configs());
    EXPECT_EQ(0, store->get_default_config());
    ASSERT_GE(store->get_num_drivers(), 6);
    std::vector<std::string> expected = {"internal_open", "read_queues"};
    EXPECT_EQ(expected, recording_spool::calls);
    EXPECT_EQ(3, store->get_spool()->get_remembered_count());
    EXPECT_STREQ("InkDesk-D500-Quillforge", store->get_spool()->get_remembered_name(1));

    // Without the third flag the list starts empty; without the first no queue is read.
    store->close();
    recording_spool::calls.clear();
    ASSERT_EQ(0, open_store(0, 0, 0));
    EXPECT_EQ(0, store->get_num_configs());
    EXPECT_EQ(std::vector<std::string>{"internal_open"}, recording_spool::calls);
}

TEST_F(prefs_test, open_failures_are_returned_and_leave_nothing_behind)
{
    // A missing locale file is only logged.
    std::filesystem::remove(share(std::string("locale/quillforge_") + g_os->get_language() + ".loc"));
    ASSERT_EQ(0, open_store());
    EXPECT_TRUE(logged("prefs::open: couldn't open locale file"));
    store->close();

    // The spool system's failure ends open with its result.
    recording_spool::open_result = -12;
    EXPECT_EQ(-12, open_store());
    recording_spool::open_result = 0;
    EXPECT_EQ(nullptr, store->get_spool());

    // So does a missing printer list; a failed store may be freed without close.
    std::filesystem::remove(share("printers/printers.lst"));
    EXPECT_EQ(-5, open_store());
    EXPECT_TRUE(logged("configfile_class::read_printer_list: could not open file"));
    prefs_class::destroy(store);
    store = nullptr;
}

TEST_F(prefs_test, select_checks_the_index_and_the_driver)
{
    ASSERT_EQ(0, open_store());
    struct {
        int n;
        int result;
    } cases[] = {{-1, -999}, {3, -999}, {32767, -999}, {0, 0}, {2, 0}};
    for (auto &c : cases)
        EXPECT_EQ(c.result, store->select_config(c.n)) << c.n;
    EXPECT_EQ(2, store->get_current_config());

    // A driver that is not in the printer list cannot be selected; the store stays usable.
    printer_config rec = *store->get_working_config();
    support::safe_strncpy(rec.driver, "No_Such_Printer", sizeof(rec.driver));
    ASSERT_EQ(0, store->get_configs()->set_config(1, &rec, 0));
    env_->clear_log();
    EXPECT_EQ(-999, store->select_config(1));
    EXPECT_TRUE(logged("prefs_class::select_config: driver name not valid\nNo_Such_Printer\n"))
        << env_->log();
    EXPECT_EQ(0, store->select_config(0));
    EXPECT_EQ(20, store->get_item_value(QFI_PRINTERNUMBER));

    // With no configuration at all, selecting 0 fails.
    store->close();
    ASSERT_EQ(0, open_store(1, 0, 0));
    EXPECT_EQ(-999, store->select_config(0));
}

TEST_F(prefs_test, universal_driver_opens_the_redirected_description)
{
    add_printers("[Universal_Windows]\nNumber=99\n");
    write_description("Universal_Windows", qf_test::mono_description());
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));

    struct {
        const char *redirect;
        int redirected;
        int number;
    } cases[] = {{"Epson_PhotoStudio_6C", 1, 20}, {"", 0, 90}};
    for (auto &c : cases) {
        printer_config rec = *store->get_working_config();
        support::safe_strncpy(rec.driver, "Universal_Windows", sizeof(rec.driver));
        support::safe_strncpy(rec.redirect_queue, c.redirect, sizeof(rec.redirect_queue));
        ASSERT_EQ(0, store->get_configs()->set_config(0, &rec, 0));
        ASSERT_EQ(0, store->select_config(0)) << c.redirect;
        EXPECT_EQ(c.redirected, store->get_item_value(QFI_DESCRIPTIONREDIRECTED)) << c.redirect;
        EXPECT_EQ(c.number, store->get_item_value(QFI_PRINTERNUMBER)) << c.redirect;
    }
}

// Reads and writes every id of the table, every list text and every range: run under the
// sanitizers, this proves that no operation reaches into a closed description or out of a list.
void sweep_all_items(prefs_class *store)
{
    for (int id = -2; id <= QFI_LAST + 2; id++) {
        store->get_item_value(id);
        int count = store->get_item_count(id);
        store->get_item_min(id);
        store->get_item_max(id);
        for (int n = -1; n <= (count > 0 ? count : 1); n++) {
            store->get_itemval_name(id, n, 0);
            store->get_itemval_name(id, n, 1);
            store->get_itemval_key(id, n);
            store->get_itemval_id(id, n);
        }
        const char *text = store->get_item_strval(id);
        if (text)
            (void)strlen(text);
        store->get_ppdoption_label(id);
        store->get_item_name(id, 1);
    }
    for (int id = 0; id <= QFI_LAST; id++) {
        if (id == QFI_DRIVER)
            continue;
        store->set_item_value(id, -1);
        store->set_item_value(id, 1000000);
        store->set_item_value(id, 0);
    }
}

TEST_F(prefs_test, a_failed_description_leaves_a_safe_empty_store)
{
    add_printers("[Ghost_Printer]\nNumber=77\n");
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    sweep_all_items(store);

    // Selecting a configuration whose description is missing fails and empties the lists.
    printer_config rec = *store->get_working_config();
    support::safe_strncpy(rec.driver, "Ghost_Printer", sizeof(rec.driver));
    ASSERT_EQ(0, store->get_configs()->set_config(1, &rec, 0));
    EXPECT_EQ(-5, store->select_config(1));
    EXPECT_TRUE(logged("prefs_class::select_config: open descr.file failed"));
    EXPECT_EQ(0, store->get_item_count(QFI_PAPER));
    EXPECT_EQ(0, store->get_item_count(QFI_PAGESIZE));
    EXPECT_STREQ("", store->get_item_strval(QFI_PAPER));
    sweep_all_items(store);

    // A description that opens but cannot be scanned leaves the lists empty as well.
    add_printers("[Broken_Printer]\nNumber=78\n");
    write_description("Broken_Printer", "[quillforge_printer_description]\nModel=Broken\n");
    store->close();
    ASSERT_EQ(0, open_store());
    support::safe_strncpy(rec.driver, "Broken_Printer", sizeof(rec.driver));
    ASSERT_EQ(0, store->get_configs()->set_config(1, &rec, 0));
    env_->clear_log();
    EXPECT_NE(0, store->select_config(1));
    EXPECT_TRUE(logged("prefs_class::select_config: scan descr.file failed"));
    EXPECT_EQ(0, store->get_item_count(QFI_CARTRIDGE));
    sweep_all_items(store);

    // A driver change to the missing description: the result comes back, the store stays safe.
    ASSERT_EQ(0, store->select_config(0));
    env_->clear_log();
    EXPECT_EQ(-5, store->set_item_value(QFI_DRIVER, driver_index("Ghost_Printer")));
    EXPECT_TRUE(logged("prefs::set_item_value: QFI_DRIVER - open descr.file failed"));
    EXPECT_STREQ("Ghost_Printer", store->get_working_config()->driver);
    EXPECT_EQ(0, store->get_item_count(QFI_QUALITY));
    sweep_all_items(store);

    // And back to a working driver.
    EXPECT_EQ(0, store->set_item_value(QFI_DRIVER, driver_index("HP_InkDesk_D500")));
    EXPECT_EQ(40, store->get_item_value(QFI_PRINTERNUMBER));
    EXPECT_GT(store->get_item_count(QFI_PAGESIZE), 0);
}

TEST_F(prefs_test, choice_lists_follow_the_printer)
{
    add_printers("[Mono_Printer]\nNumber=90\n");
    write_description("Mono_Printer", qf_test::mono_description());
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_EQ(6, store->get_item_count(QFI_COLORMODE));
    EXPECT_EQ(8, store->get_item_count(QFI_INTENT));
    EXPECT_EQ(7, store->get_item_count(QFI_PORTTYPE));
    EXPECT_EQ(3, store->get_item_count(QFI_DITHERING));
    int ids[6] = {0, 1, 5, 2, 4, 6};
    for (int n = 0; n < 6; n++)
        EXPECT_EQ(ids[n], store->get_itemval_id(QFI_COLORMODE, n)) << n;
    EXPECT_STREQ("Echtfarbe", store->get_itemval_text(QFI_COLORMODE, 3));
    EXPECT_STREQ("RGB", store->get_itemval_name(QFI_COLORMODE, 3, 0));
    EXPECT_STREQ("Lokaler Drucker", store->get_itemval_text(QFI_PORTTYPE, 0));
    EXPECT_STREQ("uri", store->get_itemval_key(QFI_PORTTYPE, 6));
    EXPECT_STREQ("Wahrnehmung", store->get_itemval_text(QFI_INTENT, 1));

    ASSERT_EQ(0, store->set_item_value(QFI_DRIVER, driver_index("Mono_Printer")));
    EXPECT_EQ(2, store->get_item_count(QFI_COLORMODE));
    EXPECT_EQ(2, store->get_item_count(QFI_INTENT));
    EXPECT_EQ(0, store->get_itemval_id(QFI_COLORMODE, 0));
    EXPECT_EQ(1, store->get_itemval_id(QFI_COLORMODE, 1));
    EXPECT_STREQ("perception_0", store->get_itemval_name(QFI_INTENT, 1, 0));
}

TEST_F(prefs_test, stored_ids_become_choices_and_back)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // The sample's Epson configuration: Truecolor (id 2) is choice 3, glossy paper id 1.
    EXPECT_EQ(3, store->get_item_value(QFI_COLORMODE));
    EXPECT_EQ(2, store->get_item_id(QFI_COLORMODE));
    EXPECT_EQ(1, store->get_item_id(QFI_PAPER));
    EXPECT_EQ(1, store->get_item_id(QFI_PAGESIZE));

    // Unknown stored ids select choice 0, and saving writes the id of that choice.
    printer_config rec = *store->get_working_config();
    rec.colormode_id = 3;
    rec.paper_id = 99;
    rec.mirror = 1;
    ASSERT_EQ(0, store->get_configs()->set_config(0, &rec, 0));
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_EQ(0, store->get_item_value(QFI_COLORMODE));
    EXPECT_EQ(0, store->get_item_value(QFI_PAPER));
    EXPECT_EQ(1, store->get_item_value(QFI_MIRROR));
    ASSERT_EQ(0, store->save_config(1));
    printer_config saved;
    ASSERT_EQ(0, store->get_configs()->get_config(0, &saved));
    EXPECT_EQ(0, saved.colormode_id);
    EXPECT_EQ(store->get_itemval_id(QFI_PAPER, 0), saved.paper_id);
    EXPECT_EQ(1, saved.changed);

    // Settings are kept as indexes in memory and stored as their ids.
    ASSERT_EQ(2, store->get_item_count(QFI_SETTINGS));
    ASSERT_EQ(0, store->set_item_value(QFI_SETTING_B, 2));
    ASSERT_EQ(0, store->save_config(0));
    ASSERT_EQ(0, store->get_configs()->get_config(0, &saved));
    EXPECT_EQ(2, saved.settings[1]);
    EXPECT_EQ(2, store->get_item_value(QFI_SETTING_B));
}

TEST_F(prefs_test, localised_texts_and_missing_sections)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_STREQ("Foto-Schwarz", store->get_itemval_text(QFI_CARTRIDGE, 0));
    EXPECT_STREQ("Photo Black", store->get_itemval_name(QFI_CARTRIDGE, 0, 0));
    EXPECT_STREQ("Einzelblatt", store->get_itemval_text(QFI_FEED, 0));
    EXPECT_STREQ("Vorne", store->get_itemval_text(QFI_TRAY, 0));
    EXPECT_STREQ("Duesentest", store->get_control(0)->name);
    // The section "setting" replaces the texts of "printersetting"; its missing keys give the
    // names themselves.
    EXPECT_STREQ("Ink drying time", store->get_itemval_text(QFI_SETTINGS, 1));
    EXPECT_STREQ("Laenger", store->get_itemval_text(QFI_SETTING_B, 1));
    EXPECT_STREQ("Tintensatz", store->get_ppdoption_label(QFI_CARTRIDGE));
    EXPECT_STREQ("Media Type", store->get_ppdoption_label(QFI_PAPER));
    EXPECT_STREQ("Copies", store->get_ppdoption_label(QFI_COPIES));
    EXPECT_STREQ("", store->get_ppdoption_label(QFI_NAME));
    // A4 and its borderless partner.
    int a4 = -1;
    for (int n = 0; n < store->get_item_count(QFI_PAGESIZE); n++)
        if (strcmp(store->get_itemval_name(QFI_PAGESIZE, n, 0), "A4") == 0)
            a4 = n;
    ASSERT_GE(a4, 0);
    EXPECT_STREQ("A4 Blatt", store->get_itemval_text(QFI_PAGESIZE, a4));
    EXPECT_STREQ("A4 Blatt randlos", store->get_itemval_text(QFI_PAGESIZE, a4 + 1));
    // The paper class of glossy papers: locale key from its keyword.
    EXPECT_STREQ("Glanzpapier", store->get_itemval_text(QFI_PROFILEPAPER, 2));
    EXPECT_STREQ("Fine Art", store->get_itemval_text(QFI_PROFILEPAPER, 3));

    store->close();
    write_locale(qf_test::locale_text({"cartridge", "tray", "control", "paper", "setting"}));
    ASSERT_EQ(0, open_store());
    env_->clear_log();
    ASSERT_EQ(0, store->select_config(0));
    for (const char *s : {"cartridge", "tray", "control", "setting"})
        EXPECT_TRUE(logged(std::string("prefs::get_description: locale section '") + s +
                           "' not found"))
            << s;
    EXPECT_TRUE(logged("prefs::get_description: locale section 'paper' not found"));
    EXPECT_FALSE(logged("locale section 'feed' not found"));
    EXPECT_STREQ("Photo Black", store->get_itemval_text(QFI_CARTRIDGE, 0));
    EXPECT_STREQ("Trockenzeit", store->get_itemval_text(QFI_SETTINGS, 1));
}

TEST_F(prefs_test, a_new_configuration_gets_the_new_values_and_unique_names)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(1));
    int index = -1;
    ASSERT_EQ(0, store->new_config(-1, driver_index("Epson_PhotoStudio_6C"), &index, "redir"));
    EXPECT_EQ(3, index);
    EXPECT_EQ(4, store->get_num_configs());
    printer_config r;
    ASSERT_EQ(0, store->get_configs()->get_config(index, &r));
    // The sample already holds a configuration of that name.
    EXPECT_STREQ("Epson_PhotoStudio_6C (Quillforge).1", r.name);
    EXPECT_STREQ("6C-Quillforge", r.short_name);
    EXPECT_STREQ("redir", r.redirect_queue);
    EXPECT_STREQ("quill4", r.section_name);
    EXPECT_EQ(1, r.changed);
    struct {
        const char *what;
        int32_t got, want;
    } ints[] = {
        {"port", r.port_type, 0},          {"copies", r.copies, 1},
        {"gamma", r.screengamma, 180},     {"light", r.reflight, 6500},
        {"cwidth", r.custom_width, 5000},  {"cheight", r.custom_height, 7000},
        {"roll", r.rollwidth, 12000},      {"rgb", r.colorspace_id, 5},
        {"cmyk", r.cmykspace_id, 0},       {"preview", r.preview_id, 1},
        {"profilepaper", r.cur_profilepaper, 1}, {"setting", r.settings[1], 0},
        {"intent", r.intent, 1},           {"truematch", r.truematch, 1},
        {"bexpand", r.borderless_expand, 2}, {"dtfbits", r.dtf_white_bits, QF_ALL_BITS_28},
        {"cartridge", r.cartridge_id, 0},  {"paper", r.paper_id, 1},
        {"quality", r.quality_id, 1},      {"maxink", r.newpaper_maxink, 280},
        {"changed", r.changed, 1},         {"foreign", r.foreign, 0},
    };
    for (auto &c : ints)
        EXPECT_EQ(c.want, c.got) << c.what;
    EXPECT_STREQ("/dev/lp0", r.device_name);
    EXPECT_STREQ("/tmp/quillforge.prn", r.file_name);
    EXPECT_STREQ("", r.remote_server);

    // A copy of it gets .2 in place of .1.
    ASSERT_EQ(0, store->new_config(index, -1, &index, nullptr));
    ASSERT_EQ(0, store->get_configs()->get_config(index, &r));
    EXPECT_STREQ("Epson_PhotoStudio_6C (Quillforge).2", r.name);
    EXPECT_STREQ("6C-Quillforge.1", r.short_name);

    // The roll width is the largest roll width (12" on a 13" wide printer); without roll
    // widths it is the first page size's largest width.
    ASSERT_EQ(0, store->new_config(-1, driver_index("HP_InkDesk_D500"), &index, nullptr));
    ASSERT_EQ(0, store->get_configs()->get_config(index, &r));
    EXPECT_EQ(0, store->get_description_record()->roll_width_count);
    EXPECT_EQ(store->get_description_record()->pagesizes[0].max_width, r.rollwidth);

    // A foreign configuration stands behind the driver's own ones.
    ASSERT_EQ(0, store->new_config(-1, -1, &index, nullptr));
    EXPECT_EQ(1, store->get_num_foreign());
    EXPECT_EQ(store->get_num_configs(), index);
}

TEST_F(prefs_test, a_new_configuration_refused_by_a_full_list_leaves_the_selection_whole)
{
    // A file of the largest number of configurations, all of the inkjet printer.
    std::string sample = qf_test::read_file(env_->path("config/quillforge.cfg"));
    size_t from = sample.find("[quill2]\n"), to = sample.find("\n[quill3]");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    std::string body = sample.substr(from + 9, to - from - 9) + "\n";
    std::string text = "[Quillforge_Config_File]\n";
    for (int i = 1; i <= QF_MAX_CONFIGS; i++)
        text += "[quill" + std::to_string(i) + "]\n" + body;
    write_config_file(text);
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(QF_MAX_CONFIGS, store->get_num_configs());
    ASSERT_EQ(0, store->select_config(7));
    printer_config before;
    ASSERT_EQ(0, store->get_configs()->get_config(7, &before));
    int colour_modes = store->get_item_count(QFI_COLORMODE);

    // Neither a new one for another printer nor a copy finds room; the configuration that was
    // selected stays selected with its own record and description, and saving it changes nothing.
    for (int source : {-1, 3}) {
        SCOPED_TRACE(source);
        int index = -1;
        EXPECT_EQ(1, store->new_config(source, driver_index("Epson_PhotoStudio_6C"), &index,
                                       nullptr));
        EXPECT_EQ(-1, index);
        EXPECT_EQ(QF_MAX_CONFIGS, store->get_num_configs());
        EXPECT_EQ(7, store->get_current_config());
        EXPECT_STREQ(before.driver, store->get_working_config()->driver);
        EXPECT_STREQ(before.name, store->get_working_config()->name);
        EXPECT_EQ(colour_modes, store->get_item_count(QFI_COLORMODE));
        ASSERT_EQ(0, store->save_config(0));
        printer_config after;
        ASSERT_EQ(0, store->get_configs()->get_config(7, &after));
        EXPECT_STREQ(before.driver, after.driver);
        EXPECT_STREQ(before.name, after.name);
        EXPECT_EQ(before.port_type, after.port_type);
        EXPECT_STREQ(before.remote_server, after.remote_server);
    }
}

TEST_F(prefs_test, names_set_through_items_are_sanitised_and_unique)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(2));
    store->set_item_strval(QFI_SHORT, "My (new) queue@home");
    EXPECT_STREQ("My__new__queue_home", store->get_item_strval(QFI_SHORT));
    store->set_item_strval(QFI_SHORT, "InkDesk-D500-Quillforge");
    EXPECT_STREQ("InkDesk-D500-Quillforge.1", store->get_item_strval(QFI_SHORT));
    store->set_item_strval(QFI_NAME, "hp_inkdesk_d500 (quillforge)");
    EXPECT_STREQ("hp_inkdesk_d500 (quillforge).1", store->get_item_strval(QFI_NAME));
    // Long texts are cut to their field.
    std::string longer(300, 'x');
    store->set_item_strval(QFI_REMOTEUSER, longer.c_str());
    EXPECT_EQ(127u, strlen(store->get_item_strval(QFI_REMOTEUSER)));
}

TEST(prefs_names, sanitize_name_replaces_unsafe_characters)
{
    struct {
        const char *in;
        int strict;
        const char *out;
    } cases[] = {
        {"a/b|c:d e", 0, "a_b_c_d_e"},
        {"tab\there\x7f", 0, "tab_here_"},
        {"caf\xc3\xa9", 0, "caf__"},
        {"it's (me)@x", 0, "it's_(me)@x"},
        {"it's (me)@x", 1, "it_s__me__x"},
        {"", 1, ""},
    };
    for (auto &c : cases) {
        char buf[64];
        support::safe_strncpy(buf, c.in, sizeof(buf));
        prefs_class::sanitize_name(buf, c.strict);
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

TEST(prefs_names, next_name_number_counts_a_final_number_up)
{
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"New Size 1001", "New Size 1001.1"},
        {"New Size 1001.1", "New Size 1001.2"},
        {"x.9", "x.10"},
        {"x.99", "x.100"},
        {"x.100", "x.100.1"},
        {"v1.2a", "v1.2a.1"},
        {".5", ".6"},
    };
    for (auto &c : cases) {
        char buf[128];
        support::safe_strncpy(buf, c.in, sizeof(buf));
        prefs_class::next_name_number(buf, sizeof(buf));
        EXPECT_STREQ(c.out, buf) << c.in;
    }
    // A name that fills its field gets its number no later than four characters before the
    // field's end, and keeps it inside the field.
    char full[128];
    memset(full, 'n', sizeof(full) - 1);
    full[127] = 0;
    prefs_class::next_name_number(full, sizeof(full));
    EXPECT_EQ(std::string(124, 'n') + ".1", full);
    for (int i = 0; i < 120; i++) {
        prefs_class::next_name_number(full, sizeof(full));
        ASSERT_LE(strlen(full), 127u) << i;
        ASSERT_EQ(std::string(123, 'n'), std::string(full, 123)) << i;
    }
}

} // namespace

namespace {

// Every configuration of the sample configuration file names a duplex mode and an advanced
// duplex mode that its printer has.
TEST_F(prefs_test, sample_configurations_name_existing_duplex_modes)
{
    ASSERT_EQ(0, open_store());
    ASSERT_GT(store->get_num_configs(), 0);
    for (int n = 0; n < store->get_num_configs(); n++) {
        printer_config r;
        ASSERT_EQ(0, store->get_configs()->get_config(n, &r));
        ASSERT_EQ(0, store->select_config(n)) << n;
        const printer_description *d = store->get_description_record();
        int duplex = 0, advanced = 0;
        for (int i = 0; i < d->duplex_count; i++)
            duplex |= d->duplex[i].id == r.duplex_id;
        for (int i = 0; i < d->duplex_adjust_count; i++)
            advanced |= d->duplex_adjust[i].id == r.duplexmode_id;
        EXPECT_TRUE(duplex) << r.name << " duplex " << r.duplex_id;
        EXPECT_TRUE(advanced) << r.name << " advanced duplex " << r.duplexmode_id;
    }
}

} // namespace
