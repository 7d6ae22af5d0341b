// Settings files rewritten safely: a link stays a link and its target takes the change, the
// file keeps its mode, a new file is made with its directory, and a full disk leaves the old
// file byte for byte with one box saying so and no temporary file behind.
#include "common/test_env.h"
#include "composer/dialogs/dialogs_fixture.h"
#include "composer/dialogs/modal_answer.h"
#include "composer/forms/forms_app.h"
#include "dialogs/settings_file.h"
#include "support/result_codes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSettings>
#include <algorithm>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qf_test::read_file;
using qf_test::write_file;

// Checks how a settings file is replaced on disk: a test changes values through settings(), calls
// commit() or commit_or_warn(), and then looks at the directory itself, not just at the result
// code. Values set without a commit must not reach the file. Every test works in its own directory
// below a fresh environment, so a complete listing of it shows whether anything was left behind.
class settings_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        qf_test::forms_app();
        env_ = new qf_test::env();
        dir_ = env_->path("files");
        mkdir(dir_.c_str(), 0755);
    }
    void TearDown() override { delete env_; }
    QString q(const std::string &s) const { return QString::fromStdString(s); }
    qf_test::env *env_ = nullptr;
    std::string dir_;
};

mode_t mode_of(const std::string &path)
{
    // lstat() looks at the link itself where stat() would follow it, so a link replaced by a plain
    // file is noticed. A path that can't be read gives 0, which matches no expected mode.
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(settings_file_test, a_link_stays_a_link_and_the_mode_stays)
{
    const std::string real = dir_ + "/real.ini", link = dir_ + "/link.ini";
    ASSERT_TRUE(write_file(real, "[keep]\nold=1\n"));
    ASSERT_EQ(0, chmod(real.c_str(), 0640));
    // The target is relative and is resolved from the directory of the link, not from the working
    // directory.
    ASSERT_EQ(0, symlink("real.ini", link.c_str()));

    settings_file file(q(link));
    ASSERT_NE(nullptr, file.settings());
    file.settings()->setValue(QStringLiteral("fresh/value"), 42);
    EXPECT_EQ(QF_OK, file.commit());

    EXPECT_TRUE(S_ISLNK(mode_of(link)));
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(0640u, mode_of(real) & 07777);
    QSettings back(q(real), QSettings::IniFormat);
    EXPECT_EQ(1, back.value(QStringLiteral("keep/old")).toInt());
    EXPECT_EQ(42, back.value(QStringLiteral("fresh/value")).toInt());
    EXPECT_EQ((std::vector<std::string>{"link.ini", "real.ini"}),
              [&] {
                  auto names = qf_test::dir_entries(dir_);
                  std::sort(names.begin(), names.end());
                  return names;
              }());
}

TEST_F(settings_file_test, a_new_file_gets_its_directory_and_an_uncommitted_copy_leaves_nothing)
{
    const std::string path = dir_ + "/deep/er/new.ini";
    {
        // Leaves its scope without commit(), so the value set here has to be dropped.
        settings_file file(q(path));
        ASSERT_NE(nullptr, file.settings());
        file.settings()->setValue(QStringLiteral("a"), 1);
    }
    EXPECT_FALSE(qf_test::exists(path));
    EXPECT_TRUE(qf_test::dir_entries(dir_ + "/deep/er").empty());
    settings_file file(q(path));
    file.settings()->setValue(QStringLiteral("a"), 1);
    EXPECT_EQ(QF_OK, file.commit());
    EXPECT_EQ(1, QSettings(q(path), QSettings::IniFormat).value(QStringLiteral("a")).toInt());
}

TEST_F(settings_file_test, a_full_disk_keeps_the_old_file_whole_and_shows_one_box)
{
    const std::string mnt = dir_ + "/small";
    mkdir(mnt.c_str(), 0755);
    // geteuid() is asked first, so mount() isn't tried without root.
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "a small tmpfs needs root (CI runs as root)";
    const std::string path = mnt + "/settings.ini";
    // About 590 bytes in total, which fits the 16k disk; the 65536 characters set below don't.
    std::string old = "[General]\n";
    for (int i = 0; i < 40; i++)
        old += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    ASSERT_TRUE(write_file(path, old));

    qf_test::modal_answerer answerer([](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(QMessageBox::Ok)->click();
    });
    // Declared outside the block so that the settings object is gone before the directory is
    // listed and unmounted.
    int r;
    {
        settings_file file(q(path));
        ASSERT_NE(nullptr, file.settings());
        file.settings()->setValue(QStringLiteral("big"), QString(64 * 1024, QLatin1Char('x')));
        r = file.commit_or_warn(nullptr);
    }
    // File and listing are read before umount(), which takes the contents away.
    const std::string after = read_file(path);
    const auto names = qf_test::dir_entries(mnt);
    umount(mnt.c_str());
    EXPECT_EQ(QF_WRITE_FAILED, r);
    EXPECT_EQ(old, after);
    EXPECT_EQ(1, answerer.count());
    EXPECT_EQ(std::vector<std::string>{"settings.ini"}, names);
}

} // namespace
