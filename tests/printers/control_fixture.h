// Test fixture of the maintenance commands: a printer family's object on a port that writes
// to a fake printer, the records of one control session, and prepared files of the test.
#ifndef QF_TESTS_PRINTERS_CONTROL_FIXTURE_H
#define QF_TESTS_PRINTERS_CONTROL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "common/fake_printer.h"
#include "common/test_env.h"
#include "pipeline/job_records.h"
#include "support/support.h"

namespace qf_test {

template <class family>
class control_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        port = new port_class();
        ASSERT_EQ(fake.attach(port), QF_OK);
        mkdir(env_->path("share/dump").c_str(), 0700);
    }
    void TearDown() override
    {
        stop();
        port->close();
        delete port;
        env_test::TearDown();
    }
    // Clears the records for a new session of the model and command type; the test may set
    // more of doc and ctrl before begin.
    void prepare(const char *module, const char *model, int type)
    {
        stop();
        std::memset(&doc, 0, sizeof doc);
        std::memset(&ctrl, 0, sizeof ctrl);
        std::memset(&record, 0, sizeof record);
        support::safe_strncpy(doc.module, module, sizeof doc.module);
        support::safe_strncpy(doc.id, model, sizeof doc.id);
        ctrl.type = type;
    }
    // A new printer object with a short reply time limit opens the session on the port (the
    // fake printer's unless the test gives another).
    void begin(port_class *on = nullptr)
    {
        printer = new timed_printer<family>();
        printer->set_timeout(100);
        configure(printer);
        ASSERT_EQ(printer->begin_control(on ? on : port, &doc, &ctrl), QF_OK);
    }
    virtual void configure(timed_printer<family> *) {}
    void stop()
    {
        if (printer) {
            EXPECT_EQ(printer->end_control(), QF_OK);
            delete printer;
            printer = nullptr;
        }
    }
    int run() { return printer->control(&record, QF_CONTROL_RECORD_SIZE); }
    int32_t &at(int index) { return record.value[index]; }
    // A prepared file whose content is its name in angle brackets.
    void dump(const char *name)
    {
        write_file(env_->path(std::string("share/dump/") + name + ".prn"), std::string("<") + name + ">");
    }

    fake_printer fake;
    port_class *port = nullptr;
    timed_printer<family> *printer = nullptr;
    docinfo doc;
    controlinfo ctrl;
    control_record record;
};

} // namespace qf_test

#endif
