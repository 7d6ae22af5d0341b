// Stand-in commands for tests: small shell scripts written into a private directory that is put
// first on PATH while the object lives, each recording its call in one log file.
#ifndef QF_TESTS_SYSTEM_STANDIN_COMMANDS_H
#define QF_TESTS_SYSTEM_STANDIN_COMMANDS_H

#include <string>

namespace qf_test {

class standin_commands {
public:
    // Creates dir, puts it first on PATH and points QF_STANDIN_LOG at its call log.
    explicit standin_commands(const std::string &dir);
    // Restores PATH and removes QF_STANDIN_LOG.
    ~standin_commands();

    // Writes an executable script "name" whose body follows "#!/bin/sh".
    void add(const std::string &name, const std::string &body);
    // Every line the stand-ins have logged so far.
    std::string calls() const;
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
    std::string log_;
    std::string old_path_;
    bool had_path_;
};

} // namespace qf_test

#endif
