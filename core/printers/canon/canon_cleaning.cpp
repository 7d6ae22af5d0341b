// Names of the Canon head cleaning by level and ink group, and the BJL cleaning lines.
#include "printers/canon/canon_cleaning.h"

#include "support/support.h"

namespace canon_cleaning {

namespace {
// Translates the numbers of a head cleaning request into fixed texts. Type and group names come
// from small value tables with a fallback name, while the BJL lines come from a rule table
// searched from the top for level, group and model. A request that no rule covers gives a null
// pointer, which callers must expect. The returned strings are constant literals and are not to be
// freed.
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
// Models whose ink groups are numbered in the BJL cleaning lines.
const char *const group_models[] = {"i990", "i9950", "Pro9000", "Pro100", "Pro10", "Pro1", "Pro9500", nullptr};
const char *const bjc7000[] = {"BJC7000", nullptr};
const char *const bjc6000[] = {"BJC6000", nullptr};

// One BJL cleaning line: level, ink group (-1 any) and models (nullptr any); the first row
// that matches gives the text.
struct bjl_row {
    int level;
    int group;
    const char *const *models;
    const char *text;
};
// Rows for certain models must precede the general row of the same level and group. Level 1 with
// group 1 gives the CleaningColor=K form on a BJC7000, G1 on the group models and 1K elsewhere. In
// the same way level 4 lists group 3 before its row for any group.
const bjl_row bjl_rows[] = {
    {1, 0, nullptr, "@Cleaning=1\n"},
    {1, 1, bjc7000, "CleaningColor=K\n@Cleaning=1\n"},
    {1, 1, group_models, "@Cleaning=1G1\n"},
    {1, 1, nullptr, "@Cleaning=1K\n"},
    {1, 2, bjc7000, "CleaningColor=CMY\n@Cleaning=1\n"},
    {1, 2, bjc6000, "@Cleaning=1COLOR\n"},
    {1, 2, group_models, "@Cleaning=1G2\n"},
    {1, 2, nullptr, "@Cleaning=1CMY\n"},
    {1, 3, bjc7000, "CleaningColor=ALL\n@Cleaning=1\n"},
    {1, 3, nullptr, "@Cleaning=1ALL\n"},
    {1, 4, nullptr, "@Cleaning=1G3\n"},
    {2, -1, bjc7000, "CleaningColor=ALL\n@Cleaning=2\n"},
    {2, 0, nullptr, "@Cleaning=2\n"},
    {2, 1, group_models, "@Cleaning=2G1\n"},
    {2, 1, nullptr, "@Cleaning=2K\n"},
    {2, 2, group_models, "@Cleaning=2G2\n"},
    {2, 2, nullptr, "@Cleaning=2CMY\n"},
    {2, 3, nullptr, "@Cleaning=2ALL\n"},
    {3, 0, nullptr, "@RollerCleaning\n"},
    {3, 1, nullptr, "@RollerCleaning=Roller\n"},
    {3, 2, nullptr, "@RollerCleaning=Platen\n"},
    {3, 3, nullptr, "@Cleaning=3ALL\n"},
    {3, 4, nullptr, "@RollerCleaning=RollerBin1\n"},
    {3, 5, nullptr, "@RollerCleaning=RollerBin2\n"},
    {4, 3, nullptr, "@Cleaning=4ALL\n"},
    {4, -1, nullptr, "@Cleaning=4G1\n"},
};

bool model_in(const char *model, const char *const *models)
{
    for (; *models; models++)
        if (support::stricmp(model, *models) == 0)
            return true;
    return false;
}
} // namespace

const char *bjl_line(int level, int group, const char *model)
{
    // Level 2 with group 4 matches only on a BJC7000, through its row for any group; other models
    // run off the table and get nullptr.
    for (const bjl_row &r : bjl_rows)
        if (r.level == level && (r.group < 0 || r.group == group) && (!r.models || model_in(model, r.models)))
            return r.text;
    return nullptr;
}

const char *type_name(int level)
{
    return lookup(types, level, "regular");
}

const char *group_name(int group)
{
    // Group 1 has no row and so becomes "all" here, although the BJL lines treat it as a group of
    // its own.
    return lookup(groups, group, "all");
}

} // namespace canon_cleaning
