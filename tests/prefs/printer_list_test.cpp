// Tests of the printer list and the name rules: reading the main and oem lists, display
// models, default queue names, comparison keys and their matching, and the USB device mapping.
#include <gtest/gtest.h>

#include <string>

#include "prefs/prefs_fixture.h"

using qf_test::prefs_test;
using qf_test::recording_spool;

namespace {

// The part before the first underscore becomes the maker and the rest the model, with later
// underscores turned into spaces and some model words rewritten.
TEST(printer_names, split_printer_name_rewrites_the_model_for_display)
{
    // The comparison is exact, so the two spaces in "Stylus Photo  R2400" and "DeskJet  990" are
    // part of the expected text. A name without an underscore, like "NoMaker", is all maker and
    // leaves an empty model.
    struct {
        const char *name, *maker, *model;
    } cases[] = {
        {"Canon_SELPHY_CP1300", "Canon", "SELPHY CP1300 (USB only)"},
        {"Epson_StylusPhoto_R2400", "Epson", "Stylus Photo  R2400"},
        {"Epson_StylusPro", "Epson", "Stylus Pro"},
        {"Canon_imagePROGRAF_Pro", "Canon", "imagePROGRAF Pro"},
        {"HP_DeskJet_990", "HP", "DeskJet  990"},
        {"HP_PageWideProX", "HP", "PageWide ProX"},
        {"Epson_SureColorP800", "Epson", "SureColor SC-P800"},
        {"Epson_XP15000", "Epson", "XP-15000"},
        {"Brother_HLL8360", "Brother", "HL-L8360"},
        {"NoMaker", "NoMaker", ""},
    };
    for (auto &c : cases) {
        char maker[60], model[60];
        prefs_class::split_printer_name(c.name, maker, sizeof(maker), model, sizeof(model));
        EXPECT_STREQ(c.maker, maker) << c.name;
        EXPECT_STREQ(c.model, model) << c.name;
    }
    // The model is cut at its size.
    char maker[4], model[8];
    // Both sizes count the terminating zero: four bytes hold "Can", and eight hold the seven
    // characters of "SELPHY " with its trailing space.
    prefs_class::split_printer_name("Canon_SELPHY_CP1300", maker, sizeof(maker), model,
                                    sizeof(model));
    EXPECT_STREQ("Can", maker);
    EXPECT_STREQ("SELPHY ", model);
}

TEST(printer_names, make_queue_name_takes_the_model_part)
{
    // The last part between underscores is taken once endings such as _HQ and _RIP are gone, in
    // either case and one after another: "Canon_PIXMA_MAXIFY_MB2150_rip_hq" loses both and leaves
    // "MB2150". Spaces and slashes become hyphens. An empty name stays empty and still returns 0.
    struct {
        const char *name, *queue;
    } cases[] = {
        {"Canon_PIXMA_iP7200_HQ", "iP7200"},
        {"Epson_Stylus Photo_R3000_RIP", "R3000"},
        {"Epson_PhotoStudio_6C", "6C"},
        {"Canon_PIXMA_MAXIFY_MB2150_rip_hq", "MB2150"},
        {"Canon_SELPHY", "SELPHY"},
        {"HP_Office Jet/Pro", "Office-Jet-Pro"},
        {"A_B", "B"},
        {"AB", "AB"},
        {"_", "-"},
        {"", ""},
    };
    for (auto &c : cases) {
        char out[64];
        EXPECT_EQ(0, prefs_class::make_queue_name(out, c.name, sizeof(out)));
        EXPECT_STREQ(c.queue, out) << c.name;
    }
    char small[4];
    // Three characters and the terminator fill the buffer, so "iP7200" is cut to "iP7".
    prefs_class::make_queue_name(small, "Canon_PIXMA_iP7200", sizeof(small));
    EXPECT_STREQ("iP7", small);
}

TEST(printer_names, comparison_keys_and_their_matching)
{
    // Keys are lower case without spaces or punctuation, and words such as "series" and "(USB)"
    // are dropped. "Hewlett-Packard/HP" with a slash gives one "hp", but with a space it gives
    // "hphp", so the two spellings do not share a key.
    struct {
        const char *name, *key;
    } keys[] = {
        {"Canon_PIXMA_iP7200", "canonip7200"},
        {"Canon iP7200 series", "canonip7200"},
        {"Hewlett-Packard/HP DeskJet 990C (USB)", "hpdeskjet990c"},
        {"Hewlett-Packard HP DeskJet 990C", "hphpdeskjet990c"},
        {"EPSON Epson Stylus Photo R2400", "epsonstylusphotor2400"},
        {"Epson_SureColor_P800", "epsonscp800"},
        {"Canon MG5 6 foo", "canonmgx"},
        {"HP OfficeJet Flow 8 v1-1", "hpofficejet8"},
    };
    for (auto &k : keys) {
        char out[128];
        prefs_class::normalize_model_name(out, k.name, sizeof(out));
        EXPECT_STREQ(k.key, out) << k.name;
    }
    // The result is 0 for a match, as with strcmp. An x can stand for a digit, so "canonipx200"
    // matches "canonip7200". One extra letter at the end is tolerated, but "1a" or an extra digit
    // is not.
    struct {
        const char *a, *b;
        int result;
    } matches[] = {
        {"canonip7200", "canonipx200", 0},  {"canonip7200", "canonip72001a", 1},
        {"canonip7200", "canonip7200a", 0}, {"canonip7200", "canonip7300", 1},
        {"", "", 0},                        {"hp", "hp9", 1},
    };
    for (auto &m : matches)
        EXPECT_EQ(m.result, prefs_class::model_names_match(m.a, m.b)) << m.a << " " << m.b;
}

TEST_F(prefs_test, the_printer_list_holds_main_and_oem_printers)
{
    ASSERT_EQ(0, open_store());
    int plus = driver_index("Epson_PhotoStudio_6C_Plus");
    ASSERT_GE(plus, 0);
    // The driver name of this row lacks the "Plus" that its model keeps, so the name a row is
    // listed under and its driver name can differ.
    const prefs_printer *row = store->get_driver(plus);
    EXPECT_STREQ("Epson_PhotoStudio_6C", row->driver);
    EXPECT_STREQ("Epson", row->maker);
    EXPECT_STREQ("PhotoStudio 6C Plus", row->model);
    EXPECT_EQ(21, row->number);
    EXPECT_EQ(0, row->oem);
    int acme = driver_index("Acme_LabJet_L2");
    ASSERT_GE(acme, 0);
    EXPECT_EQ(1, store->get_driver(acme)->oem);
    EXPECT_STREQ("acme", store->get_driver(acme)->oem_dir);
    // Valid rows run from 0 to the count less one, and an index just outside either end gives
    // null.
    EXPECT_EQ(nullptr, store->get_driver(-1));
    EXPECT_EQ(nullptr, store->get_driver(store->get_num_drivers()));

    // The item view of the list.
    EXPECT_EQ(store->get_num_drivers(), store->get_item_count(QFI_DRIVER));
    EXPECT_STREQ("Epson", store->get_itemval_name(QFI_DRIVERMAKER, plus, 0));
    EXPECT_STREQ("PhotoStudio 6C Plus", store->get_itemval_name(QFI_DRIVERMODEL, plus, 0));
    EXPECT_STREQ("Epson_PhotoStudio_6C", store->get_itemval_name(QFI_DRIVERLABEL, plus, 0));
    EXPECT_EQ(21, store->get_itemval_id(QFI_PRINTERNUMBER, plus));
    EXPECT_EQ(plus, store->find_printer_by_model("Epson PhotoStudio 6C Plus"));
    EXPECT_EQ(-1, store->find_printer_by_model("Brother HL-1110"));
}

TEST_F(prefs_test, broken_oem_lists_are_skipped_and_the_list_grows)
{
    std::filesystem::create_directories(share("oem/broken"));
    // This directory gets no list file at all, while the broken one gets a list with the wrong
    // header. Neither may make open_store fail.
    std::filesystem::create_directories(share("oem/empty"));
    ASSERT_TRUE(qf_test::write_file(share("oem/broken/printers.lst"), "[Something_Else]\n"));
    std::string many = "[Quillforge_Printer_List]\n";
    // The numbers 1000 to 1249 follow the index, so the check of the last row, P249 with 1249,
    // shows whether rows were lost or mixed up as the list grew.
    for (int i = 0; i < 250; i++)
        many += "[Many_P" + std::to_string(i) + "]\nNumber=" + std::to_string(1000 + i) + "\n";
    std::filesystem::create_directories(share("oem/many"));
    ASSERT_TRUE(qf_test::write_file(share("oem/many/printers.lst"), many));
    ASSERT_EQ(0, open_store());
    EXPECT_TRUE(logged("configfile_class::read_printer_list: wrong file contents"));
    EXPECT_GE(store->get_num_drivers(), 256);
    int last = driver_index("Many_P249");
    ASSERT_GE(last, 0);
    EXPECT_EQ(1249, store->get_driver(last)->number);
    EXPECT_STREQ("many", store->get_driver(last)->oem_dir);
}

TEST_F(prefs_test, an_empty_main_list_ends_open)
{
    ASSERT_TRUE(qf_test::write_file(share("printers/printers.lst"), "[Quillforge_Printer_List]\n"));
    // A correct header without any printer gives -999 and a log line, while the wrong header below
    // gives 1.
    EXPECT_EQ(-999, open_store());
    EXPECT_TRUE(logged("configfile_class::read_printer_list: printer list empty"));
    ASSERT_TRUE(qf_test::write_file(share("printers/printers.lst"), "[Wrong]\n"));
    EXPECT_EQ(1, open_store());
}

TEST_F(prefs_test, devices_are_found_for_printers_and_usb_names_mapped)
{
    // The order matters for the checks below: the usb device has index 0, the qfu device of the
    // same printer has 1 and the network device has 2.
    recording_spool::devices = {{"usb://Epson/PhotoStudio%206C", "Epson PhotoStudio 6C (usb)"},
                                {"qfu://EpsonPhotoStudio6C", "Epson PhotoStudio 6C (qfu)"},
                                {"socket://10.0.0.5", "HP InkDesk D500 (socket)"}};
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_EQ(0, store->find_device_for_printer("Epson_PhotoStudio_6C"));
    EXPECT_EQ(2, store->find_device_for_printer("HP_InkDesk_D500"));
    EXPECT_EQ(-1, store->find_device_for_printer("Brother_HL1110"));
    EXPECT_EQ(driver_index("Epson_PhotoStudio_6C"), store->find_device_for_printer(nullptr));

    // The qfu device is taken although the usb device of the same printer comes first in the list.
    ASSERT_EQ(0, store->set_device_from_driver());
    EXPECT_STREQ("qfu://EpsonPhotoStudio6C", store->get_item_strval(QFI_DEVICENAME));

    // Neither name equals a listed device: one lacks the slash after the maker, the other has
    // another scheme and hyphens. Both must still resolve to the qfu device.
    store->set_item_strval(QFI_DEVICENAME, "usb://EpsonPhotoStudio6C");
    store->set_item_strval(QFI_REMOTEURI, "qusb://Epson-PhotoStudio-6C");
    ASSERT_EQ(0, store->map_usb_devices());
    EXPECT_STREQ("qfu://EpsonPhotoStudio6C", store->get_item_strval(QFI_DEVICENAME));
    EXPECT_STREQ("qfu://EpsonPhotoStudio6C", store->get_item_strval(QFI_REMOTEURI));

    int a = 1, b = 2;
    store->set_user_values(&a, &b);
    EXPECT_EQ(&a, store->get_user_value1());
    EXPECT_EQ(&b, store->get_user_value2());
}

} // namespace
