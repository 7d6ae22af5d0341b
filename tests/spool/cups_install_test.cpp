// CUPS back end, write side, on a private scheduler: queues installed and updated from the
// configurations, read back, deleted; queue and job state; the device list.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <cups/cups.h>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/cups_class.h"
#include "spool/spoolsystem_class.h"

namespace {

spoolsystem_class *make_cups(int)
{
    return new cups_class();
}

class cups_install : public qf_test::cupsd_suite<cups_install> {
public:
    // The tests make their own queues.
    static bool add_queues(qf_test::cupsd_harness &) { return true; }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        env_ = new qf_test::env("QFPATH_CUPSSETTINGS=" + cupsd_->dir() + "/ppd\n");
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        mkdir(env_->path("home").c_str(), 0700);
        mkdir(env_->path("home/.cups").c_str(), 0700);
        home_.set(env_->path("home").c_str());
        spoolsystem_class::set_factory(make_cups);
    }
    void TearDown() override
    {
        close_store();
        spoolsystem_class::set_factory(nullptr);
        home_.restore();
        delete env_;
        env_ = nullptr;
    }
    // libcups keeps HOME per thread: every use of the store runs in a thread of its own, so
    // that saved destinations go to the test's home directory.
    void in_thread(const std::function<void()> &work)
    {
        std::thread t(work);
        t.join();
    }
    int open_store()
    {
        int r = -1;
        in_thread([&]() {
            store = prefs_class::create();
            r = store ? store->open(1, 0, 0) : -4;
        });
        if (r != 0)
            close_store();
        return r;
    }
    void close_store()
    {
        if (!store)
            return;
        in_thread([&]() {
            store->close();
            prefs_class::destroy(store);
        });
        store = nullptr;
    }
    cups_class *cups() { return static_cast<cups_class *>(store->get_spool()); }
    int config_of(const std::string &queue) { return qf_test::config_index(store, queue); }
    // A new configuration of a bundled printer on a file device, saved as changed.
    void new_queue(const char *driver, const char *queue, const char *info)
    {
        int index = -1;
        int printer = qf_test::driver_index(store, driver);
        ASSERT_GE(printer, 0);
        ASSERT_EQ(0, store->new_config(-1, printer, &index, nullptr));
        ASSERT_EQ(0, store->set_item_strval(QFI_SHORT, queue));
        ASSERT_EQ(0, store->set_item_strval(QFI_NAME, info));
        ASSERT_EQ(0, store->set_item_value(QFI_PORTTYPE, 1));
        ASSERT_EQ(0, store->set_item_strval(QFI_FILENAME, "/dev/null"));
        ASSERT_EQ(0, store->set_item_value(QFI_BRIGHTNESS, 10));
        ASSERT_EQ(0, store->save_config(1));
    }
    std::string lpstat(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {"lpstat"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        cupsd_->cups_command(argv, &out);
        return out;
    }
    bool has(const std::string &text, const std::string &part)
    {
        return text.find(part) != std::string::npos;
    }

    qf_test::env *env_ = nullptr;
    prefs_class *store = nullptr;
    qf_test::scoped_env home_{"HOME"};
};

// Names of the files in a directory that end in suffix.
std::vector<std::string> files_ending(const std::string &dir, const std::string &suffix)
{
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return found;
    for (dirent *e = readdir(d); e; e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(name);
    }
    closedir(d);
    return found;
}

TEST_F(cups_install, SaveAllInstallsQueuesThatReadBackAndDelete)
{
    ASSERT_EQ(0, open_store()) << env_->log();
    in_thread([&]() {
        new_queue("HP_InkDesk_D500", "Office", "Office printer");
        new_queue("HP_LaserDesk_M100", "Laser", "Laser by the door");
        store->set_default_config(config_of("Laser"));
        EXPECT_EQ(0, store->save_all()) << env_->log();
    });
    EXPECT_TRUE(has(lpstat({"-v", "Office"}), "device for Office: /dev/null"));
    std::string state = lpstat({"-p", "Office", "-a", "Office"});
    EXPECT_TRUE(has(state, "printer Office is idle.  enabled")) << state;
    EXPECT_TRUE(has(state, "Office accepting requests")) << state;
    EXPECT_TRUE(has(lpstat({"-d"}), "system default destination: Laser"));
    std::string described = lpstat({"-l", "-p", "Laser"});
    EXPECT_TRUE(has(described, "Description: Laser by the door")) << described;
    // The temporary PPD files are gone.
    char temp[QF_PATH_MAX];
    g_os->get_temp_dir(temp);
    EXPECT_TRUE(files_ending(temp, ".ppd").empty());

    // The server keeps the PPD our writer produces for the configuration.
    std::string stored = qf_test::read_file(cupsd_->dir() + "/ppd/Office.ppd");
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(has(stored, "*DefaultmorvBrightness: 10"));
    EXPECT_TRUE(has(stored, "*NickName:      \"HP_InkDesk_D500 Quillforge\""));
    std::string ours;
    in_thread([&]() {
        ASSERT_EQ(0, store->select_config(config_of("Office")));
        ppdfile_class *writer = new ppdfile_class();
        std::string path = env_->path("office.ppd");
        EXPECT_EQ(0, writer->write_config_ppd(store, path.c_str(), 0));
        delete writer;
        ours = qf_test::read_file(path);
    });
    // The header names the file it was written to; everything after it is the same.
    size_t body = ours.find("*FormatVersion");
    ASSERT_NE(std::string::npos, body);
    EXPECT_EQ(ours.substr(body), stored.substr(stored.find("*FormatVersion")));

    // A new store reads the queues back into the same configurations.
    close_store();
    ASSERT_EQ(0, open_store()) << env_->log();
    in_thread([&]() {
        int n = config_of("Office");
        ASSERT_GE(n, 0);
        EXPECT_LT(n, store->get_num_configs());
        ASSERT_EQ(0, store->select_config(n));
        EXPECT_STREQ("HP_InkDesk_D500", store->get_item_text(QFI_DRIVER));
        EXPECT_STREQ("Office printer", store->get_item_strval(QFI_NAME));
        EXPECT_EQ(10, store->get_item_value(QFI_BRIGHTNESS));
        EXPECT_STREQ("file:/dev/null", store->get_item_strval(QFI_QUEUEURI));
        EXPECT_EQ(config_of("Laser"), store->get_default_config());
        EXPECT_EQ(0, cups()->delete_printer("Office"));
        EXPECT_EQ(0, cups()->delete_printer("Laser"));
    });
    EXPECT_FALSE(has(lpstat({"-v"}), "Office"));
}

TEST_F(cups_install, QueueStateIsSetAndRead)
{
    ASSERT_EQ(0, open_store()) << env_->log();
    in_thread([&]() {
        new_queue("HP_LaserDesk_M100", "State", "State test");
        ASSERT_EQ(0, store->save_all()) << env_->log();
        ASSERT_EQ(0, store->select_config(config_of("State")));
        // Held jobs, then reject and pause.
        for (int i = 0; i < 2; i++) {
            std::string out;
            cupsd_->cups_command({"lp", "-d", "State", "-H", "hold", "-o", "raw", "/etc/hostname"},
                                 &out);
        }
        store->set_item_value(QFI_ACCEPTING, 0);
        store->set_item_value(QFI_QUEUESTATE, 0);
        store->set_item_value(QFI_PURGEJOBS, 0);
        EXPECT_EQ(0, store->set_printer_status());
    });
    std::string state = lpstat({"-p", "State", "-a", "State"});
    EXPECT_TRUE(has(state, "disabled")) << state;
    EXPECT_TRUE(has(state, "State not accepting requests")) << state;
    std::string jobs = lpstat({"-o", "State"});
    EXPECT_TRUE(has(jobs, "State-")) << jobs;
    int held_job = std::atoi(jobs.substr(jobs.find("State-") + 6).c_str());
    ASSERT_GT(held_job, 0);

    in_thread([&]() {
        store->set_item_value(QFI_ACCEPTING, 1);
        store->set_item_value(QFI_QUEUESTATE, 1);
        EXPECT_EQ(0, store->get_printer_status());
        EXPECT_EQ(0, store->get_item_value(QFI_ACCEPTING));
        EXPECT_EQ(0, store->get_item_value(QFI_QUEUESTATE));
        EXPECT_EQ(2, store->get_item_value(QFI_JOBCOUNT));
        EXPECT_EQ(0, store->get_job_status(held_job));
        EXPECT_EQ(-5, store->get_job_status(999999));
        // Purge, accept and resume (a requested 2 counts as started).
        store->set_item_value(QFI_ACCEPTING, 1);
        store->set_item_value(QFI_QUEUESTATE, 2);
        store->set_item_value(QFI_PURGEJOBS, 1);
        EXPECT_EQ(0, store->set_printer_status());
        EXPECT_EQ(-5, store->get_job_status(held_job));
        EXPECT_EQ(0, store->get_printer_status());
        EXPECT_EQ(1, store->get_item_value(QFI_ACCEPTING));
        EXPECT_NE(0, store->get_item_value(QFI_QUEUESTATE));
        EXPECT_EQ(0, store->get_item_value(QFI_JOBCOUNT));
        EXPECT_EQ(0, cups()->delete_printer("State"));
    });
    EXPECT_FALSE(has(lpstat({"-o"}), "State-"));
}

TEST_F(cups_install, RefusedDeviceAndMissingServer)
{
    ASSERT_EQ(0, open_store()) << env_->log();
    in_thread([&]() {
        new_queue("HP_LaserDesk_M100", "Usb", "Usb test");
        ASSERT_EQ(0, store->select_config(config_of("Usb")));
        std::string ppd = env_->path("usb.ppd");
        ppdfile_class *writer = new ppdfile_class();
        ASSERT_EQ(0, writer->write_config_ppd(store, ppd.c_str(), 0));
        delete writer;
        // The server has no usb back end here: the queue stays on its old device.
        EXPECT_EQ(-11, cups()->add_or_modify_printer("Usb", "Usb test", "usb://Acme/L2?serial=1",
                                                      ppd.c_str()));
        int accepting = 1, started = 1, info = 0;
        EXPECT_EQ(-11, cups()->get_or_set_printer_status("Usb", "socket://printer", 0, -1,
                                                         &accepting, &started, &info));
        EXPECT_EQ(0, cups()->get_or_set_printer_status("Usb", "file:/dev/null", 0, -1,
                                                       &accepting, &started, &info));
        EXPECT_EQ(0, cups()->delete_printer("Usb"));
    });
    // Without a server every request reports -12; a failed install leaves the file alone.
    std::string config_path = env_->path("config/quillforge.cfg");
    in_thread([&]() {
        new_queue("HP_LaserDesk_M100", "Nowhere", "Never installed");
        qf_test::cups_server_redirect away(env_->path("no.sock"));
        cups()->close();
        EXPECT_EQ(-12, cups()->internal_open());
        std::string before = qf_test::read_file(config_path);
        EXPECT_NE(0, store->save_all());
        EXPECT_EQ(before, qf_test::read_file(config_path));
        int accepting = 1, started = 1, info = -1;
        EXPECT_EQ(-12, cups()->get_or_set_printer_status("", "", 0, 5, &accepting, &started,
                                                         &info));
        EXPECT_EQ(1, store->get_job_status(5));
        EXPECT_EQ(-12, cups()->enum_printers());
    });
}

TEST_F(cups_install, UserModeOptionsGoToTheSavedDestination)
{
    ASSERT_EQ(0, open_store()) << env_->log();
    std::string saved;
    in_thread([&]() {
        new_queue("HP_InkDesk_D500", "Desk", "Desk printer");
        ASSERT_EQ(0, store->save_all()) << env_->log();
        ASSERT_EQ(0, store->select_config(config_of("Desk")));
        ASSERT_EQ(0, store->set_item_value(QFI_CONTRAST, -12));
        cups()->load_dests();
        EXPECT_EQ(0, cups()->config_options());
        EXPECT_EQ(0, cupsSetDests2(cups()->get_connection(), cups()->get_num_dests(),
                                   cups()->get_dests()));
        cups()->free_dests();
        saved = qf_test::read_file(env_->path("home/.cups/lpoptions"));
        EXPECT_EQ(0, cups()->delete_printer("Desk"));
    });
    EXPECT_NE(std::string::npos, saved.find(" Desk ")) << saved;
    EXPECT_NE(std::string::npos, saved.find("morvContrast=-10")) << saved;
    EXPECT_NE(std::string::npos, saved.find("morvBrightness=10")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("quillforge=")) << saved;
}

TEST_F(cups_install, SavingOneConfigurationKeepsTheQueuesOtherOptions)
{
    // Saving one configuration, in user and in administrator mode, brings its own CUPS
    // options (image scaling) to the queue's saved destination and keeps the options the user
    // gave the queue through CUPS itself (lpoptions).
    ASSERT_EQ(0, open_store()) << env_->log();
    in_thread([&]() {
        new_queue("HP_InkDesk_D500", "Desk", "Desk printer");
        ASSERT_EQ(0, store->save_all()) << env_->log();
    });
    const struct {
        const char *mode;
        int scaling;
        std::function<int(prefs_class *)> save;
    } saves[] = {
        {"user", 50, [](prefs_class *s) { return s->save_config_user(); }},
        {"administrator", 70, [](prefs_class *s) { return s->save_config_admin(); }},
    };
    for (const auto &c : saves) {
        SCOPED_TRACE(c.mode);
        std::string out;
        in_thread([&]() {
            ASSERT_EQ(0, qf_test::run_program({"lpoptions", "-p", "Desk", "-o", "number-up=2"}));
        });
        close_store();
        ASSERT_EQ(0, open_store()) << env_->log();
        in_thread([&]() {
            ASSERT_EQ(0, store->select_config(config_of("Desk")));
            ASSERT_EQ(0, store->set_item_value(QFI_USEIMAGESCALING, 1));
            ASSERT_EQ(0, store->set_item_value(QFI_IMAGESCALING, c.scaling));
            ASSERT_EQ(0, store->save_config(1));
            EXPECT_EQ(0, c.save(store)) << env_->log();
            qf_test::run_program({"lpoptions", "-p", "Desk"}, &out);
        });
        EXPECT_TRUE(has(out, "scaling=" + std::to_string(c.scaling))) << out;
        EXPECT_TRUE(has(out, "number-up=2")) << out;
    }
    in_thread([&]() { EXPECT_EQ(0, cups()->delete_printer("Desk")); });
}

} // namespace
