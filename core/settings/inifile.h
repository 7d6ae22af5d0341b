// inifile: one settings file in memory, a tree of sections, items and values in file order,
// with its reader (text and bit-inverted forms) and its writers (text, packed, inverted).
#ifndef QF_SETTINGS_INIFILE_H
#define QF_SETTINGS_INIFILE_H

#include <cstdint>

#include "settings/ini_pool.h"

struct ini_sink;
class replace_file_class;

// One value of an item.
struct iniparam {
    char *text;      // the value; the shared empty text until one is stored
    iniparam *next;  // next value of the item
    int32_t quoted;  // 1 when the value is written in double quotes
    int32_t owned;   // 1 when text was allocated for this param
    int32_t pooled;  // 1 when the param lives in its file's pool

    iniparam();
    ~iniparam();

    // A new empty param built in place (malloc_ff, or in pool when one is given), or nullptr
    // without memory.
    static iniparam *create(ini_pool *pool = nullptr);
    // Destroys a param made by create and frees its owned text (and its block, unless the
    // param lives in a pool).
    static void destroy(iniparam *param);
    // An owned heap copy (malloc) of a text, or nullptr without memory.
    static char *copy_text(const char *text);

    // The value as a signed number: valid only for a text of digits and minus signs alone,
    // read as signed decimal; every other text (an empty one too) reads as -1.
    int64_t get_number() const;
    // Replaces the value by an owned copy of text and marks it quoted: 0, -4, -999 for no text.
    int set_string(const char *text);
    // Replaces the value by an owned copy of the decimal text of n, unquoted: 0 or -4.
    int set_number(int64_t n);
    // Replaces the value by an owned copy of text with the given quoted flag: 0, -4, -999.
    int set_text(const char *text, int quoted_flag);

    // The shared empty text of params without a value.
    static char empty_text[1];
};

// One item of a section: a name and its values.
struct iniitem {
    int32_t number;        // running number in the file (from 256); 0 for items added later
    char *name;            // item name
    int32_t name_owned;    // 1 when name was allocated for this item
    iniitem *next;         // next item of the section
    iniparam *first_param; // first value
    int32_t pooled;        // 1 when the item lives in its file's pool

    iniitem();
    ~iniitem();

    // A new item built in place with the given name (copied when copy is 1), in pool when
    // one is given, or nullptr.
    static iniitem *create(const char *name, int copy, ini_pool *pool = nullptr);
    // Destroys an item made by create together with its params (and frees its block, unless
    // the item lives in a pool).
    static void destroy(iniitem *item);
};

// One section of a settings file.
struct inisection {
    char *name;           // section name
    int32_t name_owned;   // 1 when name was allocated for this section
    inisection *next;     // next section of the file
    iniitem *first_item;  // first item

    inisection();
    ~inisection();

    // A new section built in place with the given name (copied when copy is 1), or nullptr.
    static inisection *create(const char *name, int copy);
    // Destroys a section made by create together with its items.
    static void destroy(inisection *section);

    // The first item whose name equals name ignoring case, or nullptr.
    iniitem *find_item(const char *name) const;
};

class inifile {
public:
    // Largest file that open reads; bigger ones are refused as out of memory.
    static const int64_t max_file_size = 256LL * 1024 * 1024;
    // Size of the work buffer for unpacking hexadecimal values.
    static const int work_size = 256;
    // Longest hexadecimal value a reader converts, in bytes.
    static const int max_hex_bytes = 127;

    inisection *first_section; // first section, nullptr for an empty file
    char *text;                // the file as read, zero-terminated (tagged allocator)
    int64_t text_length;       // bytes of the text (without the checksum of an inverted file)
    char work[work_size];      // work buffer of the hexadecimal unpacker
    int32_t holds_secret;      // 1 when a value was unscrambled or stored scrambled
    int32_t shared;            // 1 for a file other users read: no 0600 for its secrets
    ini_pool pool;             // the items and values that parse made; freed by clear

    inifile();
    // Releases everything the file holds.
    ~inifile();

    // Reads and parses a file in text or inverted form: 0, 1 (wrong checksum), -4 (no memory
    // or a file above max_file_size), -5 (cannot be opened), -10 (read failed), -999 (item
    // before the first section, or a packed value running past the end of the file).
    // On any failure the file is left empty.
    int open(const char *path);
    // Parses the text buffer in place, once: 0, -4, -999.
    int parse();
    // Writes all sections in text form (packed 0) or packed form (packed 1) through a
    // temporary file that replaces path only when every write and the close worked:
    // 0, -5 when the file cannot be created, -9 when a write or the close failed.
    int write(const char *path, int packed);
    // write in text form.
    int write_text(const char *path);
    // Writes the inverted form: the packed form with every bit inverted, followed by the
    // checksum of the packed bytes, least significant byte first: 0, -4, -5, -9.
    int write_binary(const char *path);

    // The first section whose name equals name ignoring case, or nullptr.
    inisection *find_section(const char *name) const;
    // Frees all sections with their items, params and owned texts, then the text buffer.
    void clear();

    // Resolves the backslash sequences \" \\ \n \r \t of a quoted value in place; any other
    // character after a backslash is logged, removed, and the backslash kept.
    static void un_backslash(char *value);

private:
    // Writes the whole file into a sink.
    void emit(ini_sink *sink, int packed) const;
    // Writes one item's values in packed form.
    static void emit_packed_values(ini_sink *sink, const iniitem *item);
    // Writes a quoted value: a double quote, the text with \t \n \r \" \\ escaped, a quote.
    static void backslash(ini_sink *sink, const char *value);
    // Starts the temporary file that will replace path (mode 0600 for a file holding a
    // secret): 0, or -5 with the error and the path logged.
    int open_output(replace_file_class *out, const char *path) const;
    // Commits the temporary file over path: 0, or -9 with the error and the path logged.
    static int commit_output(replace_file_class *out, const char *path);
};

#endif
