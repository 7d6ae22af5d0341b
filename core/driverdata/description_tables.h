// Tables of the printer descriptions used both when a description is scanned and when a job is
// completed from it: control types, borderless overprint of each printer family, mode names.
#ifndef QF_DRIVERDATA_DESCRIPTION_TABLES_H
#define QF_DRIVERDATA_DESCRIPTION_TABLES_H

#include <cstdint>

namespace description_tables {

// One row of the control type table.
struct control_type_row {
    const char *name;
    int32_t type;
};

// One row of the borderless overprint table: a printer family and its four values.
struct family_overprint_row {
    const char *module;
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// The control type table and its length.
extern const control_type_row control_types[];
extern const int control_type_count;

// The borderless overprint table and its length.
extern const family_overprint_row family_overprints[];
extern const int family_overprint_count;

// Looks a control type name up, ignoring case (whole names only, the first match wins):
// 0 with the type in *type, 1 when the name is not in the table.
int control_type(const char *name, int32_t *type);

// The borderless overprint of a printer family (left, right, top, bottom), compared ignoring
// case; 0, 0, 0, 0 for a family outside the table.
void family_overprint(const char *module, int32_t overprint[4]);

// Reads the cartridge, paper and quality numbers of a mode section name ("Mode1_X_2",
// "ModeBorderless0_3_1", X standing for -1): 0, or -999 with the name logged.
int scan_mode(const char *name, int32_t *cartridge, int32_t *paper, int32_t *quality);

} // namespace description_tables

#endif
