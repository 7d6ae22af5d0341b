// Epson head alignment tables: per model and pattern set the prepared pattern files and the
// adjustment commands whose values come from the user's choices through a value table.
#ifndef QF_PRINTERS_EPSON_ALIGNMENT_H
#define QF_PRINTERS_EPSON_ALIGNMENT_H

#include <cstdint>

// Record kinds of an alignment table.
enum epson_align_kind : int32_t {
    EPSON_ALIGN_PATTERN = 0,    // prints test patterns (slot 1: a prepared file by name)
    EPSON_ALIGN_VALUE = 1,      // sends one adjustment value of an offered pattern
    EPSON_ALIGN_END = 6,        // the command is finished
    EPSON_ALIGN_SILENT = 978,   // sends a value of its slot without offering a pattern
    EPSON_ALIGN_ADDED = 979     // offers a pattern whose value is added to the next one
};

// A value table: the adjustment of each choice (entry choice - lowest).
struct epson_value_table {
    int32_t count;
    int8_t entry[16];
};

// One record. Adjustment commands are "DD" 05 00 00 p1 p2 value suffix (op 'D') or "DA" 04 00
// 00 p1 p2 value (op 'A').
struct epson_align_record {
    int32_t kind;
    int32_t slot;
    const char *name;               // the prepared file of a pattern record
    char op;                        // 'D' or 'A'; 0 for none
    uint8_t p1, p2;
    const epson_value_table *values;
    uint8_t suffix;
    int32_t lowest;
    int32_t highest;
};

namespace epson_alignment {

// The table of a model (compared without regard to case) and pattern set; nullptr: none.
const epson_align_record *find_table(const char *model, int pattern_set);

} // namespace epson_alignment

#endif
