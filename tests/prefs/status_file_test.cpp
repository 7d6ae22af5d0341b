// Tests of the printer status file: entries written per queue and the sections kept in line
// with the driver's configurations.
#include <gtest/gtest.h>

#include <string>

#include "prefs/prefs_fixture.h"
#include "prefs/settings_dump.h"

namespace qf_test {
namespace {

// Drives the status file through the store and compares dumps of the whole file, so item order and
// leftover sections count as well as values. write_status changes one queue's section in a file
// that must already exist, while sync_status_file adds and drops whole sections to match the
// configurations.
class status_file_test : public prefs_test {
protected:
    std::string status_path()
    {
        char dir[260];
        g_os->get_config_dir(dir);
        return std::string(dir) + "/status.cfg";
    }
    std::string dump() { return settings_dump(status_path()); }
};

TEST_F(status_file_test, EntriesReplaceOnlyTheirOwnItems)
{
    ASSERT_EQ(0, open_store(1, 0, 1));
    // No file: every entry fails and nothing is created.
    EXPECT_NE(0, store->write_status("q1", 4, 0, "start"));
    EXPECT_FALSE(exists(status_path()));

    ASSERT_TRUE(write_file(status_path(), "[Quillforge_Status_File]\n"));
    const std::string head = "[Quillforge_Status_File]\n[q1]";
    // The steps build on each other, so their order matters. Types 4, 1 and 6 set Status and
    // Result, 7 stores the number as Progress and 8 stores the text as Message. Items written in a
    // step land behind the first item left in the section: Progress=40 goes between Status and
    // Result.
    struct {
        int type, number;
        const char *text, *items;
    } steps[] = {
        {4, 0, "start", " Status=Installing Result=start"},
        {7, 40, "", " Status=Installing Progress=40 Result=start"},
        {8, 0, "copying", " Status=Installing Message=copying Progress=40 Result=start"},
        {1, 0, "done", " Message=copying Status=Ready Result=done Progress=40"},
        {7, 100, "", " Message=copying Progress=100 Status=Ready Result=done"},
        {6, 0, "broken", " Message=copying Status=Failure Result=broken Progress=100"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(0, store->write_status("q1", s.type, s.number, s.text)) << s.type;
        EXPECT_EQ(head + s.items + "\n", dump()) << s.type;
    }
}

TEST_F(status_file_test, SyncKeepsExactlyTheQueuesOfTheConfigurations)
{
    ASSERT_EQ(0, open_store(1, 0, 1));
    // old-queue has no configuration and is dropped. The lower-case section matches
    // InkDesk-D500-Quillforge, so it keeps its spelling and Progress; the two missing queues are
    // added after it.
    ASSERT_TRUE(write_file(status_path(), "[Quillforge_Status_File]\n[old-queue]\nStatus=\"Ready\"\n"
                                          "[inkdesk-d500-quillforge]\nProgress=5\n"));
    ASSERT_EQ(0, store->sync_status_file());
    EXPECT_EQ("[Quillforge_Status_File]\n[inkdesk-d500-quillforge] Progress=5\n"
              "[PhotoStudio-6C-Quillforge]\n[Image-File-Quillforge]\n",
              dump());

    // A file without the header is replaced by one that has it.
    ASSERT_TRUE(write_file(status_path(), "[Other]\nx=1\n"));
    ASSERT_EQ(0, store->sync_status_file());
    EXPECT_EQ("[Quillforge_Status_File]\n[PhotoStudio-6C-Quillforge]\n"
              "[InkDesk-D500-Quillforge]\n[Image-File-Quillforge]\n",
              dump());
}

} // namespace
} // namespace qf_test
