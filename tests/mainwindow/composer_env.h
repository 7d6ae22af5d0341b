// The words of `env` that run a composer process as the tests run it: the test's system
// configuration, home and caches, Qt's offscreen platform, and the built gsmorv on PATH.
#ifndef QF_TESTS_MAINWINDOW_COMPOSER_ENV_H
#define QF_TESTS_MAINWINDOW_COMPOSER_ENV_H

#include "common/test_env.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qf_test {

// "env" and the variables of test environment *e; the caller appends the program and its
// arguments.
inline std::vector<std::string> composer_env_words(const env &e)
{
    return {
        "env",
        "QUILLFORGE_SYSTEM_CONFIG=" + e.path("system.cfg"),
        "HOME=" + e.path("home"),
        "XDG_CACHE_HOME=" + e.path("home/.cache"),
        "XDG_DATA_HOME=" + e.path("home/.local/share"),
        "XDG_CONFIG_HOME=" + e.path("home/.config"),
        "XDG_RUNTIME_DIR=" + e.path("home"),
        "QT_QPA_PLATFORM=offscreen",
        "PATH=" + gsmorv_search_path(),
    };
}

} // namespace qf_test

#endif
