// Tests of the hot-folder inbox on real files with real writer processes: the names taken,
// the lock between two holders, the wait until a file keeps still, links, other users' files
// and other kinds of files left alone, the folder open to others warned about, a file that
// keeps failing given up until the folder changes, and the move from another file system.
#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "mainwindow/hotfolder_inbox.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qf_test::exists;
using qf_test::read_file;
using qf_test::run_program;
using qf_test::write_file;

// Each row checks two independent answers. The mode depends on the last suffix alone, whatever its
// case, so a refused name can still have one: ".hidden.pdf" is not taken, yet its suffix "pdf"
// gives 4098. "archive.pdf.gz" has the suffix "gz" and gives 0, as does "pdf", which has no dot
// and so no suffix.
TEST(hotfolder_names, TakenNamesAndTheModeTheirFilesGoOnWith)
{
    struct row {
        const char *name;
        bool taken;
        int mode;   // of the name's suffix
    } rows[] = {
        {"photo.jpg", true, 2},      {"PHOTO.JPG", true, 2},     {"scan.Jpeg", true, 2},
        {"a.bmp", true, 2},          {"a.png", true, 2},         {"a.tif", true, 2},
        {"a.TIFF", true, 2},         {"doc.pdf", true, 4098},    {"DOC.PDF", true, 4098},
        {"p.ps", true, 4098},        {"p.EPS", true, 4098},      {"anim.gif", false, 2},
        {"notes.txt", false, 0},     {".hidden.pdf", false, 4098}, {"pdf", false, 0},
        {"archive.pdf.gz", false, 0}, {"a.xpm", false, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString name = QString::fromLatin1(r.name);
        EXPECT_EQ(r.taken, hotfolder_name_taken(name));
        EXPECT_EQ(r.mode, hotfolder_load_mode(QFileInfo(name).suffix()));
    }
}

// Gives each test an empty inbox and cache and one inbox object. That object remembers between
// scans what it has seen, so the order and the times of the scans within a test matter. Times are
// passed in as milliseconds, so no test has to sleep.
class hotfolder_inbox_test : public qf_test::env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        folder_ = env_->path("inbox");
        cache_ = env_->path("cache");
        // Mode 0700 keeps the warning about other writers out of the log; one test checks that it
        // is absent.
        ASSERT_EQ(0, mkdir(folder_.c_str(), 0700));
        ASSERT_EQ(0, mkdir(cache_.c_str(), 0700));
    }
    void TearDown() override
    {
        // A mount point cannot be removed, so the mount goes before the base class cleans up.
        if (mounted_)
            umount(folder_.c_str());
        env_test::TearDown();
    }
    // The cache directory's next free name for a file, as the window gives it.
    QString save_path(const QString &source, const QString &suffix)
    {
        // The counter keeps names apart even for equal base names: the first call for "mine.png"
        // gives "mine_0.png".
        const QString dest = QString::fromStdString(cache_) + QStringLiteral("/%1_%2.%3")
                                                                .arg(QFileInfo(source).baseName())
                                                                .arg(made_++)
                                                                .arg(suffix);
        // The name is reserved as an empty file, so a move has to replace an existing file.
        write_file(dest.toStdString(), "");
        return dest;
    }
    // Passing false for changed stands for a retry on a timer, with no news from the folder.
    hotfolder_inbox::scan_result scan(int64_t now, bool changed = true)
    {
        return inbox_.scan(QString::fromStdString(folder_), changed, now,
                           QString::fromStdString(cache_),
                           [this](const QString &s, const QString &x) { return save_path(s, x); });
    }
    std::string in(const char *name) const { return folder_ + "/" + name; }
    // Entries of the cache directory.
    QStringList cached() const { return QDir(QString::fromStdString(cache_)).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    std::string folder_, cache_;
    hotfolder_inbox inbox_;
    int made_ = 0;
    // Set only after a mount succeeded, so TearDown does not try to unmount a plain directory.
    bool mounted_ = false;
};

TEST_F(hotfolder_inbox_test, AFileIsTakenOnlyOnceItKeptStillForASecond)
{
    // A real writer appends in pieces with dd; between its pieces the scans see it grow.
    const std::string doc = in("report.pdf");
    // Without conv=notrunc dd would empty the file on opening it, and the second piece would
    // replace the first instead of making it grow.
    auto dd = [&](const char *count) {
        return run_program({"dd", "if=/dev/zero", "of=" + doc, "bs=1000", std::string("count=") + count,
                            "oflag=append", "conv=notrunc", "status=none"});
    };
    ASSERT_EQ(0, dd("3"));
    hotfolder_inbox::scan_result r = scan(0);
    EXPECT_TRUE(r.taken.isEmpty());
    EXPECT_TRUE(r.retry);
    r = scan(999);
    EXPECT_TRUE(r.taken.isEmpty()) << "a second has not passed";
    ASSERT_EQ(0, dd("2"));
    // The wait starts again at the scan that sees the new size, not at the first sighting: from
    // 1500 on, 2499 is 999 ms and too early, 2500 is a full second.
    r = scan(1500);
    EXPECT_TRUE(r.taken.isEmpty()) << "it grew since";
    EXPECT_TRUE(r.retry);
    r = scan(2499, false);
    EXPECT_TRUE(r.taken.isEmpty());
    r = scan(2500, false);
    ASSERT_EQ(1, r.taken.size());
    EXPECT_FALSE(r.retry);
    EXPECT_EQ(4098, r.taken[0].mode);
    EXPECT_FALSE(exists(doc));
    // Both pieces arrived: 3 and 2 blocks of 1000 bytes.
    EXPECT_EQ(5000u, read_file(r.taken[0].path.toStdString()).size());
    EXPECT_EQ(QString::fromStdString(cache_), QFileInfo(r.taken[0].path).absolutePath());
    EXPECT_TRUE(scan(4000).taken.isEmpty());
}

TEST_F(hotfolder_inbox_test, LinksOtherKindsOfFilesAndOtherUsersFilesStayWhereTheyAre)
{
    const std::string secret = env_->path("secret.txt");
    ASSERT_TRUE(write_file(secret, "private"));
    // The names in this test all have accepted suffixes, so only the kind or the owner of an entry
    // can keep it back.
    ASSERT_EQ(0, symlink(secret.c_str(), in("secret.pdf").c_str()));
    ASSERT_EQ(0, mkfifo(in("pipe.ps").c_str(), 0600));
    ASSERT_EQ(0, mkdir(in("folder.jpg").c_str(), 0700));
    ASSERT_TRUE(write_file(in("theirs.png"), "png"));
    // Giving a file to another user needs root rights; without them the test stops here.
    ASSERT_EQ(0, chown(in("theirs.png").c_str(), 12345, 12345));
    ASSERT_TRUE(write_file(in("mine.png"), "png"));
    // The scan at 0 first sees mine.png and asks for a retry, the one at 1000 takes it, and the
    // one at 2000 finds nothing to do. The skipped entries must not ask for retries, or the scans
    // would never come to rest.
    for (int64_t now : {0, 1000, 2000}) {
        hotfolder_inbox::scan_result r = scan(now);
        ASSERT_EQ(now == 1000 ? 1 : 0, r.taken.size()) << now;
        if (now == 1000) {
            // The part before the underscore is the source's base name, without the counter from
            // save_path.
            EXPECT_EQ("mine", QFileInfo(r.taken[0].path).baseName().section('_', 0, 0).toStdString());
        }
        EXPECT_EQ(now == 0, r.retry) << now;
    }
    // lstat looks at the entry itself, so secret.pdf is checked as a link and not through its
    // target.
    for (const char *name : {"secret.pdf", "pipe.ps", "folder.jpg", "theirs.png"}) {
        struct stat st;
        EXPECT_EQ(0, lstat(in(name).c_str(), &st)) << name;
    }
    EXPECT_EQ("private", read_file(secret));
    EXPECT_EQ(1, cached().size()) << cached().join(',').toStdString();
    // Each is logged once, not at every scan.
    const std::string log = env_->log();
    const std::pair<const char *, const char *> logged[] = {
        {"a link, skipped", "secret.pdf"},
        {"not a plain file, skipped", "pipe.ps"},
        {"not a plain file, skipped", "folder.jpg"},
        {"a file of another user, skipped", "theirs.png"},
    };
    for (const auto &l : logged) {
        // The full path is part of the line, which keeps the two "not a plain file" entries apart.
        // The second search starts one character after the first hit, so it finds only a
        // repetition.
        const std::string line = std::string(l.first) + ": " + in(l.second);
        size_t at = log.find(line);
        ASSERT_NE(std::string::npos, at) << line << "\n" << log;
        EXPECT_EQ(std::string::npos, log.find(line, at + 1)) << line;
    }
    EXPECT_EQ(std::string::npos, log.find("can be written by other users"));
}

TEST_F(hotfolder_inbox_test, AFolderOthersMayWriteToIsWarnedAboutOnce)
{
    // chmod is not subject to the umask, so the folder really is open to all.
    ASSERT_EQ(0, chmod(folder_.c_str(), 0777));
    scan(0);
    scan(1000);
    const std::string log = env_->log();
    const size_t at = log.find("can be written by other users");
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find("can be written by other users", at + 1));
}

TEST_F(hotfolder_inbox_test, AFileThatKeepsFailingIsLeftUntilTheFolderChanges)
{
    ASSERT_TRUE(write_file(in("stuck.jpg"), "jpg"));
    int asked = 0;
    // An empty name makes the move impossible, and the counter shows how often a move was
    // attempted.
    auto no_name = [&](const QString &, const QString &) {
        asked++;
        return QString();
    };
    const QString folder = QString::fromStdString(folder_), cache = QString::fromStdString(cache_);
    // This scan only notes the file, so asked is still 0 when the loop begins.
    hotfolder_inbox::scan_result r = inbox_.scan(folder, true, 0, cache, no_name);
    EXPECT_TRUE(r.retry);
    int64_t now = 1000;
    for (int attempt = 1; attempt <= hotfolder_max_tries; attempt++, now += 1000) {
        SCOPED_TRACE(attempt);
        r = inbox_.scan(folder, false, now, cache, no_name);
        EXPECT_EQ(attempt, asked);
        // Every failure but the last asks for another retry; the last one gives the file up.
        EXPECT_EQ(attempt < hotfolder_max_tries, r.retry);
    }
    // Left alone by the retries; a change of the folder tries again.
    r = inbox_.scan(folder, false, now, cache, no_name);
    EXPECT_EQ(hotfolder_max_tries, asked);
    EXPECT_FALSE(r.retry);
    const std::string log = env_->log();
    const size_t at = log.find("left until the folder changes");
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find("left until the folder changes", at + 1));
    // One scan is enough here: the file has kept still since time 0, and save_path now supplies a
    // usable name.
    r = scan(now + 1000, true);
    ASSERT_EQ(1, r.taken.size());
    EXPECT_FALSE(exists(in("stuck.jpg")));
}

TEST_F(hotfolder_inbox_test, AFolderOnAnotherFileSystemIsCopiedAndItsOriginalRemoved)
{
    // A rename cannot cross file systems, so the tmpfs forces a copy. Its root hides the directory
    // below, hence its own mode 0700. Mounting needs root rights.
    ASSERT_EQ(0, mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m,mode=0700")) << errno;
    mounted_ = true;
    std::string data;
    for (int i = 0; i < 20000; i++)
        data += char('a' + i % 26);
    ASSERT_TRUE(write_file(in("big.tif"), data));
    struct stat st;
    ASSERT_EQ(0, stat(in("big.tif").c_str(), &st));

    // A copy that cannot be made leaves the original and no file behind.
    const QString folder = QString::fromStdString(folder_);
    const QString dest = QString::fromStdString(cache_) + "/big_000.tif";
    ASSERT_TRUE(write_file(dest.toStdString(), ""));
    // Nothing exists at the last path, so the copy fails. The reserved empty file must go too, as
    // the empty cache below shows.
    EXPECT_EQ(QF_WRITE_FAILED, hotfolder_move(folder + "/big.tif", st, dest, folder + "/none"));
    EXPECT_TRUE(exists(in("big.tif")));
    EXPECT_TRUE(cached().isEmpty()) << cached().join(',').toStdString();

    scan(0);
    hotfolder_inbox::scan_result r = scan(1000);
    ASSERT_EQ(1, r.taken.size()) << env_->log();
    EXPECT_EQ(data, read_file(r.taken[0].path.toStdString()));
    EXPECT_FALSE(exists(in("big.tif")));
    // The listing includes hidden files, so a leftover partial copy would show up here.
    EXPECT_EQ(QStringList{QFileInfo(r.taken[0].path).fileName()}, cached());
}

TEST(hotfolder_lock_test, OneHolderAtATimeAndNeverThroughALink)
{
    const std::string dir = qf_test::make_temp_dir();
    const QString path = QString::fromStdString(dir + "/hotfolderLock.lck");
    {
        // The block ends the life of both locks, which is what lets a new holder in afterwards.
        hotfolder_lock first, second;
        EXPECT_TRUE(first.acquire(path));
        // Asking again is harmless for the holder, while a second object is refused even within
        // the same process.
        EXPECT_TRUE(first.acquire(path));
        EXPECT_FALSE(second.acquire(path));
        // Another process sees it held too.
        EXPECT_NE(0, run_program({"flock", "-n", path.toStdString(), "true"}));
        struct stat st;
        ASSERT_EQ(0, stat(path.toLocal8Bit().constData(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777);
    }
    hotfolder_lock again;
    EXPECT_TRUE(again.acquire(path));

    const std::string target = dir + "/target";
    ASSERT_TRUE(write_file(target, "keep"));
    const QString linked = QString::fromStdString(dir + "/linked.lck");
    ASSERT_EQ(0, symlink(target.c_str(), linked.toLocal8Bit().constData()));
    hotfolder_lock through_link;
    EXPECT_FALSE(through_link.acquire(linked));
    // The unchanged content shows that the refused attempt did not truncate the link's target.
    EXPECT_EQ("keep", read_file(target));
    qf_test::remove_tree(dir);
}

} // namespace
