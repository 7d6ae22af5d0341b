// inifile: the records of the settings-file model (sections, items, params), their life and
// lookups, and the reader that loads a file in text or inverted form into the text buffer.
#include "settings/inifile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>

#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

// Keeps a settings file as nested linked lists, where destroying a record destroys the list below
// it, and loads one from disk. Names and texts are either owned copies or borrowed pointers, and a
// flag beside each tells the destructors which to free. Items and params may lie in pool blocks or
// in blocks of their own; destroy runs the destructor for both but frees only the latter. open
// reads the whole file into one buffer, undoes the inverted form if present, and passes the text
// to parse. A failure on the way leaves the file empty.
char iniparam::empty_text[1] = {0};

// The text must not be null; take_name and set_text check that before calling. The copy comes from
// malloc, so its owner releases it with std::free.
char *iniparam::copy_text(const char *text)
{
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Gives a new item or section its name: an owned copy (copy 1, marked in *owned) or the text
// itself; nothing for no text. 0, or -4 without memory (the name is left as it was).
static int take_name(const char *text, int copy, char **name, int32_t *owned)
{
    // Without a text the name stays on the shared empty_text set by the constructor, so lookups
    // can compare it without a null check.
    if (!text)
        return QF_OK;
    // A borrowed name leaves *owned at 0 and is not freed with the record; the text must outlive
    // it.
    if (!copy) {
        *name = const_cast<char *>(text);
        return QF_OK;
    }
    char *kept = iniparam::copy_text(text);
    if (!kept)
        return QF_NO_MEMORY;
    *name = kept;
    *owned = 1;
    return QF_OK;
}

// ---- iniparam ----

iniparam::iniparam() : text(empty_text), next(nullptr), quoted(0), owned(0), pooled(0) {}

iniparam::~iniparam()
{
    if (g_support)
        g_support->check_stack("iniparam::~iniparam");
    if (owned)
        std::free(text);
}

iniparam *iniparam::create(ini_pool *pool)
{
    void *block = pool ? pool->take(sizeof(iniparam)) : malloc_ff(sizeof(iniparam));
    if (!block)
        return nullptr;
    iniparam *param = new (block) iniparam();
    // Set after the constructor, which writes 0 into the field.
    param->pooled = pool ? 1 : 0;
    return param;
}

void iniparam::destroy(iniparam *param)
{
    if (!param)
        return;
    // Read before the destructor ends the object's life; a pooled record's bytes stay in their
    // block until the pool is released.
    const bool pooled = param->pooled;
    param->~iniparam();
    if (!pooled)
        std::free(param);
}

int64_t iniparam::get_number() const
{
    if (!text || !*text)
        return -1;
    // Digits and minus signs pass at any place, and strtoll then stops where the number ends:
    // "12-5" gives 12 and "-" gives 0, while "+5" and " 5" give -1. A stored -1 cannot be told
    // from text that is no number.
    for (const char *c = text; *c; c++)
        if ((*c < '0' || *c > '9') && *c != '-')
            return -1;
    return std::strtoll(text, nullptr, 10);
}

int iniparam::set_text(const char *value, int quoted_flag)
{
    if (!value)
        return QF_FAILED;
    // Copied before the old text is freed: value may be this param's own text, and without memory
    // the old value stays whole.
    char *copy = iniparam::copy_text(value);
    if (!copy)
        return QF_NO_MEMORY;
    if (owned)
        std::free(text);
    text = copy;
    owned = 1;
    quoted = quoted_flag;
    return QF_OK;
}

int iniparam::set_string(const char *value)
{
    return set_text(value, 1);
}

int iniparam::set_number(int64_t n)
{
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%" PRId64, n);
    return set_text(digits, 0);
}

// ---- iniitem ----

iniitem::iniitem() : number(0), name(iniparam::empty_text), name_owned(0), next(nullptr),
                     first_param(nullptr), pooled(0) {}

iniitem::~iniitem()
{
    iniparam *param = first_param;
    while (param) {
        // The link is taken first, since destroy may free the param that holds it.
        iniparam *next_param = param->next;
        iniparam::destroy(param);
        param = next_param;
    }
    first_param = nullptr;
    if (name_owned)
        std::free(name);
}

iniitem *iniitem::create(const char *item_name, int copy, ini_pool *pool)
{
    void *block = pool ? pool->take(sizeof(iniitem)) : malloc_ff(sizeof(iniitem));
    if (!block)
        return nullptr;
    iniitem *item = new (block) iniitem();
    item->pooled = pool ? 1 : 0;
    // The constructor has already set an empty param list and an unowned name, so destroy can take
    // down an item that got no name.
    if (take_name(item_name, copy, &item->name, &item->name_owned) != 0) {
        destroy(item);
        return nullptr;
    }
    return item;
}

void iniitem::destroy(iniitem *item)
{
    if (!item)
        return;
    const bool pooled = item->pooled;
    item->~iniitem();
    if (!pooled)
        std::free(item);
}

// ---- inisection ----

inisection::inisection() : name(iniparam::empty_text), name_owned(0), next(nullptr),
                           first_item(nullptr) {}

inisection::~inisection()
{
    iniitem *item = first_item;
    while (item) {
        iniitem *next_item = item->next;
        iniitem::destroy(item);
        item = next_item;
    }
    first_item = nullptr;
    if (name_owned)
        std::free(name);
}

inisection *inisection::create(const char *section_name, int copy)
{
    // Sections do not come from the pool, so destroy can free them without asking.
    void *block = malloc_ff(sizeof(inisection));
    if (!block)
        return nullptr;
    inisection *section = new (block) inisection();
    if (take_name(section_name, copy, &section->name, &section->name_owned) != 0) {
        destroy(section);
        return nullptr;
    }
    return section;
}

void inisection::destroy(inisection *section)
{
    if (!section)
        return;
    section->~inisection();
    std::free(section);
}

iniitem *inisection::find_item(const char *item_name) const
{
    if (!item_name)
        return nullptr;
    // The first match wins: of two items whose names differ only in case, the later one is not
    // reached by name.
    for (iniitem *item = first_item; item; item = item->next)
        if (support::stricmp(item->name, item_name) == 0)
            return item;
    return nullptr;
}

// ---- inifile ----

inifile::inifile() : first_section(nullptr), text(nullptr), text_length(0), holds_secret(0), shared(0)
{
    work[0] = 0;
}

inifile::~inifile()
{
    clear();
}

void inifile::clear()
{
    inisection *section = first_section;
    while (section) {
        inisection *next_section = section->next;
        inisection::destroy(section);
        section = next_section;
    }
    first_section = nullptr;
    // The parsed records are destroyed above; their blocks go with the pool.
    pool.release();
    if (text) {
        g_support->memfree(text);
        text = nullptr;
    }
    // The length and both marks go back too, so a file opened next in this object does not inherit
    // them.
    text_length = 0;
    holds_secret = 0;
    shared = 0;
}

inisection *inifile::find_section(const char *section_name) const
{
    if (!section_name)
        return nullptr;
    for (inisection *section = first_section; section; section = section->next)
        if (support::stricmp(section->name, section_name) == 0)
            return section;
    return nullptr;
}

int inifile::write_text(const char *path)
{
    return write(path, 0);
}

int inifile::open(const char *path)
{
    // Whatever was loaded before is gone even when the path turns out to be null or cannot be
    // opened.
    clear();
    if (!path)
        return QF_NOT_OPENED;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return QF_NOT_OPENED;
    struct stat st;
    // Measures the opened stream, not the path, so size and content belong to the same file.
    // Directories and pipes are refused, as their size does not tell how much can be read.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return QF_NOT_OPENED;
    }
    // The size comes from outside: refuse an absurd one before allocating.
    if (st.st_size < 0 || st.st_size > max_file_size) {
        std::fclose(f);
        g_os->printerror("infile::open: could not alloc input buffer");
        return QF_NO_MEMORY;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // The buffer is named after the end of the path, as much as the allocator keeps.
    size_t path_length = std::strlen(path);
    // For a path of 50 characters the owner starts at character 11 and keeps the last 39.
    const char *owner = path + (path_length > 39 ? path_length - 39 : 0);
    // The extra byte holds the terminator written before parsing, even for an empty file.
    text = static_cast<char *>(g_support->memalloc(static_cast<uint32_t>(size + 1), owner));
    if (!text) {
        std::fclose(f);
        g_os->printerror("infile::open: could not alloc input buffer");
        return QF_NO_MEMORY;
    }
    size_t got = size ? std::fread(text, 1, size, f) : 0;
    // Asked before fclose, after which the stream may no longer be used.
    int failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        clear();
        return QF_READ_FAILED;
    }
    // The file may have shrunk since it was measured: only the bytes read count.
    unsigned char *bytes = reinterpret_cast<unsigned char *>(text);
    int64_t length = static_cast<int64_t>(got);
    // The mark is itself part of the inverted text: 0xF5 turns into 0x0A, a line feed.
    if (length > 0 && bytes[0] == 0xF5) {
        // Inverted form: the bit-inverted text followed by its checksum, low byte first.
        if (length < 5) {
            clear();
            g_os->printerror("inifile::open: wrong crc");
            return QF_NOT_FOUND;
        }
        // Cuts off the checksum, which is not inverted: of 105 bytes, 0 to 100 are text and 101 to
        // 104 the checksum. The minimum of 5 leaves at least one byte of text.
        length -= 4;
        for (int64_t i = 0; i < length; i++)
            bytes[i] = static_cast<unsigned char>(~bytes[i]);
        // The bytes 78 56 34 12 give 0x12345678. The checksum covers the text after it is turned
        // back, so the loop above must run first.
        uint32_t stored = static_cast<uint32_t>(bytes[length]) |
                          static_cast<uint32_t>(bytes[length + 1]) << 8 |
                          static_cast<uint32_t>(bytes[length + 2]) << 16 |
                          static_cast<uint32_t>(bytes[length + 3]) << 24;
        if (support::compute_crc(bytes, static_cast<size_t>(length)) != stored) {
            clear();
            g_os->printerror("inifile::open: wrong crc");
            return QF_NOT_FOUND;
        }
    }
    // In the inverted form this overwrites the first checksum byte, which has been compared by
    // now.
    bytes[length] = 0;
    text_length = length;
    int result = parse();
    // Also drops the records that parse had linked in before it failed.
    if (result != QF_OK)
        clear();
    return result;
}
