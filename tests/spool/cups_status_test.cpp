// CUPS back end over a scripted server: the order and the answers of the queue state requests,
// job state without an answer, the device list and its fall-backs (URI list, backends).
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/cups_class.h"
#include "spool/fake_ipp_server.h"
#include "spool/spoolsystem_class.h"

namespace {

using attr = qf_test::fake_ipp_server::attribute;

spoolsystem_class *make_cups(int)
{
    return new cups_class();
}

class cups_status : public qf_test::store_test {
protected:
    void SetUp() override
    {
        dir_ = qf_test::make_temp_dir("qfipp");
        env_ = new qf_test::env("QFPATH_CUPSLIB=" + dir_ + "/cupslib\n");
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        ASSERT_TRUE(server_.start(dir_));
        server_.script(IPP_OP_CUPS_GET_DEFAULT, IPP_STATUS_ERROR_NOT_FOUND);
        server_.script(IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_NOT_FOUND);
        spoolsystem_class::set_factory(make_cups);
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(0, store->open(1, 0, 0)) << env_->log();
        int index = -1;
        ASSERT_EQ(0, store->new_config(-1, driver_index("HP_LaserDesk_M100"), &index, nullptr));
        ASSERT_EQ(0, store->set_item_strval(QFI_SHORT, "Q"));
    }
    void TearDown() override
    {
        qf_test::store_test::TearDown();
        server_.stop();
        qf_test::remove_tree(dir_);
    }
    cups_class *cups() { return static_cast<cups_class *>(store->get_spool()); }
    // The operations the server received since the last call.
    std::vector<int> new_operations()
    {
        std::vector<int> all = server_.operations();
        std::vector<int> fresh(all.begin() + (long)seen_, all.end());
        seen_ = all.size();
        return fresh;
    }

    std::string dir_;
    qf_test::fake_ipp_server server_;
    size_t seen_ = 0;
};

TEST_F(cups_status, SetModePurgesFirstAndChangesOnlyWhatDiffers)
{
    struct row {
        int accepting, started, purge;
        std::vector<int> operations;
    } rows[] = {
        // The scripted queue is idle and accepting.
        {0, 2, 1, {IPP_OP_GET_PRINTER_ATTRIBUTES, IPP_OP_PURGE_JOBS, IPP_OP_CUPS_REJECT_JOBS}},
        {1, 0, 0, {IPP_OP_GET_PRINTER_ATTRIBUTES, IPP_OP_PAUSE_PRINTER}},
        {1, 2, 0, {IPP_OP_GET_PRINTER_ATTRIBUTES}},
    };
    new_operations();
    for (const row &r : rows) {
        store->set_item_value(QFI_ACCEPTING, r.accepting);
        store->set_item_value(QFI_QUEUESTATE, r.started);
        store->set_item_value(QFI_PURGEJOBS, r.purge);
        EXPECT_EQ(0, store->set_printer_status());
        EXPECT_EQ(r.operations, new_operations());
    }
    // A stopped queue that is asked to print is resumed.
    server_.groups(IPP_OP_GET_PRINTER_ATTRIBUTES,
                   qf_test::fake_ipp_server::ipp_group(
                       IPP_TAG_PRINTER, {{IPP_TAG_ENUM, "printer-state", "5"},
                                         {IPP_TAG_BOOLEAN, "printer-is-accepting-jobs", "1"},
                                         {IPP_TAG_URI, "device-uri", "socket://p"},
                                         {IPP_TAG_TEXT, "printer-state-message", "Paused"}}));
    store->set_item_value(QFI_QUEUESTATE, 1);
    store->set_printer_status();
    EXPECT_EQ((std::vector<int>{IPP_OP_GET_PRINTER_ATTRIBUTES, IPP_OP_RESUME_PRINTER}),
              new_operations());
    EXPECT_STREQ("Paused", store->get_item_strval(QFI_STATEMESSAGE));
}

TEST_F(cups_status, AnswersAreChecked)
{
    int accepting = 0, started = 0, purge = 1;
    server_.script(IPP_OP_PURGE_JOBS, IPP_STATUS_ERROR_NOT_AUTHORIZED);
    server_.script(IPP_OP_CUPS_REJECT_JOBS, IPP_STATUS_ERROR_INTERNAL);
    // The first failure is the result; the later requests are still sent.
    new_operations();
    EXPECT_EQ(-22, cups()->get_or_set_printer_status("Q", "socket://p", 1, 0, &accepting,
                                                     &started, &purge));
    EXPECT_EQ((std::vector<int>{IPP_OP_GET_PRINTER_ATTRIBUTES, IPP_OP_PURGE_JOBS,
                                IPP_OP_CUPS_REJECT_JOBS, IPP_OP_PAUSE_PRINTER}),
              new_operations());
    purge = 0;
    EXPECT_EQ(-999, cups()->get_or_set_printer_status("Q", "socket://p", 1, 0, &accepting,
                                                      &started, &purge));
    server_.script(IPP_OP_GET_PRINTER_ATTRIBUTES, qf_test::fake_ipp_server::drop);
    EXPECT_EQ(-12, cups()->get_or_set_printer_status("Q", "socket://p", 0, -1, &accepting,
                                                     &started, &purge));
    // No answer to the job query: the query failed (1), not "no such job".
    server_.script(IPP_OP_GET_JOBS, qf_test::fake_ipp_server::drop);
    EXPECT_EQ(1, store->get_job_status(7));
    server_.script(IPP_OP_GET_JOBS, IPP_STATUS_OK);
    server_.groups(IPP_OP_GET_JOBS,
                   qf_test::fake_ipp_server::ipp_group(IPP_TAG_JOB, {{IPP_TAG_INTEGER, "job-id", "7"},
                                                                     {IPP_TAG_ENUM, "job-state", "4"}}) +
                       qf_test::fake_ipp_server::ipp_group(IPP_TAG_JOB, {{IPP_TAG_INTEGER, "job-id", "8"},
                                                                         {IPP_TAG_ENUM, "job-state", "9"}}));
    EXPECT_EQ(0, store->get_job_status(7));
    EXPECT_EQ(-1, store->get_job_status(8));
    EXPECT_EQ(-5, store->get_job_status(9));
    EXPECT_EQ(2, store->get_job_status(-1));
}

TEST_F(cups_status, DeviceListHoldsAtMost255Devices)
{
    std::string groups =
        qf_test::fake_ipp_server::ipp_group(
            IPP_TAG_PRINTER, {{IPP_TAG_KEYWORD, "device-class", "direct"},
                              {IPP_TAG_TEXT, "device-info", "Nothing"},
                              {IPP_TAG_TEXT, "device-make-and-model", "unknown"},
                              {IPP_TAG_URI, "device-uri", "usb://none"}}) +
        qf_test::fake_ipp_server::ipp_group(
            IPP_TAG_PRINTER, {{IPP_TAG_TEXT, "device-info", "Plain"},
                              {IPP_TAG_TEXT, "device-make-and-model", "Plain Model"},
                              {IPP_TAG_URI, "device-uri", "noscheme"}});
    for (int i = 0; i < 300; i++)
        groups += qf_test::fake_ipp_server::ipp_group(
            IPP_TAG_PRINTER, {{IPP_TAG_TEXT, "device-info", "Printer " + std::to_string(i)},
                              {IPP_TAG_TEXT, "device-make-and-model", "Acme Model " + std::to_string(i)},
                              {IPP_TAG_URI, "device-uri", "socket://10.0.0." + std::to_string(i)}});
    server_.groups(IPP_OP_CUPS_GET_DEVICES, groups);
    ASSERT_EQ(0, cups()->enum_printers()) << env_->log();
    ASSERT_EQ(255, store->get_num_devices());
    prefs_device *rows = store->device_array();
    EXPECT_STREQ("Plain Model ()", rows[0].model_scheme);
    EXPECT_STREQ("noscheme", rows[0].uri);
    EXPECT_STREQ("Acme Model 0 (socket)", rows[1].model_scheme);
    EXPECT_STREQ("Acme Model 0", rows[1].display_name);
    EXPECT_STREQ("Printer 0", rows[1].info);
    EXPECT_STREQ("socket://10.0.0.253", rows[254].uri);

    // A refusal: in administrator mode 1.
    server_.script(IPP_OP_CUPS_GET_DEVICES, IPP_STATUS_ERROR_FORBIDDEN);
    EXPECT_EQ(1, cups()->enum_printers());
    EXPECT_NE(std::string::npos, env_->log().find("cups::enum_printers: cups-get-devices failed"));
}

// The setup program's stand-in: rewrites every URI list request file of the temporary
// directory (the one that holds the section [Empty]).
std::string uri_list_text;
int uri_list_standin(int64_t, int64_t)
{
    char temp[QF_PATH_MAX];
    g_os->get_temp_dir(temp);
    DIR *d = opendir(temp);
    if (!d)
        return -5;
    for (dirent *e = readdir(d); e; e = readdir(d)) {
        std::string path = std::string(temp) + "/" + e->d_name;
        if (qf_test::read_file(path) == "[Empty]\n")
            qf_test::write_file(path, uri_list_text);
    }
    closedir(d);
    return 0;
}

TEST_F(cups_status, UriListFileIsReadClampedAndRemoved)
{
    struct row {
        std::string text;
        int count;
        const char *log;
    } rows[] = {
        {"[QUILLFORGE_URI_LIST]\nNum=2\nInfo0=First\nModel0=Acme One (usb)\nClass0=direct\n"
         "URI0=usb://Acme/One\nInfo1=Second\nURI1=qfu://two\n",
         2, nullptr},
        {"[QUILLFORGE_URI_LIST]\nNum=300\nURI0=usb://x\n", 256, "Num 300 out of range"},
        {"[QUILLFORGE_URI_LIST]\nNum=-4\n", 0, "Num -4 out of range"},
    };
    g_os->set_save_callback(uri_list_standin, 0);
    for (const row &r : rows) {
        uri_list_text = r.text;
        env_->clear_log();
        EXPECT_EQ(0, cups()->read_uri_list());
        EXPECT_EQ(r.count, store->get_num_devices());
        if (r.log) {
            EXPECT_NE(std::string::npos, env_->log().find(r.log)) << env_->log();
        }
    }
    prefs_device *rows_out = store->device_array();
    EXPECT_STREQ("usb://x", rows_out[0].uri);
    // Without a save routine the file keeps its [Empty] section: refused, count unchanged.
    g_os->set_save_callback(nullptr, 0);
    store->set_num_devices(3);
    EXPECT_EQ(0, cups()->read_uri_list());
    EXPECT_EQ(3, store->get_num_devices());
    EXPECT_NE(std::string::npos, env_->log().find("uri_list has wrong header"));
    // No request file is left behind.
    char temp[QF_PATH_MAX];
    g_os->get_temp_dir(temp);
    DIR *d = opendir(temp);
    ASSERT_NE(nullptr, d);
    for (dirent *e = readdir(d); e; e = readdir(d))
        EXPECT_NE("[Empty]\n", qf_test::read_file(std::string(temp) + "/" + e->d_name))
            << e->d_name;
    closedir(d);
}

TEST_F(cups_status, BackendsAreRunWithoutAShell)
{
    std::string backends = dir_ + "/cupslib/backend";
    ASSERT_EQ(0, system(("mkdir -p " + backends).c_str()));
    struct script {
        const char *name, *text;
    } scripts[] = {
        {"qfu", "#!/bin/sh\n"
                "echo 'direct qfu://label/1 \"Acme Label\" \"Label printer\"'\n"
                "echo 'direct qfu://ghost \"Unknown\" \"Nothing\"'\n"
                "echo 'network qfu://net \"Acme Net\"'\n"
                "echo \"direct qfu://long \\\"$(printf '%03000d' 0)\\\"\"\n"
                "echo 'serial qfu://no \"Not a device\" \"x\"'\n"
                "echo 'something on standard error' >&2\n"},
        {"usb", "#!/bin/sh\necho 'direct usb://Acme/L2 \"Acme L2\" \"USB printer\"'\n"},
        {"other", "#!/bin/sh\necho 'direct other://x \"Other\" \"never run\"'\n"},
    };
    for (const script &s : scripts) {
        std::string path = backends + "/" + s.name;
        ASSERT_TRUE(qf_test::write_file(path, s.text));
        chmod(path.c_str(), 0755);
    }
    ASSERT_EQ(0, cups()->probe_backends());
    int count = store->get_num_devices();
    prefs_device *rows = store->device_array();
    std::vector<std::string> uris;
    for (int i = 0; i < count; i++)
        uris.push_back(rows[i].uri);
    std::sort(uris.begin(), uris.end());
    EXPECT_EQ((std::vector<std::string>{"qfu://label/1", "qfu://net", "usb://Acme/L2"}), uris);
    for (int i = 0; i < count; i++) {
        if (std::string(rows[i].uri) == "qfu://label/1") {
            EXPECT_STREQ("Acme Label (qfu)", rows[i].model_scheme);
            EXPECT_STREQ("Label printer", rows[i].info);
        }
        if (std::string(rows[i].uri) == "qfu://net") {
            EXPECT_STREQ("", rows[i].info);
        }
    }
}

} // namespace

namespace {

TEST_F(cups_status, DeviceUrisArePercentEncoded)
{
    struct row {
        int port_type;
        std::vector<std::pair<int, const char *>> items;
        const char *uri;
    } rows[] = {
        {3, {{QFI_REMOTEUSER, "me"}, {QFI_REMOTEPASSWORD, "p@ss:w rd"}, {QFI_REMOTEWORKGROUP, ""},
             {QFI_REMOTESERVER, "host"}, {QFI_REMOTEPRINTER, "my printer"}},
         "smb://me:p%40ss%3Aw%20rd@host/my%20printer"},
        {3, {{QFI_REMOTEUSER, "me"}, {QFI_REMOTEPASSWORD, ""}, {QFI_REMOTEWORKGROUP, "WORK"},
             {QFI_REMOTESERVER, "host"}, {QFI_REMOTEPRINTER, "lp"}},
         "smb://me@WORK/host/lp"},
        {2, {{QFI_REMOTESERVER, "print server"}, {QFI_REMOTEPRINTER, "queue#1"}},
         "lpd://print%20server/queue%231"},
        {4, {{QFI_REMOTESERVER, "10.0.0.9"}, {QFI_REMOTESOCKET, ""}}, "socket://10.0.0.9:9100"},
        {5, {{QFI_REMOTESERVER, "host"}, {QFI_REMOTEPRINTER, "printers/a b"}},
         "ipp://host/printers/a%20b"},
        {1, {{QFI_FILENAME, "/tmp/out file"}}, "file:/tmp/out%20file"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(0, store->set_item_value(QFI_PORTTYPE, r.port_type));
        for (const auto &item : r.items)
            store->set_item_strval(item.first, item.second);
        char uri[QF_CUPS_DEVICE_URI] = "";
        cups()->build_device_uri(uri);
        EXPECT_STREQ(r.uri, uri);
        // libcups splits the URI back into its parts.
        char scheme[32], user[256], host[256], resource[256];
        int port = 0;
        EXPECT_GE(httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof(scheme), user,
                                  sizeof(user), host, sizeof(host), &port, resource,
                                  sizeof(resource)),
                  HTTP_URI_STATUS_OK)
            << uri;
    }
    EXPECT_EQ(std::string::npos, env_->log().find("p@ss"));
}

} // namespace
