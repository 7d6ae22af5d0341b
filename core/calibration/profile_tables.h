// The patch tables of the profiling charts, built from the text files under data/patches:
// per patch K, C, M, Y, light cyan, light magenta, the preview red, green and blue, and the
// extra value.
#ifndef QF_CALIBRATION_PROFILE_TABLES_H
#define QF_CALIBRATION_PROFILE_TABLES_H

#include <cstdint>

#define PROFILE_TABLE_COUNT 10

// Value positions of a patch row.
enum profile_row_value {
    PROFILE_K = 0,
    PROFILE_C = 1,
    PROFILE_M = 2,
    PROFILE_Y = 3,
    PROFILE_LC = 4,
    PROFILE_LM = 5,
    PROFILE_PREVIEW = 6,   // red, green, blue
    PROFILE_EXTRA = 9
};

struct profile_patch_table {
    const char *name;        // "G", "I", "H", "8", "3", "4", "6", "C", "Z450", "Z1014"
    char letter;             // printed on the chart
    int32_t count;
    int32_t per_column;
    const uint8_t (*rows)[10];
};

extern const profile_patch_table profile_patch_tables[PROFILE_TABLE_COUNT];

// The table of that name, or nullptr.
const profile_patch_table *find_profile_table(const char *name);

#endif
