// Names of the Canon head cleaning by level and ink group.
#include "printers/canon/canon_cleaning.h"

namespace canon_cleaning {

namespace {
struct name_row {
    int value;
    const char *name;
};
const name_row types[] = {{2, "deep"}, {3, "choke"}};
const name_row groups[] = {{2, "group1"}, {3, "group2"}, {4, "group3"}};

template <int N>
const char *lookup(const name_row (&rows)[N], int value, const char *other)
{
    for (const name_row &r : rows)
        if (r.value == value)
            return r.name;
    return other;
}
} // namespace

const char *type_name(int level)
{
    return lookup(types, level, "regular");
}

const char *group_name(int group)
{
    return lookup(groups, group, "all");
}

} // namespace canon_cleaning
