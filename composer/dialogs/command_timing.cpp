// The command runner's times in use: the defaults unless a test set others.
#include "dialogs/command_timing.h"

namespace {

command_timing timing_in_use;

} // namespace

const command_timing &current_command_timing()
{
    return timing_in_use;
}

void set_command_timing(const command_timing &timing)
{
    timing_in_use = timing;
}
