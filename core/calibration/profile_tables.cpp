// Lookup of the profiling charts' patch tables by name; the rows themselves are made from
// data/patches at build time.
#include "calibration/profile_tables.h"

#include <cstring>

const profile_patch_table *find_profile_table(const char *name)
{
    for (const profile_patch_table &t : profile_patch_tables)
        if (name && std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}
