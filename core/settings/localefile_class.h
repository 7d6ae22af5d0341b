// localefile_class: the driver's user-visible texts of one language, read from a locale string
// file, the list of available languages, and the UTF-8 to ISO-8859-1 converter of PPD texts.
#ifndef QF_SETTINGS_LOCALEFILE_CLASS_H
#define QF_SETTINGS_LOCALEFILE_CLASS_H

#include <cstdint>
#include <iconv.h>

#include "system/os_class.h"

class ini_class;

class localefile_class {
public:
    // Size of the path buffer and of a conversion's destination, terminator included.
    static const int text_size = QF_PATH_MAX;

    localefile_class();
    // Releases nothing: close and close_iconv do that.
    ~localefile_class();

    // Opens "quillforge_<language>.loc": under "locale" of the working directory first when
    // working_dir_first is not 0, then under "locale" of the share directory. On success the
    // languages list is loaded too. 0, -4 without memory for the cursor, or the failure of
    // ini_class::open (nothing is loaded then).
    int open(const char *language, int working_dir_first);
    // Opens a string file by its full path: 0, -4, or the failure of ini_class::open.
    int open_path(const char *path);
    // Loads "languages.loc" (under "locale" of the working directory, else of the share
    // directory) once; the number of languages, or 1 when the list or its section is missing.
    int open_languages();
    // Releases the string table and the languages list; nothing is loaded afterwards.
    void close();
    // 1 once a string file is open.
    int is_loaded() const { return loaded_; }

    // ---- texts ----
    // Selects the section of the using module: 0 found, 1 missing (lookups then give their
    // defaults); 0 when no string file is loaded.
    int select_section(const char *name);
    // Names of the items of the selected section in file order; nullptr at the end or when
    // nothing is loaded.
    const char *first_item();
    const char *next_item();
    // The text (first value) of key in the selected section, or def when nothing is loaded,
    // the key is missing or has no value.
    const char *get_text(const char *key, const char *def);
    // The tool tip (second value) of key when it exists and is not empty, else def.
    const char *get_tooltip(const char *key, const char *def);

    // ---- languages list, by index in file order ----
    // The language code; "en" (and a log line) without a list.
    const char *get_language_code(int n);
    // The display name; "English" without a list.
    const char *get_language_name(int n);
    // The second value of the entry; "C" without a list or without a second value.
    const char *get_language_extra(int n);

    // ---- character-set conversion ----
    // Opens a converter from one character set to another: 0, or 1 when the pair is not
    // supported. An open converter is closed first.
    int open_iconv(const char *to, const char *from);
    // Closes the converter; nothing when none is open.
    void close_iconv();
    // Converts text into dst (text_size bytes): at most text_size - 1 bytes, always
    // terminated. A failure is logged as "iconv error %d" and keeps what was converted
    // before it. Without a converter the text is copied, bounded.
    void convert(char *dst, const char *text);

private:
    // A new cursor named after this class, opened on path: 0, -4 or the open failure.
    int open_cursor(ini_class **cursor, const char *path);
    static void release(ini_class **cursor);
    // The item of the languages list at index n, which becomes current; nullptr for none.
    const char *language_item(int n);

    char path_[text_size];
    ini_class *strings_;
    ini_class *languages_;
    int32_t loaded_;
    iconv_t converter_;
    // 1 while the last select_section found its section.
    int32_t section_found_;
};

#endif
