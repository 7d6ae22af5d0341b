// localefile_class: looks up the texts and tool tips of the program's language in its locale
// string file, reads the languages list, and converts UTF-8 texts for the PPD writer.
#include "settings/localefile_class.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"

// Used relative to the working directory and also appended to the share directory, so both places
// have the same layout below it.
static const char *const locale_dir = "locale";

// (iconv_t)-1 is what iconv_open returns on failure, so here it marks "no converter"; a null
// handle would not be recognised by convert or close_iconv.
localefile_class::localefile_class()
    : strings_(nullptr), languages_(nullptr), loaded_(0), converter_((iconv_t)-1),
      section_found_(0)
{
    std::memset(path_, 0, sizeof(path_));
}

localefile_class::~localefile_class()
{
}

// Stores the new object in *cursor only on success, so a failed attempt leaves the pointer as it
// was and the caller can try another path with it. The object is built inside a malloc_ff block,
// so it must end with an explicit destructor call and free, not with delete.
int localefile_class::open_cursor(ini_class **cursor, const char *path)
{
    void *block = malloc_ff(sizeof(ini_class));
    if (!block)
        return QF_NO_MEMORY;
    ini_class *c = new (block) ini_class();
    c->set_name("localefile_class");
    int result = c->open(path);
    if (result != QF_OK) {
        c->~ini_class();
        std::free(block);
        return result;
    }
    *cursor = c;
    return QF_OK;
}

// Resets the pointer to null, which makes a second call harmless and lets the other methods test
// it for "not open".
void localefile_class::release(ini_class **cursor)
{
    if (!*cursor)
        return;
    (*cursor)->close();
    (*cursor)->~ini_class();
    std::free(*cursor);
    *cursor = nullptr;
}

// With language "de" and working_dir_first set, this tries locale/quillforge_de.loc first, then
// the same name under the share directory. A null language gives quillforge_.loc.
int localefile_class::open(const char *language, int working_dir_first)
{
    close();
    const char *lang = language ? language : "";
    // Starting with a failure makes the share directory the first place tried when
    // working_dir_first is 0.
    int result = QF_NOT_OPENED;
    if (working_dir_first) {
        support::safe_strncpy(path_, locale_dir, sizeof(path_));
        support::safe_strncat(path_, "/quillforge_", sizeof(path_));
        support::safe_strncat(path_, lang, sizeof(path_));
        support::safe_strncat(path_, ".loc", sizeof(path_));
        result = open_cursor(&strings_, path_);
    }
    // Lack of memory ends the search at once; any other failure moves on to the share directory.
    if (result != QF_OK && result != QF_NO_MEMORY) {
        g_os->get_share_dir(path_);
        os_class::append_path(path_, locale_dir);
        support::safe_strncat(path_, "/quillforge_", sizeof(path_));
        support::safe_strncat(path_, lang, sizeof(path_));
        support::safe_strncat(path_, ".loc", sizeof(path_));
        result = open_cursor(&strings_, path_);
    }
    if (result != QF_OK)
        return result;
    // The result is ignored: without a languages list the texts still work and the language
    // getters give their English defaults. The call reuses path_, which no longer names the string
    // file afterwards.
    open_languages();
    loaded_ = 1;
    return QF_OK;
}

// Leaves the languages list closed, so the language getters give defaults until open_languages is
// called.
int localefile_class::open_path(const char *path)
{
    close();
    int result = open_cursor(&strings_, path);
    if (result == QF_OK)
        loaded_ = 1;
    return result;
}

// Returns the number of languages, or 1 without a usable list, which matches the single English
// entry the getters then answer with. A list that is already open is kept and only counted again.
int localefile_class::open_languages()
{
    if (!languages_) {
        support::safe_strncpy(path_, locale_dir, sizeof(path_));
        os_class::append_path(path_, "languages.loc");
        if (open_cursor(&languages_, path_) != 0) {
            g_os->get_share_dir(path_);
            os_class::append_path(path_, locale_dir);
            os_class::append_path(path_, "languages.loc");
            if (open_cursor(&languages_, path_) != 0)
                return 1;
        }
        if (languages_->select_section("languages") != 0) {
            release(&languages_);
            return 1;
        }
    }
    int count = 0;
    for (const char *name = languages_->first_item(); name; name = languages_->next_item())
        count++;
    return count;
}

void localefile_class::close()
{
    release(&strings_);
    release(&languages_);
    loaded_ = 0;
    section_found_ = 0;
}

// Without a loaded file this reports success, and the lookups then return their defaults.
int localefile_class::select_section(const char *name)
{
    if (!loaded_)
        return QF_OK;
    int result = strings_->select_section(name);
    // A failed select leaves another section current: lookups give their defaults instead.
    section_found_ = result == QF_OK;
    return result;
}

const char *localefile_class::first_item()
{
    if (!loaded_ || !section_found_)
        return nullptr;
    return strings_->first_item();
}

const char *localefile_class::next_item()
{
    if (!loaded_ || !section_found_)
        return nullptr;
    return strings_->next_item();
}

// An empty first value is returned as it is; def stands in only when the section, key or value is
// missing.
const char *localefile_class::get_text(const char *key, const char *def)
{
    if (!loaded_ || !section_found_ || !key || strings_->select_item(key) != 0)
        return def;
    const char *text = strings_->first_param();
    return text ? text : def;
}

// The tip is the item's second value: "key=Open,Opens a file" gives "Opens a file". first_param
// must run first, because next_param continues from it. An empty tip counts as missing.
const char *localefile_class::get_tooltip(const char *key, const char *def)
{
    if (!loaded_ || !section_found_ || !key || strings_->select_item(key) != 0)
        return def;
    if (!strings_->first_param())
        return def;
    const char *tip = strings_->next_param();
    return tip && *tip ? tip : def;
}

// Walks from the first item on each call and leaves item n current, which the name and extra
// getters rely on when they read its values. An n past the end gives nullptr.
const char *localefile_class::language_item(int n)
{
    if (!languages_ || n < 0)
        return nullptr;
    const char *name = languages_->first_item();
    for (int i = 0; i < n && name; i++)
        name = languages_->next_item();
    return name;
}

const char *localefile_class::get_language_code(int n)
{
    if (!languages_) {
        g_os->printlog("inilanguage == NULL");
        return "en";
    }
    const char *code = language_item(n);
    return code ? code : "en";
}

const char *localefile_class::get_language_name(int n)
{
    if (!language_item(n))
        return "English";
    const char *name = languages_->first_param();
    return name ? name : "English";
}

const char *localefile_class::get_language_extra(int n)
{
    if (!language_item(n) || !languages_->first_param())
        return "C";
    const char *extra = languages_->next_param();
    return extra ? extra : "C";
}

// The previous converter is closed first, so after a failure there is none and convert copies
// texts unchanged.
int localefile_class::open_iconv(const char *to, const char *from)
{
    close_iconv();
    iconv_t handle = iconv_open(to, from);
    if (handle == (iconv_t)-1)
        return 1;
    converter_ = handle;
    return 0;
}

void localefile_class::close_iconv()
{
    if (converter_ == (iconv_t)-1)
        return;
    iconv_close(converter_);
    converter_ = (iconv_t)-1;
}

// dst must have room for text_size bytes, since the whole buffer is cleared whatever the length of
// the text.
void localefile_class::convert(char *dst, const char *text)
{
    if (converter_ == (iconv_t)-1) {
        support::safe_strncpy(dst, text ? text : "", text_size);
        return;
    }
    std::memset(dst, 0, text_size);
    if (!text)
        return;
    // Start each text in the initial shift state.
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(text);
    size_t in_left = std::strlen(text);
    char *out = dst;
    // iconv writes no terminator; the byte held back here stays zero from the memset and ends the
    // text.
    size_t out_left = text_size - 1;
    // On an error, such as an invalid sequence or a full buffer, the part converted so far stays
    // in dst.
    if (iconv(converter_, &in, &in_left, &out, &out_left) == (size_t)-1)
        g_os->printlog("iconv error %d", errno);
}
