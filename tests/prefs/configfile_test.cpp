// Tests of the configuration list and the configuration file: reading every key, legacy and
// optional keys, broken files, the 2000 limit, insert and delete, writing and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/test_env.h"
#include "prefs/configfile_class.h"
#include "prefs/pref_items.h"
#include "settings/ini_class.h"

using qf_test::env_test;

namespace {

// The administrator part of a section; extra lines replace nothing, they are appended.
std::string admin_part(const std::string &name, const std::string &extra = "")
{
    // The values differ from key to key, so a value read into the wrong field shows up. Keys in
    // extra come last in the administrator part, ahead of the user keys that section() appends.
    return "Default=0\nName=\"" + name + "\"\nShort=\"" + name +
           "-q\"\nPort=\"socket\"\nDevicename=\"/dev/usb/lp0\"\nFilename=\"/tmp/out.prn\"\n"
           "Remoteprinter=\"rp\"\nRemoteserver=\"host.example\"\nRemoteuser=\"joe\"\n"
           "Remotepassword=\"\"\nRemoteworkgroup=\"wg\"\nRemoteip=\"10.0.0.9\"\n"
           "Remotesocket=\"9101\"\nRemoteuri=\"socket://host.example:9101\"\n"
           "Driver=\"Canon_PIXMA_iP7200\"\nRedirectqueue=\"rq\"\nRedirectmonitor=\"rm\"\n" +
           extra;
}

// The required keys of the user part.
std::string user_part(const std::string &extra = "")
{
    // Optional keys such as Copies or Mirror are left out on purpose: a test that does not pass
    // them in extra sees their defaults. Duplex holds three values: the id, the adjustment and the
    // mode.
    return "Colormode=2\nPreview=1\nCartridge=3\nPaper=4\nQuality=5\nPagesize=6\nFeed=7\n"
           "Tray=8\nDuplex=9,1,2\nDithering=1\nGS_X_Scale=100\nGS_Y_Scale=101\n"
           "GS_X_Offset=3\nGS_Y_Offset=4\nGS_Screen_Lpi=0\nGS_Buffer=8\nPIC_Ignore_Margins=0\n"
           "PIC_Position=1,2\nPIC_Size=3,4\nPIC_Center=1,0\nPIC_Aspect=1\nA2PS_Defaults=0\n"
           "A2PS_Landscape=1\nA2PS_Columns=2\n" +
           extra;
}

std::string section(const std::string &sec, const std::string &admin, const std::string &user)
{
    return "[" + sec + "]\n" + admin + user;
}

// This section must come first in the file; with another one in its place the list stays empty.
const char *header = "[Quillforge_Config_File]\n";

class configfile_test : public env_test {
protected:
    std::string cfg_path() { return env_->path("config/quillforge.cfg"); }
    void write_cfg(const std::string &body) { qf_test::write_file(cfg_path(), header + body); }
    // The record is zeroed first, so a failed read gives zeros instead of stack contents. EXPECT
    // is used because ASSERT cannot leave a function that returns a value.
    printer_config get(configfile_class &list, int n)
    {
        printer_config rec;
        memset(&rec, 0, sizeof(rec));
        EXPECT_EQ(0, list.get_config(n, &rec));
        return rec;
    }
};

// The checks cover both the values of the file and the defaults around them. ScreenLPI_KCMY=11,12
// fills black and cyan only, so magenta keeps 50000; Settings=1,2,3 leaves settings[3] at 0.
TEST_F(configfile_test, reads_every_key_of_a_complete_section)
{
    write_cfg(section("quill3", admin_part("P1", "Changed=1\nResetinkcounter=1\n"),
                      user_part("Borderlessexpand=3\nCustomsize=4000,6000\nCopies=2\n"
                                "Truematch=0\nMirror=1\nScreengamma=200\nScreenEnabled=1\n"
                                "DTFChoke=3\nScreenLPI_KCMY=11,12\nIntensity_KCMY=1,2,3,4\n"
                                "Limit_KCMY=5,6,7,8\nGreytone_AB=-1,-2\nRefLight=5000\n"
                                "Settings=1,2,3\nImage_X=2\n")));
    configfile_class list;
    // With 1 the list works on the configuration file alone; with 0, as in the user mode tests,
    // the file in the user's home directory is read over it.
    ASSERT_EQ(0, list.read(1));
    ASSERT_EQ(1, list.get_num_configs());
    printer_config r = get(list, 0);

    EXPECT_STREQ("quill3", r.section_name);
    // The number is taken from the section name, so quill3 gives 3 although it is the only
    // configuration.
    EXPECT_EQ(3, r.number);
    EXPECT_EQ(3, list.get_highest_number());
    EXPECT_EQ(1, r.changed);
    EXPECT_EQ(1, r.reset_ink_counter);
    EXPECT_STREQ("P1", r.name);
    EXPECT_STREQ("P1-q", r.short_name);
    // The port is stored as a word in the file and as a number in the record: "socket" reads as 4.
    EXPECT_EQ(4, r.port_type);
    EXPECT_STREQ("/dev/usb/lp0", r.device_name);
    EXPECT_STREQ("/tmp/out.prn", r.file_name);
    EXPECT_STREQ("host.example", r.remote_server);
    EXPECT_STREQ("9101", r.remote_socket);
    EXPECT_STREQ("socket://host.example:9101", r.remote_uri);
    EXPECT_STREQ("Canon_PIXMA_iP7200", r.driver);
    EXPECT_STREQ("rq", r.redirect_queue);
    EXPECT_STREQ("rm", r.redirect_monitor);

    // A table with a label per field, so that a failure names the field instead of only two
    // numbers.
    struct {
        const char *what;
        int32_t got, want;
    } ints[] = {
        {"colormode", r.colormode_id, 2},   {"preview", r.preview_id, 1},
        {"cartridge", r.cartridge_id, 3},   {"paper", r.paper_id, 4},
        {"quality", r.quality_id, 5},       {"pagesize", r.pagesize_id, 6},
        {"bexpand", r.borderless_expand, 3}, {"cwidth", r.custom_width, 4000},
        {"cheight", r.custom_height, 6000}, {"feed", r.feed_id, 7},
        {"tray", r.tray_id, 8},             {"duplex", r.duplex_id, 9},
        {"dadjust", r.duplex_adjust, 1},    {"dmode", r.duplexmode_id, 2},
        {"copies", r.copies, 2},            {"dither", r.dithering_id, 1},
        {"truematch", r.truematch, 0},      {"mirror", r.mirror, 1},
        {"gamma", r.screengamma, 200},      {"screen", r.screen_enabled, 1},
        {"choke", r.dtf_choke, 3},          {"lpik", r.screen_lpi_k, 11},
        {"lpic", r.screen_lpi_c, 12},       {"lpim", r.screen_lpi_m, 50000},
        {"anglec", r.screen_angle_c, 15000}, {"intk", r.adjust_k, 1},
        {"intc", r.adjust_c, 2},            {"intm", r.adjust_m, 3},
        {"inty", r.adjust_y, 4},            {"limk", r.limit_k, 5},
        {"limy", r.limit_y, 8},             {"greya", r.greytone_a, -1},
        {"greyb", r.greytone_b, -2},        {"light", r.reflight, 5000},
        {"gsy", r.gs_yscale, 101},          {"picleft", r.pic_left, 1},
        {"pictop", r.pic_top, 2},           {"picw", r.pic_width, 3},
        {"piccy", r.pic_centery, 0},        {"cols", r.a2ps_columns, 2},
        {"borders", r.a2ps_borders, 1},     {"imagex", r.image_x, 2},
        {"set0", r.settings[0], 1},         {"set2", r.settings[2], 3},
        {"set3", r.settings[3], 0},         {"profilepaper", r.cur_profilepaper, 1},
        {"maxink", r.newpaper_maxink, -1},  {"allblack", r.screen_allblack_bits, QF_ALL_BITS_28},
    };
    for (auto &c : ints)
        EXPECT_EQ(c.want, c.got) << c.what;
}

TEST_F(configfile_test, legacy_and_missing_optional_keys_take_their_rules)
{
    // Portname stands in for Devicename, Filename and Remoteprinter at once, and Remotename for
    // Remoteserver. The unknown port name has to read as port type 0, and the missing Remotesocket
    // as 9100.
    std::string legacy = "Default=1\nName=\"L\"\nShort=\"l\"\nPort=\"nosuchport\"\n"
                         "Portname=\"/dev/lp1\"\nRemotename=\"oldhost\"\nRemoteuser=\"\"\n"
                         "Remotepassword=\"\"\nRemoteworkgroup=\"\"\nRemoteip=\"\"\n"
                         "Driver=\"X\"\n";
    // Settings lists 25 values; the one checked below is the twentieth, at index 19.
    write_cfg(section("quill1", legacy,
                      user_part("Bright_KCMY=7,8,9,10\nSettings=1,2,3,4,5,6,7,8,9,10,11,12,13,"
                                "14,15,16,17,18,19,20,21,22,23,24,25\n")));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    ASSERT_EQ(1, list.get_num_configs());
    printer_config r = get(list, 0);
    EXPECT_EQ(0, r.port_type);
    EXPECT_STREQ("/dev/lp1", r.device_name);
    EXPECT_STREQ("/dev/lp1", r.file_name);
    EXPECT_STREQ("/dev/lp1", r.remote_printer);
    EXPECT_STREQ("oldhost", r.remote_server);
    EXPECT_STREQ("9100", r.remote_socket);
    EXPECT_STREQ("", r.remote_uri);
    // The index of the default configuration is 0 here, because the first section carries
    // Default=1.
    EXPECT_EQ(1, list.get_default_config() == 0);
    EXPECT_EQ(5000, r.custom_width);
    EXPECT_EQ(7000, r.custom_height);
    EXPECT_EQ(1, r.copies);
    EXPECT_EQ(180, r.screengamma);
    EXPECT_EQ(6500, r.reflight);
    EXPECT_EQ(2, r.borderless_expand);
    // Of the four values 7,8,9,10 cyan and magenta are looked at, the two that are kept when the
    // file is written again.
    EXPECT_EQ(8, r.bright_c);
    EXPECT_EQ(9, r.bright_m);
    EXPECT_EQ(20, r.settings[19]);
    EXPECT_EQ(255, r.dtf_threshold);

    // Bright_KCMY is written back with black and yellow as 0.
    ASSERT_EQ(0, list.write(1));
    std::string text = qf_test::read_file(cfg_path());
    EXPECT_NE(std::string::npos, text.find("Bright_KCMY=0,8,9,0"));
}

// A broken section must not fail the read as a whole: the result stays 0, the configurations
// before it are kept, and the log names the missing item.
TEST_F(configfile_test, a_section_missing_a_required_key_ends_the_file_there)
{
    struct {
        const char *what;
        std::string bad;
        const char *log;
    } cases[] = {
        {"required user key", section("quill2", admin_part("B"), "Colormode=1\n"),
         "config_class::read_user_part: item 'Preview' not found"},
        {"one of four values", section("quill2", admin_part("B"), user_part("Limit_KCMY=1,2\n")),
         "configfile_class::read_user_part: param 'magenta_limit' not found"},
        {"picture item", section("quill2", admin_part("B"), "Colormode=2\nPreview=1\nCartridge=3\n"
                                 "Paper=4\nQuality=5\nPagesize=6\nFeed=7\nTray=8\nDuplex=9\n"
                                 "Dithering=1\nGS_X_Scale=1\nGS_Y_Scale=1\nGS_X_Offset=3\n"
                                 "GS_Y_Offset=4\nGS_Screen_Lpi=0\nGS_Buffer=8\n"
                                 "PIC_Ignore_Margins=0\n"),
         "configfile_class::read_user_part: item 'pic_position' not found"},
        {"driver", section("quill2", "Default=0\nName=\"B\"\nShort=\"b\"\nPort=\"file\"\n"
                                     "Devicename=\"d\"\nFilename=\"f\"\nRemoteprinter=\"r\"\n"
                                     "Remoteserver=\"s\"\nRemoteuser=\"u\"\nRemotepassword=\"\"\n"
                                     "Remoteworkgroup=\"w\"\nRemoteip=\"i\"\n",
                           user_part()),
         "config_class::read_admin_part: item 'Driver' not found"},
    };
    for (auto &c : cases) {
        // The broken section stands between two complete ones. A count of 1 therefore shows that
        // quill1 was kept and that quill3 was not reached.
        write_cfg(section("quill1", admin_part("A"), user_part()) + c.bad +
                  section("quill3", admin_part("C"), user_part()));
        // Cleared for each row, so that a message from an earlier row cannot satisfy the search.
        env_->clear_log();
        configfile_class list;
        ASSERT_EQ(0, list.read(1)) << c.what;
        EXPECT_EQ(1, list.get_num_configs()) << c.what;
        EXPECT_STREQ("A", list.get_config_strval(0, QFI_NAME)) << c.what;
        EXPECT_NE(std::string::npos, env_->log().find(c.log)) << c.what << "\n" << env_->log();
    }
}

// A value written as nothing reads as if the key were missing: optional keys keep their
// defaults, a list keeps the values present, and no section is lost.
TEST_F(configfile_test, empty_values_read_like_missing_keys)
{
    // Places in a list count even when they are empty: Customsize=,7100 leaves the width at 5000
    // and sets the height to 7100, and ScreenLPI_KCMY=1,,3 sets black to 1 and magenta to 3 while
    // cyan and yellow stay at 50000.
    write_cfg(section("quill1", admin_part("A", "Changed=\n"),
                      user_part("Borderlessexpand=\nCustomsize=,7100\nCopies=\n"
                                "Intensity_KCMY=\nScreenLPI_KCMY=1,,3\nSettings=1,,3\n")) +
              section("quill2", admin_part("B"), user_part()));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    // The second section must still be there, since an empty value does not end the file the way a
    // missing required key does.
    ASSERT_EQ(2, list.get_num_configs()) << env_->log();
    printer_config r = get(list, 0);
    EXPECT_EQ(0, r.changed);
    EXPECT_EQ(2, r.borderless_expand);
    EXPECT_EQ(5000, r.custom_width);
    EXPECT_EQ(7100, r.custom_height);
    EXPECT_EQ(1, r.copies);
    EXPECT_EQ(0, r.adjust_k);
    EXPECT_EQ(1, r.screen_lpi_k);
    EXPECT_EQ(50000, r.screen_lpi_c);
    EXPECT_EQ(3, r.screen_lpi_m);
    EXPECT_EQ(50000, r.screen_lpi_y);
    EXPECT_EQ(1, r.settings[0]);
    EXPECT_EQ(0, r.settings[1]);
    EXPECT_EQ(3, r.settings[2]);
    EXPECT_STREQ("B", get(list, 1).name);
}

// Defaults are taken per group before it is read: a user part that ends at a missing required
// key leaves the rest of that group at its defaults, later groups at the file's values.
TEST_F(configfile_test, a_user_part_that_ends_leaves_its_group_at_defaults)
{
    // These values differ from the defaults (Copies 1, Borderlessexpand 2, Brightness 0), so the
    // checks can tell whether a field comes from this file, from the user's file or from the
    // defaults.
    write_cfg(section("quill1", admin_part("A"),
                      user_part("Copies=3\nBorderlessexpand=4\nBrightness=7\n")));
    std::string user_dir = env_->path("home/.quillforge");
    // The user's directory has to exist before its file can be written.
    mkdir(user_dir.c_str(), 0700);
    // The section stops after Pagesize, so the read ends at the missing Feed.
    qf_test::write_file(user_dir + "/quillforge.cfg",
                        std::string(header) + "[quill1]\nColormode=1\nPreview=0\nCartridge=1\n"
                                              "Paper=1\nQuality=1\nPagesize=1\n");
    configfile_class list;
    ASSERT_EQ(0, list.read(0));
    printer_config r = get(list, 0);
    // Colormode comes from the user's file. Borderlessexpand and Copies are back at 2 and 1
    // although the configuration file says 4 and 3, because their group had its defaults taken
    // first. The tray 8 and the brightness 7 belong to groups that were not started and keep the
    // values of the configuration file.
    EXPECT_EQ(1, r.colormode_id);
    EXPECT_EQ(2, r.borderless_expand);
    EXPECT_EQ(1, r.copies);
    EXPECT_EQ(0, r.duplex_adjust);
    EXPECT_EQ(8, r.tray_id);
    EXPECT_EQ(7, r.brightness);
}

// Neither case is an error for the caller: read returns 0 and the list is empty. Only the log
// tells a file with the wrong first section.
TEST_F(configfile_test, a_missing_or_foreign_file_gives_an_empty_list)
{
    configfile_class list;
    EXPECT_EQ(0, list.read(1));
    EXPECT_EQ(0, list.get_num_configs());

    // The section after the header is complete, so the empty list can only come from the header.
    qf_test::write_file(cfg_path(), "[Other_Header]\n" +
                                        section("quill1", admin_part("A"), user_part()));
    EXPECT_EQ(0, list.read(1));
    EXPECT_EQ(0, list.get_num_configs());
    EXPECT_NE(std::string::npos,
              env_->log().find("configfile_class::open_config_file: wrong file contents"));
}

TEST_F(configfile_test, reading_stops_at_2000_configurations)
{
    std::string body;
    std::string one = admin_part("N") + user_part();
    // One section more than the limit is written, 2001 in all, so that the last has to be refused.
    for (int i = 1; i <= QF_MAX_CONFIGS + 1; i++)
        body += "[quill" + std::to_string(i) + "]\n" + one;
    write_cfg(body);
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    EXPECT_EQ(QF_MAX_CONFIGS, list.get_num_configs());
    // The section quill2001 must not raise the highest number either.
    EXPECT_EQ(QF_MAX_CONFIGS, list.get_highest_number());
    EXPECT_NE(std::string::npos,
              env_->log().find("configfile_class::read_next_config: max number of configs reached"));

    // The full list takes no further record.
    printer_config rec = get(list, 0);
    // A start value of -1 shows that a refused insert leaves the index alone.
    int index = -1;
    // A full list gives 1, while an index outside the list gives -999 in the other calls.
    EXPECT_EQ(1, list.insert_config(QF_MAX_CONFIGS, &rec, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(QF_MAX_CONFIGS, list.get_count());
}

// Own configurations stand before foreign ones, and the two are counted apart: get_num_configs
// leaves the foreign ones out, get_count includes them.
TEST_F(configfile_test, insert_and_delete_keep_the_counts_and_the_order)
{
    // The numbers 1 and 7 leave a gap, which shows that a new configuration continues from the
    // highest number and does not fill the gap.
    write_cfg(section("quill1", admin_part("A"), user_part()) +
              section("quill7", admin_part("B"), user_part()));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    printer_config rec = get(list, 0);

    // A foreign configuration goes behind all others, whatever position is asked.
    printer_config foreign = rec;
    foreign.foreign = 1;
    support::safe_strncpy(foreign.name, "F", sizeof(foreign.name));
    int index = -1;
    // Position 0 is asked for, yet the record lands at index 2, behind both own configurations.
    ASSERT_EQ(0, list.insert_config(0, &foreign, &index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(1, list.get_num_foreign());
    EXPECT_EQ(2, list.get_num_configs());

    // A driver configuration asked for at the end lands before the foreign one, numbered on.
    support::safe_strncpy(rec.name, "New", sizeof(rec.name));
    // QF_MAX_CONFIGS serves as a position past the end. The list now holds A, B, New and F, so the
    // new record gets index 2 and the foreign one moves to 3.
    ASSERT_EQ(0, list.insert_config(QF_MAX_CONFIGS, &rec, &index));
    EXPECT_EQ(2, index);
    // insert_config also writes to the caller's record: its section name becomes quill8, one above
    // quill7.
    EXPECT_STREQ("quill8", rec.section_name);
    EXPECT_STREQ("quill8", list.get_config_strval(2, QFI_SPOOLNAME));
    EXPECT_STREQ("F", list.get_config_strval(3, QFI_NAME));
    EXPECT_EQ(3, list.get_num_configs());

    // Deleting outside the list changes nothing; deleting the foreign one lowers its count.
    EXPECT_EQ(-999, list.delete_config(-1));
    // The list holds four records, so 4 is the first index past the end.
    EXPECT_EQ(-999, list.delete_config(4));
    EXPECT_EQ(4, list.get_count());
    EXPECT_EQ(0, list.delete_config(3));
    EXPECT_EQ(0, list.get_num_foreign());
    // Deleting the first record moves the others down by one, which the two name checks confirm.
    EXPECT_EQ(0, list.delete_config(0));
    EXPECT_STREQ("B", list.get_config_strval(0, QFI_NAME));
    EXPECT_STREQ("New", list.get_config_strval(1, QFI_NAME));
    EXPECT_EQ(0, list.delete_config(1));
    EXPECT_EQ(0, list.delete_config(0));
    // An empty list answers 1 rather than -999, even for an index that would otherwise be refused.
    EXPECT_EQ(1, list.delete_config(0));
    EXPECT_NE(std::string::npos,
              env_->log().find("configfile_class::delete_config: no config to delete"));

    // get and set refuse negative and past-the-end indexes alike.
    EXPECT_EQ(-999, list.get_config(-1, &rec));
    // The list is empty by now, so index 0 is already past the end.
    EXPECT_EQ(-999, list.set_config(0, &rec, 1));
    // The answer to a bad index is an empty string and not null, so it can be compared directly.
    EXPECT_STREQ("", list.get_config_strval(-1, QFI_NAME));
}

TEST_F(configfile_test, round_trip_keeps_own_records_and_drops_foreign_ones)
{
    write_cfg(section("quill1", admin_part("A"), user_part("Copies=3\n")) +
              section("quill2", admin_part("B"), user_part("ScreenShape=5\n")));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    printer_config foreign = get(list, 0);
    foreign.foreign = 1;
    // The index argument is optional; null is passed when the position does not matter.
    ASSERT_EQ(0, list.insert_config(QF_MAX_CONFIGS, &foreign, nullptr));

    printer_config changed = get(list, 1);
    changed.brightness = -7;
    changed.dtf_white_bits = 5;
    // The comma and the quotation mark both have a meaning in the file, as separator of values and
    // as end of a text, so the password also tests that such characters survive.
    support::safe_strncpy(changed.remote_password, "se,cr\"et", sizeof(changed.remote_password));
    support::safe_strncpy(changed.name, "B renamed", sizeof(changed.name));
    ASSERT_EQ(0, list.set_config(1, &changed, 0));
    // Sets a known mode, so that the check after the write shows whether it was kept.
    ASSERT_EQ(0, chmod(cfg_path().c_str(), 0644));
    ASSERT_EQ(0, list.write(1));

    configfile_class again;
    ASSERT_EQ(0, again.read(1));
    // Three records were in the list, but the foreign one is not written, so two come back.
    ASSERT_EQ(2, again.get_num_configs());
    EXPECT_EQ(0, again.get_num_foreign());
    for (int i = 0; i < 2; i++) {
        printer_config a = get(list, i), b = get(again, i);
        // The comparison covers the record up to cur_porttype; the fields from there on are left
        // out. A field added before it takes part in the check without further work.
        EXPECT_EQ(0, memcmp(&a, &b, offsetof(printer_config, cur_porttype))) << i;
    }
    EXPECT_STREQ("se,cr\"et", get(again, 1).remote_password);

    // The password is stored scrambled only; the file keeps a mode that lets every user's
    // programs and the print system's filter read it: that of the file it replaces, or 0666
    // less the umask for a new one.
    std::string text = qf_test::read_file(cfg_path());
    EXPECT_EQ(std::string::npos, text.find("se,cr"));
    // The stored text begins with $& inside the quotation marks, which tells a scrambled password
    // from a plain one.
    EXPECT_NE(std::string::npos, text.find("Remotepassword=\"$&"));
    struct stat st;
    ASSERT_EQ(0, stat(cfg_path().c_str(), &st));
    EXPECT_EQ(0644, st.st_mode & 0777);
    // A second mode, different from the first, rules out that 0644 is simply a fixed value.
    ASSERT_EQ(0, chmod(cfg_path().c_str(), 0640));
    ASSERT_EQ(0, again.write(1));
    ASSERT_EQ(0, stat(cfg_path().c_str(), &st));
    EXPECT_EQ(0640, st.st_mode & 0777);
    // Without the old file there is no mode to take over, so the next write creates the file and
    // the umask decides: 0666 less 027 is 0640.
    ASSERT_EQ(0, unlink(cfg_path().c_str()));
    mode_t mask = umask(027);
    EXPECT_EQ(0, again.write_config(1, 1));
    // The umask belongs to the whole process and must be put back for later tests. The write above
    // uses EXPECT, so a failure there cannot skip this line.
    umask(mask);
    ASSERT_EQ(0, stat(cfg_path().c_str(), &st));
    EXPECT_EQ(0640, st.st_mode & 0777);
    // Without save-as-administrator mode the flags are not written.
    EXPECT_EQ(std::string::npos, text.find("Changed="));
    EXPECT_EQ(std::string::npos, text.find("Resetinkcounter="));
}

// write_config saves a single record and leaves the other sections as they are in the file. The
// password of quill1 must come through the rewrite still scrambled, and still be readable
// afterwards.
TEST_F(configfile_test, write_config_replaces_one_section_and_keeps_other_passwords_scrambled)
{
    write_cfg(section("quill1", admin_part("A"), user_part()) +
              section("quill2", admin_part("B"), user_part()));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    printer_config a = get(list, 0);
    support::safe_strncpy(a.remote_password, "first-secret", sizeof(a.remote_password));
    ASSERT_EQ(0, list.set_config(0, &a, 0));
    ASSERT_EQ(0, list.write(1));

    printer_config b = get(list, 1);
    b.copies = 42;
    ASSERT_EQ(0, list.set_config(1, &b, 0));
    ASSERT_EQ(0, list.write_config(1, 1));
    // The list holds two records, so index 2 is past the end; nothing is written for either bad
    // index.
    EXPECT_EQ(-999, list.write_config(2, 1));
    EXPECT_EQ(-999, list.write_config(-1, 1));

    std::string text = qf_test::read_file(cfg_path());
    EXPECT_EQ(std::string::npos, text.find("first-secret"));
    configfile_class again;
    ASSERT_EQ(0, again.read(1));
    ASSERT_EQ(2, again.get_num_configs());
    EXPECT_STREQ("first-secret", get(again, 0).remote_password);
    EXPECT_EQ(42, get(again, 1).copies);

    // A section that is not in the file yet is added after the header section.
    printer_config c = a;
    // The copy still carries the section name of quill1. insert_config gives it a new one, and the
    // check at the end compares the file with that name.
    int index = 0;
    ASSERT_EQ(0, list.insert_config(QF_MAX_CONFIGS, &c, &index));
    ASSERT_EQ(0, list.write_config(index, 1));
    ini_class ini;
    ASSERT_EQ(0, ini.open(cfg_path().c_str()));
    // The new section comes directly after the header, ahead of quill1 and quill2, although the
    // record stands last in the list.
    EXPECT_STREQ("Quillforge_Config_File", ini.first_section());
    EXPECT_STREQ(c.section_name, ini.next_section());
}

TEST_F(configfile_test, user_mode_keeps_user_parts_in_the_user_file)
{
    write_cfg(section("quill1", admin_part("A"), user_part("Copies=3\n")) +
              section("quill2", admin_part("B"), user_part("Copies=4\n")));
    std::string user_dir = env_->path("home/.quillforge");
    mkdir(user_dir.c_str(), 0700);
    // quill2 is in both files, so its user part must come from here. quill5 is in the user's file
    // only and must not become a configuration.
    qf_test::write_file(user_dir + "/quillforge.cfg",
                        std::string(header) + "[quill2]\n" + user_part("Copies=9\n") +
                            "[quill5]\n" + user_part("Copies=11\n"));

    configfile_class list;
    ASSERT_EQ(0, list.read(0));
    ASSERT_EQ(2, list.get_num_configs());
    EXPECT_EQ(3, get(list, 0).copies);
    // user_file tells where the user part came from: 0 for quill1, which the user's file does not
    // have, and 1 for quill2.
    EXPECT_EQ(0, get(list, 0).user_file);
    EXPECT_EQ(9, get(list, 1).copies);
    EXPECT_EQ(1, get(list, 1).user_file);
    EXPECT_STREQ("B", get(list, 1).name);

    // The user's file holds only the user parts that belong to it, without administrator keys.
    printer_config a = get(list, 0);
    a.copies = 5;
    ASSERT_EQ(0, list.set_config(0, &a, 0));
    ASSERT_EQ(0, list.write(0));
    std::string text = qf_test::read_file(user_dir + "/quillforge.cfg");
    EXPECT_NE(std::string::npos, text.find("[quill1]"));
    EXPECT_NE(std::string::npos, text.find("[quill2]"));
    // The section of a configuration the list does not hold stays as it was.
    EXPECT_NE(std::string::npos, text.find("[quill5]\nColormode=2"));
    EXPECT_NE(std::string::npos, text.find("A2PS_Columns=2\nCopies=11\n"));
    EXPECT_EQ(std::string::npos, text.find("Name="));
    EXPECT_EQ(std::string::npos, text.find("Driver="));
    EXPECT_EQ(std::string::npos, text.find("Remotepassword"));
}

// An ordinary user who cannot read the configuration file gets an empty list; saving it keeps
// every section of the user's file and the file's mode.
TEST_F(configfile_test, user_save_without_the_configuration_file_keeps_the_user_file)
{
    write_cfg(section("quill1", admin_part("A"), user_part("Copies=3\n")) +
              section("quill2", admin_part("B"), user_part("Copies=4\n")));
    std::string user_dir = env_->path("home/.quillforge");
    std::string user_file = user_dir + "/quillforge.cfg";
    {
        // This first save creates a user's file with real contents, written by the class itself.
        // The inner scope ends the list before the rights are changed.
        configfile_class list;
        ASSERT_EQ(0, list.read(0));
        printer_config b = get(list, 1);
        b.copies = 8;
        ASSERT_EQ(0, list.set_config(1, &b, 0));
        ASSERT_EQ(0, list.write(0));
    }
    const std::string before = qf_test::read_file(user_file);
    ASSERT_NE(std::string::npos, before.find("Copies=8"));

    // The configuration file is the administrator's alone; the user's directory is nobody's.
    const uid_t nobody = 65534;
    ASSERT_EQ(0, chmod(cfg_path().c_str(), 0600));
    // The other user must be able to pass through these two directories to reach the user's file;
    // otherwise the read would fail for a different reason than the one tested.
    ASSERT_EQ(0, chmod(env_->root().c_str(), 0755));
    ASSERT_EQ(0, chmod(env_->path("home").c_str(), 0755));
    ASSERT_EQ(0, chown(user_dir.c_str(), nobody, nobody));
    ASSERT_EQ(0, chown(user_file.c_str(), nobody, nobody));
    struct stat st;
    ASSERT_EQ(0, stat(user_file.c_str(), &st));
    const mode_t mode = st.st_mode & 07777;

    // Giving up the rights of root cannot be undone, so it happens in a child process and the test
    // itself keeps them.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The order matters: once setuid has taken effect, the process may no longer change its
        // groups. All three calls are checked, because a child still running as root could read
        // the configuration file.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(2);
        configfile_class list;
        // The unreadable file has to give success with an empty list; only then does the save
        // below test what happens to sections the list does not know.
        if (list.read(0) != 0 || list.get_num_configs() != 0)
            _exit(3);
        // The exit code names the step that failed: 2 for the change of user, 3 for the read and 4
        // for the write. _exit ends the child without running the exit handlers it shares with the
        // test program.
        _exit(list.write(0) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before, qf_test::read_file(user_file));
    ASSERT_EQ(0, stat(user_file.c_str(), &st));
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ(nobody, st.st_uid);
}

TEST_F(configfile_test, save_as_administrator_mode_writes_the_flags)
{
    write_cfg(section("quill1", admin_part("A"), user_part()));
    configfile_class list;
    ASSERT_EQ(0, list.read(1));
    g_os->set_config_writable_seam(0);
    // The mode is set on the global g_os and not on the list, so it has to be on before write is
    // called and off again at the end.
    g_os->set_save_as_root(1);
    ASSERT_EQ(1, g_os->get_save_as_root());
    ASSERT_EQ(0, list.write(1));
    char dir[260];
    // In this mode the directory for writing is asked for instead of being taken from cfg_path().
    g_os->get_config_dir_for_write(dir);
    std::string text = qf_test::read_file(std::string(dir) + "/quillforge.cfg");
    // The two flags stand directly before Default, the key that opens the administrator part.
    EXPECT_NE(std::string::npos, text.find("Changed=0\nResetinkcounter=0\nDefault=0"));
    g_os->set_save_as_root(0);
    g_os->remove_settings_copy();
}

} // namespace
