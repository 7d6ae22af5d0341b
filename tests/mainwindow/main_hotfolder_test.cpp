// Tests of the window's hot-folder inbox with the real kernel's directory notices: where the
// folder and its lock lie, files already waiting and files dropped later taken a second after
// they kept still and handed to the high-resolution reader in order, two drops of one name
// numbered apart, a folder held by another process's lock left alone until it ends, and a
// picture taken in written to the layout where the window shows it.
#include "mainwindow/main_fixture.h"

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/raster_fixture.h"
#include "mainwindow/composer_timer.h"
#include "mainwindow/layout_xml_writer.h"
#include "mainwindow/lock_holder.h"
#include "mainwindow/recording_main.h"
#include "sources/InputThread.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using qf_test::exists;
using qf_test::main_test;
using qf_test::recording_main;
using qf_test::write_file;

// The test's clock and the timers the window started; the test fires them.
struct fake_timers {
    struct pending {
        int64_t due;
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    static inline int64_t now = 0;
    static inline std::vector<pending> list;
    static int64_t clock() { return now; }
    static void start(int ms, QObject *context, std::function<void()> fire)
    {
        list.push_back({now + ms, context, std::move(fire)});
    }
    // Moves the clock on to the earliest timer and runs it: false when none is pending.
    static bool fire_next()
    {
        if (list.empty())
            return false;
        auto first = std::min_element(list.begin(), list.end(),
                                      [](const pending &a, const pending &b) { return a.due < b.due; });
        pending p = *first;
        list.erase(first);
        now = std::max(now, p.due);
        if (p.context)
            p.fire();
        return true;
    }
};

class main_hotfolder_test : public main_test {
protected:
    void SetUp() override
    {
        main_test::SetUp();
        fake_timers::now = 0;
        fake_timers::list.clear();
        set_composer_timer({fake_timers::clock, fake_timers::start});
    }
    void TearDown() override
    {
        main_test::TearDown();
        fake_timers::list.clear();
        set_composer_timer({nullptr, nullptr});
        if (holder_ > 0) {
            kill(holder_, SIGTERM);
            waitpid(holder_, nullptr, 0);
        }
    }
    // The window of a new document on the file printer, started as far as the hot folder.
    recording_main &start_window()
    {
        recording_main &m = window_on_file_printer<recording_main>();
        EXPECT_EQ(0, m.initMainClass());
        return m;
    }
    // The organisation's directory in the user's cache location.
    std::string org(const std::string &rel = "") const
    {
        return env_->path("home/.cache/morvaly") + (rel.empty() ? "" : "/" + rel);
    }
    // Waits for the kernel's notice of a change in the folder to reach the window.
    void wait_for_scan(Main &m, int before)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.hotfolderScanCount() > before; }, 30000));
    }
    // Starts a program in the background (ended by the test's end).
    void start_holder(const std::vector<std::string> &argv)
    {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ASSERT_EQ(0, posix_spawnp(&holder_, args[0], nullptr, nullptr, args.data(), environ));
    }
    pid_t holder_ = -1;
};

TEST_F(main_hotfolder_test, FilesWaitingAndDroppedLaterAreTakenOnceTheyKeptStill)
{
    ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
    for (const char *name : {"b.pdf", "a.JPG", "c.gif", ".d.pdf", "e.txt", "f.EPS"})
        ASSERT_TRUE(write_file(org("inbox/") + name, name));
    recording_main &m = start_window();
    EXPECT_EQ(org("inbox"), m.hotfolderDirectory().toStdString());
    EXPECT_EQ(org("hotfolderLock.lck"), m.hotfolderLockFile().toStdString());
    EXPECT_TRUE(m.acquireHotfolderLock());
    EXPECT_TRUE(exists(org("hotfolderLock.lck")));

    // Seen at the start, taken a second later, in the order of their names.
    EXPECT_TRUE(m.calls.empty());
    ASSERT_TRUE(fake_timers::fire_next());
    EXPECT_EQ(1000, fake_timers::now);
    const std::vector<std::string> first = {"hiresThread a_000.JPG 2", "hiresThread b_000.pdf 4098",
                                            "hiresThread f_000.EPS 4098"};
    EXPECT_EQ(first, m.files());
    for (const recording_main::call &c : m.calls)
        EXPECT_EQ(m.cacheDirectory().absoluteFilePath(QString::fromStdString(c.name)).toStdString(), c.path);
    EXPECT_TRUE(fake_timers::list.empty());
    for (const char *left : {"c.gif", ".d.pdf", "e.txt"})
        EXPECT_TRUE(exists(org("inbox/") + left)) << left;
    for (const char *taken : {"a.JPG", "b.pdf", "f.EPS"})
        EXPECT_FALSE(exists(org("inbox/") + taken)) << taken;
    EXPECT_EQ("b.pdf", qf_test::read_file(m.cacheDirectory().absoluteFilePath("b_000.pdf").toStdString()));

    // A file of the same name dropped later: the kernel's notice, then a second's wait.
    int before = m.hotfolderScanCount();
    ASSERT_TRUE(write_file(org("inbox/a.JPG"), "again"));
    wait_for_scan(m, before);
    EXPECT_EQ(3u, m.calls.size());
    ASSERT_TRUE(fake_timers::fire_next());
    ASSERT_EQ(4u, m.calls.size());
    EXPECT_EQ("hiresThread a_001.JPG 2", m.files()[3]);
}

TEST_F(main_hotfolder_test, TheFolderIsTheUserSettingOrElseTheInboxOrItsParent)
{
    struct row {
        const char *what;
        bool setting, inbox;
        std::string folder;
    } rows[] = {
        {"the user's setting", true, true, env_->path("hot")},
        {"the inbox that exists", false, true, org("inbox")},
        {"no inbox: the directory above it", false, false, org()},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        qf_test::remove_tree(org("inbox"));
        if (r.inbox) {
            ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
        }
        ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", env_->path("hot")}));
        ASSERT_EQ(0, g_os->set_user_setting("HotfolderDir", r.setting ? env_->path("hot").c_str() : ""));
        if (!r.setting) {
            // No key at all: the setting's file without it.
            char dir[QF_PATH_MAX];
            g_os->get_settings_dir(1, dir);
            ASSERT_EQ(0, unlink((std::string(dir) + "/quillforge-user.cfg").c_str()));
        }
        recording_main &m = start_window();
        EXPECT_EQ(r.folder, m.hotfolderDirectory().toStdString());
        drop_main();
        close_store();
    }
}

TEST_F(main_hotfolder_test, AFolderLockedByAnotherProcessIsLeftToItUntilItEnds)
{
    ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
    ASSERT_EQ(0, qf_test::run_program({"touch", org("hotfolderLock.lck")}));
    // The holder keeps its locked descriptor in its own process, whose end releases it.
    start_holder({"sh", "-c", "exec 9>>\"$0\" && flock -n 9 && exec sleep 600", org("hotfolderLock.lck")});
    // The holder has its lock once the kernel lists one on the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qf_test::lock_holder(org("hotfolderLock.lck")) > 0; }, 30000));
    ASSERT_TRUE(write_file(org("inbox/one.png"), "one"));
    recording_main &m = start_window();
    EXPECT_FALSE(m.acquireHotfolderLock());
    EXPECT_TRUE(fake_timers::list.empty());
    int before = m.hotfolderScanCount();
    ASSERT_TRUE(write_file(org("inbox/two.png"), "two"));
    wait_for_scan(m, before);
    EXPECT_TRUE(m.calls.empty());
    EXPECT_TRUE(exists(org("inbox/one.png")));

    kill(holder_, SIGTERM);
    waitpid(holder_, nullptr, 0);
    holder_ = -1;
    before = m.hotfolderScanCount();
    ASSERT_TRUE(write_file(org("inbox/three.png"), "three"));
    wait_for_scan(m, before);
    EXPECT_TRUE(m.acquireHotfolderLock());
    ASSERT_TRUE(fake_timers::fire_next());
    const std::vector<std::string> taken = {"hiresThread one_000.png 2", "hiresThread three_000.png 2",
                                            "hiresThread two_000.png 2"};
    EXPECT_EQ(taken, m.files());
}

} // namespace

namespace {

// Two composers on one hot folder: the program as the daemon starts it, with a job of a
// private print server's queue, and the window of this test.
class hotfolder_two_composers
    : public qf_test::cupsd_suite<hotfolder_two_composers, main_hotfolder_test> {
public:
    static bool add_queues(qf_test::cupsd_harness &cupsd)
    {
        return cupsd.add_queue("Image_TIFF", std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd");
    }
};

TEST_F(hotfolder_two_composers, OnlyTheComposerHoldingTheLockTakesFiles)
{
    ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
    ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
    ASSERT_EQ(0, qf_test::run_program({"cp", std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                                       env_->path("config/quillforge.cfg")}));
    const std::string job = env_->path("job.ps");
    ASSERT_TRUE(write_file(job, "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
    const char *path = std::getenv("PATH");
    const std::string said = env_->path("composer.out");
    start_holder({"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", said, "env",
                  "QUILLFORGE_SYSTEM_CONFIG=" + env_->path("system.cfg"),
                  "HOME=" + env_->path("home"), "XDG_CACHE_HOME=" + env_->path("home/.cache"),
                  "XDG_DATA_HOME=" + env_->path("home/.local/share"),
                  "XDG_CONFIG_HOME=" + env_->path("home/.config"), "XDG_RUNTIME_DIR=" + env_->path("home"),
                  "QT_QPA_PLATFORM=offscreen", "QF_HARNESS_CLOSE=no",
                  "PATH=" + std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (path ? path : "/usr/bin:/bin"),
                  std::string(QF_BUILD_DIR) + "/tests/qf-composer-harness", "--printer=Image_TIFF",
                  "--queue=Image_TIFF", "--jobid=7", "--user=alice",
                  "--ppdfile=" + std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd", "--psfile=" + job,
                  "--jobname=inbox job", "--options=PageSize=Custom.2x2in Resolution=150x150dpi",
                  "--outsocket=-1"});
    // The program holds the lock once the kernel lists it as the lock's holder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qf_test::lock_holder(org("hotfolderLock.lck")) == holder_; }, 60000))
        << qf_test::read_file(said);
    recording_main &m = start_window();
    EXPECT_FALSE(m.acquireHotfolderLock());

    // A file dropped now is the program's: it takes it a second later; this window nothing.
    const int before = m.hotfolderScanCount();
    ASSERT_TRUE(write_file(org("inbox/drop.pdf"), "%PDF-1.4\n"));
    wait_for_scan(m, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exists(org("inbox/drop.pdf")); }, 60000));
    EXPECT_TRUE(exists(org("quillforge/preview_pid" + std::to_string(holder_) + "/drop_000.pdf")));
    EXPECT_TRUE(m.calls.empty());
    EXPECT_TRUE(fake_timers::list.empty());
    EXPECT_FALSE(m.acquireHotfolderLock());

    // Once the program has ended, the window takes the folder at its next scan.
    kill(holder_, SIGTERM);
    waitpid(holder_, nullptr, 0);
    holder_ = -1;
    const int later = m.hotfolderScanCount();
    ASSERT_TRUE(write_file(org("inbox/next.png"), "png"));
    wait_for_scan(m, later);
    EXPECT_TRUE(m.acquireHotfolderLock());
    ASSERT_TRUE(fake_timers::fire_next());
    EXPECT_EQ(std::vector<std::string>{"hiresThread next_000.png 2"}, m.files());
}

} // namespace

namespace {

// A picture smaller than the sheet, taken from the hot folder onto the blank sheet, lies
// centred at its own size: the layout file holds the box the window shows it in (its visible
// part in the scene, less the sheet's place), not a box grown by the paper's size.
TEST_F(main_hotfolder_test, APictureFromTheFolderIsWrittenWhereTheWindowShowsIt)
{
    ASSERT_EQ(0, qf_test::run_program({"mkdir", "-p", org("inbox")}));
    // 474 x 321 pixels at 300 dpi: 1.58 x 1.07 inches.
    ASSERT_EQ(0, std::system(("ppmmake red 474 321 | pnmtojpeg --density=300x300dpi > '" +
                              org("inbox/small.jpg") + "'").c_str()));
    recording_main &m = window_on_file_printer<recording_main>();
    m.forward = true;
    ASSERT_EQ(0, m.initMainClass());
    document &doc = m.composed();
    ASSERT_TRUE(fake_timers::fire_next());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.canvasItems().isEmpty(); }, 60000)) << env_->log();
    ASSERT_EQ(1, doc.pages.size());
    const page &sheet = *doc.pages[0];
    ASSERT_EQ(1, sheet.elements.size());
    ImageItem *item = m.canvasItems().first();
    const QRectF shown = item->mapRectToScene(item->cropRect).translated(-sheet.offsetX, -sheet.offsetY);
    const double w = 474 * 100.0 / 300, h = 321 * 100.0 / 300;
    EXPECT_NEAR(w, shown.width(), 0.1);
    EXPECT_NEAR(h, shown.height(), 0.1);
    EXPECT_NEAR((sheet.width - w) / 2, shown.x(), 0.1);
    EXPECT_NEAR((sheet.height - h) / 2, shown.y(), 0.1);

    const std::string layout = env_->path("layout.xml");
    LayoutXmlWriter writer(doc);
    ASSERT_TRUE(writer.openFile(QString::fromStdString(layout)) && writer.writeLayout(nullptr, false) &&
                writer.closeFile());
    const struct {
        const char *field;
        double value;
    } fields[] = {{"XPos", shown.x()},         {"YPos", shown.y()},     {"Width", shown.width()},
                  {"Height", shown.height()}, {"CropRight", 0},        {"CropBottom", 0}};
    for (const auto &f : fields) {
        std::string text;
        ASSERT_EQ(0, qf_test::run_program({"xmllint", "--xpath",
                                           std::string("string(//ImageDimensions/") + f.field + ")", layout},
                                          &text));
        EXPECT_NEAR(f.value, std::atof(text.c_str()), 0.06) << f.field << "\n" << qf_test::read_file(layout);
    }
}

} // namespace
