// Test fixture of the job engine: a private environment with the bundled driver data, an
// engine with its option store and job objects, and helpers to write PPD and job files.
#ifndef QF_TESTS_JOB_ENGINE_FIXTURE_H
#define QF_TESTS_JOB_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/qffilter_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"

namespace qf_test {

class engine_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new env();
        std::string copied = copy_bundled_share(env_);
        ASSERT_TRUE(copied.empty()) << copied;
        engine = new qffilter_class();
        engine->set_job_identity(12, "Report", "alice", "office", "0003", 1);
    }
    // Also runs after a skipped or failed SetUp, when the engine may not exist.
    void TearDown() override
    {
        if (engine)
            engine->free_job();
        delete engine;
        engine = nullptr;
        delete env_;
        env_ = nullptr;
    }
    // Writes a file of the environment and returns its path.
    std::string write(const std::string &rel, const std::string &text)
    {
        std::string p = env_->path(rel);
        EXPECT_TRUE(write_file(p, text));
        return p;
    }
    // Builds the option store and the job objects, then fills the records: the result of
    // initialize_job_options.
    int init_options()
    {
        if (engine->build_option_store() != 0 || engine->alloc_job_options() != 0)
            return -4;
        return engine->initialize_job_options(engine->get_option_store());
    }

    env *env_ = nullptr;
    qffilter_class *engine = nullptr;
};

// The engine with the bundled printer configurations and a spool system without print server,
// so that preferences stores of the job's printer can be opened.
class configured_engine_test : public engine_test {
protected:
    static spoolsystem_class *no_spool(int) { return new spoolsystem_class(); }
    void SetUp() override
    {
        engine_test::SetUp();
        std::error_code ec;
        std::filesystem::copy_file(std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                                   env_->path("config/quillforge.cfg"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        spoolsystem_class::set_factory(no_spool);
    }
    void TearDown() override
    {
        engine_test::TearDown();
        spoolsystem_class::set_factory(nullptr);
    }
};

// The configured engine with a preferences store of the composer's window, opened on the
// bundled configurations.
class window_engine_test : public configured_engine_test {
protected:
    void SetUp() override
    {
        configured_engine_test::SetUp();
        store = prefs_class::create();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->open(1, 0, 1), 0);
    }
    void TearDown() override
    {
        // The store goes before the environment that holds the system layer.
        if (engine)
            engine->free_job();
        if (store) {
            store->close();
            prefs_class::destroy(store);
            store = nullptr;
        }
        configured_engine_test::TearDown();
    }
    prefs_class *store = nullptr;
};

} // namespace qf_test

#endif
