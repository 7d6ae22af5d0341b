// ini_class: the settings-file cursor. Navigation, lookups by name ignoring case, edits at the
// current position, and the "not found" messages carrying the cursor's name.
#include "settings/ini_class.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

// Moves a cursor over nested linked lists (sections, their items, their params) with one current
// position per level. Selecting or stepping moves a position; adding links a record in after it,
// deleting unlinks the record there. Item and param positions remember the holder they were taken
// from, so moving to another section puts them out of use for steps and edits without clearing
// them. Reads by name go through select_item, which sets item and param together. open or new_file
// must attach a file first: without one no section is current and everything below it fails.
ini_class::ini_class()
    : file_(nullptr), section_(nullptr), item_(nullptr), item_section_(nullptr),
      param_(nullptr), param_item_(nullptr), name_(""), message_{}
{
}

ini_class::~ini_class()
{
    close();
}

// The positions are bare pointers into the file's records, so they must be dropped whenever the
// file goes. Nothing is freed here.
void ini_class::reset_positions()
{
    section_ = nullptr;
    set_item(nullptr);
    set_param(nullptr, nullptr);
}

// ---- life of a file ----

int ini_class::open(const char *path)
{
    // The old file goes before the new one is read, so a failed open leaves the cursor without a
    // file, not on the previous one.
    close();
    void *block = malloc_ff(sizeof(inifile));
    if (!block)
        return QF_NO_MEMORY;
    // Built inside a malloc_ff block, which is why it is taken down by an explicit destructor call
    // and std::free, not by delete.
    inifile *file = new (block) inifile();
    int result = file->open(path);
    if (result != QF_OK) {
        file->~inifile();
        std::free(file);
        return result;
    }
    file_ = file;
    return QF_OK;
}

int ini_class::new_file()
{
    close();
    void *block = malloc_ff(sizeof(inifile));
    if (!block)
        return QF_NO_MEMORY;
    file_ = new (block) inifile();
    return QF_OK;
}

int ini_class::write(const char *path)
{
    if (!file_)
        return QF_FAILED;
    return file_->write_text(path);
}

int ini_class::write_shared(const char *path)
{
    if (!file_)
        return QF_FAILED;
    // The mark travels in the file record because write_text takes only the path; it is not taken
    // back here after the write.
    file_->shared = 1;
    return file_->write_text(path);
}

void ini_class::close()
{
    if (file_) {
        file_->~inifile();
        std::free(file_);
        file_ = nullptr;
    }
    reset_positions();
}

void ini_class::set_name(const char *name)
{
    // Null is replaced so that not_found can print the name and getitemstring can test its first
    // character without a null check.
    name_ = name ? name : "";
}

// ---- sections ----

const char *ini_class::first_section()
{
    if (!file_)
        return nullptr;
    // Only the section moves. An item remembered from another section no longer counts as current,
    // so next_item returns nullptr until first_item or select_item is called.
    section_ = file_->first_section;
    return section_ ? section_->name : nullptr;
}

const char *ini_class::next_section()
{
    if (!section_ || !section_->next)
        return nullptr;
    section_ = section_->next;
    return section_->name;
}

int ini_class::select_section(const char *name)
{
    if (!file_)
        return 1;
    inisection *section = file_->find_section(name);
    if (!section) {
        // A miss still moves the cursor: a caller that ignores the 1 goes on in the first section.
        section_ = file_->first_section;
        return 1;
    }
    section_ = section;
    set_item(section->first_item);
    return 0;
}

int ini_class::add_section(const char *name)
{
    if (!file_ || !name)
        return QF_FAILED;
    inisection *section = inisection::create(name, 1);
    if (!section)
        return QF_NO_MEMORY;
    // With sections A, B and A current, adding C gives A, C, B and makes C current, so repeated
    // adds keep the order of the calls.
    if (section_) {
        section->next = section_->next;
        section_->next = section;
    } else {
        section->next = file_->first_section;
        file_->first_section = section;
    }
    section_ = section;
    set_item(nullptr);
    set_param(nullptr, nullptr);
    return QF_OK;
}

int ini_class::delete_section()
{
    if (!file_ || !section_)
        return QF_FAILED;
    inisection *before = nullptr;
    for (inisection *s = file_->first_section; s && s != section_; s = s->next)
        before = s;
    inisection *gone = section_;
    // From A, B, C, deleting B makes A current and next_section then gives C. Deleting A makes B
    // current, so next_section gives C and passes over B.
    if (before) {
        before->next = gone->next;
        section_ = before;
    } else {
        file_->first_section = gone->next;
        section_ = gone->next;
    }
    // Unlinked first, because destroy also frees the section's items and params; the item and
    // param positions may point at them and are dropped next.
    inisection::destroy(gone);
    set_item(nullptr);
    set_param(nullptr, nullptr);
    return QF_OK;
}

// ---- items ----

const char *ini_class::first_item()
{
    if (!section_)
        return nullptr;
    set_item(section_->first_item);
    return item_ ? item_->name : nullptr;
}

const char *ini_class::next_item()
{
    iniitem *item = current_item();
    if (!item || !item->next)
        return nullptr;
    set_item(item->next);
    return item_->name;
}

int ini_class::select_item(const char *name)
{
    if (!section_)
        return 1;
    iniitem *item = section_->find_item(name);
    if (!item) {
        // After a miss an add_item does not append: with items A, B, a failed select of X and then
        // adding X gives A, X, B.
        set_item(section_->first_item);
        return 1;
    }
    set_item(item);
    // Sets the param as well, which first_item and next_item do not do; getitemstring relies on it
    // to read the value straight after the select.
    set_param(item->first_param, item);
    return 0;
}

int ini_class::add_item(const char *name)
{
    if (!section_ || !name)
        return QF_FAILED;
    iniitem *item = iniitem::create(name, 1);
    if (!item)
        return QF_NO_MEMORY;
    item->number = 0;
    iniitem *after = current_item();
    if (after) {
        item->next = after->next;
        after->next = item;
    } else {
        item->next = section_->first_item;
        section_->first_item = item;
    }
    set_item(item);
    set_param(nullptr, nullptr);
    return QF_OK;
}

int ini_class::delete_item()
{
    // A current item implies a current section that holds it, so the walk below needs no null
    // check and does meet the item.
    iniitem *gone = current_item();
    if (!gone)
        return QF_FAILED;
    iniitem *before = nullptr;
    for (iniitem *i = section_->first_item; i && i != gone; i = i->next)
        before = i;
    if (before) {
        before->next = gone->next;
        set_item(before);
    } else {
        section_->first_item = gone->next;
        set_item(gone->next);
    }
    iniitem::destroy(gone);
    set_param(nullptr, nullptr);
    return QF_OK;
}

int ini_class::delete_items()
{
    if (!section_)
        return QF_FAILED;
    iniitem *item = section_->first_item;
    while (item) {
        // The link is read before destroy frees the item that holds it.
        iniitem *next = item->next;
        iniitem::destroy(item);
        item = next;
    }
    section_->first_item = nullptr;
    set_item(nullptr);
    set_param(nullptr, nullptr);
    return QF_OK;
}

// ---- params ----

const char *ini_class::first_param()
{
    iniitem *item = current_item();
    if (!item)
        return nullptr;
    set_param(item->first_param, item);
    return param_ ? param_->text : nullptr;
}

const char *ini_class::next_param()
{
    iniparam *param = current_param();
    if (!param || !param->next)
        return nullptr;
    set_param(param->next, item_);
    return param_->text;
}

int ini_class::add_param()
{
    iniitem *item = current_item();
    if (!item)
        return QF_FAILED;
    iniparam *param = iniparam::create();
    if (!param)
        return QF_NO_MEMORY;
    // After select_item the first param is current, so adding 3 to an item with 1, 2 gives 1, 3,
    // 2. To append, step to the last param with next_param first.
    iniparam *after = current_param();
    if (after) {
        param->next = after->next;
        after->next = param;
    } else {
        param->next = item->first_param;
        item->first_param = param;
    }
    set_param(param, item);
    return QF_OK;
}

int ini_class::delete_param()
{
    iniparam *gone = current_param();
    if (!gone)
        return QF_FAILED;
    iniparam *before = nullptr;
    for (iniparam *p = item_->first_param; p && p != gone; p = p->next)
        before = p;
    if (before) {
        before->next = gone->next;
        set_param(before, item_);
    } else {
        item_->first_param = gone->next;
        set_param(gone->next, item_);
    }
    iniparam::destroy(gone);
    return QF_OK;
}

int ini_class::add_text(const char *text, int quoted)
{
    if (!text)
        return QF_FAILED;
    int result = add_param();
    if (result != QF_OK)
        return result;
    result = param_->set_text(text, quoted);
    // The new param is still the current one, so delete_param removes exactly that and steps back
    // to the param it was put behind.
    if (result != QF_OK)
        delete_param();
    return result;
}

int ini_class::add_string(const char *text)
{
    return add_text(text, 1);
}

int ini_class::add_cryptstring(const char *text)
{
    if (!text)
        return QF_FAILED;
    if (!current_item())
        return QF_FAILED;
    const char *scrambled = g_support->cryptstring(text);
    if (!scrambled)
        return QF_NO_MEMORY;
    int result = add_text(scrambled, 1);
    // Marked only once the scrambled value is stored. A current item implies an attached file, so
    // file_ needs no test.
    if (result == QF_OK)
        file_->holds_secret = 1;
    return result;
}

int ini_class::add_number(int64_t n)
{
    // The longest value, -9223372036854775808, takes 20 characters and a terminator.
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(n));
    return add_text(digits, 0);
}

int ini_class::set_number(int64_t n)
{
    iniparam *param = current_param();
    if (!param)
        return QF_FAILED;
    return param->set_number(n);
}

// ---- reading values ----

const char *ini_class::not_found(const char *what, const char *key)
{
    // Each call overwrites the cursor's one buffer, so the text must be used before the next
    // message is formed.
    std::snprintf(message_, sizeof(message_), "%s: %s '%s' not found", name_, what,
                  key ? key : "");
    return message_;
}

// The 64-bit number cut to 32 bits, as the readers deliver it.
static int32_t cut_to_32(int64_t value)
{
    // Keeps the low 32 bits and does not clamp: 4294967297 comes out as 1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

const char *ini_class::getitemstring(const char *item)
{
    g_support->check_stack("ini_class::getitemstring");
    if (select_item(item) != 0) {
        g_os->printerror_text(not_found("item", item));
        return nullptr;
    }
    iniparam *param = current_param();
    if (!param) {
        g_os->printerror_text(not_found("stringparam", item));
        return nullptr;
    }
    // Points at the param's own text, not a copy; changing or deleting the param or closing the
    // file can end its life.
    return param->text;
}

int ini_class::getitemstring(const char *item, int32_t *number)
{
    g_support->check_stack("ini_class::getitemstring");
    if (select_item(item) != 0) {
        // A cursor with an empty name skips the line for a missing item; a missing param is logged
        // either way.
        if (name_[0])
            g_os->printlog_text(not_found("item", item));
        return 1;
    }
    iniparam *param = current_param();
    if (!param) {
        g_os->printlog_text(not_found("param", item));
        return 1;
    }
    // A null number makes the call a mere test for presence. Text that is no number still returns
    // 0, with -1 delivered.
    if (number)
        *number = cut_to_32(param->get_number());
    return 0;
}

int ini_class::first_number(int32_t *number)
{
    if (!first_param())
        return 1;
    if (number)
        *number = cut_to_32(param_->get_number());
    return 0;
}

int ini_class::next_number(int32_t *number)
{
    // At the end the last param stays current and *number keeps its old value.
    if (!next_param())
        return 1;
    if (number)
        *number = cut_to_32(param_->get_number());
    return 0;
}
