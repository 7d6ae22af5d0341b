// A numbered table of message texts with built-in English defaults, refreshed from a section
// of the driver's locale file, and the setting of a dialog's widget texts from such a section.
#ifndef QF_COMPOSER_DIALOGS_LOCALE_STRING_TABLE_H
#define QF_COMPOSER_DIALOGS_LOCALE_STRING_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

class QObject;
class localefile_class;

// One row of a static default table; a row with a negative id ends the table.
struct locale_string_def {
    int32_t id;
    const char *key;
    const char *text;
};

class locale_string_table {
public:
    // Longest text a converted rich text keeps, in bytes.
    static const int rich_text_limit = 505;
    // Longest widget name taken from an item's key, in bytes.
    static const int name_limit = 125;
    // Most widgets one star key names.
    static const int star_limit = 20;

    locale_string_table();
    ~locale_string_table();
    locale_string_table(const locale_string_table &) = delete;
    locale_string_table &operator=(const locale_string_table &) = delete;

    // Binds the table to the locale file and makes its slots from the rows: one slot per id
    // up to the highest, each row's key and default in the slot of its id.
    void load(localefile_class *locale, const locale_string_def *rows);
    // Takes the texts of the slots' keys from the bound file's selected section; a slot whose
    // key has no text there keeps the text it has. The texts are copied.
    void refresh();
    // The text of slot id, with line ends made breaks when it holds markup; the default when
    // the slot is missing or empty, "String-Error" without a default. The string is the
    // caller's own.
    std::string get(int id, const char *def = nullptr) const;
    // Gives every descendant of parent that an item of the bound file's selected section names
    // its text (buttons and labels) or title (group boxes), and the item's tool tip; 1.
    int apply_to_widgets(QObject *parent) const;
    // Number of slots; 0 before the first load.
    int count() const { return int(slots_.size()); }

    // A rich text with each line end made a break, empty lines dropped, cut after 505 bytes.
    static std::string rich_text(const std::string &text);

private:
    struct entry {
        bool used = false;
        std::string key;
        std::string text;
    };
    localefile_class *owner_;
    std::vector<entry> slots_;
};

#endif
