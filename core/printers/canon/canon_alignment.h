// Canon head alignment lists: per model and alignment type a list of pattern steps, value
// items and XML value blocks that the alignment command walks step by step.
#ifndef QF_PRINTERS_CANON_CANON_ALIGNMENT_H
#define QF_PRINTERS_CANON_CANON_ALIGNMENT_H

#include <cstdint>

// Record kinds of an alignment list.
enum canon_align_kind : int32_t {
    CANON_ALIGN_PATTERN = 0,    // prints a test pattern (BJL line or XML test-print parameters)
    CANON_ALIGN_ITEM = 1,       // one value item (BJL line prefix or XML sign attribute)
    CANON_ALIGN_END = 6,        // end of the list
    CANON_ALIGN_OPEN = 12,      // opening text of an XML value block
    CANON_ALIGN_CLOSE = 13      // closing text of a value block
};

// Value formats of an item.
enum canon_align_format : int32_t {
    CANON_ALIGN_SIGNED2 = 0,    // "%s%+2.2d\n", the value 0 as "%s000\n"
    CANON_ALIGN_SIGNED = 1,     // "%s%+d\n"
    CANON_ALIGN_XML = 2         // "<ivec:item sign="%s">%d</ivec:item>"
};

// One record of a list. An item whose minimum is not below its maximum is not asked: it
// repeats the answer of the asked item numbered by its minimum (counted from 0).
struct canon_align_record {
    int32_t kind;
    const char *text;
    int32_t name;               // letter code of an item
    int32_t minimum;
    int32_t maximum;
    int32_t flags;              // canon_align_format of an item
};

namespace canon_alignment {

// The list of a model (compared without regard to case) for an alignment type; the printer's
// model level chooses the command form of the registration check. nullptr: no list defined.
const canon_align_record *find_list(const char *model, int type, int model_level);

// Tests: every model and type gets this list (nullptr restores the table).
void set_list_override(const canon_align_record *list);

} // namespace canon_alignment

#endif
