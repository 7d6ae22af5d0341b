// Tests of the CUPS back end against a private scheduler: queues read into configurations with
// their PPD defaults and state, the default queue, deletion, and failures that delete nothing.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <cups/cups.h>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppd_fixture.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/cups_class.h"
#include "spool/fake_ipp_server.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"

namespace {

spoolsystem_class *make_cups(int)
{
    return new cups_class();
}

std::string source(const std::string &rel)
{
    return std::string(QF_TEST_SOURCE_DIR) + "/" + rel;
}

// The test printer's PPD with another NickName line and extra lines behind it.
std::string photo_ppd(const std::string &nickname, const std::string &extra = "")
{
    std::string ppd = qf_test::read_file(source("ppd/data/test-photo.ppd"));
    std::string old = "*NickName: \"Test_Photo Quillforge\"\n";
    size_t p = ppd.find(old);
    if (p != std::string::npos)
        ppd.replace(p, old.size(), "*NickName: \"" + nickname + "\"\n" + extra);
    return ppd;
}

// A store over the CUPS back end in a private environment that knows the test printer.
class cups_store : public ::testing::Test {
protected:
    void make_env(const std::string &cups_settings)
    {
        env_ = new qf_test::env("QFPATH_CUPSSETTINGS=" + cups_settings + "\n");
        ASSERT_EQ("", qf_test::add_photo_printer(env_));
        // libcups reads the user's saved destinations from the home directory.
        home_.set(env_->path("home").c_str());
        spoolsystem_class::set_factory(make_cups);
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
    }
    void TearDown() override
    {
        if (store) {
            if (opened_)
                store->close();
            prefs_class::destroy(store);
        }
        spoolsystem_class::set_factory(nullptr);
        if (env_)
            home_.restore();
        delete env_;
    }
    int open_store(int read_queues = 1)
    {
        int r = store->open(read_queues, 0, 0);
        opened_ = r == 0;
        return r;
    }
    cups_class *cups() { return static_cast<cups_class *>(store->get_spool()); }
    // Position of the configuration of a queue, -1 when there is none.
    int config_of(const std::string &queue) { return qf_test::config_index(store, queue); }
    bool logged(const std::string &text) { return env_->log().find(text) != std::string::npos; }

    qf_test::env *env_ = nullptr;
    prefs_class *store = nullptr;
    bool opened_ = false;
    qf_test::scoped_env home_{"HOME"};
};

// ---- against the private scheduler ----

class cups_queues : public qf_test::cupsd_suite<cups_queues, cups_store> {
public:
    static bool add_queues(qf_test::cupsd_harness &cupsd)
    {
        std::string dir = cupsd.dir();
        struct queue {
            const char *name;
            std::string ppd;
        } queues[] = {
            {"Photo", source("ppd/data/test-photo.ppd")},
            {"Stopped", source("ppd/data/test-photo.ppd")},
            {"Lower", dir + "/lower.ppd"},
            {"Unknown", dir + "/unknown.ppd"},
            {"Foreign", dir + "/foreign.ppd"},
            {"Broken", dir + "/broken.ppd"},
            {"Raw", ""},
        };
        qf_test::write_file(dir + "/lower.ppd", photo_ppd("Test_Photo quillforge"));
        qf_test::write_file(dir + "/unknown.ppd", photo_ppd("Photo 2000 Quillforge"));
        qf_test::write_file(dir + "/foreign.ppd", photo_ppd("Generic PostScript Printer"));
        qf_test::write_file(dir + "/broken.ppd", photo_ppd("Test_Photo Quillforge", "*DefaultBroken\n"));
        bool ready = true;
        for (auto &q : queues)
            ready = ready && cupsd.add_queue(q.name, q.ppd);
        // A description of the queue, changed PPD defaults, a class, a stopped queue, the
        // default queue.
        return ready &&
               cupsd.cups_command({"lpadmin", "-p", "Photo", "-D", "Photo \"info\"", "-o",
                                   "morvDithering=OrderedFine", "-o", "morvBrightness=10"}) == 0 &&
               cupsd.cups_command({"lpadmin", "-p", "Raw", "-c", "Group"}) == 0 &&
               cupsd.cups_command({"cupsdisable", "Stopped"}) == 0 &&
               cupsd.cups_command({"cupsreject", "Stopped"}) == 0 &&
               cupsd.cups_command({"lpadmin", "-d", "Photo"}) == 0;
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        make_env(cupsd_->dir() + "/ppd");
    }
    // Selects the configuration of a queue; false when there is none.
    bool select(const std::string &queue)
    {
        int n = config_of(queue);
        return n >= 0 && store->select_config(n) == 0;
    }
};

TEST_F(cups_queues, QueuesBecomeConfigurations)
{
    ASSERT_EQ(0, open_store()) << env_->log();
    int photo_driver = qf_test::driver_index(store, "Test_Photo");

    // Own configurations first, foreign ones behind them; classes and queues without PPD are
    // not taken.
    struct expected_queue {
        const char *name;
        int own;
    } expected[] = {{"Photo", 1}, {"Stopped", 1}, {"Lower", 1}, {"Foreign", 0}, {"Unknown", 0}};
    int own = store->get_num_configs();
    for (auto &e : expected) {
        SCOPED_TRACE(e.name);
        int n = config_of(e.name);
        ASSERT_GE(n, 0);
        EXPECT_EQ(e.own == 1, n < own);
        ASSERT_EQ(0, store->select_config(n));
        EXPECT_EQ(e.own ? 0 : 1, store->get_item_value(QFI_FOREIGN));
        EXPECT_EQ(0, store->get_item_value(QFI_CHANGED));
        if (e.own) {
            EXPECT_EQ(photo_driver, store->get_item_value(QFI_DRIVER));
        }
    }
    EXPECT_EQ(-1, config_of("Raw"));
    EXPECT_EQ(-1, config_of("Group"));

    // The queue's description, its PPD defaults as the server keeps them, its device.
    ASSERT_TRUE(select("Photo"));
    EXPECT_EQ(config_of("Photo"), store->get_default_config());
    EXPECT_STREQ("Photo \"info\"", store->get_item_strval(QFI_NAME));
    EXPECT_EQ(1, store->get_item_value(QFI_DITHERING));
    EXPECT_EQ(10, store->get_item_value(QFI_BRIGHTNESS));
    EXPECT_EQ(1, store->get_item_value(QFI_ACCEPTING));
    EXPECT_EQ(1, store->get_item_value(QFI_QUEUESTATE));
    std::string uri = "qfcapture:" + cupsd_->output_path("Photo");
    EXPECT_EQ(uri, store->get_item_strval(QFI_QUEUEURI));
    EXPECT_EQ(uri, store->get_item_strval(QFI_REMOTEURI));
    EXPECT_EQ(6, store->get_item_value(QFI_PORTTYPE));

    // A disabled queue that rejects jobs is read as such.
    ASSERT_TRUE(select("Stopped"));
    EXPECT_EQ(0, store->get_item_value(QFI_ACCEPTING));
    EXPECT_EQ(0, store->get_item_value(QFI_QUEUESTATE));
    EXPECT_EQ(0, store->get_item_value(QFI_DITHERING));
}

TEST_F(cups_queues, MalformedDefaultLineStopsOnlyItsQueue)
{
    ASSERT_EQ(0, open_store());
    EXPECT_TRUE(logged("set_feature: no value given"));
    // The queues after it in the server's order are read all the same.
    EXPECT_GE(config_of("Photo"), 0);
    EXPECT_GE(config_of("Stopped"), 0);
    EXPECT_GE(config_of("Unknown"), 0);
}

TEST_F(cups_queues, PpdIsFetchedWhenNotInTheSettingsDirectory)
{
    // Settings directory without PPD files: the copies come from the server and are deleted.
    delete env_;
    env_ = nullptr;
    prefs_class::destroy(store);
    store = nullptr;
    std::string empty = qf_test::make_temp_dir("qfppd");
    std::string tmp = qf_test::make_temp_dir("qftmp");
    qf_test::scoped_env tmpdir("TMPDIR", tmp.c_str());
    make_env(empty);
    int r = open_store();
    tmpdir.restore();
    ASSERT_EQ(0, r);
    ASSERT_TRUE(select("Photo"));
    EXPECT_EQ(1, store->get_item_value(QFI_DITHERING));
    EXPECT_EQ(10, store->get_item_value(QFI_BRIGHTNESS));
    EXPECT_GE(config_of("Foreign"), store->get_num_configs());
    // No fetched copy is left behind: only the environment's own tree is there.
    std::string left;
    qf_test::run_program({"ls", "-A", tmp}, &left);
    EXPECT_EQ(0u, left.find("qftest_")) << left;
    EXPECT_EQ(left.size() - 1, left.find('\n')) << left;
    qf_test::remove_tree(tmp);
    qf_test::remove_tree(empty);
}

TEST_F(cups_queues, VanishedQueueLosesItsConfiguration)
{
    // Two own configurations before the queues are read: one of an existing queue, one whose
    // queue is gone.
    ASSERT_EQ(0, open_store(0));
    int drv = qf_test::driver_index(store, "Test_Photo");
    for (const char *queue : {"Photo", "Gone"}) {
        int index = -1;
        ASSERT_EQ(0, store->new_config(-1, drv, &index, nullptr));
        store->set_item_strval(QFI_SHORT, queue);
        ASSERT_EQ(0, store->save_config(0));
    }
    ASSERT_EQ(0, cups()->read_queues());
    EXPECT_EQ(-1, config_of("Gone"));
    EXPECT_EQ(0, config_of("Photo"));
    // New own configurations stand behind the existing ones and before the foreign ones.
    EXPECT_GT(config_of("Stopped"), 0);
    EXPECT_LT(config_of("Stopped"), store->get_num_configs());
    EXPECT_GE(config_of("Foreign"), store->get_num_configs());
    ASSERT_EQ(0, store->select_config(0));
    EXPECT_EQ(10, store->get_item_value(QFI_BRIGHTNESS));
}

TEST_F(cups_queues, DeleteAndDefaultQueue)
{
    ASSERT_TRUE(cupsd_->add_queue("Doomed", source("ppd/data/test-photo.ppd")));
    ASSERT_EQ(0, open_store());
    EXPECT_EQ(0, cups()->delete_printer("Doomed"));
    EXPECT_NE(0, cupsd_->cups_command({"lpstat", "-p", "Doomed"}));
    // A queue that does not exist is gone already.
    EXPECT_EQ(0, cups()->delete_printer("NoSuchQueue"));

    ASSERT_TRUE(select("Lower"));
    EXPECT_EQ(0, cups()->set_default_printer());
    std::string out;
    cupsd_->cups_command({"lpstat", "-d"}, &out);
    EXPECT_NE(std::string::npos, out.find("Lower")) << out;
    cupsd_->cups_command({"lpadmin", "-d", "Photo"});
}

TEST_F(cups_queues, SavedDestinationOptions)
{
    ASSERT_EQ(0, open_store());
    // Options of the user's destination, saved as lpoptions saves them: for root under the
    // (private) server root, for other users in the home directory.
    std::string saved = "Dest Photo morvDithering=OrderedCoarse Contrast=7\n";
    ASSERT_TRUE(qf_test::write_file(cupsd_->dir() + "/lpoptions", saved));
    mkdir(env_->path("home/.cups").c_str(), 0700);
    ASSERT_TRUE(qf_test::write_file(env_->path("home/.cups/lpoptions"), saved));
    cups()->load_dests();
    cups_dest_t *dest = cupsGetDest("Photo", nullptr, cups()->get_num_dests(), cups()->get_dests());
    ASSERT_NE(nullptr, dest);
    ASSERT_TRUE(select("Photo"));
    int is_default = -1;
    EXPECT_EQ(0, cups()->apply_dest_defaults(dest, "Photo", &is_default));
    EXPECT_EQ(2, store->get_item_value(QFI_DITHERING));
    EXPECT_EQ(7, store->get_item_value(QFI_CONTRAST));
    EXPECT_EQ(dest->is_default, is_default);

    // The option text reaches the destination: added, replaced, removed (names without case).
    EXPECT_EQ(0, cups()->apply_options("Photo", "  -o scaling=80 -x ignored -r CONTRAST -o "
                                                "position=top-left -o morvDithering=OrderedFine"));
    dest = cupsGetDest("Photo", nullptr, cups()->get_num_dests(), cups()->get_dests());
    ASSERT_NE(nullptr, dest);
    EXPECT_STREQ("80", cupsGetOption("scaling", dest->num_options, dest->options));
    EXPECT_STREQ("top-left", cupsGetOption("position", dest->num_options, dest->options));
    EXPECT_STREQ("OrderedFine", cupsGetOption("morvDithering", dest->num_options, dest->options));
    EXPECT_EQ(nullptr, cupsGetOption("Contrast", dest->num_options, dest->options));
    EXPECT_EQ(nullptr, cupsGetOption("ignored", dest->num_options, dest->options));
    EXPECT_EQ(-5, cups()->apply_options("NoSuchQueue", " -o a=b"));

    // The destination of the default configuration gets the default flag.
    EXPECT_EQ(0, cups()->set_default_dest());
    for (int i = 0; i < cups()->get_num_dests(); i++)
        EXPECT_EQ(std::string(cups()->get_dests()[i].name) == "Photo", cups()->get_dests()[i].is_default != 0);
    cups()->free_dests();
}

// ---- failures of the server ----

// A store over a scripted server, or over none.
class cups_failures : public cups_store {
protected:
    void SetUp() override
    {
        dir_ = qf_test::make_temp_dir("qfipp");
        make_env(dir_);
    }
    void TearDown() override
    {
        cups_store::TearDown();
        server_.stop();
        qf_test::remove_tree(dir_);
    }
    // Starts the scripted server as one without queues (it answers "not found"), opens the
    // store over it and makes one configuration of the test printer.
    void open_with_photo_config()
    {
        ASSERT_TRUE(server_.start(dir_));
        server_.script(IPP_OP_CUPS_GET_DEFAULT, IPP_STATUS_ERROR_NOT_FOUND);
        server_.script(IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_NOT_FOUND);
        ASSERT_EQ(0, open_store()) << env_->log();
        int index = -1;
        ASSERT_EQ(0, store->new_config(-1, qf_test::driver_index(store, "Test_Photo"), &index,
                                       nullptr));
    }
    std::string dir_;
    qf_test::fake_ipp_server server_;
};

// A server exported by whoever runs the tests never reaches libcups: every test environment
// names its own, and the exported value comes back afterwards.
TEST(test_environment, AnExportedServerNeverReachesLibcups)
{
    qf_test::scoped_env exported("CUPS_SERVER", "print.example.com:631");
    {
        qf_test::env e;
        std::string own = e.path("no-print-server.sock");
        EXPECT_STREQ(own.c_str(), getenv("CUPS_SERVER"));
        EXPECT_STREQ(own.c_str(), cupsServer());
    }
    EXPECT_STREQ("print.example.com:631", getenv("CUPS_SERVER"));
}

TEST_F(cups_failures, NoServerIsReportedByTheStore)
{
    qf_test::cups_server_redirect nowhere(dir_ + "/nothing-listens.sock");
    EXPECT_EQ(-12, open_store());
    EXPECT_TRUE(logged("FATAL")) << env_->log();
    EXPECT_TRUE(logged("cups::internal_open: can't connect to CUPS server"));
    cups_class probe;
    EXPECT_EQ(-12, probe.test_connection());
    nowhere.restore();
}

TEST_F(cups_failures, FailedReadDeletesNoConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(open_with_photo_config());
    ASSERT_EQ(1, store->get_num_configs());

    struct failure {
        int op;
        int status;
        int result;
        const char *message;
    } failures[] = {
        {IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_INTERNAL, -999,
         "cups::get_printers: CUPS_GET_PRINTERS request failed"},
        {IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_NOT_AUTHORIZED, -22,
         "cups::get_printers: CUPS_GET_PRINTERS request failed"},
        {IPP_OP_CUPS_GET_PRINTERS, qf_test::fake_ipp_server::drop, -12,
         "cups::get_printers: no response of CUPS_GET_PRINTERS request"},
        {IPP_OP_CUPS_GET_DEFAULT, IPP_STATUS_ERROR_INTERNAL, -999,
         "cups::get_printers: CUPS_GET_DEFAULT request failed"},
        {IPP_OP_CUPS_GET_DEFAULT, qf_test::fake_ipp_server::drop, -12,
         "cups::get_printers: no response of CUPS_GET_DEFAULT request"},
    };
    for (auto &f : failures) {
        SCOPED_TRACE(f.message);
        server_.script(IPP_OP_CUPS_GET_DEFAULT, IPP_STATUS_ERROR_NOT_FOUND);
        server_.script(IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_NOT_FOUND);
        server_.script(f.op, f.status);
        env_->clear_log();
        EXPECT_EQ(f.result, cups()->read_queues());
        EXPECT_TRUE(logged(f.message)) << env_->log();
        EXPECT_EQ(1, store->get_num_configs());
    }

    // An answer without queues is a read: the own configuration without a queue goes.
    server_.script(IPP_OP_CUPS_GET_DEFAULT, IPP_STATUS_ERROR_NOT_FOUND);
    server_.script(IPP_OP_CUPS_GET_PRINTERS, IPP_STATUS_ERROR_NOT_FOUND);
    EXPECT_EQ(0, cups()->read_queues());
    EXPECT_EQ(0, store->get_num_configs());
}

TEST_F(cups_failures, AdministrativeAnswersAreChecked)
{
    ASSERT_NO_FATAL_FAILURE(open_with_photo_config());
    struct answer {
        int status;
        int result;
    } answers[] = {{IPP_STATUS_OK, 0},
                   {IPP_STATUS_ERROR_NOT_FOUND, 0},
                   {IPP_STATUS_ERROR_FORBIDDEN, -22},
                   {IPP_STATUS_ERROR_INTERNAL, -999},
                   {qf_test::fake_ipp_server::drop, -12}};
    for (auto &a : answers) {
        SCOPED_TRACE(a.status);
        server_.script(IPP_OP_CUPS_DELETE_PRINTER, a.status);
        server_.script(IPP_OP_CUPS_SET_DEFAULT, a.status);
        EXPECT_EQ(a.result, cups()->delete_printer("Q"));
        if (a.status != IPP_STATUS_ERROR_NOT_FOUND) {
            EXPECT_EQ(a.result, cups()->set_default_printer());
        }
    }
    EXPECT_TRUE(logged("cups::delete_printer: no response of CUPS_DELETE_PRINTER request"));
    EXPECT_TRUE(logged("cups::set_default_printer: no response of CUPS_SET_DEFAULT request"));
}


TEST_F(cups_failures, DeviceUriAndOptionTextOfTheConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(open_with_photo_config());

    struct uri_case {
        int port;
        std::vector<std::pair<int, const char *>> texts;
        const char *uri;
    } uris[] = {
        {0, {{QFI_DEVICENAME, "/dev/lp0"}}, "parallel:/dev/lp0"},
        {0, {{QFI_DEVICENAME, "/dev/usb/lp1"}}, "usb:/dev/usb/lp1"},
        {0, {{QFI_DEVICENAME, "qfu://Photo Printer 2"}}, "qfu://Photo%20Printer%202"},
        {1, {{QFI_FILENAME, "/tmp/out.prn"}}, "file:/tmp/out.prn"},
        {2, {{QFI_REMOTESERVER, "host"}, {QFI_REMOTEPRINTER, "lp"}}, "lpd://host/lp"},
        {3, {{QFI_REMOTESERVER, "srv"}, {QFI_REMOTEPRINTER, "pr"}, {QFI_REMOTEUSER, ""},
             {QFI_REMOTEPASSWORD, ""}, {QFI_REMOTEWORKGROUP, ""}},
         "smb://srv/pr"},
        {3, {{QFI_REMOTEUSER, "anna"}, {QFI_REMOTEPASSWORD, ""}, {QFI_REMOTEWORKGROUP, "WG"}},
         "smb://anna@WG/srv/pr"},
        // A password that holds the URI's own separators stays one part of it.
        {3, {{QFI_REMOTEPASSWORD, "p@ss:w/rd%"}, {QFI_REMOTEWORKGROUP, ""}},
         "smb://anna:p%40ss%3Aw%2Frd%25@srv/pr"},
        {4, {{QFI_REMOTESERVER, "10.0.0.9"}, {QFI_REMOTESOCKET, ""}}, "socket://10.0.0.9:9100"},
        {4, {{QFI_REMOTESOCKET, "9101"}}, "socket://10.0.0.9:9101"},
        {5, {{QFI_REMOTESERVER, "host"}, {QFI_REMOTEPRINTER, "ipp/print"}}, "ipp://host/ipp/print"},
        {6, {{QFI_REMOTEURI, "dnssd://Photo._ipp._tcp.local/"}}, "dnssd://Photo._ipp._tcp.local/"},
    };
    for (auto &c : uris) {
        SCOPED_TRACE(c.uri);
        store->set_item_value(QFI_PORTTYPE, c.port);
        for (auto &t : c.texts)
            store->set_item_strval(t.first, t.second);
        char uri[QF_CUPS_DEVICE_URI];
        strcpy(uri, "unchanged");
        cups()->build_device_uri(uri);
        EXPECT_STREQ(c.uri, uri);
    }

    struct option_case {
        int scaling_on, scaling, ppi_on, ppi, horizontal, vertical;
        const char *text;
    } texts[] = {
        {1, 80, 1, 300, 1, 1, " -o scaling=80 -r ppi -r position -r quillforge"},
        {0, 80, 1, 300, 0, 0, " -r scaling -o ppi=300 -o position=top-left -r quillforge"},
        {0, 80, 0, 300, 1, 2, " -r scaling -r ppi -o position=bottom -r quillforge"},
        {0, 80, 0, 300, 2, 1, " -r scaling -r ppi -o position=right -r quillforge"},
    };
    for (auto &t : texts) {
        SCOPED_TRACE(t.text);
        store->set_item_value(QFI_USEIMAGESCALING, t.scaling_on);
        store->set_item_value(QFI_IMAGESCALING, t.scaling);
        store->set_item_value(QFI_USEIMAGEDPI, t.ppi_on);
        store->set_item_value(QFI_IMAGEDPI, t.ppi);
        store->set_item_value(QFI_IMAGEX, t.horizontal);
        store->set_item_value(QFI_IMAGEY, t.vertical);
        EXPECT_STREQ(t.text, cups()->get_cups_options());
    }
}

TEST_F(cups_failures, DefaultLinesOfAPpd)
{
    struct line_case {
        const char *ppd;
        int result;
        std::vector<std::pair<const char *, const char *>> items;
    } cases[] = {
        {"*DefaultPageSize: A4\n", 0, {{"PageSize", "A4"}}},
        {"  \t*DefaultmorvDithering: OrderedFine\r\n", 0, {{"Dithering", "OrderedFine"}}},
        {"*defaultResolution: 720x720dpi/Normal\n", 0, {{"Resolution", "720x720dpi"}}},
        {"*DefaultMorvMirror(1)\n", 0, {{"MorvMirror", "1"}}},
        {"*DefaultInputSlot= Rear)\n*DefaultColorModel:\n", 0,
         {{"InputSlot", "Rear"}, {"ColorModel", ""}}},
        {"*% *DefaultX: 1\n*NickName: \"x\"\n", 0, {}},
        {"*DefaultPageSize: A4\n*DefaultBroken\n*DefaultDuplex: None\n", -999,
         {{"PageSize", "A4"}}},
        {"*DefaultBroken\r\n", -999, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.ppd);
        ini_class ini;
        ini.new_file();
        ini.add_section("Defaults");
        env_->clear_log();
        EXPECT_EQ(c.result, cups_class::read_default_lines(c.ppd, &ini));
        inisection *section = ini.get_file()->find_section("Defaults");
        int count = 0;
        for (iniitem *i = section->first_item; i; i = i->next)
            count++;
        EXPECT_EQ((int)c.items.size(), count);
        for (auto &e : c.items) {
            iniitem *item = section->find_item(e.first);
            ASSERT_NE(nullptr, item) << e.first;
            EXPECT_STREQ(e.second, item->first_param ? item->first_param->text : "<none>");
        }
        EXPECT_EQ(c.result != 0, logged("set_feature: no value given"));
        ini.close();
    }
}

// ---- texts of the back end ----

TEST(cups_texts, NickNameNamesTheDriversPrinter)
{
    struct nick {
        const char *line;
        int own;
        const char *printer;
    } cases[] = {
        {"*NickName: \"Test_Photo Quillforge\"", 1, "Test_Photo"},
        {"*NickName: \"Test_Photo quillforge\"\r", 1, "Test_Photo"},
        {"*NickName: \"Epson Stylus 9 x QUILLFORGE\"  ", 1, "Epson Stylus 9 x"},
        {"*NickName: \"Quillforge\"", 0, ""},
        {"*NickName: \" Quillforge\"", 0, ""},
        {"*NickName: \"XQuillforge\"", 0, ""},
        {"*NickName: \"Test_Photo Quillforge 2\"", 0, ""},
        {"*NickName: \"forge\"", 0, ""},
        {"*NickName: \"", 0, ""},
        {"*NickName: Test_Photo Quillforge", 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        char name[64];
        EXPECT_EQ(c.own, cups_class::nickname_printer(c.line, (int)strlen(c.line), name, sizeof(name)));
        EXPECT_STREQ(c.printer, name);
    }
    // The name is cut to the buffer.
    char small[5];
    EXPECT_EQ(1, cups_class::nickname_printer(cases[0].line, (int)strlen(cases[0].line), small,
                                              sizeof(small)));
    EXPECT_STREQ("Test", small);
}

} // namespace
