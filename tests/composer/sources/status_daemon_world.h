// The one stand-in status daemon of a test process and the system configuration naming its
// port: the status client reads its configuration once, on its first open, so every test of
// the process that talks to a daemon shares these.
#ifndef QF_TEST_COMPOSER_STATUS_DAEMON_WORLD_H
#define QF_TEST_COMPOSER_STATUS_DAEMON_WORLD_H

#include <string>

#include "common/test_env.h"
#include "composer/sources/status_daemon_standin.h"

namespace qf_test {

struct status_daemon_world {
    status_daemon_standin daemon;
    std::string dir = make_temp_dir("qfstatus");
    std::string config = dir + "/system.cfg";
    status_daemon_world()
    {
        write_file(config, "QFDAEMON_PORT=" + std::to_string(daemon.port()) + "\n");
    }
    ~status_daemon_world() { remove_tree(dir); }

    // The process's world, made on first use.
    static status_daemon_world &get()
    {
        static status_daemon_world w;
        return w;
    }
};

} // namespace qf_test

#endif
