// Information stream: the record order of a job read back by a small reader of our own, text
// lengths with their terminator, the carried header byte, and the file's safety.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/info_reader.h"
#include "pipeline/pdrive_class.h"
#include "support/support.h"

namespace {

using info_reader::be32;
using info_reader::read_stream;
using info_reader::record;

// Runs short jobs whose print output is dropped and checks the information stream they leave in a
// file. The fixture picks the path and run_job() takes a job from access to its end; the tests
// then read the file back, either as records or at fixed offsets. What lies at the path before the
// job matters: an old stream, a damaged one or a link each changes the result. The last test
// drives the port directly, without a job.
int discard(const void *, uint32_t, void *, int)
{
    return 0;
}

class InfoTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
        path_ = env_->path("job.mmf");
    }
    // A job on the image description that writes its stream header and ends.
    int run_job()
    {
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, "Image_File", sizeof(p->docinfo_rec.driver));
        p->docinfo_rec.copies = 2;
        p->pageinfo_rec.color_mode = 2;
        int r = p->begin_access_callback(discard, nullptr);
        if (r == QF_OK) {
            p->set_info_strings("Title", "anna", "photo");
            r = p->open_info_file(path_.c_str());
        }
        if (r == QF_OK)
            r = p->write_info_header();
        // Access is ended even after a failure, and the first failure takes precedence over the
        // result of the end.
        int end = p->end_access();
        delete p;
        return r != QF_OK ? r : end;
    }
    std::string path_;
};

TEST_F(InfoTest, RecordOrderOfAJob)
{
    ASSERT_EQ(run_job(), QF_OK);
    std::vector<record> recs;
    ASSERT_TRUE(read_stream(qf_test::read_file(path_), &recs));
    std::vector<std::string> tags;
    for (const record &r : recs)
        tags.push_back(r.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"MORV", "TITL", "USER", "QUEU", "DRIV", "COPY", "DUPL",
                                              "SIZE", "COLO", "CART", "MEDI", "QUAL", "RESO", "FEED",
                                              "TRAY", "EXIT", "PAGE", "OFFS", "END "}));
    // The second number is the one carried over from an older stream; the path is new here, so it
    // is 0.
    EXPECT_EQ(recs[0].payload, std::string("\0\0\0\1\0\0\0\0", 8));
    EXPECT_EQ(recs[1].payload, std::string("Title", 6));   // the terminator counts
    // Ten letters and the terminator make 11 bytes.
    EXPECT_EQ(recs[4].payload, std::string("Image_File", 11));
    EXPECT_EQ(be32(recs[5].payload, 0), 2u);
    EXPECT_EQ(recs[8].payload, "RGB ");
    EXPECT_EQ(recs[15].payload, std::string(8, '\0'));        // no exit sequence
    EXPECT_EQ(be32(recs[17].payload, 0), 1000u);              // final progress
    EXPECT_EQ(be32(recs[17].payload, 4), 1u);                 // final flag
    EXPECT_EQ(recs[18].payload, "");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(InfoTest, CarriedHeaderByteAndOldFiles)
{
    struct c {
        std::string old;
        int carried;
    } cases[] = {
        {std::string("METAMORV\0\0\0\x08\0\0\0\x2a", 16), 0x2a},
        {std::string("METAXXXX\0\0\0\x08\0\0\0\x2a", 16), 0},
        {"short", 0},
    };
    for (const c &k : cases) {
        ASSERT_TRUE(qf_test::write_file(path_, k.old));
        // The old file is opened up to 0666 first, so the 0644 below must come from the job.
        chmod(path_.c_str(), 0666);
        ASSERT_EQ(run_job(), QF_OK);
        std::string data = qf_test::read_file(path_);
        ASSERT_GE(data.size(), 20u);
        // Offset 16 is the 12-byte record head plus the first number of the payload, so this reads
        // the second one.
        EXPECT_EQ(be32(data, 16), uint32_t(k.carried));
        struct stat st;
        ASSERT_EQ(stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);   // never left writable for others
    }
}

TEST_F(InfoTest, PlantedLinkIsRefused)
{
    std::string victim = env_->path("victim");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
    // The link is not followed: opening the stream fails, and the file it points to keeps its
    // text.
    EXPECT_EQ(run_job(), QF_NOT_OPENED);
    EXPECT_EQ(qf_test::read_file(victim), "keep");
}

TEST_F(InfoTest, ShortTagIsPadded)
{
    port_class *port = new port_class();
    ASSERT_EQ(port->info_open(path_.c_str()), QF_OK);
    EXPECT_EQ(port->info_tag("AB", 0), QF_OK);
    port->info_close();
    delete port;
    std::string data = qf_test::read_file(path_);
    // The stream's opening record takes 20 bytes, 12 of head and 8 of payload. After it "AB" is
    // filled with two blanks to four characters, followed by a zero length; the wrong length is
    // logged but the call still succeeds.
    EXPECT_EQ(data.substr(20), std::string("METAAB  \0\0\0\0", 12));
    EXPECT_NE(env_->log().find("port::info_tag: wrong length"), std::string::npos);
}

} // namespace
