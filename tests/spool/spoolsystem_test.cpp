// Tests of the spool system interface: the base answers, open with its flags and found marks,
// remembered queue names and stale queue deletion, one configuration's update, device refresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/cupsd_harness.h"
#include "prefs/configfile_class.h"
#include "prefs/prefs_fixture.h"
#include "spool/printcap_class.h"

using qf_test::prefs_test;
using qf_test::recording_spool;

namespace {

using calls_t = std::vector<std::string>;

TEST(spoolsystem_base, every_operation_of_the_base_answers_zero)
{
    qf_test::env env;
    spoolsystem_class *base = new spoolsystem_class();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(0, base->get_remembered_count());
    EXPECT_EQ(0, base->internal_open());
    EXPECT_EQ(0, base->read_queues());
    EXPECT_EQ(0, base->reserved());
    EXPECT_EQ(0, base->enum_printers());
    EXPECT_EQ(0, base->reread_queues());
    EXPECT_EQ(0, base->write_configs());
    EXPECT_EQ(0, base->write_config(3));
    EXPECT_EQ(0, base->delete_printer("q"));
    EXPECT_EQ(0, base->get_printer_status());
    EXPECT_EQ(0, base->set_printer_status());
    EXPECT_EQ(0, base->get_job_status(7));
    base->close();
    delete base;
    // Without CUPS the system keeps its queues in printcap.
    spoolsystem_class *lpd = spoolsystem_class::create_default(0);
    EXPECT_NE(nullptr, dynamic_cast<printcap_class *>(lpd));
    delete lpd;
}

TEST_F(prefs_test, the_default_back_end_is_cups)
{
    // Without a factory the store talks to the print server; where none answers, it says so.
    std::string dir = qf_test::make_temp_dir("qfnocups");
    qf_test::cups_server_redirect nowhere(dir + "/nothing-listens.sock");
    spoolsystem_class::set_factory(nullptr);
    EXPECT_EQ(-12, open_store(1, 1, 1));
    nowhere.restore();
    qf_test::remove_tree(dir);
}

TEST_F(prefs_test, open_connects_reads_and_marks_as_asked)
{
    struct {
        int read_queues, mark_own, open_result;
        calls_t calls;
        int result;
    } cases[] = {
        {1, 0, 0, {"internal_open", "read_queues"}, 0},
        {0, 0, 0, {"internal_open"}, 0},
        {1, 0, -12, {"internal_open"}, -12},
    };
    for (auto &c : cases) {
        recording_spool::calls.clear();
        recording_spool::open_result = c.open_result;
        EXPECT_EQ(c.result, open_store(c.read_queues, c.mark_own, 1));
        EXPECT_EQ(c.calls, recording_spool::calls);
        store->close();
    }
    recording_spool::open_result = 0;

    // Marking selects every own configuration and marks it found.
    ASSERT_EQ(0, open_store(0, 1, 1));
    spoolsystem_class *spool = store->get_spool();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(1, spool->is_found(i)) << i;
    EXPECT_EQ(0, spool->is_found(3));
    EXPECT_EQ(0, spool->is_found(-1));
    EXPECT_EQ(0, spool->is_found(5000));
}

TEST_F(prefs_test, stale_queues_are_those_of_removed_own_configurations)
{
    ASSERT_EQ(0, open_store());
    spoolsystem_class *spool = store->get_spool();
    ASSERT_EQ(0, store->select_config(0));
    int index = 0;
    ASSERT_EQ(0, store->new_config(-1, -1, &index, nullptr));
    ASSERT_EQ(1, store->get_num_foreign());
    spool->remember_names();
    EXPECT_EQ(3, spool->get_remembered_count());

    // Nothing removed: nothing deleted.
    recording_spool::calls.clear();
    EXPECT_EQ(0, spool->delete_stale_queues());
    EXPECT_EQ(calls_t{}, recording_spool::calls);

    // The first configuration goes; the others move up and keep their queues.
    ASSERT_EQ(0, store->delete_config(0));
    EXPECT_EQ(0, spool->delete_stale_and_reread());
    EXPECT_EQ((calls_t{"delete_printer PhotoStudio-6C-Quillforge", "reread_queues"}),
              recording_spool::calls);

    // An empty remembered name is never deleted.
    printer_config rec;
    ASSERT_EQ(0, store->get_configs()->get_config(0, &rec));
    rec.short_name[0] = 0;
    ASSERT_EQ(0, store->get_configs()->set_config(0, &rec, 0));
    spool->remember_names();
    ASSERT_EQ(0, store->delete_config(0));
    recording_spool::calls.clear();
    spool->delete_stale_queues();
    EXPECT_EQ(calls_t{}, recording_spool::calls);

    // With no configurations nothing is remembered.
    while (store->get_num_configs() > 0)
        store->delete_config(0);
    spool->remember_names();
    EXPECT_EQ(0, spool->get_remembered_count());
}

TEST_F(prefs_test, update_config_resets_the_ink_counter_before_writing_the_queue)
{
    std::filesystem::create_directories(env_->path("var/quillforge/user1"));
    ASSERT_EQ(0, open_store());
    spoolsystem_class *spool = store->get_spool();

    recording_spool::calls.clear();
    EXPECT_EQ(0, spool->update_config(1));
    EXPECT_EQ(calls_t{"write_config 1"}, recording_spool::calls);
    EXPECT_FALSE(qf_test::exists(env_->path("var/quillforge/user1/InkDesk-D500-Quillforge.ink")));

    printer_config rec;
    ASSERT_EQ(0, store->get_configs()->get_config(1, &rec));
    rec.reset_ink_counter = 1;
    ASSERT_EQ(0, store->get_configs()->set_config(1, &rec, 0));
    recording_spool::calls.clear();
    EXPECT_EQ(0, spool->update_config(1));
    EXPECT_EQ(calls_t{"write_config 1"}, recording_spool::calls);
    EXPECT_TRUE(qf_test::exists(env_->path("var/quillforge/user1/InkDesk-D500-Quillforge.ink")));

    // A queue name that cannot be a file name stops the update before the queue is written.
    support::safe_strncpy(rec.short_name, "..", sizeof(rec.short_name));
    ASSERT_EQ(0, store->get_configs()->set_config(1, &rec, 0));
    recording_spool::calls.clear();
    EXPECT_EQ(-5, spool->update_config(1));
    EXPECT_EQ(calls_t{}, recording_spool::calls);
    EXPECT_EQ(-999, spool->update_config(7));
}

TEST_F(prefs_test, devices_are_refreshed_ordered_and_filtered)
{
    recording_spool::devices = {{"usb://A/1", "A one"},    {"qfu:B", "B two"},
                                {"usb://C/3", "C FAX"},    {"qfu:D", "D four"},
                                {"socket://e", "E FAX"},   {"lpd://f", "FAX"}};
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_EQ(-1, store->get_num_devices());
    EXPECT_EQ(4, store->get_item_count(QFI_DEVICE));
    const char *order[] = {"qfu:B", "qfu:D", "usb://A/1", "lpd://f"};
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(order[i], store->get_itemval_name(QFI_DEVICEURI, i, 0)) << i;

    // Choosing a device copies its URI; a choice outside the list takes the first device.
    EXPECT_EQ(0, store->set_item_value(QFI_DEVICE, 2));
    EXPECT_STREQ("usb://A/1", store->get_item_strval(QFI_REMOTEURI));
    EXPECT_EQ(0, store->set_item_value(QFI_DEVICE, -3));
    EXPECT_EQ(0, store->get_item_value(QFI_DEVICE));
    EXPECT_STREQ("qfu:B", store->get_item_strval(QFI_REMOTEURI));

    // A refresh lists again: the count is emptied first.
    recording_spool::devices.resize(1);
    recording_spool::calls.clear();
    EXPECT_EQ(0, store->update_devices(1));
    EXPECT_EQ(calls_t{"enum_printers"}, recording_spool::calls);
    EXPECT_EQ(1, store->get_num_devices());
}

TEST_F(prefs_test, saving_calls_the_spool_system_in_order)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(1));
    recording_spool::calls.clear();
    EXPECT_EQ(0, store->save_config_user());
    EXPECT_EQ(calls_t{"write_config 1"}, recording_spool::calls);

    recording_spool::calls.clear();
    EXPECT_EQ(0, store->save_all());
    EXPECT_EQ(calls_t{"write_configs"}, recording_spool::calls);

    ASSERT_EQ(0, store->delete_config(2));
    recording_spool::calls.clear();
    ASSERT_EQ(0, store->select_config(1));
    EXPECT_EQ(0, store->save_all_as_root());
    EXPECT_EQ((calls_t{"delete_printer Image-File-Quillforge", "reread_queues", "write_configs"}),
              recording_spool::calls);

    // A failing queue write is reported.
    recording_spool::write_result = -12;
    EXPECT_EQ(-12, store->save_all());
    EXPECT_EQ(-12, store->save_config_admin());
    recording_spool::write_result = 0;

    // The save lock keeps both from doing anything.
    store->set_save_lock(1);
    recording_spool::calls.clear();
    EXPECT_EQ(0, store->save_all());
    EXPECT_EQ(0, store->save_all_as_root());
    EXPECT_EQ(calls_t{}, recording_spool::calls);
}

} // namespace
