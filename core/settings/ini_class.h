// ini_class: the cursor through which settings files are read, edited and written. It owns
// at most one inifile and keeps a current section, item and param that reads and edits use.
#ifndef QF_SETTINGS_INI_CLASS_H
#define QF_SETTINGS_INI_CLASS_H

#include <cstdint>

#include "settings/inifile.h"

// The current item and param are remembered together with the section and item that held
// them when they became current. What a select keeps from before (the current item after a
// failed section select, the current param after a section select) is still returned by
// get_item and get_param, but every other operation treats an element that does not belong
// to the current section or item as none current, so no edit lands in another section or
// item and no delete searches the wrong list.
class ini_class {
public:
    // Size of the message buffer; longer messages are cut.
    static const int message_size = 256;

    ini_class();
    // Closes the cursor.
    ~ini_class();

    // ---- life of a file ----
    // Reads and parses a file into a new inifile: 0, or the failure of inifile::open (1, -4,
    // -5, -10, -999), or -4 when the file record cannot be allocated; nothing is attached
    // then. All current elements become none.
    int open(const char *path);
    // Attaches a new empty file: 0 or -4. All current elements become none.
    int new_file();
    // Writes the attached file in text form: the result of inifile::write_text, or -999
    // without a file.
    int write(const char *path);
    // Like write, for a file that other users read: it keeps the mode of the file it replaces
    // (or 0666 less the umask) even when it holds scrambled values.
    int write_shared(const char *path);
    // Releases the attached file and resets all current elements.
    void close();
    // Sets the prefix of the cursor's messages. The pointer itself is kept, not a copy: the
    // text must live as long as the cursor (typically a literal naming the caller).
    void set_name(const char *name);

    // ---- sections ----
    // Name of the first section, which becomes current; nullptr for an empty file or none.
    const char *first_section();
    // Name of the section after the current one, which becomes current; nullptr at the end.
    const char *next_section();
    // 0 when a section of that name exists: it and its first item become current. 1 when
    // none exists: the first section becomes current. 1 without a file.
    int select_section(const char *name);
    // Inserts a new section after the current one (at the front without one); 0, -4, -999.
    int add_section(const char *name);
    // Removes the current section; its predecessor (or successor) becomes current. 0, -999.
    int delete_section();

    // ---- items of the current section ----
    // Name of the first item, which becomes current; nullptr for none.
    const char *first_item();
    // Name of the next item, which becomes current; nullptr at the end.
    const char *next_item();
    // 0 when an item of that name exists: it and its first param become current. 1 when none
    // exists: the first item becomes current. 1 without a current section.
    int select_item(const char *name);
    // Inserts a new item after the current one (at the front without one); 0, -4, -999.
    int add_item(const char *name);
    // Removes the current item; its predecessor (or successor) becomes current. 0, -999.
    int delete_item();
    // Removes all items of the current section. 0, -999.
    int delete_items();

    // ---- params of the current item ----
    // Text of the first param, which becomes current; nullptr for none.
    const char *first_param();
    // Text of the next param, which becomes current; nullptr at the end.
    const char *next_param();
    // Inserts a new empty param after the current one (at the front without one); 0, -4, -999.
    int add_param();
    // Removes the current param; its predecessor (or successor) becomes current. 0, -999.
    int delete_param();
    // Adds a param holding a copy of text, quoted; 0, -4, -999.
    int add_string(const char *text);
    // Adds a param holding the scrambled form of text, quoted; 0, -4, -999.
    int add_cryptstring(const char *text);
    // Adds a param holding the decimal text of n, unquoted; 0, -4, -999.
    int add_number(int64_t n);
    // Replaces the current param's value by the decimal text of n, unquoted; 0, -4, -999.
    int set_number(int64_t n);

    // ---- reading values ----
    // Text of the first param of the named item of the current section, or nullptr; a
    // missing item or param is logged as an error with the cursor's name.
    const char *getitemstring(const char *item);
    // 0 with the first param of the named item as a number in *number (written only then);
    // 1 when the item or its param is missing (logged as plain lines).
    int getitemstring(const char *item, int32_t *number);
    // 0 with the first param of the current item as a number (it becomes current); 1 for none.
    int first_number(int32_t *number);
    // 0 with the next param as a number (it becomes current); 1 at the end.
    int next_number(int32_t *number);

    // ---- accessors ----
    inifile *get_file() const { return file_; }
    inisection *get_section() const { return section_; }
    iniitem *get_item() const { return item_; }
    iniparam *get_param() const { return param_; }
    const char *get_name() const { return name_; }
    // Name of the current section or item, nullptr without one.
    const char *get_section_name() const { return section_ ? section_->name : nullptr; }
    const char *get_item_name() const { return item_ ? item_->name : nullptr; }
    // Running number of the current item, 0 without one.
    int32_t get_item_number() const { return item_ ? item_->number : 0; }

private:
    // The current item when it belongs to the current section, else nullptr.
    iniitem *current_item() const
    {
        return section_ && item_ && item_section_ == section_ ? item_ : nullptr;
    }
    // The current param when it belongs to the current item, else nullptr.
    iniparam *current_param() const
    {
        iniitem *item = current_item();
        return item && param_ && param_item_ == item ? param_ : nullptr;
    }
    void set_item(iniitem *item)
    {
        item_ = item;
        item_section_ = item ? section_ : nullptr;
    }
    void set_param(iniparam *param, iniitem *holder)
    {
        param_ = param;
        param_item_ = param ? holder : nullptr;
    }
    void reset_positions();
    // Adds a param and stores text with the quoted flag in it; removes it again on failure.
    int add_text(const char *text, int quoted);
    // Formats "<name>: <what> '<key>' not found" into the message buffer.
    const char *not_found(const char *what, const char *key);

    inifile *file_;
    inisection *section_;
    iniitem *item_;
    inisection *item_section_; // section whose list held item_ when it became current
    iniparam *param_;
    iniitem *param_item_;      // item whose list held param_ when it became current
    const char *name_;
    char message_[message_size];
};

#endif
