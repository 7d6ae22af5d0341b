// Side file paths of a job: the information stream path, the clean-up of earlier streams and
// the printer's status file path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "support/support.h"

namespace qf_test {
namespace {

class info_paths_test : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        for (const char *d : {"var/quillforge", "var/quillforge/alice", "var/quillforge/alice/mmf"})
            mkdir(env_->path(d).c_str(), 0755);
    }
    std::string mmf(const std::string &name) const
    {
        return env_->path("var/quillforge/alice/mmf/" + name);
    }
    // A stream whose header is followed by a queue record of the printer at the offset.
    void write_stream(const std::string &name, const std::string &queue, size_t at = 20)
    {
        std::string data = std::string("META") + "MORV" + std::string("\0\0\0\x08", 4) +
                           std::string(8, '\0');
        data.resize(at, ' ');
        if (!queue.empty()) {
            uint32_t len = (uint32_t)queue.size() + 1;
            data += "METAQUEU";
            data += std::string{(char)(len >> 24), (char)(len >> 16), (char)(len >> 8),
                                (char)len};
            data += queue;
            data.push_back('\0');
        }
        ASSERT_TRUE(write_file(mmf(name), data));
    }
    void age(const std::string &name, int days)
    {
        struct timeval t[2];
        gettimeofday(&t[0], nullptr);
        t[0].tv_sec -= days * 86400L + 60;
        t[1] = t[0];
        ASSERT_EQ(utimes(mmf(name).c_str(), t), 0);
    }
};

TEST_F(info_paths_test, EarlierStreamsOfThePrinterGo)
{
    struct stream_case {
        std::string name;
        std::string queue;
        size_t at;
        int age_days;
        bool kept;
    } cases[] = {
        {"12.mmf", "office", 20, 0, false},      // earlier job of the printer
        {"11.mmf", "lab", 20, 0, true},          // earlier job of another printer
        {"10.mmf", "office2", 20, 0, true},      // a longer name is another printer
        {"9.mmf", "", 20, 0, false},             // no queue record
        {"8.mmf", "office", 1016, 0, false},     // record past the searched head
        {"7.mmf", "office", 1008, 0, true},      // record whose text runs past the head
        {"13.mmf", "office", 20, 0, true},       // the current job
        {"14.mmf", "office", 20, 0, true},       // a later job
        {"15.mmf", "lab", 20, 31, false},        // older than 30 days
        {"16.mmf", "lab", 20, 29, true},
        {"12.mmf.bak", "office", 20, 0, true},   // names that are no stream
        {"x1.mmf", "office", 20, 0, true},
        {"1x.mmf", "office", 20, 0, true},
    };
    for (const stream_case &c : cases) {
        write_stream(c.name, c.queue, c.at);
        if (c.age_days)
            age(c.name, c.age_days);
    }
    // A link with a stream's name is never followed: its target outside stays.
    std::string outside = env_->path("outside.mmf");
    ASSERT_TRUE(write_file(outside, "no queue record"));
    ASSERT_EQ(symlink(outside.c_str(), mmf("5.mmf").c_str()), 0);

    env_->clear_log();
    EXPECT_EQ(engine->cleanup_metafiles("alice", "office", 13), 0);
    for (const stream_case &c : cases)
        EXPECT_EQ(exists(mmf(c.name)), c.kept) << c.name;
    EXPECT_TRUE(exists(outside));
    EXPECT_NE(env_->log().find("METAQUEU not found"), std::string::npos);
}

TEST_F(info_paths_test, JobNumberDecidesForTheSamePrinter)
{
    for (int current : {11, 12, 13}) {
        SCOPED_TRACE(current);
        write_stream("12.mmf", "office");
        write_stream("20.mmf", "office");
        age("20.mmf", 40);
        EXPECT_EQ(engine->cleanup_metafiles("alice", "office", current), 0);
        EXPECT_EQ(exists(mmf("12.mmf")), current <= 12);
        EXPECT_FALSE(exists(mmf("20.mmf")));
    }
    // Without a job number only the age counts.
    write_stream("3.mmf", "office");
    EXPECT_EQ(engine->cleanup_metafiles("alice", "office", -1), 0);
    EXPECT_TRUE(exists(mmf("3.mmf")));
}

TEST_F(info_paths_test, PathsFromNamesOfTheJob)
{
    char buf[QF_PATH_MAX];
    ASSERT_EQ(engine->build_info_path("alice", 12, buf), 0);
    EXPECT_EQ(std::string(buf), mmf("12.mmf"));
    ASSERT_EQ(engine->build_info_path("alice", -1, buf), 0);
    EXPECT_EQ(std::string(buf), mmf("-1.mmf"));
    for (const char *user : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(engine->build_info_path(user, 12, buf), -5);
        EXPECT_EQ(engine->cleanup_metafiles(user, "office", 12), 1);
    }
    EXPECT_EQ(engine->cleanup_metafiles("bob", "office", 12), 1);

    support::safe_strncpy(engine->get_job_settings()->printer_name, "office", QF_PATH_MAX);
    char *status = engine->get_status_file_path();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(std::string(status), env_->path("var") + "/tintwell/office.sta");
    g_support->memfree(status);
    support::safe_strncpy(engine->get_job_settings()->printer_name, "../office", QF_PATH_MAX);
    EXPECT_EQ(engine->get_status_file_path(), nullptr);
}

} // namespace
} // namespace qf_test
