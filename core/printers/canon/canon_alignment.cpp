// Canon head alignment lists and their choice by model and alignment type. Only lists whose
// whole content is known are here; every other model and type has no list.
#include "printers/canon/canon_alignment.h"

#include "support/support.h"

namespace canon_alignment {

namespace {

// Picks one of a few constant record lists by model name, alignment type and model level.
// find_list first honours the override, then answers type 6 with the registration check, and
// otherwise walks the choice table from the top until a row fits both model and type. A row yields
// its own list, no list at all, or the registration check in the form that the model level asks
// for. The lists are static data that callers only read and never free. The override is one shared
// variable for the program and stays in force until it is set again.
#define PATTERN(text) {CANON_ALIGN_PATTERN, text, 0, 0, 0, 0}
// A list carries no count, so its reader can find the end only by this record kind; each list must
// close with it.
#define END {CANON_ALIGN_END, nullptr, 0, 0, 0, 0}

const canon_align_record list_auto[] = {PATTERN("@TestPrint=Auto\n"), END};
const canon_align_record list_regi_auto1[] = {PATTERN("@TestPrint=Regi_Auto1\n"), END};
const canon_align_record list_regi_auto2[] = {PATTERN("@TestPrint=Regi_Auto2\n"), END};
const canon_align_record list_regi_check[] = {PATTERN("@TestPrint=RegiCheck\n"), END};
const canon_align_record list_xml_regi_check[] = {PATTERN("<ivec:type>regi_check</ivec:type>"), END};

// Items A to D take values from -5 to 5 and E only from -1 to 1. Each minimum is below its
// maximum, so each of the five is asked for a value of its own.
const canon_align_record list_s200[] = {
    PATTERN("@TestPrint=Regi1\n"),
    {CANON_ALIGN_ITEM, "ControlMode=Common\nSetRegistration=X0720A", 'A', -5, 5, CANON_ALIGN_SIGNED2},
    {CANON_ALIGN_ITEM, "SetRegistration=X0720B", 'B', -5, 5, CANON_ALIGN_SIGNED2},
    {CANON_ALIGN_ITEM, "SetRegistration=X0960C", 'C', -5, 5, CANON_ALIGN_SIGNED2},
    {CANON_ALIGN_ITEM, "SetRegistration=X0960D", 'D', -5, 5, CANON_ALIGN_SIGNED2},
    {CANON_ALIGN_ITEM, "SetRegistration=X0720E", 'E', -1, 1, CANON_ALIGN_SIGNED2},
    END,
};

#undef PATTERN
#undef END

// The registration check in the printer's command form.
const canon_align_record *const regi_check_list = list_regi_check;
const canon_align_record *const xml_regi_check = list_xml_regi_check;
// A null list has two meanings in the table: with no_list false it stands for the registration
// check, with no_list true for no list. The flag alone tells them apart.
const canon_align_record *const by_level = nullptr;   // marks "the registration check"

// Model sets of the choice table.
const char *const s200[] = {"S200", nullptr};
const char *const bjc6000[] = {"BJC6000", nullptr};
const char *const i850[] = {"i850", nullptr};
const char *const manual_or_auto[] = {"i865",  "iP4200", "iP3300", "iP4300", "iP5300",
                                      "iP100", "iP4500", "iP6600", "MP970",  "MX7600",
                                      "Pro9000", "Pro9500", "MB5300", "MB5400", nullptr};
const char *const xml_manual[] = {"TR8500", "TS8100", nullptr};
const char *const ip4600[] = {"iP4600", nullptr};
const char *const ip6220[] = {"iP6220", nullptr};
const char *const mp980[] = {"MP980", "MP990", "MG7700", "TS8000", nullptr};
const char *const mg2100[] = {"MG2100", nullptr};
const char *const g3000[] = {"G3000", nullptr};
const char *const mg2400[] = {"MG2400", nullptr};
const char *const i965[] = {"i965", nullptr};
const char *const pro100[] = {"Pro100", "Pro10", nullptr};
const char *const pro1[] = {"Pro1", nullptr};

// One row of the choice: models, alignment types (-1 ends the set; an empty set matches
// every type), the list (nullptr with no_list: none defined). The first matching row wins.
struct choice_row {
    const char *const *models;
    // Slots left out of an initialiser become 0, so {1, -1} is stored as 1, -1, 0, 0, 0. The -1
    // keeps those zeros from matching type 0.
    int types[5];
    const canon_align_record *list;
    bool no_list;
};
// Rows for certain types must stand before the catch-all row of the same models. For i850, type 1
// gives list_regi_auto1 and type 2 falls to the next row, which gives none; in the other order
// type 1 would get none as well.
const choice_row choices[] = {
    {s200, {-1}, list_s200, false},
    {bjc6000, {-1}, list_auto, false},
    {i850, {1, -1}, list_regi_auto1, false},
    {i850, {-1}, nullptr, true},
    {manual_or_auto, {1, -1}, nullptr, true},
    {manual_or_auto, {-1}, list_regi_auto1, false},
    {xml_manual, {1, -1}, nullptr, true},
    {xml_manual, {-1}, xml_regi_check, false},
    {ip4600, {2, -1}, list_regi_auto1, false},
    {ip4600, {-1}, nullptr, true},
    {ip6220, {2, -1}, by_level, false},
    {ip6220, {1, -1}, nullptr, true},
    {ip6220, {-1}, list_regi_auto1, false},
    {mp980, {1, 2, 3, -1}, nullptr, true},
    {mp980, {-1}, list_regi_auto1, false},
    {mg2100, {5, -1}, xml_regi_check, false},
    {mg2100, {-1}, nullptr, true},
    {g3000, {1, -1}, by_level, false},
    {g3000, {5, -1}, xml_regi_check, false},
    {g3000, {-1}, nullptr, true},
    {mg2400, {1, -1}, by_level, false},
    {mg2400, {-1}, nullptr, true},
    {i965, {2, -1}, list_regi_auto1, false},
    {i965, {-1}, nullptr, true},
    {pro100, {1, -1}, nullptr, true},
    {pro100, {-1}, list_regi_auto1, false},
    {pro1, {1, -1}, nullptr, true},
    {pro1, {-1}, list_regi_auto2, false},
};

bool model_in(const char *model, const char *const *models)
{
    for (; *models; models++)
        if (support::stricmp(model, *models) == 0)
            return true;
    return false;
}

bool type_in(int type, const int *types)
{
    // Tested ahead of the loop, which would stop at the leading -1 and report no match.
    if (types[0] < 0)
        return true;
    for (int i = 0; i < 5 && types[i] >= 0; i++)
        if (types[i] == type)
            return true;
    return false;
}

const canon_align_record *list_override = nullptr;

} // namespace

void set_list_override(const canon_align_record *list)
{
    // Only the pointer is kept, so the caller's list must stay alive until the override is
    // cleared.
    list_override = list;
}

const canon_align_record *find_list(const char *model, int type, int model_level)
{
    if (list_override)
        return list_override;
    // Level 8 still takes the command form; the XML form starts at 9.
    const canon_align_record *regi_check = model_level > 8 ? xml_regi_check : regi_check_list;
    // Answered before the table, so a model without any row gets the check too, and the catch-all
    // row of S200 cannot replace it.
    if (type == 6)
        return regi_check;
    for (const choice_row &row : choices) {
        if (!model_in(model, row.models) || !type_in(type, row.types))
            continue;
        if (row.no_list)
            return nullptr;
        // G3000 with type 1 comes here with a null list: level 9 returns the XML check, level 8
        // the command form.
        return row.list ? row.list : regi_check;
    }
    // Each model set in the table ends in a catch-all row, so only a model in none of the sets
    // gets here.
    return nullptr;
}

} // namespace canon_alignment
