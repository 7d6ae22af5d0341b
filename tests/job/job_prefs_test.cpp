// The job engine's preferences store: the configuration of the job's printer loaded with the
// job's options applied, copies and collate, and the profile names it gives the composer.
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

namespace qf_test {
namespace {

// Takes a job from its identity, options and job file to the preferences store and checks the
// values that end up there. The order matters: the option store is built first, the job options
// are initialized from it, and only then is get_prefs_class asked for the store. Failures are seen
// as a null store or as -999 from the profile getters.
class job_prefs_test : public configured_engine_test {};

TEST_F(job_prefs_test, StoreOfTheJobPrinterTakesTheOptions)
{
    struct prefs_case {
        const char *printer;
        const char *options;
        const char *job_file;
        // Expected values in the store. Without collate it keeps the 3 copies; with collate=1 it
        // holds 1 although 2 were asked for. Duplex is 1 for DuplexNoTumble and 2 for
        // DuplexTumble.
        int copies, collate, duplex;
    } cases[] = {
        {"InkDesk-D500-Quillforge", "copies=3 Duplex=DuplexNoTumble", "", 3, 0, 1},
        {"HP_InkDesk_D500 (Quillforge)", "copies=3 morvDuplex=DuplexTumble", "", 3, 0, 2},
        // The option string wins over the job file's comments.
        {"InkDesk-D500-Quillforge", "copies=2 collate=1",
         "%!PS\n<</morvDuplex (DuplexTumble)>>setpagedevice\n",
         1, 1, 2},
    };
    for (const prefs_case &c : cases) {
        SCOPED_TRACE(c.options);
        // Drops the state of the previous case, whose store would otherwise be handed out again.
        engine->free_job();
        engine->set_job_identity(12, "Report", "alice", c.printer, "0003", 1);
        engine->set_options((std::string("PrinterDriver=HP_InkDesk_D500 ") + c.options).c_str());
        engine->set_input_file(*c.job_file ? write("job.ps", c.job_file).c_str() : "");
        ASSERT_EQ(engine->build_option_store(), 0);
        ASSERT_EQ(engine->alloc_job_options(), 0);
        ASSERT_EQ(engine->initialize_job_options(engine->get_option_store()), 0);
        // Must be set before the store is requested, because later requests return the same store.
        engine->get_job_settings()->copies = engine->get_copies();
        env_->clear_log();
        prefs_class *prefs = engine->get_prefs_class();
        ASSERT_NE(prefs, nullptr) << env_->log();
        EXPECT_EQ(prefs->get_item_value(QFI_COPIES), c.copies);
        EXPECT_EQ(prefs->get_item_value(QFI_COLLATE), c.collate);
        EXPECT_EQ(prefs->get_item_value(QFI_DUPLEX), c.duplex);
        EXPECT_NE(env_->log().find("Driver: "), std::string::npos);
        EXPECT_NE(env_->log().find("settings report:"), std::string::npos);
        EXPECT_NE(env_->log().find("Translation-Test: QFI_CMYKSPACE="), std::string::npos);
        // One store per engine: asking again gives the same one.
        EXPECT_EQ(engine->get_prefs_class(), prefs);
    }
}

TEST_F(job_prefs_test, UnknownPrinterHasNoStore)
{
    engine->set_job_identity(12, "Report", "alice", "Nobody", "0003", 1);
    ASSERT_EQ(engine->build_option_store(), 0);
    env_->clear_log();
    EXPECT_EQ(engine->get_prefs_class(), nullptr);
    EXPECT_NE(env_->log().find("config not found"), std::string::npos);
}

TEST_F(job_prefs_test, ProfileNamesWithoutStore)
{
    char buf[QF_PATH_MAX];
    // buf starts uninitialized, so the empty string checked next proves that the getter writes it
    // even when it fails.
    EXPECT_EQ(engine->get_rgb_input_profile(buf), -999);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(engine->get_cmyk_input_profile(buf), -999);
    EXPECT_EQ(engine->get_cmyk_space_profile(buf), -999);
}

} // namespace
} // namespace qf_test
